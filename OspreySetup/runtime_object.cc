/*
 * Holds the state of one task graph node: its prototype binding, the task instance made from it,
 * the join marks, successors, conditions and parameters. CreateTask must come before Run.
 * ReleaseTask drops the task, and ClearLinks drops the references to other graph objects.
 */
#include "OspreySetup/runtime_object.h"

#include "OspreySetup/setup_thread.h"
#include "OspreySetup/task_base.h"
#include "OspreySetup/task_factory.h"
#include "base/logging.h"

namespace task_object {

TaskProto::TaskProto(const std::string& name) : name_(name) {}

TaskProto::~TaskProto() {}

RuntimeObject::RuntimeObject(const std::string& name)
    : name_(name), thread_id_(kOwnThreadId), defined_(false) {}

RuntimeObject::~RuntimeObject() {}

void RuntimeObject::AddJoin(RuntimeObject* runtime_object) {
  // Assigning through operator[] clears the mark of a predecessor that is already in the set. A
  // duplicate adds no second entry.
  join_set_[runtime_object] = false;
}

void RuntimeObject::AddNextObject(RuntimeObject* runtime_object) {
  next_objects_.push_back(runtime_object);
}

void RuntimeObject::AddCondition(const std::string& key,
                                 const std::string& value) {
  conditions_.push_back(std::make_pair(key, value));
}

void RuntimeObject::AddEntryParam(const std::string& param) {
  entry_params_.push_back(param);
}

void RuntimeObject::AddExitParam(const std::string& param) {
  exit_params_.push_back(param);
}

bool RuntimeObject::CreateTask() {
  DCHECK(task_proto_ptr_);
  // When no prototype is set, release builds fall through to NULL instead of dereferencing it.
  task::TaskBase* new_task =
      task_proto_ptr_ ? task::CreateTaskByClassName(task_proto_ptr_->class_name())
                      : NULL;
  task_.reset(new_task);
  DCHECK(task_ != NULL);
  return task_ != NULL;
}

bool RuntimeObject::Run() {
  DCHECK(task_ != NULL);
  if (!task_) return false;
  // Nodes on a setup thread (identifiers below kOwnThreadId) hand their task
  // that thread's runner; other nodes' tasks make a thread of their own in
  // RunTask.
  if (thread_id_ >= 0 && thread_id_ < kOwnThreadId) {
    // Example: thread_id 1 gives a proxy for SetupThread::FILE. A value of 3 or above, or a
    // negative one, sets no runner here.
    task_->SetTaskRunner(new setup::SetupThreadMessageLoopProxy(
        static_cast<setup::SetupThread::ID>(thread_id_)));
  }
  return task_->RunTask(this);
}

void RuntimeObject::ReleaseTask() { task_.reset(); }

void RuntimeObject::ClearLinks() {
  join_set_.clear();
  next_objects_.clear();
  // Assigning NULL releases only the prototype reference. Any held task stays until ReleaseTask.
  task_proto_ptr_ = NULL;
}

}  // namespace task_object
