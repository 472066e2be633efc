#include "base/threading/sequenced_worker_pool.h"

#include <list>
#include <map>
#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/synchronization/condition_variable.h"
#include "base/synchronization/lock.h"
#include "base/threading/platform_thread.h"
#include "base/threading/simple_thread.h"

namespace base {

// Worker --------------------------------------------------------------------

// One worker thread; it keeps the pool alive while it runs.
class SequencedWorkerPool::Worker : public SimpleThread {
 public:
  Worker(const scoped_refptr<SequencedWorkerPool>& worker_pool,
         int thread_number, const std::string& thread_name_prefix)
      : SimpleThread(thread_name_prefix + "Worker" +
                     IntToString(static_cast<int64_t>(thread_number))),
        worker_pool_(worker_pool) {}

  // SimpleThread: the pool's thread loop.
  void Run() override;

 private:
  scoped_refptr<SequencedWorkerPool> worker_pool_;
};

// Inner ---------------------------------------------------------------------

class SequencedWorkerPool::Inner {
 public:
  Inner(SequencedWorkerPool* worker_pool, size_t max_threads,
        const std::string& thread_name_prefix);
  ~Inner();

  bool PostTask(const TaskLocation& from_here, const Closure& task);
  bool RunsTasksOnCurrentThread() const;
  void Shutdown();

  // A worker's whole life, on its thread.
  void ThreadLoop(Worker* this_worker);

 private:
  // Every task of this pool keeps shutdown waiting until it has run.
  enum ShutdownBehavior { BLOCK_SHUTDOWN = 2 };

  struct PoolTask {
    PoolTask() : shutdown_behavior(BLOCK_SHUTDOWN) {}
    int shutdown_behavior;
    TaskLocation posted_from;
    Closure task;
  };

  typedef std::list<PoolTask> TaskList;

  // Takes the oldest pending task. Under the lock.
  bool GetWork(PoolTask* task);

  // Decides whether one more worker would help; returns its number, or 0.
  // Under the lock.
  int PrepareToStartAdditionalThreadIfHelpful();

  // Starts the worker chosen by the call above. Outside the lock.
  void FinishStartingAdditionalThread(int thread_number);

  // Whether no task that blocks shutdown is pending or running. Under the
  // lock.
  bool CanShutdown() const;

  // Takes every pending task out of the list, for tasks that can never run
  // because no worker could be started. Under the lock; the caller
  // destroys them outside it.
  void TakeUnrunnableTasks(TaskList* tasks);

  SequencedWorkerPool* const worker_pool_;

  mutable Lock lock_;  // guards everything below
  ConditionVariable has_work_cv_;
  ConditionVariable can_shutdown_cv_;

  const size_t max_threads_;
  const std::string thread_name_prefix_;

  // The running workers, by thread identifier; owns them.
  std::map<PlatformThreadId, std::shared_ptr<Worker> > threads_;
  bool thread_being_created_;
  size_t waiting_thread_count_;
  size_t blocking_shutdown_thread_count_;
  TaskList pending_tasks_;
  size_t pending_task_count_;
  size_t blocking_shutdown_pending_task_count_;
  bool shutdown_called_;

  Inner(const Inner&) = delete;
  Inner& operator=(const Inner&) = delete;
};

SequencedWorkerPool::Inner::Inner(SequencedWorkerPool* worker_pool,
                                  size_t max_threads,
                                  const std::string& thread_name_prefix)
    : worker_pool_(worker_pool),
      has_work_cv_(&lock_),
      can_shutdown_cv_(&lock_),
      max_threads_(max_threads),
      thread_name_prefix_(thread_name_prefix),
      thread_being_created_(false),
      waiting_thread_count_(0),
      blocking_shutdown_thread_count_(0),
      pending_task_count_(0),
      blocking_shutdown_pending_task_count_(0),
      shutdown_called_(false) {}

SequencedWorkerPool::Inner::~Inner() {
  // Each worker holds a reference to the pool until it has left its loop,
  // which it does only after shutdown: by now every worker is on its way
  // out, and none touches the map any more.
  DCHECK(shutdown_called_);
  for (auto& entry : threads_) entry.second->Join();
  threads_.clear();
}

bool SequencedWorkerPool::Inner::PostTask(const TaskLocation& from_here,
                                          const Closure& task) {
  PoolTask pool_task;
  pool_task.shutdown_behavior = BLOCK_SHUTDOWN;
  pool_task.posted_from = from_here;
  pool_task.task = task;

  int create_thread_id = 0;
  {
    AutoLock lock(lock_);
    if (shutdown_called_) return false;

    pending_tasks_.push_back(pool_task);
    pending_task_count_++;
    if (pool_task.shutdown_behavior == BLOCK_SHUTDOWN)
      blocking_shutdown_pending_task_count_++;

    create_thread_id = PrepareToStartAdditionalThreadIfHelpful();
  }

  // The worker is started outside the lock; a waiting one is woken instead
  // when no new worker is needed.
  if (create_thread_id)
    FinishStartingAdditionalThread(create_thread_id);
  else
    has_work_cv_.Signal();
  return true;
}

bool SequencedWorkerPool::Inner::RunsTasksOnCurrentThread() const {
  AutoLock lock(lock_);
  return threads_.find(PlatformThread::CurrentId()) != threads_.end();
}

void SequencedWorkerPool::Inner::Shutdown() {
  TaskList unrunnable_tasks;
  {
    AutoLock lock(lock_);
    if (shutdown_called_) return;
    shutdown_called_ = true;

    // Waiting workers find no more work and leave, one waking the next.
    has_work_cv_.Signal();

    // Pending tasks without any worker to run them are left over from a
    // failed thread creation; no worker is started any more.
    if (threads_.empty() && !thread_being_created_)
      TakeUnrunnableTasks(&unrunnable_tasks);

    while (!CanShutdown()) can_shutdown_cv_.Wait();
  }
  // |unrunnable_tasks| are destroyed here, outside the lock.
}

bool SequencedWorkerPool::Inner::CanShutdown() const {
  return !thread_being_created_ && blocking_shutdown_thread_count_ == 0 &&
         blocking_shutdown_pending_task_count_ == 0;
}

void SequencedWorkerPool::Inner::TakeUnrunnableTasks(TaskList* tasks) {
  if (pending_tasks_.empty()) return;
  LOG(ERROR) << "No worker of pool " << thread_name_prefix_ << " runs; "
             << pending_tasks_.size() << " pending tasks are dropped";
  tasks->splice(tasks->end(), pending_tasks_);
  pending_task_count_ = 0;
  blocking_shutdown_pending_task_count_ = 0;
}

void SequencedWorkerPool::Inner::ThreadLoop(Worker* this_worker) {
  {
    AutoLock lock(lock_);
    DCHECK(thread_being_created_);
    thread_being_created_ = false;
    std::pair<std::map<PlatformThreadId, std::shared_ptr<Worker> >::iterator,
              bool>
        result = threads_.insert(std::make_pair(
            this_worker->tid(), std::shared_ptr<Worker>(this_worker)));
    DCHECK(result.second);
    (void)result;

    for (;;) {
      PoolTask task;
      if (GetWork(&task)) {
        if (task.shutdown_behavior == BLOCK_SHUTDOWN)
          blocking_shutdown_thread_count_++;

        int new_thread_id = PrepareToStartAdditionalThreadIfHelpful();
        {
          AutoUnlock unlock(lock_);
          // More work may be waiting for another worker.
          has_work_cv_.Signal();
          if (new_thread_id) FinishStartingAdditionalThread(new_thread_id);

          task.task.Run();
          // The bound arguments go away outside the lock, too.
          task.task.Reset();
        }

        if (task.shutdown_behavior == BLOCK_SHUTDOWN) {
          DCHECK(blocking_shutdown_thread_count_ > 0u);
          blocking_shutdown_thread_count_--;
        }
      } else {
        if (shutdown_called_) break;
        waiting_thread_count_++;
        has_work_cv_.Wait();
        waiting_thread_count_--;
      }
    }
  }

  // Shutdown wakes only one worker; pass the news on to the next, and let
  // Shutdown check whether it may finish.
  has_work_cv_.Signal();
  can_shutdown_cv_.Signal();
}

bool SequencedWorkerPool::Inner::GetWork(PoolTask* task) {
  DCHECK(pending_tasks_.size() == pending_task_count_);
  if (pending_tasks_.empty()) return false;

  *task = pending_tasks_.front();
  pending_tasks_.pop_front();
  pending_task_count_--;
  if (task->shutdown_behavior == BLOCK_SHUTDOWN)
    blocking_shutdown_pending_task_count_--;
  return true;
}

int SequencedWorkerPool::Inner::PrepareToStartAdditionalThreadIfHelpful() {
  // One worker is created at a time, so a burst of posts may start fewer
  // workers than the maximum.
  if (!shutdown_called_ && !thread_being_created_ &&
      threads_.size() < max_threads_ && waiting_thread_count_ == 0 &&
      pending_task_count_ > 0) {
    thread_being_created_ = true;
    return static_cast<int>(threads_.size() + 1);
  }
  return 0;
}

void SequencedWorkerPool::Inner::FinishStartingAdditionalThread(
    int thread_number) {
  DCHECK_GT(thread_number, 0);

  // The worker registers itself in |threads_|, which then owns it.
  Worker* worker = new Worker(worker_pool_, thread_number, thread_name_prefix_);
  worker->Start();
  if (worker->HasBeenStarted()) return;

  // The thread could not be created. Let a later post try again, and keep
  // Shutdown from waiting for a worker that will never come.
  delete worker;
  TaskList unrunnable_tasks;
  {
    AutoLock lock(lock_);
    thread_being_created_ = false;
    if (shutdown_called_ && threads_.empty())
      TakeUnrunnableTasks(&unrunnable_tasks);
  }
  // A worker that went idle meanwhile can take the task instead.
  has_work_cv_.Signal();
  can_shutdown_cv_.Signal();
}

void SequencedWorkerPool::Worker::Run() {
  worker_pool_->inner_->ThreadLoop(this);
  // May be the last reference; the pool then sees that it is released on
  // one of its workers and defers its deletion.
  worker_pool_ = NULL;
}

// SequencedWorkerPool -------------------------------------------------------

SequencedWorkerPool::SequencedWorkerPool(size_t max_threads,
                                         const std::string& thread_name_prefix)
    : constructor_message_loop_(MessageLoopProxy::current()),
      inner_(new Inner(this, max_threads, thread_name_prefix)) {}

SequencedWorkerPool::~SequencedWorkerPool() {}

// static
void SequencedWorkerPool::DeletePool(const SequencedWorkerPool* pool) {
  delete pool;
}

void SequencedWorkerPool::OnDestruct() const {
  DCHECK(constructor_message_loop_.get());
  if (!inner_->RunsTasksOnCurrentThread()) {
    delete this;
    return;
  }
  // A worker must not join itself: the creating thread deletes the pool.
  // Without that loop the pool is left alone rather than deadlock.
  if (!constructor_message_loop_.get() ||
      !constructor_message_loop_->PostNonNestableTask(
          FROM_HERE_WITH_FUNCTION("base::SequencedWorkerPool::OnDestruct"),
          Bind(&SequencedWorkerPool::DeletePool, this))) {
    LOG(ERROR) << "Worker pool released on its worker after its loop ended";
  }
}

bool SequencedWorkerPool::PostDelayedTask(const TaskLocation& from_here,
                                          const Closure& task,
                                          TimeDelta delay) {
  DCHECK(delay.InMillisecondsRoundedUp() == 0);
  if (RefuseEmptyTask(from_here, task)) return false;
  return inner_->PostTask(from_here, task);
}

bool SequencedWorkerPool::PostDelayedTask(const TaskLocation& from_here,
                                          const Closure& task,
                                          int64_t delay_ms) {
  DCHECK(delay_ms == 0);
  if (RefuseEmptyTask(from_here, task)) return false;
  return inner_->PostTask(from_here, task);
}

bool SequencedWorkerPool::RunsTasksOnCurrentThread() const {
  return inner_->RunsTasksOnCurrentThread();
}

void SequencedWorkerPool::Shutdown() {
  DCHECK(constructor_message_loop_->BelongsToCurrentThread());
  inner_->Shutdown();
}

}  // namespace base
