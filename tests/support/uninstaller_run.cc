/*
 * Drives one run of the uninstaller in a test and collects what it left behind. Start records the
 * log size and the existing temporary set-up directories, then launches the program. FindCopy
 * searches the directories that appeared since for a copy of the program and the process running
 * it, keeping that process's handle, path, id and command line. The waits return exit codes, and
 * Answer presses a dialog button through a helper program. The destructor ends both processes and
 * deletes the new directories.
 */
#include "tests/support/uninstaller_run.h"

#include <tlhelp32.h>
#include <winternl.h>

#include "base/base_paths.h"
#include "base/file_util.h"
#include "base/path_service.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/tools/answer_dialog_runner.h"

namespace test_support {

namespace {

const wchar_t kTempDirPrefix[] = L"lumo_setup_";

// How often the waits below look again.
const DWORD kPollMs = 50;

bool IsDigits(const std::wstring& text) {
  // Empty text is not digits, so a directory named just the prefix is not counted.
  if (text.empty()) return false;
  for (wchar_t c : text)
    if (c < L'0' || c > L'9') return false;
  return true;
}

std::wstring ImagePath(HANDLE process) {
  wchar_t buffer[MAX_PATH * 2];
  DWORD length = MAX_PATH * 2;
  // An empty result, when the query fails, can never match a candidate path.
  if (!::QueryFullProcessImageNameW(process, 0, buffer, &length))
    return std::wstring();
  return std::wstring(buffer, length);
}

int ExitCodeWithin(HANDLE process, DWORD timeout_ms) {
  // -1 stands for a missing handle, a timeout or a failed exit-code query.
  if (!process || ::WaitForSingleObject(process, timeout_ms) != WAIT_OBJECT_0)
    return -1;
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return -1;
  return static_cast<int>(code);
}

void EndIfRunning(HANDLE process) {
  // Only a process still running after a zero wait is terminated, with code 99. It is then waited
  // on for up to ten seconds, so it has exited before its handle is closed.
  if (process && ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    ::TerminateProcess(process, 99);
    ::WaitForSingleObject(process, 10000);
  }
}

// The top-level dialog titled |title|, waiting up to |timeout_ms| for it;
// NULL when none appears.
HWND FindDialog(const std::wstring& title, DWORD timeout_ms) {
  HWND box = NULL;
  const DWORD start = ::GetTickCount();
  // "#32770" is the standard dialog class. The unsigned tick subtraction stays correct across
  // GetTickCount wraparound.
  while (!(box = ::FindWindowW(L"#32770", title.c_str())) &&
         ::GetTickCount() - start < timeout_ms) {
    ::Sleep(kPollMs);
  }
  return box;
}

}  // namespace

base::FilePath UninstallLogPath() {
  base::FilePath app_data;
  // Empty when the application-data directory cannot be found.
  if (!base::PathService::Get(base::DIR_APP_DATA, &app_data))
    return base::FilePath();
  return app_data.Append(L"Kestrel\\Logs\\lumo_uninstall.log");
}

std::set<std::wstring> UninstallTempDirs() {
  std::set<std::wstring> dirs;
  base::FilePath temp;
  if (!base::GetTempDir(&temp)) return dirs;
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW(
      temp.Append(std::wstring(kTempDirPrefix) + L"*").value().c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return dirs;
  const size_t prefix_length = wcslen(kTempDirPrefix);
  do {
    const std::wstring name = data.cFileName;
    // "lumo_setup_<n>"; the fallback set-up directory has another suffix.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        IsDigits(name.substr(prefix_length))) {
      // The full path is stored, so sets from different calls compare directly.
      dirs.insert(temp.Append(name).value());
    }
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return dirs;
}

std::wstring ProcessCommandLine(HANDLE process) {
  // Both processes are 32-bit: the process parameters hang off the PEB at
  // 0x10, and their command line (a UNICODE_STRING) is at 0x40.
  typedef NTSTATUS(WINAPI * QueryFunction)(HANDLE, PROCESSINFOCLASS, PVOID,
                                           ULONG, PULONG);
  // Looked up in ntdll.dll at run time. If it is absent, the command line is empty.
  QueryFunction query = reinterpret_cast<QueryFunction>(
      reinterpret_cast<void*>(::GetProcAddress(
          ::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  if (!query) return std::wstring();
  PROCESS_BASIC_INFORMATION basic = {};
  if (query(process, ProcessBasicInformation, &basic, sizeof(basic), NULL) !=
      0) {
    return std::wstring();
  }
  SIZE_T read = 0;
  BYTE* parameters = NULL;
  UNICODE_STRING command_line = {};
  if (!::ReadProcessMemory(process,
                           reinterpret_cast<BYTE*>(basic.PebBaseAddress) + 0x10,
                           &parameters, sizeof(parameters), &read) ||
      !::ReadProcessMemory(process, parameters + 0x40, &command_line,
                           sizeof(command_line), &read)) {
    return std::wstring();
  }
  // Length is in bytes and excludes any NUL, so it is halved to get characters. An empty command
  // line skips the third read.
  std::wstring text(command_line.Length / sizeof(wchar_t), L'\0');
  if (!text.empty() &&
      !::ReadProcessMemory(process, command_line.Buffer, &text[0],
                           command_line.Length, &read)) {
    return std::wstring();
  }
  return text;
}

// An empty |program| means the uninstaller at UninstallExePath().
UninstallerRun::UninstallerRun(const std::wstring& program)
    : program_(program.empty() ? UninstallExePath() : program),
      log_offset_(0),
      started_process_id_(0),
      copy_process_id_(0) {}

UninstallerRun::~UninstallerRun() {
  // Processes are ended before their handles close and before the new temporary directories are
  // deleted.
  EndIfRunning(started_.Get());
  EndIfRunning(copy_.Get());
  copy_.Close();
  started_.Close();
  for (const base::FilePath& dir : NewTempDirs()) DeleteTree(dir);
}

bool UninstallerRun::Start(const std::wstring& arguments,
                           const std::wstring& current_directory) {
  // Only log lines after this offset and directories missing from this set belong to this run, so
  // both are taken before the process starts.
  log_offset_ = FileSize(UninstallLogPath());
  temp_dirs_before_ = UninstallTempDirs();

  // The path is quoted so that spaces in it keep it one argument. |arguments| are appended as
  // given.
  std::wstring command = L"\"" + program_ + L"\"";
  if (!arguments.empty()) command += L" " + arguments;
  // No standard handles: what the program logs to standard error stays out
  // of the test output.
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION info = {};
  // Handles are not inherited, and an empty |current_directory| means the caller's.
  if (!::CreateProcessW(
          program_.c_str(), &command[0], NULL, NULL, FALSE, 0, NULL,
          current_directory.empty() ? NULL : current_directory.c_str(),
          &startup, &info)) {
    return false;
  }
  ::CloseHandle(info.hThread);
  // Only the process handle is kept; the thread handle was closed above.
  started_.Set(info.hProcess);
  started_process_id_ = info.dwProcessId;
  return true;
}

int UninstallerRun::WaitForStarted(DWORD timeout_ms) {
  return ExitCodeWithin(started_.Get(), timeout_ms);
}

bool UninstallerRun::FindCopy(DWORD timeout_ms) {
  const std::wstring name = base::FilePath(program_).BaseName().value();
  const DWORD start = ::GetTickCount();
  // Because of the do-while, even a zero timeout makes one full round before giving up.
  do {
    for (const base::FilePath& dir : NewTempDirs()) {
      const base::FilePath candidate = dir.Append(name);
      if (!PathExists(candidate)) continue;

      base::win::ScopedHandle snapshot(
          ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
      PROCESSENTRY32W entry;
      entry.dwSize = sizeof(entry);
      if (!snapshot.IsValid() || !::Process32FirstW(snapshot.Get(), &entry))
        continue;
      do {
        // The snapshot gives only the file name, so each process with that name is opened and its
        // full image path compared with the candidate.
        if (::lstrcmpiW(entry.szExeFile, name.c_str()) != 0) continue;
        base::win::ScopedHandle process(::OpenProcess(
            PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION |
                PROCESS_VM_READ | PROCESS_TERMINATE | SYNCHRONIZE,
            FALSE, entry.th32ProcessID));
        if (!process.IsValid() ||
            ::lstrcmpiW(ImagePath(process.Get()).c_str(),
                        candidate.value().c_str()) != 0) {
          continue;
        }
        // A process that has only just been created may not have its
        // parameters in place yet: look again on the next round.
        const std::wstring command_line = ProcessCommandLine(process.Get());
        if (command_line.empty()) continue;
        copy_path_ = candidate;
        copy_process_id_ = entry.th32ProcessID;
        copy_command_line_ = command_line;
        // The handle moves into copy_, so it stays open for WaitForCopy and for the destructor.
        copy_ = std::move(process);
        return true;
      } while (::Process32NextW(snapshot.Get(), &entry));
    }
    ::Sleep(kPollMs);
  } while (::GetTickCount() - start < timeout_ms);
  return false;
}

int UninstallerRun::WaitForCopy(DWORD timeout_ms) {
  return ExitCodeWithin(copy_.Get(), timeout_ms);
}

bool UninstallerRun::WaitForDialog(const std::wstring& title,
                                   DWORD timeout_ms) {
  return FindDialog(title, timeout_ms) != NULL;
}

int UninstallerRun::Answer(const std::wstring& title,
                           const std::wstring& button, std::string* printed,
                           DWORD timeout_ms) {
  // The box answered must be gone before this returns: a box shown again
  // under the same title is then a new window, never the closing one.
  HWND box = FindDialog(title, timeout_ms);

  std::wstring arguments = L"\"--title=" + title + L"\" --print --timeout-ms=" +
                           std::to_wstring(timeout_ms);
  // A button given as "id=<n>" is pressed by control id, and anything else by its text. For "id=2"
  // the arguments end in --press-id=2.
  if (button.compare(0, 3, L"id=") == 0)
    arguments += L" --press-id=" + button.substr(3);
  else
    arguments += L" \"--press=" + button + L"\"";
  const int code =
      test_tools::RunAnswerDialog(arguments, printed, timeout_ms + 10000);
  // After a success, waits up to 200 rounds of kPollMs, about ten seconds, for the box to close. A
  // box not found beforehand is not waited for.
  for (int i = 0; code == 0 && box && ::IsWindow(box) && i < 200; ++i)
    ::Sleep(kPollMs);
  return code;
}

std::vector<LogLine> UninstallerRun::NewLogLines() const {
  // Only lines written from the offset taken in Start onward.
  return ReadLogLines(UninstallLogPath(), log_offset_);
}

std::vector<std::string> UninstallerRun::StartedTasks() const {
  return test_support::StartedTasks(NewLogLines());
}

std::vector<base::FilePath> UninstallerRun::NewTempDirs() const {
  std::vector<base::FilePath> dirs;
  for (const std::wstring& dir : UninstallTempDirs()) {
    // Kept are the directories present now but not when Start ran.
    if (!temp_dirs_before_.count(dir)) dirs.push_back(base::FilePath(dir));
  }
  return dirs;
}

}  // namespace test_support
