#include "OspreySetup/task_base.h"

#include <string>

#include "OspreySetup/runtime_object.h"
#include "OspreySetup/task_dispatcher.h"
#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "base/single_thread_task_runner.h"
#include "base/threading/thread.h"

namespace task {

namespace {
// Own threads of graph nodes are named after the node.
const char kOwnThreadNamePrefix[] = "Thread_";
}  // namespace

TaskBase::TaskBase() {}

TaskBase::~TaskBase() {
  // Destroying the own thread stops it if it still runs.
  thread_.reset();
  task_runner_ = NULL;
}

bool TaskBase::RunTask(task_object::RuntimeObject* runtime_object) {
  if (!runtime_object) return false;
  LOG(INFO) << "run task name " << runtime_object->name() << " start";
  if (!task_runner_) {
    // No setup thread for this node: the task gets a thread of its own.
    thread_.reset(
        new base::Thread(kOwnThreadNamePrefix + runtime_object->name()));
    if (!thread_->Start()) return false;
    task_runner_ = thread_->message_loop_proxy();
  }
  // The work runs on the node's thread, the end step back on this one.
  return task_runner_->PostTaskAndReply(
      FROM_HERE_WITH_FUNCTION("task::TaskBase::RunTask"),
      base::Bind(&TaskBase::Run, base::Unretained(this), runtime_object),
      base::Bind(&TaskBase::OnTaskEnd, base::Unretained(this),
                 runtime_object));
}

// Runs on the dispatch thread once Run has returned.
void TaskBase::OnTaskEnd(task_object::RuntimeObject* runtime_object) {
  LOG(INFO) << "run task name " << runtime_object->name() << " end";

  // The own thread has nothing left to do; wait until it has ended, so that
  // the successors start only after it.
  if (thread_) thread_->Stop();

  TaskDispatcher* dispatcher = TaskDispatcher::GetInstance();
  DCHECK(dispatcher->CalledOnValidThread());
  dispatcher->RunNextObjects(runtime_object->next_objects(), runtime_object);

  // Destroys this task.
  runtime_object->ReleaseTask();
}

void TaskBase::SetTaskRunner(base::SingleThreadTaskRunner* task_runner) {
  task_runner_ = task_runner;
}

}  // namespace task
