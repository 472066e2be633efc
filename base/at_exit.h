#ifndef BASE_AT_EXIT_H_
#define BASE_AT_EXIT_H_

#include <stack>

#include "base/callback.h"
#include "base/synchronization/lock.h"

namespace base {

// The order in which process-wide objects go away. The entry function
// creates one manager before anything registers with it and destroys it
// last; its destruction runs the registered callbacks last-in, first-out.
//
//   int wWinMain(...) {
//     base::AtExitManager exit_manager;
//     ...
//   }  // Callbacks run here.
//
// A manager created while another exists shadows it: registrations go to
// the newest manager until it is destroyed, then to the older one again.
// Registration without a manager is dropped (the object it would have
// destroyed lives until the process ends).
class AtExitManager {
 public:
  typedef void (*AtExitCallbackType)(void*);

  AtExitManager();
  // Runs the callbacks and makes the shadowed manager current again.
  ~AtExitManager();

  // Registers |func|(|param|). Any thread may register.
  static void RegisterCallback(AtExitCallbackType func, void* param);
  static void RegisterTask(const Closure& task);

  // Runs and removes every registered callback now, newest first. A
  // callback registered (on this thread) while this runs is run next.
  static void ProcessCallbacksNow();

 private:
  Lock lock_;
  std::stack<Closure> stack_;
  AtExitManager* next_manager_;  // The manager this one shadows, or NULL.

  AtExitManager(const AtExitManager&) = delete;
  AtExitManager& operator=(const AtExitManager&) = delete;
};

}  // namespace base

#endif  // BASE_AT_EXIT_H_
