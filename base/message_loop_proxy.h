#ifndef BASE_MESSAGE_LOOP_PROXY_H_
#define BASE_MESSAGE_LOOP_PROXY_H_

#include "base/memory/ref_counted.h"
#include "base/single_thread_task_runner.h"

namespace base {

// The runner of one thread's message loop. It may outlive the loop: posts
// then fail.
class MessageLoopProxy : public SingleThreadTaskRunner {
 public:
  // The proxy of the calling thread's loop, or null on a thread without one.
  static scoped_refptr<MessageLoopProxy> current();

 protected:
  MessageLoopProxy() {}
  ~MessageLoopProxy() override {}
};

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_PROXY_H_
