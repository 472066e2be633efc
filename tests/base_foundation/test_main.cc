#include <stdio.h>

#include <windows.h>

#include "gtest/gtest.h"
#include "base/command_line.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "tests/base_foundation/test_support.h"

namespace test {

const char kChildSwitch[] = "child";

std::wstring ExePath() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(NULL, buffer, MAX_PATH);
  return std::wstring(buffer, length < MAX_PATH ? length : 0);
}

std::wstring DirName(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

ScopedTempDir::ScopedTempDir() {
  wchar_t temp[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  std::wstring base(temp, length < MAX_PATH ? length : 0);
  static int counter = 0;
  for (;;) {
    path_ = base + L"lumo_foundation_" +
            std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(++counter);
    if (CreateDirectoryW(path_.c_str(), NULL)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot create a temporary directory";
      break;
    }
  }
}

ScopedTempDir::~ScopedTempDir() {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((path_ + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring full = path_ + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(full.c_str());
      else
        DeleteFileW(full.c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(path_.c_str());
}

std::string ReadFileBytes(const std::wstring& path) {
  base::win::ScopedHandle file(CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
  if (!file.IsValid()) return std::string();
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file.Get(), buffer, sizeof(buffer), &read, NULL) && read)
    bytes.append(buffer, read);
  return bytes;
}

bool PathExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

base::win::ScopedHandle StartProcess(const base::CommandLine& command_line,
                                     const std::wstring& cwd) {
  std::wstring text = command_line.GetCommandLineString();
  // Children log to standard error too; keep that out of the test output.
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(NULL, &text[0], NULL, NULL, FALSE, 0, NULL,
                      cwd.empty() ? NULL : cwd.c_str(), &startup, &info))
    return base::win::ScopedHandle();
  base::win::ScopedHandle thread(info.hThread);
  return base::win::ScopedHandle(info.hProcess);
}

int RunProcess(const base::CommandLine& command_line, const std::wstring& cwd) {
  base::win::ScopedHandle process = StartProcess(command_line, cwd);
  if (!process.IsValid()) return -1;
  if (WaitForSingleObject(process.Get(), 120000) != WAIT_OBJECT_0) {
    TerminateProcess(process.Get(), 99);
    return -1;
  }
  DWORD exit_code = 0;
  GetExitCodeProcess(process.Get(), &exit_code);
  return static_cast<int>(exit_code);
}

void SetUpChildCommandLine(const std::string& mode,
                           base::CommandLine* command_line) {
  command_line->SetProgram(ExePath());
  command_line->AppendSwitchASCII(kChildSwitch, mode);
}

}  // namespace test

int main(int argc, char** argv) {
  // Children read their own command line; the process-wide instance stays
  // untouched here so that the tests can create it themselves.
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.ParseFromString(GetCommandLineW());
  if (command_line.HasSwitch(test::kChildSwitch))
    return test::RunLoggingChild(command_line);

  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
