#ifndef OSPREYSETUP_TASK_BASE_H_
#define OSPREYSETUP_TASK_BASE_H_

#include <memory>

#include "base/memory/ref_counted.h"

namespace base {
class SingleThreadTaskRunner;
class Thread;
}  // namespace base

namespace task_object {
class RuntimeObject;
}  // namespace task_object

namespace task {

// One step of the uninstall. A task class derives from TaskBase, overrides
// Run, and registers itself with the task factory (task_factory.h):
//
//   class DeleteFiles : public task::TaskBase {
//    public:
//     void Run(task_object::RuntimeObject* runtime_object) override;
//   };
//   REGISTER_TASK_CLASS(DeleteFiles)
//
// A graph node creates its task through the factory, owns it for one run
// and starts it with RunTask on the dispatch thread. RunTask posts Run to
// the node's thread: the setup thread whose runner the node handed over
// with SetTaskRunner, or else a thread of the task's own named "Thread_" and
// the node name. Once Run has returned, OnTaskEnd runs back on the dispatch
// thread, hands the finished node to the dispatcher and destroys the task.
// A task reports its outcome only through the setup context.
class TaskBase {
 public:
  TaskBase();
  // Stops the task's own thread if it still runs.
  virtual ~TaskBase();

  // Starts the node's work; on the dispatch thread. Returns false when the
  // work could not be posted (the target thread has no loop, or the task's
  // own thread did not start): then neither Run nor OnTaskEnd runs.
  virtual bool RunTask(task_object::RuntimeObject* runtime_object);

  // The runner of the node's setup thread; kept by reference.
  virtual void SetTaskRunner(base::SingleThreadTaskRunner* task_runner);

  // The task's work, on the node's thread.
  virtual void Run(task_object::RuntimeObject* runtime_object) = 0;

  // On the dispatch thread once Run has returned: stops the task's own
  // thread, lets the dispatcher start the successors and destroys this
  // task, which must not be touched afterwards.
  virtual void OnTaskEnd(task_object::RuntimeObject* runtime_object);

 protected:
  base::SingleThreadTaskRunner* task_runner() const {
    return task_runner_.get();
  }
  base::Thread* thread() const { return thread_.get(); }

 private:
  scoped_refptr<base::SingleThreadTaskRunner> task_runner_;
  std::unique_ptr<base::Thread> thread_;

  TaskBase(const TaskBase&) = delete;
  TaskBase& operator=(const TaskBase&) = delete;
};

}  // namespace task

#endif  // OSPREYSETUP_TASK_BASE_H_
