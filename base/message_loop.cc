#include "base/message_loop.h"

#include "base/lazy_instance.h"
#include "base/logging.h"
#include "base/message_loop_proxy_impl.h"
#include "base/message_pump_default.h"
#include "base/message_pump_win.h"
#include "base/threading/thread_local.h"

namespace base {

namespace {

// The calling thread's loop. The slot is made on first use and freed by the
// at-exit manager.
LazyInstance<ThreadLocalPointer<MessageLoop> > g_lazy_tls_ptr =
    LAZY_INSTANCE_INITIALIZER;

}  // namespace

// QueuedTask -----------------------------------------------------------------

MessageLoop::QueuedTask::QueuedTask(const Closure& task,
                                    const TaskLocation& posted_from,
                                    TickTime delayed_run_time, bool nestable)
    : birth_tally(NULL),
      time_posted(TickTime::Now()),
      delayed_run_time(delayed_run_time),
      task(task),
      posted_from(posted_from),
      sequence_num(0),
      nestable(nestable) {}

bool MessageLoop::QueuedTask::operator<(const QueuedTask& other) const {
  // The heap keeps its greatest entry on top, so "less" means "runs later".
  if (delayed_run_time < other.delayed_run_time) return false;
  if (delayed_run_time > other.delayed_run_time) return true;
  // Equal run times: posting order, compared so that it survives the
  // counter's wrap-around (the difference is taken modulo 2^32).
  const int32_t diff = static_cast<int32_t>(
      static_cast<uint32_t>(other.sequence_num) -
      static_cast<uint32_t>(sequence_num));
  return diff < 0;
}

// MessageLoop ----------------------------------------------------------------

MessageLoop::MessageLoop(Type type)
    : type_(type),
      nestable_tasks_allowed_(true),
      state_(NULL),
      next_sequence_num_(0) {
  DCHECK(!current()) << "should only have one message loop per thread";
  g_lazy_tls_ptr.Pointer()->Set(this);

  message_loop_proxy_ = new MessageLoopProxyImpl();

  switch (type_) {
    case TYPE_UI:
      pump_ = new UiMessagePump();
      break;
    case TYPE_IO:
      pump_ = new IoMessagePump();
      break;
    default:
      DCHECK_EQ(TYPE_DEFAULT, type_);
      pump_ = new DefaultMessagePump();
      break;
  }
}

MessageLoop::~MessageLoop() {
  DCHECK(this == current());
  DCHECK(!state_);

  // Posts through the proxy fail from here on. This comes before the
  // deletion passes: a task that another thread posted through the proxy
  // after the last pass would otherwise outlive them, to be destroyed with
  // the queue after the loop's other members are gone.
  message_loop_proxy_->WillDestroyCurrentMessageLoop();
  message_loop_proxy_ = NULL;

  // Destroying a task destroys its bound arguments, which may post new
  // tasks: repeat until a pass finds nothing, within reason.
  bool did_work = false;
  for (int i = 0; i < 100; ++i) {
    DeletePendingTasks();
    ReloadWorkQueue();
    did_work = DeletePendingTasks();
    if (!did_work) break;
  }
  DCHECK(!did_work);

  g_lazy_tls_ptr.Pointer()->Set(NULL);
}

// static
MessageLoop* MessageLoop::current() {
  return g_lazy_tls_ptr.Pointer()->Get();
}

void MessageLoop::PostTask(const TaskLocation& from_here,
                           const Closure& task) {
  PostTaskInternal(from_here, task, 0, true);
}

void MessageLoop::PostDelayedTask(const TaskLocation& from_here,
                                  const Closure& task, int64_t delay_ms) {
  PostTaskInternal(from_here, task, delay_ms, true);
}

void MessageLoop::PostNonNestableTask(const TaskLocation& from_here,
                                      const Closure& task) {
  PostTaskInternal(from_here, task, 0, false);
}

void MessageLoop::PostNonNestableDelayedTask(const TaskLocation& from_here,
                                             const Closure& task,
                                             int64_t delay_ms) {
  PostTaskInternal(from_here, task, delay_ms, false);
}

void MessageLoop::Run() {
  LoopRunState run_state;
  run_state.run_depth = state_ ? state_->run_depth + 1 : 1;
  run_state.quit_requested = false;
  LoopRunState* previous_state = state_;
  state_ = &run_state;

  DCHECK(this == current());
  pump_->Run(this);

  state_ = previous_state;
}

void MessageLoop::Quit() {
  DCHECK(this == current());
  if (state_) {
    state_->quit_requested = true;
  } else {
    DCHECK(false) << "Must be inside Run to call Quit";
  }
}

void MessageLoop::set_thread_name(const std::string& thread_name) {
  DCHECK(thread_name_.empty()) << "Should not rename this thread!";
  thread_name_ = thread_name;
}

scoped_refptr<MessageLoopProxy> MessageLoop::message_loop_proxy() {
  return message_loop_proxy_;
}

bool MessageLoop::PerformWork() {
  // A task is running and has entered a nested or modal loop.
  if (!nestable_tasks_allowed_) return false;

  for (;;) {
    ReloadWorkQueue();
    if (work_queue_.empty()) return false;

    // Run one task; delayed tasks met on the way go to their own queue.
    do {
      QueuedTask pending_task = work_queue_.front();
      work_queue_.pop_front();
      if (!pending_task.delayed_run_time.is_null()) {
        AddToDelayedWorkQueue(pending_task);
        // A new earliest task: tell the pump when to wake up.
        if (delayed_work_queue_.top().task.Equals(pending_task.task))
          pump_->RequestDelayedWork(pending_task.delayed_run_time);
      } else {
        if (DeferOrRunPendingTask(pending_task)) return true;
      }
    } while (!work_queue_.empty());
  }
}

bool MessageLoop::PerformDelayedWork(TickTime* next_delayed_work_time) {
  if (!nestable_tasks_allowed_ || delayed_work_queue_.empty()) {
    recent_time_ = *next_delayed_work_time = TickTime();
    return false;
  }

  // While the loop is behind, due tasks run without a clock reading each.
  const TickTime next_run_time = delayed_work_queue_.top().delayed_run_time;
  if (next_run_time > recent_time_) {
    recent_time_ = TickTime::Now();
    if (next_run_time > recent_time_) {
      *next_delayed_work_time = next_run_time;
      return false;
    }
  }

  QueuedTask pending_task = delayed_work_queue_.top();
  delayed_work_queue_.pop();

  if (!delayed_work_queue_.empty())
    *next_delayed_work_time = delayed_work_queue_.top().delayed_run_time;

  return DeferOrRunPendingTask(pending_task);
}

bool MessageLoop::PerformIdleWork() {
  if (state_->run_depth == 1 && !deferred_non_nestable_work_queue_.empty()) {
    QueuedTask pending_task = deferred_non_nestable_work_queue_.front();
    deferred_non_nestable_work_queue_.pop_front();
    RunTask(pending_task);
    return true;
  }

  if (state_->quit_requested) pump_->Quit();
  return false;
}

void MessageLoop::PostTaskInternal(const TaskLocation& from_here,
                                   const Closure& task, int64_t delay_ms,
                                   bool nestable) {
  // An empty callback would crash the loop's thread when it came to run.
  if (task.is_null()) {
    LOG(ERROR) << "An empty task posted at " << from_here.ToString()
               << " is dropped";
    return;
  }

  TickTime delayed_run_time;
  if (delay_ms > 0) {
    delayed_run_time =
        TickTime::Now() + TimeDelta::FromMilliseconds(delay_ms);
  } else {
    DCHECK_EQ(delay_ms, 0) << "delay should not be negative";
  }

  QueuedTask pending_task(task, from_here, delayed_run_time, nestable);
  AddToIncomingQueue(&pending_task);
}

void MessageLoop::AddToIncomingQueue(QueuedTask* pending_task) {
  scoped_refptr<MessagePump> pump;
  {
    AutoLock locked(incoming_queue_lock_);
    const bool was_empty = incoming_queue_.empty();
    incoming_queue_.push_back(*pending_task);
    // The queued copy is now the post's only reference to the bound state.
    pending_task->task.Reset();
    // A non-empty queue means the pump has been woken already.
    if (!was_empty) return;
    pump = pump_;
  }
  // Outside the lock: the task may destroy this loop once it runs.
  pump->RequestWork();
}

void MessageLoop::ReloadWorkQueue() {
  if (!work_queue_.empty()) return;
  AutoLock lock(incoming_queue_lock_);
  if (incoming_queue_.empty()) return;
  incoming_queue_.swap(work_queue_);
  DCHECK(incoming_queue_.empty());
}

void MessageLoop::AddToDelayedWorkQueue(const QueuedTask& pending_task) {
  QueuedTask new_pending_task(pending_task);
  new_pending_task.sequence_num = next_sequence_num_;
  next_sequence_num_ = static_cast<int32_t>(
      static_cast<uint32_t>(next_sequence_num_) + 1u);
  delayed_work_queue_.push(new_pending_task);
}

bool MessageLoop::DeferOrRunPendingTask(const QueuedTask& pending_task) {
  if (pending_task.nestable || state_->run_depth == 1) {
    RunTask(pending_task);
    return true;
  }
  // Waits until the outermost run is idle.
  deferred_non_nestable_work_queue_.push_back(pending_task);
  return false;
}

void MessageLoop::RunTask(const QueuedTask& pending_task) {
  DCHECK(nestable_tasks_allowed_);
  // No other task of this loop runs until this one returns, even if it
  // enters a nested run or a modal loop.
  nestable_tasks_allowed_ = false;
  pending_task.task.Run();
  nestable_tasks_allowed_ = true;
}

bool MessageLoop::DeletePendingTasks() {
  bool did_work = !work_queue_.empty();
  while (!work_queue_.empty()) {
    QueuedTask pending_task = work_queue_.front();
    work_queue_.pop_front();
    // Delayed tasks are destroyed in their run order, with the others below.
    if (!pending_task.delayed_run_time.is_null())
      AddToDelayedWorkQueue(pending_task);
  }
  did_work |= !deferred_non_nestable_work_queue_.empty();
  while (!deferred_non_nestable_work_queue_.empty())
    deferred_non_nestable_work_queue_.pop_front();
  did_work |= !delayed_work_queue_.empty();
  while (!delayed_work_queue_.empty()) delayed_work_queue_.pop();
  return did_work;
}

// MessageLoopForUI -----------------------------------------------------------

// static
MessageLoop* MessageLoopForUI::current() {
  MessageLoop* loop = MessageLoop::current();
  DCHECK(loop);
  DCHECK_EQ(MessageLoop::TYPE_UI, loop->type());
  return loop;
}

// MessageLoopProxy -----------------------------------------------------------

// static
scoped_refptr<MessageLoopProxy> MessageLoopProxy::current() {
  MessageLoop* loop = MessageLoop::current();
  if (!loop) return scoped_refptr<MessageLoopProxy>();
  return loop->message_loop_proxy();
}

void QuitCurrentLoop() {
  MessageLoop* loop = MessageLoop::current();
  DCHECK(loop);
  if (loop) loop->Quit();
}

}  // namespace base
