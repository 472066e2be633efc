#ifndef TESTS_SUPPORT_EVENT_LOG_H_
#define TESTS_SUPPORT_EVENT_LOG_H_

#include <string>
#include <vector>

#include "base/synchronization/lock.h"

namespace test_support {

// A log of events, written from any thread, for checking what happened in
// which order.
class EventLog {
 public:
  EventLog();
  ~EventLog();

  void Add(const std::string& entry);
  std::vector<std::string> entries();
  // The position of the first |entry|, or -1 when it is not there.
  int IndexOf(const std::string& entry);

 private:
  base::Lock lock_;
  std::vector<std::string> entries_;

  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_EVENT_LOG_H_
