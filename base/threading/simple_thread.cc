#include "base/threading/simple_thread.h"

#include "base/logging.h"
#include "base/strings/string_util.h"

namespace base {

SimpleThread::SimpleThread(const std::string& name_prefix,
                           const Options& options)
    : name_prefix_(name_prefix),
      name_(name_prefix),
      options_(options),
      thread_(NULL),
      event_(true, false),
      tid_(0),
      joined_(false) {}

SimpleThread::~SimpleThread() {
  DCHECK(HasBeenStarted()) << "SimpleThread was never started.";
  DCHECK(HasBeenJoined()) << "SimpleThread destroyed without being Join()ed.";
}

void SimpleThread::Start() {
  DCHECK(!HasBeenStarted()) << "Tried to Start a thread multiple times.";
  bool success = PlatformThread::Create(options_.stack_size, this, &thread_);
  if (!success) {
    // Nothing will ever signal the start event: do not wait for it.
    LOG(ERROR) << "Could not create thread " << name_prefix_ << ", error "
               << GetLastError();
    thread_ = NULL;
    return;
  }
  event_.Wait();
}

void SimpleThread::Join() {
  DCHECK(HasBeenStarted()) << "Tried to Join a never-started thread.";
  DCHECK(!HasBeenJoined()) << "Tried to Join a thread multiple times.";
  if (!thread_) return;  // never started: there is nothing to wait for
  PlatformThread::Join(thread_);
  thread_ = NULL;
  joined_ = true;
}

bool SimpleThread::HasBeenStarted() { return event_.IsSet(); }

void SimpleThread::ThreadBody() {
  tid_ = PlatformThread::CurrentId();
  name_.push_back('/');
  name_.append(IntToString(static_cast<int64_t>(tid_)));
  PlatformThread::SetCurrentName(name_.c_str());

  // After this the starting thread may go on; the object stays alive until
  // it is joined.
  event_.Signal();

  Run();
}

}  // namespace base
