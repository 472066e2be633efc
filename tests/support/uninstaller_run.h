#ifndef TESTS_SUPPORT_UNINSTALLER_RUN_H_
#define TESTS_SUPPORT_UNINSTALLER_RUN_H_

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "base/file_path.h"
#include "base/win/scoped_handle.h"
#include "tests/support/log_lines.h"

namespace test_support {

// The uninstaller's log, shared by every instance of the program:
// "lumo_uninstall.log" in AppData\Roaming\Kestrel\Logs.
base::FilePath UninstallLogPath();

// The "lumo_setup_*" directories in the system temporary directory, where
// the program puts the copy it relaunches.
std::set<std::wstring> UninstallTempDirs();

// The command line of another process, read from its process parameters;
// empty when it cannot be read.
std::wstring ProcessCommandLine(HANDLE process);

// One run of the real lumo_uninstall.exe, started as a user starts it,
// watched from outside:
//
//   UninstallerRun run;
//   ASSERT_TRUE(run.Start());                 // no arguments: it relaunches
//   EXPECT_EQ(0, run.WaitForStarted());       // the started instance ends
//   ASSERT_TRUE(run.FindCopy());              // the copy it started
//   EXPECT_EQ(0, run.Answer(L"提示", L"No"));  // its dialogs
//   EXPECT_EQ(0, run.WaitForCopy());
//   ... run.NewLogLines(), run.StartedTasks() ...
//
// The log lines and temporary directories are those that appeared since
// Start. When the object goes, an instance still running is ended and the
// temporary directories that appeared are deleted.
class UninstallerRun {
 public:
  // |program|: the executable to start (the built one unless given).
  explicit UninstallerRun(const std::wstring& program = std::wstring());
  ~UninstallerRun();

  // Starts |program| with |arguments| (already quoted as needed).
  // |current_directory|, when given, is the started instance's current
  // directory (as a shortcut's "Start in" gives it).
  bool Start(const std::wstring& arguments = std::wstring(),
             const std::wstring& current_directory = std::wstring());

  // The exit code of the started instance, -1 when it has not ended within
  // |timeout_ms|.
  int WaitForStarted(DWORD timeout_ms = 30000);

  // Finds the relaunched copy: the one new "lumo_setup_*" directory holding
  // a file of the program's name, and the process running from there.
  bool FindCopy(DWORD timeout_ms = 15000);

  // The exit code of the copy, -1 when it has not ended within |timeout_ms|.
  int WaitForCopy(DWORD timeout_ms = 60000);

  // Waits for a dialog titled |title| (of any process) and presses |button|
  // (a caption such as L"Yes", or "id=<n>" for a control id). |printed|
  // receives what the dialog says (answer_dialog's --print output). Returns
  // answer_dialog's exit code: 0 found and pressed, 1 no such dialog.
  int Answer(const std::wstring& title, const std::wstring& button,
             std::string* printed = NULL, DWORD timeout_ms = 20000);

  // Waits for a dialog titled |title| (of any process) to be shown, without
  // answering it. False when none is shown within |timeout_ms|.
  bool WaitForDialog(const std::wstring& title, DWORD timeout_ms = 20000);

  // Log lines written since Start, by any instance.
  std::vector<LogLine> NewLogLines() const;
  // Node names of the "run task name <node> start" lines since Start.
  std::vector<std::string> StartedTasks() const;
  // "lumo_setup_*" directories that appeared since Start.
  std::vector<base::FilePath> NewTempDirs() const;

  DWORD started_process_id() const { return started_process_id_; }
  DWORD copy_process_id() const { return copy_process_id_; }
  const base::FilePath& copy_path() const { return copy_path_; }
  const std::wstring& copy_command_line() const { return copy_command_line_; }

 private:
  std::wstring program_;
  size_t log_offset_;
  std::set<std::wstring> temp_dirs_before_;
  base::win::ScopedHandle started_;
  DWORD started_process_id_;
  base::win::ScopedHandle copy_;
  DWORD copy_process_id_;
  base::FilePath copy_path_;
  std::wstring copy_command_line_;

  UninstallerRun(const UninstallerRun&) = delete;
  UninstallerRun& operator=(const UninstallerRun&) = delete;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_UNINSTALLER_RUN_H_
