#ifndef TESTS_BASE_SYNC_SYNC_TEST_MAIN_H_
#define TESTS_BASE_SYNC_SYNC_TEST_MAIN_H_

#include <windows.h>

#include <string>

namespace sync_test {

// Switches that make the test binary run one child scenario instead of the
// tests: "--<switch>=<argument>".
extern const char kTlsExitChildSwitch[];
extern const char kTlsExhaustChildSwitch[];

// Runs this program again with --|child_switch|=|argument| and waits for
// it, a minute at most. False when it could not be started or did not end.
bool RunChild(const char* child_switch, const std::wstring& argument,
              DWORD* exit_code);

}  // namespace sync_test

namespace base {
namespace sync_test_children {

// The child scenarios; each returns the child's exit code (0 = passed).
int TlsExitChild(const std::wstring& event_name);
int TlsExhaustChild();

}  // namespace sync_test_children
}  // namespace base

#endif  // TESTS_BASE_SYNC_SYNC_TEST_MAIN_H_
