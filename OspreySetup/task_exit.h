#ifndef OSPREYSETUP_TASK_EXIT_H_
#define OSPREYSETUP_TASK_EXIT_H_

#include "OspreySetup/task_base.h"

// Ends every path through the task graph: asks the UI thread's message loop
// to quit, after which the main runner shuts the process down. Its nodes
// name no thread, so it runs on a thread of its own and only posts to the
// UI thread.
class TaskExit : public task::TaskBase {
 public:
  void Run(task_object::RuntimeObject* runtime_object) override;
};

#endif  // OSPREYSETUP_TASK_EXIT_H_
