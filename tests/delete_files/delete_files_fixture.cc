/*
 * Sets up and inspects runs of the DeleteFiles task for the tests. Before each test the fixture
 * makes a scratch directory that serves as the temporary directory. It also makes an install
 * directory inside it and sets the setup context the task reads. Each run writes to its own log
 * file, and the fixture waits for child processes and restores state afterwards. Helpers start
 * processes that keep files in use, restore registry values, remove newly made paths, list trees,
 * and compare log lines with prefix wildcards. RemovalComparisonTest removes one install in both
 * modes, in separate directories, and puts placeholders in place of run-specific paths so the two
 * outcomes can compare equal.
 */
#include "tests/delete_files/delete_files_fixture.h"

#include <tlhelp32.h>

#include <algorithm>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/setup_util.h"
#include "OspreySetup/uninstall_record.h"
#include "base/file_util.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "tests/support/log_lines.h"
#include "tests/support/process.h"

namespace base {

// gtest finds this overload by argument-dependent lookup and uses it to print FilePath values in
// failure messages, converting the wide path to UTF-8.
void PrintTo(const FilePath& path, std::ostream* out) {
  *out << WideToUTF8(path.value());
}

}  // namespace base

namespace delete_files_test {

// Each parsed line becomes level, a space, then text, for example "ERROR versions not exist".
std::vector<std::string> LogMessages(const std::string& log) {
  std::vector<std::string> messages;
  for (const test_support::LogLine& line : test_support::ParseLogLines(log))
    messages.push_back(line.level + " " + line.text);
  return messages;
}

// Order and count matter, since LinesMatch compares line by line: one "mini_app_path" line, then
// three identical "versions" lines.
std::vector<std::string> NoDataDirectoryLines() {
  return {"ERROR mini_app_path not exist", "ERROR versions not exist",
          "ERROR versions not exist", "ERROR versions not exist"};
}

std::string Text(const std::wstring& text) { return base::WideToUTF8(text); }

testing::AssertionResult LinesMatch(const std::vector<std::string>& expected,
                                    const std::vector<std::string>& actual) {
  // Sizes must agree first, and the loop stops at the first line that differs.
  bool same = expected.size() == actual.size();
  for (size_t i = 0; same && i < expected.size(); ++i) {
    const std::string& want = expected[i];
    // A trailing '*' makes a prefix test. For "WARNING Move*" (13 chars), the first 12 chars of
    // the actual line must be "WARNING Move". A shorter actual line does not match.
    if (!want.empty() && want[want.size() - 1] == '*') {
      same = actual[i].compare(0, want.size() - 1, want, 0,
                               want.size() - 1) == 0;
    } else {
      same = actual[i] == want;
    }
  }
  // On failure both lists are printed in full, so a missing or extra line shows in context.
  if (same) return testing::AssertionSuccess();
  std::string report = "expected:\n";
  for (const std::string& line : expected) report += "  " + line + "\n";
  report += "actual:\n";
  for (const std::string& line : actual) report += "  " + line + "\n";
  return testing::AssertionFailure() << report;
}

Holder::Holder(const FilePath& program, const FilePath& file)
    : process_id_(0), ready_(false) {
  // The process id plus an atomically incremented counter gives each holder distinct event names,
  // both within this process and across test processes running at once.
  static LONG counter = 0;
  const std::wstring name =
      L"lumo_hold_" + base::IntToWString(::GetCurrentProcessId()) + L"_" +
      base::IntToWString(::InterlockedIncrement(&counter));
  // Both events are manual-reset and start unset. The child is given only the base name. done_ is
  // kept so the destructor can signal it, while the ready handle is needed only until the wait
  // below.
  done_.Set(::CreateEventW(NULL, TRUE, FALSE, (name + L"_done").c_str()));
  base::win::ScopedHandle ready(
      ::CreateEventW(NULL, TRUE, FALSE, (name + L"_ready").c_str()));

  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.SetProgram(program.value());
  command_line.AppendArgNative(name);
  if (!file.empty()) command_line.AppendArgNative(file.value());
  process_ = test_support::StartProcess(command_line);
  // When the start fails, process_id_ stays 0 and ready_ stays false, and the destructor does
  // nothing.
  if (!process_.IsValid()) return;
  process_id_ = ::GetProcessId(process_.Get());
  const HANDLE handles[] = {ready.Get(), process_.Get()};
  // Waits up to 60 s for whichever comes first: the ready event or the child's exit. Only index 0
  // counts, so a child that exits early or a timeout leaves ready_ false.
  ready_ = ::WaitForMultipleObjects(2, handles, FALSE, 60 * 1000) ==
           WAIT_OBJECT_0;
}

Holder::~Holder() {
  if (!process_.IsValid()) return;
  ::SetEvent(done_.Get());
  // The child gets 30 s to exit after done_ is set. Otherwise it is killed and waited for up to
  // another 10 s, so its files are released before directories holding them are deleted.
  if (::WaitForSingleObject(process_.Get(), 30 * 1000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process_.Get(), 1);
    ::WaitForSingleObject(process_.Get(), 10 * 1000);
  }
}

FilePath HelperPath(const wchar_t* name) {
  return FilePath(test_support::ExeDir()).Append(name);
}

bool WaitForChildProcesses(DWORD timeout_ms, DWORD except) {
  // One deadline is shared by all waits: each child gets only the time still left, so the total
  // stays near timeout_ms.
  const DWORD deadline = ::GetTickCount() + timeout_ms;
  base::win::ScopedHandle snapshot(
      ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  // The snapshot is taken once. Children started after it are not waited for.
  if (!snapshot.IsValid()) return false;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  bool all_ended = true;
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
       more = ::Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ParentProcessID != ::GetCurrentProcessId() ||
        entry.th32ProcessID == except) {
      continue;
    }
    base::win::ScopedHandle child(
        ::OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID));
    // A child that cannot be opened is skipped and does not make the result false.
    if (!child.IsValid()) continue;
    const DWORD now = ::GetTickCount();
    // Once the deadline has passed, left is 0, so the remaining children are only polled.
    const DWORD left = deadline > now ? deadline - now : 0;
    if (::WaitForSingleObject(child.Get(), left) != WAIT_OBJECT_0)
      all_ended = false;
  }
  return all_ended;
}

ScopedRegistryString::ScopedRegistryString(HKEY root,
                                           const std::wstring& subkey,
                                           const std::wstring& name)
    : root_(root), subkey_(subkey), name_(name) {
  existed_ = test_support::ReadRegString(root, subkey, name, &value_);
  // Checks each prefix in turn. For "Software\A\B" it checks "Software", then "Software\A", then
  // the whole subkey. The first missing level is kept, since every deeper level must be new as
  // well.
  for (size_t end = 0; end != std::wstring::npos;) {
    end = subkey.find(L'\\', end + 1);
    const std::wstring level = subkey.substr(0, end);
    if (!RegKeyExists(root, level)) {
      first_new_key_ = level;
      break;
    }
  }
}

ScopedRegistryString::~ScopedRegistryString() {
  // When the value existed, every level existed too, so first_new_key_ is empty and no key is
  // deleted.
  if (existed_)
    WriteRegString(root_, subkey_, name_, value_);
  else
    test_support::DeleteRegValue(root_, subkey_, name_);
  if (!first_new_key_.empty())
    test_support::DeleteRegKey(root_, first_new_key_);
}

ScopedNewPath::ScopedNewPath(const FilePath& path) {
  // Walks upward while the level is missing, so first_new_ ends at the topmost new ancestor. For
  // scratch\a\b\c with only scratch present, it is scratch\a. If the path already exists,
  // first_new_ stays empty. The walk stops at a root, whose DirName is itself.
  for (FilePath level = path; !test_support::PathExists(level);
       level = level.DirName()) {
    first_new_ = level;
    if (level.DirName() == level) break;
  }
}

ScopedNewPath::~ScopedNewPath() {
  if (!first_new_.empty()) base::DeletePath(first_new_, true);
}

std::vector<std::wstring> ListTree(const FilePath& dir) {
  std::vector<std::wstring> entries;
  // A depth-first walk with an explicit stack of relative paths. The empty entry stands for |dir|
  // itself.
  std::vector<std::wstring> pending(1, std::wstring());
  while (!pending.empty()) {
    const std::wstring relative = pending.back();
    pending.pop_back();
    const FilePath current = relative.empty() ? dir : dir.Append(relative);
    WIN32_FIND_DATAW data;
    const HANDLE find =
        ::FindFirstFileW(current.Append(L"*").value().c_str(), &data);
    // A missing or unreadable directory contributes nothing, so a missing |dir| gives an empty
    // list.
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring entry =
          relative.empty() ? name : relative + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        entries.push_back(entry + L"\\");
        // Reparse-point directories are listed but not entered, so what a link points at is not
        // listed.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
          pending.push_back(entry);
      } else {
        entries.push_back(entry);
      }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
  }
  // Sorting makes the result independent of the order the traversal and file system give.
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::string ManifestEntry(const char* element, const FilePath& path) {
  return std::string("<") + element + " path=\"" + Text(path.value()) + "\"/>";
}

bool CopyHelper(const wchar_t* name, const FilePath& to) {
  // FALSE overwrites an existing |to|.
  return ::CopyFileW(HelperPath(name).value().c_str(), to.value().c_str(),
                     FALSE) != 0;
}

const wchar_t DeleteFilesTest::kTestKey[] = L"Software\\LumoDeleteFilesTest";

void DeleteFilesTest::SetUp() {
  // Scratch must come first: the temp variables point at it, and the install directory is made
  // inside it.
  scratch_.reset(new test_support::ScratchDir);
  temp_variables_.reset(new ScopedTempVariables(scratch().value()));
  restart_operations_.reset(new test_support::ScopedRestartOperations);
  exit_manager_.reset(new base::AtExitManager);
  SetInstallDir(scratch().Append(L"Lumo"));
  const FilePath setup_temp = scratch().Append(L"STemp");
  MakeDir(setup_temp);
  setup::SetContextWString("SetupTempPath", setup_temp.value());
  setup::SetContextString("PreviousInstallType", "NewSetup");
}

void DeleteFilesTest::TearDown() {
  // Programs the task started must let go of their files first.
  WaitForChildProcesses(60 * 1000);
  test_support::DeleteRegKey(HKEY_CURRENT_USER, kTestKey);
  test_support::DeleteRegKey(HKEY_LOCAL_MACHINE, kTestKey);
  // Released in the reverse of SetUp's order.
  exit_manager_.reset();
  restart_operations_.reset();
  temp_variables_.reset();
  scratch_.reset();
}

std::vector<std::string> DeleteFilesTest::RunTask(
    DeleteFiles::RemovalMode mode) {
  // runs_ numbers the log files run1.log, run2.log and so on, so each run in one test reads only
  // its own messages.
  test_support::ScopedLogFile log(
      scratch().Append(L"run" + base::IntToWString(++runs_) + L".log"));
  {
    // The task goes out of scope before the log is read, while the log file is still in place.
    DeleteFiles task(mode);
    task.Run(NULL);
  }
  return LogMessages(log.Read());
}

void DeleteFilesTest::WriteManifest(const std::string& text) {
  ASSERT_TRUE(test_support::WriteStringToFile(
      install_dir_.Append(L"Uninstall.xml"), Expand(text)));
}

std::string DeleteFilesTest::Expand(const std::string& text) const {
  std::string expanded = text;
  const std::string install = base::WideToUTF8(install_dir_.value());
  // The search resumes after the inserted text, so an install path that itself contains "$INST$"
  // is not expanded again. "$INST$\a" with install C:\s\Lumo becomes "C:\s\Lumo\a".
  for (size_t at = expanded.find("$INST$"); at != std::string::npos;
       at = expanded.find("$INST$", at + install.length())) {
    expanded.replace(at, 6, install);
  }
  return expanded;
}

void DeleteFilesTest::MakeFile(const FilePath& path,
                               const std::string& contents) {
  ASSERT_TRUE(base::CreateDirectoryTree(path.DirName())) << path.value();
  ASSERT_TRUE(test_support::WriteStringToFile(path, contents)) << path.value();
}

void DeleteFilesTest::MakeDir(const FilePath& path) {
  ASSERT_TRUE(base::CreateDirectoryTree(path)) << path.value();
}

FilePath DeleteFilesTest::ParkingDir() const {
  std::wstring path;
  setup::GetContextWString("DeleteFileTempPath", &path);
  return FilePath(path);
}

void DeleteFilesTest::SetInstallDir(const FilePath& dir) {
  install_dir_ = dir;
  MakeDir(dir);
  setup::SetContextWString("PreviousInstallPath", dir.value());
}

RemovalOutcome RemovalComparisonTest::RemoveBothWays() {
  // Fast runs first, then reference. The reference values are the expected side of each
  // comparison.
  const RemovalOutcome fast = Remove(kFast);
  const RemovalOutcome reference = Remove(kReference);
  EXPECT_EQ(reference.log, fast.log);
  EXPECT_EQ(reference.record, fast.record);
  EXPECT_EQ(reference.install_left, fast.install_left);
  EXPECT_EQ(reference.parked, fast.parked);
  EXPECT_EQ(reference.other_drive_left, fast.other_drive_left);
  EXPECT_EQ(reference.pending, fast.pending);
  return fast;
}

RemovalOutcome RemovalComparisonTest::Remove(DeleteFiles::RemovalMode mode) {
  test_support::ScratchDir run_dir;
  ScopedTempVariables temp(run_dir.path().value());
  std::unique_ptr<test_support::ScratchDir> d_dir;
  {
    ScopedTempVariables on_d(L"D:\\");
    d_dir.reset(new test_support::ScratchDir);
  }
  test_support::ScopedRestartOperations restart_operations;
  const FilePath other = FilePath(L"D:\\").Append(d_dir->path().BaseName());
  SetInstallDir(run_dir.path().Append(L"Lumo"));
  // Cleared so the outcome holds only the items this run reports.
  setup::UninstallRecord::GetInstance()->Clear();
  // Destroyed before the directories they hold files in.
  std::vector<std::unique_ptr<Holder>> holders;
  MakeInstall(other, &holders);
  for (const auto& holder : holders) EXPECT_TRUE(holder->ready());

  const std::vector<std::string> log = RunTask(mode);
  // The parking directory lies inside the run directory, so it is replaced first. Otherwise its
  // paths would read "<RUN>\..." instead of "<PARK>".
  const std::pair<FilePath, std::wstring> names[] = {
      {ParkingDir(), L"<PARK>"}, {run_dir.path(), L"<RUN>"},
      {other, L"<OTHER>"}};
  auto named = [&names](std::wstring text) {
    for (const auto& name : names)
      setup::ReplaceAll(&text, name.first.value(), name.second);
    return text;
  };
  RemovalOutcome outcome;
  for (const std::string& line : log)
    outcome.log.push_back(base::WideToUTF8(named(base::UTF8ToWide(line))));
  for (const setup::UninstallRecord::Item& item :
       setup::UninstallRecord::GetInstance()->GetSnapshot().items) {
    // Each item becomes its type, action and reason as numbers, then the named path, separated by
    // spaces.
    outcome.record.push_back(base::IntToWString(item.type) + L" " +
                             base::IntToWString(item.action) + L" " +
                             base::IntToWString(item.reason) + L" " +
                             named(item.path));
  }
  outcome.install_left = ListTree(install_dir());
  outcome.parked = ListTree(ParkingDir());
  outcome.other_drive_left = ListTree(other);
  for (const std::wstring& path : test_support::PendingRestartDeletions())
    outcome.pending.push_back(named(path));
  return outcome;
}

}  // namespace delete_files_test
