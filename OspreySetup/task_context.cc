/*
 * Keeps the parsed task graph in two maps from the FNV-1a hash of a name to a counted reference.
 * Adding or finding a node or prototype is one hash plus one map operation. Because insert leaves
 * an existing key alone, the first entry registered under a hash wins. The start node is held by a
 * separate counted reference.
 */
#include "OspreySetup/task_context.h"

#include "base/hash.h"
#include "base/logging.h"

namespace task_object {

TaskContext::TaskContext() {}

TaskContext::~TaskContext() {
  for (RuntimeObjectMap::iterator it = runtime_objects_.begin();
       it != runtime_objects_.end(); ++it) {
    // Links are cleared on every node while the map still holds all of them, before any node is
    // released.
    it->second->ClearLinks();
  }
  start_runtime_object_ = NULL;
  runtime_objects_.clear();
  task_protos_.clear();
}

bool TaskContext::AddRuntimeObject(RuntimeObject* runtime_object) {
  if (!runtime_object) return false;
  // The .second of insert is false when the hash is already present, for example for a second node
  // with the same name.
  return runtime_objects_
      .insert(std::make_pair(base::Fnv1aHash(runtime_object->name()),
                             scoped_refptr<RuntimeObject>(runtime_object)))
      .second;
}

RuntimeObject* TaskContext::FindRuntimeObject(const std::string& name) const {
  RuntimeObjectMap::const_iterator it =
      runtime_objects_.find(base::Fnv1aHash(name));
  return it == runtime_objects_.end() ? NULL : it->second.get();
}

bool TaskContext::AddTaskProto(TaskProto* task_proto) {
  if (!task_proto) return false;
  return task_protos_
      .insert(std::make_pair(base::Fnv1aHash(task_proto->name()),
                             scoped_refptr<TaskProto>(task_proto)))
      .second;
}

TaskProto* TaskContext::FindTaskProto(const std::string& name) const {
  TaskProtos::const_iterator it = task_protos_.find(base::Fnv1aHash(name));
  return it == task_protos_.end() ? NULL : it->second.get();
}

void TaskContext::SetStartRuntimeObject(RuntimeObject* runtime_object) {
  start_runtime_object_ = runtime_object;
}

RuntimeObject* TaskContext::GetStartRuntimeObject() const {
  return start_runtime_object_.get();
}

bool TaskContext::AllDefined() const {
  if (FirstUndefinedRuntimeObject()) {
    // In debug builds an undefined node stops here; release builds only return false.
    DCHECK(false);
    return false;
  }
  return true;
}

RuntimeObject* TaskContext::FirstUndefinedRuntimeObject() const {
  for (RuntimeObjectMap::const_iterator it = runtime_objects_.begin();
       it != runtime_objects_.end(); ++it) {
    if (!it->second->defined()) return it->second.get();
  }
  return NULL;
}

}  // namespace task_object
