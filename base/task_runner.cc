#include "base/task_runner.h"

#include "base/bind.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "base/message_loop_proxy.h"

namespace base {

namespace {

// One PostTaskAndReply: runs the task on the destination, then posts the
// reply back to the thread that asked. Lives until the reply has run; both
// callbacks' bound states are released on the origin thread, the task's
// before the reply runs.
class PostTaskAndReplyRelay {
 public:
  PostTaskAndReplyRelay(const TaskLocation& from_here, const Closure& task,
                        const Closure& reply,
                        const scoped_refptr<MessageLoopProxy>& origin_loop)
      : from_here_(from_here), origin_loop_(origin_loop) {
    reply_ = reply;
    task_ = task;
  }

  ~PostTaskAndReplyRelay() {
    DCHECK(origin_loop_->BelongsToCurrentThread());
    task_.Reset();
    reply_.Reset();
  }

  // On the destination's thread. If the origin loop is gone by now, the
  // reply cannot run anywhere: it and the relay stay alive (releasing the
  // reply here would run its destructors on the wrong thread).
  void Run() {
    task_.Run();
    origin_loop_->PostTask(
        from_here_,
        Bind(&PostTaskAndReplyRelay::RunReplyAndSelfDestruct,
             Unretained(this)));
  }

 private:
  // On the origin thread.
  void RunReplyAndSelfDestruct() {
    DCHECK(origin_loop_->BelongsToCurrentThread());
    // Nothing bound to the task stays alive while the reply runs.
    task_.Reset();
    reply_.Run();
    delete this;
  }

  TaskLocation from_here_;
  scoped_refptr<MessageLoopProxy> origin_loop_;
  Closure reply_;
  Closure task_;
};

// Forwards the relay's first step to the destination runner.
class PostTaskAndReplyTaskRunner {
 public:
  explicit PostTaskAndReplyTaskRunner(TaskRunner* destination)
      : destination_(destination) {
    DCHECK(destination_);
  }

  bool PostTaskAndReply(const TaskLocation& from_here, const Closure& task,
                        const Closure& reply) {
    scoped_refptr<MessageLoopProxy> origin_loop = MessageLoopProxy::current();
    // No loop on this thread: the reply would have nowhere to run.
    if (!origin_loop.get()) return false;

    PostTaskAndReplyRelay* relay =
        new PostTaskAndReplyRelay(from_here, task, reply, origin_loop);
    if (!destination_->PostTask(
            from_here,
            Bind(&PostTaskAndReplyRelay::Run, Unretained(relay)))) {
      delete relay;
      return false;
    }
    return true;
  }

 private:
  TaskRunner* destination_;
};

}  // namespace

bool RefuseEmptyTask(const TaskLocation& from_here, const Closure& task) {
  if (!task.is_null()) return false;
  LOG(ERROR) << "An empty task posted at " << from_here.ToString()
             << " is refused";
  return true;
}

// static
void TaskRunnerTraits::Destruct(const TaskRunner* task_runner) {
  task_runner->OnDestruct();
}

TaskRunner::TaskRunner() {}

TaskRunner::~TaskRunner() {}

bool TaskRunner::PostTask(const TaskLocation& from_here, const Closure& task) {
  if (RefuseEmptyTask(from_here, task)) return false;
  return PostDelayedTask(from_here, task, static_cast<int64_t>(0));
}

bool TaskRunner::PostTaskAndReply(const TaskLocation& from_here,
                                  const Closure& task, const Closure& reply) {
  if (RefuseEmptyTask(from_here, task) || RefuseEmptyTask(from_here, reply))
    return false;
  return PostTaskAndReplyTaskRunner(this).PostTaskAndReply(from_here, task,
                                                           reply);
}

void TaskRunner::OnDestruct() const {
  delete this;
}

}  // namespace base
