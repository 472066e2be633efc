/*
 * Entry point that either runs one child scenario or all gtest tests; RunChild relaunches this
 * program with a child switch, waits up to 60 s and reports its exit code.
 */
#include "tests/base_sync/sync_test_main.h"

#include "base/command_line.h"
#include "gtest/gtest.h"
#include "tests/support/process.h"

namespace sync_test {

const char kTlsExitChildSwitch[] = "tls-exit-child";
const char kTlsExhaustChildSwitch[] = "tls-exhaust-child";

bool RunChild(const char* child_switch, const std::wstring& argument,
              DWORD* exit_code) {
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  test_support::SetUpChildCommandLine(child_switch, argument, &command_line);
  const int code =
      test_support::RunProcess(command_line, std::wstring(), 60000);
  // A result of -1 means it did not start or end; exit_code is then left untouched.
  if (code == -1) return false;
  *exit_code = static_cast<DWORD>(code);
  return true;
}

}  // namespace sync_test

int main(int argc, char** argv) {
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.ParseFromString(::GetCommandLineW());
  // Checked before gtest starts, so a child runs only its scenario and exits with its code.
  if (command_line.HasSwitch(sync_test::kTlsExitChildSwitch)) {
    return base::sync_test_children::TlsExitChild(
        command_line.GetSwitchValueNative(sync_test::kTlsExitChildSwitch));
  }
  if (command_line.HasSwitch(sync_test::kTlsExhaustChildSwitch))
    return base::sync_test_children::TlsExhaustChild();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
