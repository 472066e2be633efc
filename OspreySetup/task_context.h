#ifndef OSPREYSETUP_TASK_CONTEXT_H_
#define OSPREYSETUP_TASK_CONTEXT_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>

#include "OspreySetup/runtime_object.h"
#include "base/memory/ref_counted.h"

namespace task_object {

// The parsed task graph: the prototypes, the nodes and the start node.
// Names are keyed by their 32-bit FNV-1a hash; two names with the same hash
// are the same name. Prototype names and node names are separate.
//
// The maps are filled while the graph is parsed and only read afterwards.
class TaskContext : public base::RefCountedThreadSafe<TaskContext> {
 public:
  typedef std::map<uint32_t, scoped_refptr<TaskProto> > TaskProtos;
  typedef std::map<uint32_t, scoped_refptr<RuntimeObject> > RuntimeObjectMap;

  TaskContext();

  // Registers |runtime_object| under the hash of its name. An entry already
  // registered under that hash stays; returns whether |runtime_object| was
  // added.
  bool AddRuntimeObject(RuntimeObject* runtime_object);
  // The node registered under the hash of |name|, or NULL.
  RuntimeObject* FindRuntimeObject(const std::string& name) const;

  // The same for prototypes.
  bool AddTaskProto(TaskProto* task_proto);
  TaskProto* FindTaskProto(const std::string& name) const;

  void SetStartRuntimeObject(RuntimeObject* runtime_object);
  RuntimeObject* GetStartRuntimeObject() const;

  // Whether every registered node is defined (true for an empty graph).
  bool AllDefined() const;
  // The first registered node (in hash order) that is not defined, or NULL.
  RuntimeObject* FirstUndefinedRuntimeObject() const;

  const RuntimeObjectMap& runtime_objects() const { return runtime_objects_; }
  const TaskProtos& task_protos() const { return task_protos_; }

 protected:
  friend class base::RefCountedThreadSafe<TaskContext>;
  // Breaks the references between nodes before releasing them, so that a
  // graph with cycles is freed as well.
  virtual ~TaskContext();

 private:
  TaskProtos task_protos_;
  RuntimeObjectMap runtime_objects_;
  scoped_refptr<RuntimeObject> start_runtime_object_;

  TaskContext(const TaskContext&) = delete;
  TaskContext& operator=(const TaskContext&) = delete;
};

}  // namespace task_object

#endif  // OSPREYSETUP_TASK_CONTEXT_H_
