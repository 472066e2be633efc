#ifndef TESTS_TOOLS_ANSWER_DIALOG_RUNNER_H_
#define TESTS_TOOLS_ANSWER_DIALOG_RUNNER_H_

// Starts the answer_dialog helper program from a test and collects what it
// printed. The helper is expected beside the running test binary; a test
// target gets it there with (see tests/tools/CMakeLists.txt):
//
//   add_dependencies(my_tests answer_dialog)
//   add_custom_command(TARGET my_tests POST_BUILD COMMAND ${CMAKE_COMMAND} -E
//       copy_if_different $<TARGET_FILE:answer_dialog> $<TARGET_FILE_DIR:my_tests>)
//
// Typical use, for a box shown later by the test's own thread:
//   test_tools::AnswerDialog answer;
//   ASSERT_TRUE(answer.Start(L"--title=\"Lumo\" --press=OK"));
//   ... code that shows the box ...
//   EXPECT_EQ(0, answer.Wait());
// or, for a box shown by another process, RunAnswerDialog(args, &output).

#include <windows.h>

#include <stdlib.h>

#include <string>

#include "tests/support/process.h"

namespace test_tools {

class AnswerDialog {
 public:
  AnswerDialog() : process_(NULL), output_(NULL) {}
  ~AnswerDialog() {
    if (process_) {
      // A helper still running at this point waits for a box that never
      // came; do not leave it behind.
      if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT)
        TerminateProcess(process_, 1);
      CloseHandle(process_);
    }
    if (output_) CloseHandle(output_);
  }

  // The helper's full path: answer_dialog.exe in the test binary's folder.
  static std::wstring HelperPath() {
    const std::wstring folder = test_support::ExeDir();
    if (folder.empty()) return std::wstring();
    return folder + L"\\answer_dialog.exe";
  }

  // Starts the helper with |arguments| (already quoted as needed). Its
  // output goes to a temporary file that output() reads.
  bool Start(const std::wstring& arguments) {
    if (process_ || output_) return false;
    std::wstring helper = HelperPath();
    if (helper.empty()) return false;

    wchar_t temp_dir[MAX_PATH] = {0};
    wchar_t temp_file[MAX_PATH] = {0};
    if (!GetTempPathW(MAX_PATH, temp_dir) ||
        !GetTempFileNameW(temp_dir, L"ans", 0, temp_file)) {
      return false;
    }
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), NULL, TRUE};
    output_ = CreateFileW(
        temp_file, GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
        CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
        NULL);
    if (output_ == INVALID_HANDLE_VALUE) {
      output_ = NULL;
      DeleteFileW(temp_file);
      return false;
    }

    std::wstring command = L"\"" + helper + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = NULL;
    startup.hStdOutput = output_;
    startup.hStdError = output_;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(helper.c_str(), &command[0], NULL, NULL, TRUE,
                        CREATE_NO_WINDOW, NULL, NULL, &startup, &info)) {
      return false;
    }
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    return true;
  }

  // Waits for the helper to end and returns its exit code: 0 found (and
  // pressed), 1 not found, 2 no such button, 3 wrong usage; -1 when it was
  // not started or did not end within |timeout_ms|.
  int Wait(DWORD timeout_ms = 60000) {
    if (!process_) return -1;
    if (WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_, &code)) return -1;
    return static_cast<int>(code);
  }

  // What the helper printed so far, as UTF-8 text.
  std::string output() const {
    std::string text;
    if (!output_) return text;
    if (SetFilePointer(output_, 0, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
      return text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(output_, buffer, sizeof(buffer), &read, NULL) && read > 0)
      text.append(buffer, read);
    return text;
  }

 private:
  HANDLE process_;
  HANDLE output_;

  AnswerDialog(const AnswerDialog&) = delete;
  AnswerDialog& operator=(const AnswerDialog&) = delete;
};

// Runs the helper to its end; returns its exit code (see Wait) and, when
// |output| is given, what it printed.
inline int RunAnswerDialog(const std::wstring& arguments, std::string* output,
                           DWORD timeout_ms = 60000) {
  AnswerDialog answer;
  if (!answer.Start(arguments)) return -1;
  int code = answer.Wait(timeout_ms);
  if (output) *output = answer.output();
  return code;
}

// The value of the line "<name>: <value>" of answer_dialog's --print
// output, empty when there is no such line.
inline std::string PrintedValue(const std::string& output,
                                const std::string& name) {
  const std::string prefix = name + ": ";
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    if (output.compare(start, prefix.size(), prefix) == 0)
      return output.substr(start + prefix.size(),
                           end - start - prefix.size());
    start = end + 1;
  }
  return std::string();
}

// The kind of icon answer_dialog printed ("none", "information",
// "exclamation", "question", "error"). A box of this process that it could
// only print as "unknown 0x<handle>" (under Wine each process has handles
// of its own for the standard icons) is named here by this process's own
// handles. Empty without an "icon:" line.
inline std::string PrintedIconKind(const std::string& output) {
  const std::string printed = PrintedValue(output, "icon");
  const std::string kUnknown = "unknown ";
  if (printed.compare(0, kUnknown.size(), kUnknown) != 0) return printed;
  const ULONG_PTR handle =
      strtoul(printed.c_str() + kUnknown.size(), NULL, 16);
  const struct {
    const wchar_t* id;
    const char* kind;
  } kStandardIcons[] = {
      {IDI_INFORMATION, "information"},
      {IDI_EXCLAMATION, "exclamation"},
      {IDI_QUESTION, "question"},
      {IDI_ERROR, "error"},
  };
  for (const auto& standard : kStandardIcons) {
    if (reinterpret_cast<ULONG_PTR>(LoadIconW(NULL, standard.id)) == handle)
      return standard.kind;
  }
  return printed;
}

}  // namespace test_tools

#endif  // TESTS_TOOLS_ANSWER_DIALOG_RUNNER_H_
