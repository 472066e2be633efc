#include "OspreySetup/setup_thread.h"

#include "OspreySetup/setup_thread_impl.h"
#include "base/lazy_instance.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "base/synchronization/lock.h"
#include "base/task_runner.h"
#include "base/threading/sequenced_worker_pool.h"

namespace setup {

namespace {

// The worker pool made with the registry: at most this many threads.
const size_t kBlockingPoolThreads = 3;
const char kBlockingPoolName[] = "SetupBlocking";

// The process-wide registry of setup threads. Made on first use and never
// destroyed: threads may post until the very end of the process.
struct SetupThreadGlobals {
  SetupThreadGlobals()
      : blocking_pool(new base::SequencedWorkerPool(kBlockingPoolThreads,
                                                    kBlockingPoolName)) {
    for (int i = 0; i < SetupThread::ID_COUNT; ++i) threads[i] = NULL;
  }

  // Guards |threads|. Only registration, removal and the reads of posting
  // threads take it; a thread that looks itself up does not.
  base::Lock lock;
  SetupThreadImpl* threads[SetupThread::ID_COUNT];
  // Owned by the loop of the thread that first used the registry.
  scoped_refptr<base::SequencedWorkerPool> blocking_pool;
};

base::LazyInstance<SetupThreadGlobals>::Leaky g_globals =
    LAZY_INSTANCE_INITIALIZER;

bool IsValidIdentifier(int identifier) {
  return identifier >= 0 && identifier < SetupThread::ID_COUNT;
}

}  // namespace

// static
bool SetupThread::PostTaskHelper(ID identifier,
                                 const base::TaskLocation& from_here,
                                 const base::Closure& task,
                                 base::TimeDelta delay, bool nestable) {
  DCHECK(identifier >= 0 && identifier < ID_COUNT);
  if (!IsValidIdentifier(identifier)) return false;
  // The target loop would drop it; the caller learns that it did not go.
  if (base::RefuseEmptyTask(from_here, task)) return false;

  // A setup thread posting to a loop that outlives it needs no lock: the
  // target cannot leave the registry while the caller still runs. That
  // holds for the caller's own loop, and for the UI loop, which is
  // destroyed only after the other setup threads have been joined. The file
  // thread's loop may end on its own (a task can quit it) while the
  // dispatch thread still posts, so posts to it from there take the lock,
  // which its unregistering also takes.
  ID current_thread;
  const bool target_outlives_caller =
      GetCurrentThreadIdentifier(&current_thread) &&
      (current_thread == identifier || identifier == UI);

  SetupThreadGlobals& globals = *g_globals.Get();
  if (!target_outlives_caller) globals.lock.Acquire();

  base::MessageLoop* loop = globals.threads[identifier]
                                ? globals.threads[identifier]->message_loop()
                                : NULL;
  if (loop) {
    const int64_t delay_ms = delay.InMillisecondsRoundedUp();
    if (nestable)
      loop->PostDelayedTask(from_here, task, delay_ms);
    else
      loop->PostNonNestableDelayedTask(from_here, task, delay_ms);
  }

  if (!target_outlives_caller) globals.lock.Release();
  return loop != NULL;
}

// static
bool SetupThread::PostTask(ID identifier, const base::TaskLocation& from_here,
                           const base::Closure& task) {
  return PostTaskHelper(identifier, from_here, task, base::TimeDelta(), true);
}

// static
bool SetupThread::PostDelayedTask(ID identifier,
                                  const base::TaskLocation& from_here,
                                  const base::Closure& task,
                                  base::TimeDelta delay) {
  return PostTaskHelper(identifier, from_here, task, delay, true);
}

// static
bool SetupThread::PostNonNestableTask(ID identifier,
                                      const base::TaskLocation& from_here,
                                      const base::Closure& task) {
  return PostTaskHelper(identifier, from_here, task, base::TimeDelta(), false);
}

// static
bool SetupThread::PostNonNestableDelayedTask(
    ID identifier, const base::TaskLocation& from_here,
    const base::Closure& task, base::TimeDelta delay) {
  return PostTaskHelper(identifier, from_here, task, delay, false);
}

// static
bool SetupThread::GetCurrentThreadIdentifier(ID* identifier) {
  if (!g_globals.IsCreated()) return false;
  base::MessageLoop* current = base::MessageLoop::current();
  if (!current) return false;

  // No lock: a thread's own slot does not change while it runs, and the
  // slots of other threads can only ever hold other loops.
  SetupThreadGlobals& globals = *g_globals.Get();
  for (int i = 0; i < ID_COUNT; ++i) {
    if (globals.threads[i] && globals.threads[i]->message_loop() == current) {
      *identifier = static_cast<ID>(i);
      return true;
    }
  }
  return false;
}

// static
void SetupThread::ShutdownBlockingPool() {
  g_globals.Get()->blocking_pool->Shutdown();
}

// static
void SetupThread::RegisterThread(SetupThreadImpl* thread) {
  const int identifier = thread->identifier();
  DCHECK(identifier >= 0 && identifier < ID_COUNT);
  if (!IsValidIdentifier(identifier)) return;
  SetupThreadGlobals& globals = *g_globals.Get();
  base::AutoLock lock(globals.lock);
  DCHECK(globals.threads[identifier] == NULL);
  globals.threads[identifier] = thread;
}

// static
void SetupThread::UnregisterThread(SetupThreadImpl* thread) {
  const int identifier = thread->identifier();
  if (!IsValidIdentifier(identifier) || !g_globals.IsCreated()) return;
  SetupThreadGlobals& globals = *g_globals.Get();
  base::AutoLock lock(globals.lock);
  if (globals.threads[identifier] == thread) globals.threads[identifier] = NULL;
}

SetupThreadMessageLoopProxy::SetupThreadMessageLoopProxy(
    SetupThread::ID identifier)
    : identifier_(identifier) {}

SetupThreadMessageLoopProxy::~SetupThreadMessageLoopProxy() {}

bool SetupThreadMessageLoopProxy::PostDelayedTask(
    const base::TaskLocation& from_here, const base::Closure& task,
    base::TimeDelta delay) {
  return SetupThread::PostTaskHelper(identifier_, from_here, task, delay, true);
}

bool SetupThreadMessageLoopProxy::PostDelayedTask(
    const base::TaskLocation& from_here, const base::Closure& task,
    int64_t delay_ms) {
  return PostDelayedTask(from_here, task,
                         base::TimeDelta::FromMilliseconds(delay_ms));
}

bool SetupThreadMessageLoopProxy::PostNonNestableDelayedTask(
    const base::TaskLocation& from_here, const base::Closure& task,
    base::TimeDelta delay) {
  return SetupThread::PostTaskHelper(identifier_, from_here, task, delay,
                                     false);
}

bool SetupThreadMessageLoopProxy::PostNonNestableDelayedTask(
    const base::TaskLocation& from_here, const base::Closure& task,
    int64_t delay_ms) {
  return PostNonNestableDelayedTask(
      from_here, task, base::TimeDelta::FromMilliseconds(delay_ms));
}

bool SetupThreadMessageLoopProxy::RunsTasksOnCurrentThread() const {
  DCHECK(identifier_ >= 0 && identifier_ < SetupThread::ID_COUNT);
  if (!IsValidIdentifier(identifier_)) return false;
  SetupThreadGlobals& globals = *g_globals.Get();
  base::AutoLock lock(globals.lock);
  base::MessageLoop* loop = globals.threads[identifier_]
                                ? globals.threads[identifier_]->message_loop()
                                : NULL;
  return loop != NULL && loop == base::MessageLoop::current();
}

}  // namespace setup
