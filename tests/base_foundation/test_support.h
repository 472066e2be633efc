#ifndef TESTS_BASE_FOUNDATION_TEST_SUPPORT_H_
#define TESTS_BASE_FOUNDATION_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include <windows.h>

#include "base/command_line.h"
#include "base/win/scoped_handle.h"

namespace test {

// The switch that makes the test binary run one child routine instead of
// the tests.
extern const char kChildSwitch[];

// Entry of the child routines (logging_test.cc); returns the exit code.
int RunLoggingChild(const base::CommandLine& command_line);

// Full path of this test binary.
std::wstring ExePath();
// The directory part of |path| (without the trailing backslash).
std::wstring DirName(const std::wstring& path);

// A fresh, uniquely named directory below the temporary directory; it is
// deleted with its files (not subdirectories' contents) when the object
// goes away.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  const std::wstring& path() const { return path_; }
  std::wstring Append(const std::wstring& name) const {
    return path_ + L"\\" + name;
  }

 private:
  std::wstring path_;
};

// The whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);
bool PathExists(const std::wstring& path);

// Lines of |text| split at "\n" (a last piece without "\n" is kept too).
std::vector<std::string> SplitLines(const std::string& text);

// Starts |command_line| (current directory |cwd| unless empty) without
// standard handles; an invalid handle when it could not be started.
base::win::ScopedHandle StartProcess(const base::CommandLine& command_line,
                                     const std::wstring& cwd = std::wstring());

// Starts |command_line| (current directory |cwd| unless empty), waits for
// it and returns its exit code, or -1 when it could not be started.
int RunProcess(const base::CommandLine& command_line,
               const std::wstring& cwd = std::wstring());

// Makes |command_line| relaunch this binary as child |mode|.
void SetUpChildCommandLine(const std::string& mode,
                           base::CommandLine* command_line);

}  // namespace test

#endif  // TESTS_BASE_FOUNDATION_TEST_SUPPORT_H_
