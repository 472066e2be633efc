#include "tests/base_sync/sync_test_main.h"

#include <shellapi.h>

#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"

namespace sync_test {

const wchar_t kTlsExitChildSwitch[] = L"--tls-exit-child";
const wchar_t kTlsExhaustChildSwitch[] = L"--tls-exhaust-child";

bool RunChild(const wchar_t* child_switch, const std::wstring& argument,
              DWORD* exit_code) {
  wchar_t path[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(NULL, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  std::wstring command_line =
      L"\"" + std::wstring(path) + L"\" " + child_switch + L"=" + argument;
  STARTUPINFOW startup_info = {};
  startup_info.cb = sizeof(startup_info);
  PROCESS_INFORMATION process_info = {};
  if (!::CreateProcessW(path, &command_line[0], NULL, NULL, FALSE, 0, NULL,
                        NULL, &startup_info, &process_info))
    return false;
  base::win::ScopedHandle process(process_info.hProcess);
  base::win::ScopedHandle thread(process_info.hThread);
  if (::WaitForSingleObject(process.Get(), 60000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.Get(), 99);
    return false;
  }
  return ::GetExitCodeProcess(process.Get(), exit_code) != FALSE;
}

namespace {

// The argument of |child_switch| if the command line has it.
bool FindSwitch(int argc, wchar_t** argv, const wchar_t* child_switch,
                std::wstring* argument) {
  const std::wstring prefix = std::wstring(child_switch) + L"=";
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg.compare(0, prefix.size(), prefix) == 0) {
      *argument = arg.substr(prefix.size());
      return true;
    }
  }
  return false;
}

}  // namespace
}  // namespace sync_test

int main(int argc, char** argv) {
  int wargc = 0;
  wchar_t** wargv = ::CommandLineToArgvW(::GetCommandLineW(), &wargc);
  std::wstring argument;
  if (wargv) {
    int child_result = -1;
    if (sync_test::FindSwitch(wargc, wargv, sync_test::kTlsExitChildSwitch,
                              &argument))
      child_result = base::sync_test_children::TlsExitChild(argument);
    else if (sync_test::FindSwitch(wargc, wargv,
                                   sync_test::kTlsExhaustChildSwitch, &argument))
      child_result = base::sync_test_children::TlsExhaustChild();
    ::LocalFree(wargv);
    if (child_result != -1) return child_result;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
