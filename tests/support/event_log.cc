/*
 * Every method takes lock_, so Add calls from several threads are serialized with readers.
 * entries() returns a copy of the log taken under that lock.
 */
#include "tests/support/event_log.h"

#include <algorithm>

namespace test_support {

EventLog::EventLog() {}

EventLog::~EventLog() {}

void EventLog::Add(const std::string& entry) {
  base::AutoLock hold(lock_);
  entries_.push_back(entry);
}

std::vector<std::string> EventLog::entries() {
  base::AutoLock hold(lock_);
  return entries_;
}

int EventLog::IndexOf(const std::string& entry) {
  base::AutoLock hold(lock_);
  const auto it = std::find(entries_.begin(), entries_.end(), entry);
  return it == entries_.end() ? -1 : static_cast<int>(it - entries_.begin());
}

}  // namespace test_support
