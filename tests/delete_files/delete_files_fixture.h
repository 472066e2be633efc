#ifndef TESTS_DELETE_FILES_DELETE_FILES_FIXTURE_H_
#define TESTS_DELETE_FILES_DELETE_FILES_FIXTURE_H_

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "OspreySetup/uninstall/delete_files.h"
#include "base/at_exit.h"
#include "base/file_path.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/restart_operations.h"
#include "tests/support/scoped_environment.h"

namespace base {
// Paths in test messages.
void PrintTo(const FilePath& path, std::ostream* out);
}  // namespace base

namespace delete_files_test {

using base::FilePath;
using test_support::RegKeyExists;
using test_support::RegValueExists;
using test_support::ScopedTempVariables;
using test_support::WriteRegString;
using uninstall::DeleteFiles;

const DeleteFiles::RemovalMode kFast = DeleteFiles::DELETE_IN_PLACE_WHEN_FREE;
const DeleteFiles::RemovalMode kReference = DeleteFiles::ALWAYS_PARK;

// The messages of a log, each as "LEVEL text" (the header cut off).
std::vector<std::string> LogMessages(const std::string& log);

// What the data-directory steps log when there is nothing to delete.
std::vector<std::string> NoDataDirectoryLines();

// Joins pieces of log lines: wide paths are written as UTF-8.
std::string Text(const std::wstring& text);

// Whether |actual| is |expected|, line for line. An expected line ending in
// "*" stands for every line that starts with the text before it.
testing::AssertionResult LinesMatch(const std::vector<std::string>& expected,
                                    const std::vector<std::string>& actual);

// Keeps something in use while it lives (tests/delete_files/hold_file.cc).
// |program| is hold_file.exe or a copy of it (which is then in use itself);
// |file|, when given, is held open for reading, shared for reading only.
class Holder {
 public:
  Holder(const FilePath& program, const FilePath& file);
  ~Holder();

  // False when it did not start or could not hold |file|.
  bool ready() const { return ready_; }
  DWORD process_id() const { return process_id_; }

 private:
  base::win::ScopedHandle process_;
  base::win::ScopedHandle done_;
  DWORD process_id_;
  bool ready_;
};

// The helper programs built beside this test binary.
FilePath HelperPath(const wchar_t* name);

// Waits until every process this process started has ended, except
// |except|. False when one is still running after |timeout_ms|.
bool WaitForChildProcesses(DWORD timeout_ms, DWORD except = 0);

// Restores a registry string value (or its absence) when it goes, and
// deletes the levels of |subkey| that did not exist when it was made, with
// everything below them.
class ScopedRegistryString {
 public:
  ScopedRegistryString(HKEY root, const std::wstring& subkey,
                       const std::wstring& name);
  ~ScopedRegistryString();

 private:
  HKEY root_;
  std::wstring subkey_;
  std::wstring name_;
  bool existed_;
  std::wstring value_;
  std::wstring first_new_key_;  // empty when every level existed
};

// Deletes, when it goes, the levels of |path| that did not exist when it
// was made, with everything below them.
class ScopedNewPath {
 public:
  explicit ScopedNewPath(const FilePath& path);
  ~ScopedNewPath();

 private:
  FilePath first_new_;
};

// Every path below |dir|, relative to it, directories marked with a
// trailing "\", sorted.
std::vector<std::wstring> ListTree(const FilePath& dir);

bool CopyHelper(const wchar_t* name, const FilePath& to);

// A manifest entry naming |path|: <File path="..."/> or <Dir path="..."/>.
std::string ManifestEntry(const char* element, const FilePath& path);

// One run of DeleteFiles on an install directory of its own, with the
// setup context as the environment discovery leaves it and a log file of
// its own. The system temporary directory is the test's scratch directory,
// so the remove-file temporary directory is made there too.
class DeleteFilesTest : public testing::Test {
 protected:
  // The test's values below the current user's and the machine's keys.
  static const wchar_t kTestKey[];

  void SetUp() override;
  void TearDown() override;

  // Runs the task and returns its log messages (LogMessages).
  std::vector<std::string> RunTask(DeleteFiles::RemovalMode mode = kFast);

  // Writes "Uninstall.xml" into the install directory. "$INST$" in |text|
  // stands for the install directory.
  void WriteManifest(const std::string& text);
  // |text| with "$INST$" replaced by the install directory (UTF-8).
  std::string Expand(const std::string& text) const;

  // Creates |path| with |contents|, and the directories above it.
  void MakeFile(const FilePath& path, const std::string& contents = "x");
  void MakeDir(const FilePath& path);

  // "DeleteFileTempPath", empty when it was not set.
  FilePath ParkingDir() const;

  // Points the task at another install directory (made if missing).
  void SetInstallDir(const FilePath& dir);

  const FilePath& scratch() const { return scratch_->path(); }
  const FilePath& install_dir() const { return install_dir_; }

 private:
  std::unique_ptr<test_support::ScratchDir> scratch_;
  std::unique_ptr<ScopedTempVariables> temp_variables_;
  std::unique_ptr<test_support::ScopedRestartOperations> restart_operations_;
  std::unique_ptr<base::AtExitManager> exit_manager_;
  FilePath install_dir_;
  int runs_ = 0;
};

// What one removal did, with the run's own directories put back by name:
// its log, what it reported to the record of the run, what is left of the
// install, of the parking directory and of a directory on another drive,
// and the restart-time deletions.
struct RemovalOutcome {
  std::vector<std::string> log;
  // Type, action, reason and path of each item reported to the record.
  std::vector<std::wstring> record;
  std::vector<std::wstring> install_left;
  std::vector<std::wstring> parked;
  std::vector<std::wstring> other_drive_left;
  std::vector<std::wstring> pending;
};

// The two removal modes on one install. RemoveBothWays removes the install
// MakeInstall makes once in each mode, each time in directories of its own:
// a run directory, which is the temporary directory meanwhile (so the
// parking directory is made there) and holds the install directory "Lumo",
// and a directory on D:. The restart-time operations are set aside and the
// record of the run is cleared for each.
class RemovalComparisonTest : public DeleteFilesTest {
 protected:
  // Makes the install and its manifest in install_dir() and |other_drive|,
  // and starts in |holders| what holds its files while it is removed.
  virtual void MakeInstall(const FilePath& other_drive,
                           std::vector<std::unique_ptr<Holder>>* holders) = 0;

  // Expects the fast removal to do what the reference does, and returns
  // what it did; the run's own directories are named "<PARK>", "<RUN>" and
  // "<OTHER>".
  RemovalOutcome RemoveBothWays();

 private:
  RemovalOutcome Remove(DeleteFiles::RemovalMode mode);
};

}  // namespace delete_files_test

#endif  // TESTS_DELETE_FILES_DELETE_FILES_FIXTURE_H_
