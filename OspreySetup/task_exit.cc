#include "OspreySetup/task_exit.h"

#include "OspreySetup/setup_thread.h"
#include "OspreySetup/task_factory.h"
#include "base/bind.h"
#include "base/location.h"
#include "base/message_loop.h"

void TaskExit::Run(task_object::RuntimeObject* runtime_object) {
  // The quit runs on the UI thread, inside its loop's run.
  setup::SetupThread::PostTask(setup::SetupThread::UI,
                               FROM_HERE_WITH_FUNCTION("TaskExit::Run"),
                               base::Bind(&base::QuitCurrentLoop));
}

REGISTER_TASK_CLASS(TaskExit)
