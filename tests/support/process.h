#ifndef TESTS_SUPPORT_PROCESS_H_
#define TESTS_SUPPORT_PROCESS_H_

#include <windows.h>

#include <string>

#include "base/command_line.h"
#include "base/win/scoped_handle.h"

namespace test_support {

// How long RunProcess waits for a child unless told otherwise.
const DWORD kChildTimeoutMs = 120000;

// Full path of this test binary; empty when it cannot be had.
std::wstring ExePath();
// The folder of this test binary (without a trailing backslash), where
// the helper programs of a test are put.
std::wstring ExeDir();

// A path of the build tree, as the build names it (a host path), as a
// Windows path: Wine shows the host's root as Z:.
std::wstring HostToWindowsPath(const char* host_path);

// The built lumo_uninstall.exe, as a Windows path. Test targets that use it
// depend on the lumo_uninstall target.
std::wstring UninstallExePath();

// Makes |command_line| start this test binary again, with
// "--<child_switch>=<value>" (just "--<child_switch>" for an empty value);
// the binary's main() runs the child routine instead of the tests.
void SetUpChildCommandLine(const std::string& child_switch,
                           const std::wstring& value,
                           base::CommandLine* command_line);

// Starts |command_line| (current directory |cwd| unless empty) without
// standard handles, so that what a child logs to standard error stays out
// of the test output. An invalid handle when it could not be started.
base::win::ScopedHandle StartProcess(const base::CommandLine& command_line,
                                     const std::wstring& cwd = std::wstring());

// Starts |command_line| as StartProcess does and waits for it. Returns its
// exit code, or -1 when it could not be started or did not end within
// |timeout_ms| (it is then terminated, and waited for, so that it lets go
// of its files).
int RunProcess(const base::CommandLine& command_line,
               const std::wstring& cwd = std::wstring(),
               DWORD timeout_ms = kChildTimeoutMs);

}  // namespace test_support

#endif  // TESTS_SUPPORT_PROCESS_H_
