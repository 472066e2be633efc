#ifndef BASE_SEQUENCED_TASK_RUNNER_H_
#define BASE_SEQUENCED_TASK_RUNNER_H_

#include "base/bind.h"
#include "base/bind_helpers.h"
#include "base/task_runner.h"

namespace base {

// A TaskRunner that runs its tasks one at a time, in posting order. A
// non-nestable task never runs inside a nested run of the loop behind it.
class SequencedTaskRunner : public TaskRunner {
 public:
  using TaskRunner::PostDelayedTask;

  virtual bool PostNonNestableDelayedTask(const TaskLocation& from_here,
                                          const Closure& task,
                                          TimeDelta delay) = 0;
  virtual bool PostNonNestableDelayedTask(const TaskLocation& from_here,
                                          const Closure& task,
                                          int64_t delay_ms) = 0;

  // PostNonNestableDelayedTask with no delay.
  bool PostNonNestableTask(const TaskLocation& from_here,
                           const Closure& task) {
    return PostNonNestableDelayedTask(from_here, task, static_cast<int64_t>(0));
  }

  // Deletes |object| on this runner, in a non-nestable task. If the task is
  // destroyed without running, the object is not deleted.
  template <class T>
  bool DeleteSoon(const TaskLocation& from_here, const T* object) {
    return PostNonNestableTask(from_here, Bind(&DeletePointer<T>, object));
  }

 protected:
  SequencedTaskRunner() {}
  ~SequencedTaskRunner() override {}
};

}  // namespace base

#endif  // BASE_SEQUENCED_TASK_RUNNER_H_
