#ifndef OSPREYSETUP_TASK_BASE_H_
#define OSPREYSETUP_TASK_BASE_H_

namespace task_object {
class RuntimeObject;
}  // namespace task_object

namespace task {

// One step of the uninstall. A graph node creates its task through the task
// factory (task_factory.h), owns it for one run and starts it with RunTask;
// the task does its work in Run.
//
// This is the part of the class that the graph nodes rely on; the task
// runners, the task's own thread and the end step come with the dispatcher.
class TaskBase {
 public:
  TaskBase() {}
  virtual ~TaskBase() {}

  // Starts the node's work. Returns whether it was started.
  virtual bool RunTask(task_object::RuntimeObject* runtime_object) = 0;

  // The task's work; defined by every task class.
  virtual void Run(task_object::RuntimeObject* runtime_object) = 0;

 private:
  TaskBase(const TaskBase&) = delete;
  TaskBase& operator=(const TaskBase&) = delete;
};

}  // namespace task

#endif  // OSPREYSETUP_TASK_BASE_H_
