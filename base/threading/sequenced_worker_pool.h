#ifndef BASE_THREADING_SEQUENCED_WORKER_POOL_H_
#define BASE_THREADING_SEQUENCED_WORKER_POOL_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "base/callback.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/message_loop_proxy.h"
#include "base/task_runner.h"
#include "base/time.h"

namespace base {

// Runs blocking work on up to |max_threads| worker threads, started on
// demand. Tasks are taken in posting order by whichever worker is free, so
// with more than one worker a later task may finish first. Delays are not
// supported: a delayed post runs its task at once.
//
// Create the pool on a thread with a MessageLoop and call Shutdown from
// that thread before the end; Shutdown waits for every posted task and
// refuses new ones. Workers are named prefix + "Worker<n>" + "/" + thread
// identifier.
class SequencedWorkerPool : public TaskRunner {
 public:
  SequencedWorkerPool(size_t max_threads, const std::string& thread_name_prefix);

  // TaskRunner. False, and the task is not run, once Shutdown was called.
  bool PostDelayedTask(const TaskLocation& from_here, const Closure& task,
                       TimeDelta delay) override;
  bool PostDelayedTask(const TaskLocation& from_here, const Closure& task,
                       int64_t delay_ms) override;
  // Whether the calling thread is one of the pool's workers.
  bool RunsTasksOnCurrentThread() const override;

  // Refuses further tasks and blocks until every posted task has run. On
  // the creating thread; never from a worker.
  void Shutdown();

 protected:
  ~SequencedWorkerPool() override;

  // The last release on a worker defers the deletion to the creating
  // thread's loop, so that no worker ever joins itself.
  void OnDestruct() const override;

 private:
  class Inner;
  class Worker;

  static void DeletePool(const SequencedWorkerPool* pool);

  const scoped_refptr<MessageLoopProxy> constructor_message_loop_;
  const std::unique_ptr<Inner> inner_;

  SequencedWorkerPool(const SequencedWorkerPool&) = delete;
  SequencedWorkerPool& operator=(const SequencedWorkerPool&) = delete;
};

}  // namespace base

#endif  // BASE_THREADING_SEQUENCED_WORKER_POOL_H_
