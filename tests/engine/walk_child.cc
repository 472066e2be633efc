// The child side of the walk tests: probe tasks that stand in for the
// uninstall tasks under their class names, and a main routine that brings
// the setup runtime up and walks a task graph as the program's main runner
// does. Everything the parent checks goes to the log file it names.
#include <objbase.h>
#include <stdlib.h>
#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "OspreySetup/runtime_object.h"
#include "OspreySetup/setup_context.h"
#include "OspreySetup/setup_main_loop.h"
#include "OspreySetup/setup_thread.h"
#include "OspreySetup/task_base.h"
#include "OspreySetup/task_dispatcher.h"
#include "OspreySetup/task_factory.h"
#include "base/at_exit.h"
#include "base/bind.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "base/strings/string_util.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/process.h"

namespace engine_test {

namespace {

// How long the child's UI loop may run before the walk counts as hung.
const int kWalkLoopTimeoutMs = 60000;
// Exit code of a child whose walk never ended.
const int kHungExitCode = 3;
// Exit code of a child that could not load the module with the graph.
const int kNoModuleExitCode = 10;

DWORD g_main_thread_id = 0;

// Setup-context writes per node name, from the "writes" switch.
typedef std::vector<std::pair<std::string, std::string> > Writes;
std::map<std::string, Writes>* g_writes = NULL;

// Own threads of nodes whose end step has begun (dispatch thread only).
std::vector<std::pair<std::string, HANDLE> >* g_ended_own_threads = NULL;

// Set once a ReleaseAfterEnd node's end step is over; HoldUntilReleased
// waits for it.
base::WaitableEvent* g_release = NULL;

// Address space held by ReserveAddressSpace until the walk is over.
std::vector<void*>* g_reservations = NULL;

void ParseWrites(const std::string& list) {
  std::vector<std::string> items;
  base::SplitString(list, ',', &items);
  for (const std::string& item : items) {
    const size_t colon = item.find(':');
    const size_t equals = item.find('=', colon);
    if (colon == std::string::npos || equals == std::string::npos) continue;
    (*g_writes)[item.substr(0, colon)].push_back(
        std::make_pair(item.substr(colon + 1, equals - colon - 1),
                       item.substr(equals + 1)));
  }
}

void ApplyWrites(const std::string& node) {
  std::map<std::string, Writes>::const_iterator found = g_writes->find(node);
  if (found == g_writes->end()) return;
  for (const auto& write : found->second) {
    std::string value = write.second;
    if (value == "++") {
      std::string current;
      int count = 0;
      if (setup::GetContextString(write.first, &current))
        base::StringToInt(current, &count);
      value = std::to_string(count + 1);
    }
    setup::SetContextString(write.first, value);
  }
}

void DoNothing() {}

void ReleaseReservations() {
  if (!g_reservations) return;
  for (void* block : *g_reservations) VirtualFree(block, 0, MEM_RELEASE);
  g_reservations->clear();
}

// Records where it runs and writes the node's setup-context values. Before
// a node starts it checks that the own thread of every node whose end step
// has begun is gone.
class ProbeTask : public task::TaskBase {
 public:
  ProbeTask() : run_thread_(NULL) {}

  bool RunTask(task_object::RuntimeObject* node) override {
    for (const auto& ended : *g_ended_own_threads) {
      if (WaitForSingleObject(ended.second, 0) != WAIT_OBJECT_0) {
        LOG(ERROR) << "probe violation: " << node->name()
                   << " starts while the thread of " << ended.first
                   << " still runs";
      }
    }
    return task::TaskBase::RunTask(node);
  }

  void Run(task_object::RuntimeObject* node) override {
    if (thread()) {
      DuplicateHandle(GetCurrentProcess(), GetCurrentThread(),
                      GetCurrentProcess(), &run_thread_, SYNCHRONIZE, FALSE,
                      0);
    }
    setup::SetupThread::ID identifier;
    const bool on_setup_thread =
        setup::SetupThread::GetCurrentThreadIdentifier(&identifier);
    LOG(INFO) << "probe " << node->name()
              << " thread=" << base::PlatformThread::GetName() << " setup="
              << (on_setup_thread ? std::to_string(identifier) : "none")
              << " main=" << (GetCurrentThreadId() == g_main_thread_id)
              << " own=" << (thread() != NULL);
    ApplyWrites(node->name());
    Work(node);
  }

  void OnTaskEnd(task_object::RuntimeObject* node) override {
    if (run_thread_) {
      g_ended_own_threads->push_back(std::make_pair(node->name(), run_thread_));
      run_thread_ = NULL;
    }
    task::TaskBase::OnTaskEnd(node);  // Destroys this task.
  }

 protected:
  virtual void Work(task_object::RuntimeObject* node) {}

 private:
  HANDLE run_thread_;
};

// Ends the walk as the program's exit task does: posts a quit to the UI
// loop and returns.
class ExitProbeTask : public ProbeTask {
 protected:
  void Work(task_object::RuntimeObject* node) override {
    setup::SetupThread::PostTask(setup::SetupThread::UI, FROM_HERE,
                                 base::Bind(&base::QuitCurrentLoop));
  }
};

// Quits the loop of the thread it runs on (the file thread in the graphs).
class QuitFileLoop : public ProbeTask {
 protected:
  void Work(task_object::RuntimeObject* node) override {
    base::MessageLoop::current()->Quit();
  }
};

// Returns once posts to the file thread are refused.
class WaitFileGone : public ProbeTask {
 protected:
  void Work(task_object::RuntimeObject* node) override {
    for (int i = 0; i < 2000; ++i) {
      if (!setup::SetupThread::PostTask(setup::SetupThread::FILE, FROM_HERE,
                                        base::Bind(&DoNothing))) {
        return;
      }
      Sleep(10);
    }
    LOG(ERROR) << "probe: the file thread still takes posts";
  }
};

// Keeps running until a ReleaseAfterEnd node's end step is over.
class HoldUntilReleased : public ProbeTask {
 protected:
  void Work(task_object::RuntimeObject* node) override {
    if (!g_release->TimedWait(base::TimeDelta::FromSeconds(30)))
      LOG(ERROR) << "probe: " << node->name() << " was never released";
  }
};

class ReleaseAfterEnd : public ProbeTask {
 public:
  void OnTaskEnd(task_object::RuntimeObject* node) override {
    ProbeTask::OnTaskEnd(node);  // Destroys this task.
    g_release->Signal();
  }
};

// Leaves no room for another thread's stack: reserves every free block of
// the address space from 1 MB up, until the walk is over.
class ReserveAddressSpace : public ProbeTask {
 protected:
  void Work(task_object::RuntimeObject* node) override {
    for (SIZE_T size = static_cast<SIZE_T>(1) << 30; size >= (1u << 20);
         size >>= 1) {
      while (g_reservations->size() < g_reservations->capacity()) {
        void* block = VirtualAlloc(NULL, size, MEM_RESERVE, PAGE_NOACCESS);
        if (!block) break;
        g_reservations->push_back(block);
      }
    }
  }
};

// Stand-ins for the program's task classes, and the classes of the test
// graphs.
class StartUninstall : public ProbeTask {};
class CheckLumoRunning : public ProbeTask {};
class GetUninstallEnvironment : public ProbeTask {};
class KillKestrelProcess : public ProbeTask {};
class TaskbarUnpinShortLink : public ProbeTask {};
class DeleteFiles : public ProbeTask {};
class ClearInstallDir : public ProbeTask {};
class ClearUninstallTempDir : public ProbeTask {};
class CompleteUninstall : public ProbeTask {};
class TaskExit : public ExitProbeTask {};
class Probe : public ProbeTask {};
class Exit : public ExitProbeTask {};

REGISTER_TASK_CLASS(StartUninstall)
REGISTER_TASK_CLASS(CheckLumoRunning)
REGISTER_TASK_CLASS(GetUninstallEnvironment)
REGISTER_TASK_CLASS(KillKestrelProcess)
REGISTER_TASK_CLASS(TaskbarUnpinShortLink)
REGISTER_TASK_CLASS(DeleteFiles)
REGISTER_TASK_CLASS(ClearInstallDir)
REGISTER_TASK_CLASS(ClearUninstallTempDir)
REGISTER_TASK_CLASS(CompleteUninstall)
REGISTER_TASK_CLASS(TaskExit)
REGISTER_TASK_CLASS(Probe)
REGISTER_TASK_CLASS(Exit)
REGISTER_TASK_CLASS(QuitFileLoop)
REGISTER_TASK_CLASS(WaitFileGone)
REGISTER_TASK_CLASS(ReserveAddressSpace)
REGISTER_TASK_CLASS(HoldUntilReleased)
REGISTER_TASK_CLASS(ReleaseAfterEnd)

void QuitOnTimeout(bool* timed_out) {
  *timed_out = true;
  base::QuitCurrentLoop();
}

}  // namespace

int RunWalkChild(const base::CommandLine& command_line) {
  base::AtExitManager at_exit;
  g_main_thread_id = GetCurrentThreadId();
  logging::InitLogging(command_line.GetSwitchValueNative("log").c_str(),
                       logging::DELETE_OLD_LOG_FILE);

  std::map<std::string, Writes> writes;
  g_writes = &writes;
  ParseWrites(command_line.GetSwitchValueASCII("writes"));
  std::vector<std::pair<std::string, HANDLE> > ended_own_threads;
  g_ended_own_threads = &ended_own_threads;
  std::vector<void*> reservations;
  reservations.reserve(1 << 16);
  g_reservations = &reservations;
  base::WaitableEvent release(true, false);
  g_release = &release;

  int graph = 0;
  base::StringToInt(command_line.GetSwitchValueASCII(kWalkSwitch), &graph);
  HMODULE module =
      graph == kProgramGraph
          ? LoadLibraryExW(test_support::UninstallExePath().c_str(), NULL,
                           LOAD_LIBRARY_AS_DATAFILE |
                               LOAD_LIBRARY_AS_IMAGE_RESOURCE)
          : GetModuleHandleW(NULL);
  if (!module) return kNoModuleExitCode;

  // What the main runner does.
  base::CommandLine no_arguments(base::CommandLine::NO_PROGRAM);
  setup::MainFunctionParams params(no_arguments);
  int exit_code = 0;
  {
    setup::SetupMainLoop main_loop(params);
    main_loop.StartMainLoop();
    const HRESULT com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    main_loop.CreateThreads();

    task::TaskDispatcher* dispatcher = task::TaskDispatcher::GetInstance();
    const bool loaded =
        graph == kProgramGraph
            ? dispatcher->Init(module)
            : dispatcher->InitForTesting(module, static_cast<uint16_t>(graph));
    if (!loaded) {
      exit_code = 1;
    } else {
      bool timed_out = false;
      base::MessageLoop::current()->PostDelayedTask(
          FROM_HERE, base::Bind(&QuitOnTimeout, &timed_out),
          kWalkLoopTimeoutMs);
      base::MessageLoop::current()->Run();
      exit_code = timed_out ? kHungExitCode : main_loop.GetResultCode();
      // As the main runner does: the last end step runs before the dispatch
      // thread stops.
      if (!timed_out)
        dispatcher->WaitForWalkEnd(base::TimeDelta::FromSeconds(10));
    }

    ReleaseReservations();
    main_loop.StopThreads();
    if (SUCCEEDED(com)) CoUninitialize();
  }

  for (const auto& ended : ended_own_threads) CloseHandle(ended.second);
  g_release = NULL;
  if (graph == kProgramGraph) FreeLibrary(module);
  return exit_code;
}

}  // namespace engine_test
