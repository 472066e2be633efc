#ifndef BASE_TASK_RUNNER_H_
#define BASE_TASK_RUNNER_H_

#include <stdint.h>

#include "base/callback.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/time.h"

namespace base {

class TaskRunner;

// The last release of a task runner calls its OnDestruct, which decides on
// which thread the runner is deleted.
struct TaskRunnerTraits {
  static void Destruct(const TaskRunner* task_runner);
};

// True, after an ERROR line that names |from_here|, when |task| is empty.
// An empty callback would crash the thread that came to run it, so every
// post refuses one.
bool RefuseEmptyTask(const TaskLocation& from_here, const Closure& task);

// Something that runs posted tasks. Posting returns whether the runner took
// the task; a task that was not taken never runs (its bound state is
// released with the caller's copy). An empty callback is never taken.
class TaskRunner : public RefCountedThreadSafe<TaskRunner, TaskRunnerTraits> {
 public:
  virtual bool PostDelayedTask(const TaskLocation& from_here,
                               const Closure& task, TimeDelta delay) = 0;
  virtual bool PostDelayedTask(const TaskLocation& from_here,
                               const Closure& task, int64_t delay_ms) = 0;

  // Whether a task posted now could run on the calling thread.
  virtual bool RunsTasksOnCurrentThread() const = 0;

  // PostDelayedTask with no delay.
  bool PostTask(const TaskLocation& from_here, const Closure& task);

  // Runs |task| on this runner, then |reply| on the calling thread, which
  // must run a MessageLoop. Both callbacks' bound states are released on the
  // calling thread, the task's before the reply runs. Returns false, and
  // posts nothing, when either callback is empty, the calling thread has no
  // MessageLoop or this runner refuses the task.
  bool PostTaskAndReply(const TaskLocation& from_here, const Closure& task,
                        const Closure& reply);

 protected:
  friend struct TaskRunnerTraits;

  TaskRunner();
  virtual ~TaskRunner();

  // Called on the last release. Deletes the runner at once by default.
  virtual void OnDestruct() const;
};

}  // namespace base

#endif  // BASE_TASK_RUNNER_H_
