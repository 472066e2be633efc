#ifndef OSPREYSETUP_RUNTIME_OBJECT_H_
#define OSPREYSETUP_RUNTIME_OBJECT_H_

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/memory/ref_counted.h"

namespace task {
class TaskBase;
}  // namespace task

namespace task_object {

// A named binding of the task graph to a task class of the factory: one per
// Task element.
class TaskProto : public base::RefCountedThreadSafe<TaskProto> {
 public:
  explicit TaskProto(const std::string& name);

  const std::string& name() const { return name_; }
  const std::string& class_name() const { return class_name_; }
  void set_class_name(const std::string& class_name) {
    class_name_ = class_name;
  }

 private:
  friend class base::RefCountedThreadSafe<TaskProto>;
  ~TaskProto();

  std::string name_;
  std::string class_name_;

  TaskProto(const TaskProto&) = delete;
  TaskProto& operator=(const TaskProto&) = delete;
};

class RuntimeObject;

// Orders node references by address.
struct RuntimeObjectLess {
  bool operator()(const scoped_refptr<RuntimeObject>& a,
                  const scoped_refptr<RuntimeObject>& b) const {
    return std::less<RuntimeObject*>()(a.get(), b.get());
  }
};

// One node of the task graph. It is named first (by the start attribute or
// by another node's In/Out list) and defined when its RuntimeObject element
// is read. The dispatcher creates the node's task, runs it, and keeps the
// join marks here.
class RuntimeObject : public base::RefCountedThreadSafe<RuntimeObject> {
 public:
  // Thread identifiers of the setup threads; anything from kOwnThreadId on
  // means the task gets a thread of its own.
  static constexpr int kUIThreadId = 0;
  static constexpr int kFileThreadId = 1;
  static constexpr int kDispatchThreadId = 2;
  static constexpr int kOwnThreadId = 3;

  // Predecessors that must finish before this node runs, each with its
  // finished mark.
  typedef std::map<scoped_refptr<RuntimeObject>, bool, RuntimeObjectLess>
      JoinSet;
  typedef std::vector<scoped_refptr<RuntimeObject> > RuntimeObjects;
  typedef std::vector<std::pair<std::string, std::string> > Conditions;
  typedef std::vector<std::string> Params;

  explicit RuntimeObject(const std::string& name);

  const std::string& name() const { return name_; }

  int thread_id() const { return thread_id_; }
  void set_thread_id(int thread_id) { thread_id_ = thread_id; }

  bool defined() const { return defined_; }
  void set_defined() { defined_ = true; }

  TaskProto* task_proto() const { return task_proto_ptr_.get(); }
  // Takes a reference to |task_proto| and drops the previous one.
  void set_task_proto(TaskProto* task_proto) { task_proto_ptr_ = task_proto; }

  // Adds |runtime_object| to the join set with its finished mark cleared.
  void AddJoin(RuntimeObject* runtime_object);
  JoinSet& join_set() { return join_set_; }
  const JoinSet& join_set() const { return join_set_; }

  void AddNextObject(RuntimeObject* runtime_object);
  const RuntimeObjects& next_objects() const { return next_objects_; }

  void AddCondition(const std::string& key, const std::string& value);
  const Conditions& conditions() const { return conditions_; }

  void AddEntryParam(const std::string& param);
  const Params& entry_params() const { return entry_params_; }

  void AddExitParam(const std::string& param);
  const Params& exit_params() const { return exit_params_; }

  // Asks the task factory for a new task of the prototype's class. A task
  // held from before is destroyed first. Returns whether a task is held
  // now: false when the node has no prototype or the factory does not know
  // the class.
  bool CreateTask();

  // Starts the held task's work (TaskBase::RunTask) and returns its answer;
  // false when no task is held.
  bool Run();

  // Destroys the held task, if any.
  void ReleaseTask();

  task::TaskBase* task() const { return task_.get(); }

  // Drops the references this node holds to other graph objects (join set,
  // successors, prototype), so that cycles between nodes do not keep them
  // alive. Called by the task context when it is destroyed.
  void ClearLinks();

 protected:
  friend class base::RefCountedThreadSafe<RuntimeObject>;
  virtual ~RuntimeObject();

 private:
  std::string name_;
  int thread_id_;
  scoped_refptr<TaskProto> task_proto_ptr_;
  std::unique_ptr<task::TaskBase> task_;
  JoinSet join_set_;
  RuntimeObjects next_objects_;
  Conditions conditions_;
  Params entry_params_;
  Params exit_params_;
  bool defined_;

  RuntimeObject(const RuntimeObject&) = delete;
  RuntimeObject& operator=(const RuntimeObject&) = delete;
};

}  // namespace task_object

#endif  // OSPREYSETUP_RUNTIME_OBJECT_H_
