#ifndef OSPREYSETUP_SETUP_THREAD_IMPL_H_
#define OSPREYSETUP_SETUP_THREAD_IMPL_H_

#include "OspreySetup/setup_thread.h"
#include "base/threading/thread.h"

namespace base {
class MessageLoop;
}  // namespace base

namespace setup {

// The thread object behind one setup-thread identifier. Registered, it
// receives the posts made to its identifier (setup_thread.h).
//
// The file and dispatch threads are started by SetupMainLoop and named
// "Setup_FileThread" and "Setup_DispatchThread". The main thread's object
// starts nothing: it wraps the loop that already runs on the entry thread
// and takes that loop's thread name.
//
// Destroying the object stops its thread (the loop quits and the thread is
// joined) and then removes it from the registry.
class SetupThreadImpl : public base::Thread {
 public:
  // A thread still to be started, named after |identifier|.
  explicit SetupThreadImpl(SetupThread::ID identifier);
  // The calling thread, which runs |message_loop| already.
  SetupThreadImpl(SetupThread::ID identifier, base::MessageLoop* message_loop);
  ~SetupThreadImpl() override;

  // Enters this object in the registry slot of its identifier.
  void Register();

  SetupThread::ID identifier() const { return identifier_; }

  // The operating-system thread name used for |identifier| (1 and 2).
  static const char* GetThreadName(SetupThread::ID identifier);

 protected:
  // base::Thread, on the new thread.
  void Init() override;
  // Runs the loop; once it has quit, the thread leaves the registry before
  // its loop is destroyed, so that no post can reach a loop on its way out.
  void Run(base::MessageLoop* message_loop) override;
  void CleanUp() override;

 private:
  const SetupThread::ID identifier_;

  SetupThreadImpl(const SetupThreadImpl&) = delete;
  SetupThreadImpl& operator=(const SetupThreadImpl&) = delete;
};

// The file and dispatch threads: a single-threaded COM apartment is opened
// on the thread before its loop runs and closed on it after the loop has
// quit.
class SetupProcessSubThread : public SetupThreadImpl {
 public:
  explicit SetupProcessSubThread(SetupThread::ID identifier);
  ~SetupProcessSubThread() override;

 protected:
  void Init() override;
  void CleanUp() override;

 private:
  // Whether CoInitialize succeeded on the thread, so that CoUninitialize is
  // owed.
  bool com_initialized_;

  SetupProcessSubThread(const SetupProcessSubThread&) = delete;
  SetupProcessSubThread& operator=(const SetupProcessSubThread&) = delete;
};

}  // namespace setup

#endif  // OSPREYSETUP_SETUP_THREAD_IMPL_H_
