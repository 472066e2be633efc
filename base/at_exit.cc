#include "base/at_exit.h"

#include "base/bind.h"
#include "base/logging.h"

namespace base {

namespace {

// The current manager, or NULL before the first one exists.
AtExitManager* g_top_manager = NULL;

}  // namespace

AtExitManager::AtExitManager() : next_manager_(g_top_manager) {
  DCHECK(!g_top_manager);
  g_top_manager = this;
}

AtExitManager::~AtExitManager() {
  if (!g_top_manager) {
    NOTREACHED() << "Tried to ~AtExitManager without an AtExitManager";
    return;
  }
  DCHECK_EQ(this, g_top_manager);

  ProcessCallbacksNow();
  g_top_manager = next_manager_;
}

// static
void AtExitManager::RegisterCallback(AtExitCallbackType func, void* param) {
  DCHECK(func);
  RegisterTask(Bind(func, param));
}

// static
void AtExitManager::RegisterTask(const Closure& task) {
  if (!g_top_manager) {
    NOTREACHED() << "Tried to RegisterCallback without an AtExitManager";
    return;
  }
  AutoLock lock(g_top_manager->lock_);
  g_top_manager->stack_.push(task);
}

// static
void AtExitManager::ProcessCallbacksNow() {
  if (!g_top_manager) {
    NOTREACHED() << "Tried to ProcessCallbacksNow without an AtExitManager";
    return;
  }

  // The lock stays held while callbacks run. It is re-entrant for this
  // thread, so a callback may register another one; that one is then on top
  // and runs next. Each callback is taken off the stack before it runs, so
  // that such a registration is neither lost nor the running one repeated.
  AutoLock lock(g_top_manager->lock_);
  std::stack<Closure>& stack = g_top_manager->stack_;
  while (!stack.empty()) {
    Closure task = stack.top();
    stack.pop();
    task.Run();
  }
}

}  // namespace base
