#ifndef BASE_MESSAGE_LOOP_H_
#define BASE_MESSAGE_LOOP_H_

#include <stdint.h>

#include <deque>
#include <queue>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/bind_helpers.h"
#include "base/callback.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/message_loop_proxy.h"
#include "base/message_pump.h"
#include "base/synchronization/lock.h"
#include "base/time.h"

namespace base {

class MessageLoopProxyImpl;

// A thread's queue of tasks. Any thread may post; the loop's own thread runs
// the tasks one at a time in posting order, delayed tasks once their time
// has come. Waiting is done by a pump chosen by the loop type. Threads that
// may outlive the loop post through its proxy (message_loop_proxy()), which
// refuses posts once the loop is gone.
//
// A task that is running keeps every other task of its loop from running,
// even when it enters a nested Run or a modal system loop. Non-nestable tasks
// additionally never run inside a nested Run.
class MessageLoop : public PumpDelegate {
 public:
  enum Type {
    TYPE_DEFAULT = 0,  // waits on an event
    TYPE_UI = 1,       // runs the thread's window messages between tasks
    TYPE_IO = 2,       // waits on an I/O completion port
  };

  // Must run on the thread that will own the loop; one loop per thread.
  explicit MessageLoop(Type type = TYPE_DEFAULT);
  // On the loop's thread, outside Run. Pending tasks are destroyed here.
  ~MessageLoop() override;

  // The calling thread's loop, or null.
  static MessageLoop* current();

  // Any thread, while the loop exists. A delay of 0 or less means "as soon
  // as possible". An empty callback is dropped (and logged).
  void PostTask(const TaskLocation& from_here, const Closure& task);
  void PostDelayedTask(const TaskLocation& from_here, const Closure& task,
                       int64_t delay_ms);
  void PostNonNestableTask(const TaskLocation& from_here, const Closure& task);
  void PostNonNestableDelayedTask(const TaskLocation& from_here,
                                  const Closure& task, int64_t delay_ms);

  // Deletes |object| on this loop's thread in a non-nestable task. If the
  // task is destroyed without running, the object is not deleted.
  template <class T>
  void DeleteSoon(const TaskLocation& from_here, const T* object) {
    PostNonNestableTask(from_here, Bind(&DeletePointer<T>, object));
  }

  // Runs until Quit takes effect. May be entered again from inside a task.
  void Run();

  // On the loop's thread, inside Run: ends the innermost run once every
  // immediate task and every due delayed task has run. Outside Run it does
  // nothing.
  void Quit();

  // Set once, by the thread that owns the loop.
  void set_thread_name(const std::string& thread_name);
  const std::string& thread_name() const { return thread_name_; }

  Type type() const { return type_; }

  // The loop's runner; stays valid (refusing posts) after the loop is gone.
  scoped_refptr<MessageLoopProxy> message_loop_proxy();

  // PumpDelegate: called only by the pump.
  bool PerformWork() override;
  bool PerformDelayedWork(TickTime* next_delayed_work_time) override;
  bool PerformIdleWork() override;

  // For tests only: the sequence number the next delayed task receives, so
  // that the counter's wrap-around can be reached.
  void set_next_sequence_num_for_testing(int32_t num) {
    next_sequence_num_ = num;
  }

 private:
  // One queued task; copies share the callback's bound state.
  struct QueuedTask {
    QueuedTask(const Closure& task, const TaskLocation& posted_from,
               TickTime delayed_run_time, bool nestable);

    // Orders the delayed work queue: true when |other| runs first.
    bool operator<(const QueuedTask& other) const;

    const void* birth_tally;  // task tracking; unused (always null)
    TickTime time_posted;
    TickTime delayed_run_time;
    Closure task;
    TaskLocation posted_from;
    int32_t sequence_num;
    bool nestable;
  };

  typedef std::deque<QueuedTask> TaskQueue;
  typedef std::priority_queue<QueuedTask> DelayedTaskQueue;

  // One per active Run, on the stack of that call.
  struct LoopRunState {
    int run_depth;
    bool quit_requested;
  };

  void PostTaskInternal(const TaskLocation& from_here, const Closure& task,
                        int64_t delay_ms, bool nestable);
  void AddToIncomingQueue(QueuedTask* pending_task);
  void ReloadWorkQueue();
  void AddToDelayedWorkQueue(const QueuedTask& pending_task);
  // Runs the task, or defers a non-nestable one met in a nested run. True
  // when it ran.
  bool DeferOrRunPendingTask(const QueuedTask& pending_task);
  void RunTask(const QueuedTask& pending_task);
  // Destroys every queued task; true when any queue had entries.
  bool DeletePendingTasks();

  const Type type_;
  TaskQueue work_queue_;                  // loop thread only
  DelayedTaskQueue delayed_work_queue_;   // loop thread only
  TickTime recent_time_;                  // last clock reading for delays
  TaskQueue deferred_non_nestable_work_queue_;
  scoped_refptr<MessagePump> pump_;
  bool nestable_tasks_allowed_;
  std::string thread_name_;
  TaskQueue incoming_queue_;              // any thread, under incoming_queue_lock_
  Lock incoming_queue_lock_;
  LoopRunState* state_;
  int32_t next_sequence_num_;
  scoped_refptr<MessageLoopProxyImpl> message_loop_proxy_;

  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;
};

// The UI loop of a thread: a MessageLoop of TYPE_UI.
class MessageLoopForUI : public MessageLoop {
 public:
  MessageLoopForUI() : MessageLoop(TYPE_UI) {}

  // The calling thread's loop, which should exist and be a UI loop.
  static MessageLoop* current();
};

// Quits the calling thread's loop. Bound and posted, it ends a loop from
// another thread.
void QuitCurrentLoop();

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_H_
