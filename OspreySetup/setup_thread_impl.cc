#include "OspreySetup/setup_thread_impl.h"

#include <objbase.h>

#include "base/logging.h"
#include "base/message_loop.h"

namespace setup {

namespace {

// Operating-system names of the setup threads, by identifier. The main
// thread takes its name from its loop.
const char* const kSetupThreadNames[SetupThread::ID_COUNT] = {
    "",                      // UI
    "Setup_FileThread",      // FILE
    "Setup_DispatchThread",  // DISPATCH
};

}  // namespace

// static
const char* SetupThreadImpl::GetThreadName(SetupThread::ID identifier) {
  if (identifier < 0 || identifier >= SetupThread::ID_COUNT) return "";
  return kSetupThreadNames[identifier];
}

SetupThreadImpl::SetupThreadImpl(SetupThread::ID identifier)
    : base::Thread(GetThreadName(identifier)), identifier_(identifier) {}

SetupThreadImpl::SetupThreadImpl(SetupThread::ID identifier,
                                 base::MessageLoop* message_loop)
    : base::Thread(message_loop ? message_loop->thread_name() : std::string()),
      identifier_(identifier) {
  set_message_loop(message_loop);
}

SetupThreadImpl::~SetupThreadImpl() {
  // A started thread quits its loop and is joined here. The main thread's
  // object started nothing; it only lets go of the loop it wraps.
  Stop();
  set_message_loop(NULL);
  SetupThread::UnregisterThread(this);
}

void SetupThreadImpl::Register() { SetupThread::RegisterThread(this); }

void SetupThreadImpl::Init() {}

void SetupThreadImpl::Run(base::MessageLoop* message_loop) {
  base::Thread::Run(message_loop);
  // The loop has quit; tasks still queued are destroyed with it once this
  // returns. Leaving the registry now makes later posts fail cleanly
  // instead of reaching a loop that is being torn down.
  SetupThread::UnregisterThread(this);
}

void SetupThreadImpl::CleanUp() {}

SetupProcessSubThread::SetupProcessSubThread(SetupThread::ID identifier)
    : SetupThreadImpl(identifier), com_initialized_(false) {}

SetupProcessSubThread::~SetupProcessSubThread() {
  // Stop here, while CleanUp still reaches this class, so that COM is
  // released on the thread that opened it.
  Stop();
}

void SetupProcessSubThread::Init() {
  com_initialized_ = SUCCEEDED(::CoInitialize(NULL));
}

void SetupProcessSubThread::CleanUp() {
  if (com_initialized_) ::CoUninitialize();
  com_initialized_ = false;
}

}  // namespace setup
