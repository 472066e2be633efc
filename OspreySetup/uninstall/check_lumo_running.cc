#include "OspreySetup/uninstall/check_lumo_running.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/setup_util.h"
#include "OspreySetup/task_factory.h"
#include "OspreySetup/unattended.h"
#include "OspreySetup/uninstall_record.h"
#include "OspreySetup/util/process/check_process.h"
#include "base/logging.h"

namespace uninstall {

namespace {

const wchar_t kProductNamePlaceholder[] = L"[ProductName]";
// No file is read for the product name: the client's own name is used.
const wchar_t kProductName[] = L"Lumo";

const wchar_t kRunningTitle[] = L"[ProductName]正在运行";
const wchar_t kRunningText[] =
    L"[ProductName]正在运行，安装无法继续。\r\n"
    L"请关闭[ProductName]并单击「重试」，或者单击「取消」退出安装。";

const wchar_t kGuardImageName[] = L"lumoguard.exe";

// How often a silent run looks whether the client has closed.
const DWORD kSilentPollMs = 250;

bool IsClientRunning() {
  // A finder that cannot take a snapshot reports nothing running.
  std::vector<DWORD> process_ids;
  setup::FindRunningLumoProcesses(::GetCurrentProcessId(), &process_ids);
  // The uninstaller's own processes never count, also when it is named like
  // the client: in a silent run the started instance waits for this copy.
  if (setup::IsSilentRun()) {
    const DWORD started = setup::FindStartingInstance(NULL);
    if (started) {
      process_ids.erase(
          std::remove(process_ids.begin(), process_ids.end(), started),
          process_ids.end());
    }
  }
  return !process_ids.empty();
}

// No client runs: the guard goes, and the uninstall goes on.
void Proceed() {
  setup::KillProcessByName(kGuardImageName);
  setup::SetContextString("CheckResult", "ResultOK");
}

void Cancel() {
  setup::UninstallRecord::GetInstance()->SetCancelReason("client_running");
  setup::SetContextString("CheckResult", "ResultCancel");
}

// Nobody is there to close the client: it is given the time the run was
// started with, looked at every kSilentPollMs, and the run is cancelled
// when it still runs then. The wait is timed from its first log line on,
// so the log shows all of it.
void WaitForClientSilently() {
  const int seconds = setup::WaitClientSeconds();
  const ULONGLONG wait_ms = static_cast<ULONGLONG>(seconds) * 1000;
  if (!IsClientRunning()) {
    Proceed();
    return;
  }
  if (wait_ms > 0) {
    LOG(INFO) << "silent run: the client runs; waiting up to " << seconds
              << " seconds for it to close";
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
      const ULONGLONG waited = ::GetTickCount64() - start;
      if (waited >= wait_ms) break;
      const ULONGLONG left = wait_ms - waited;
      ::Sleep(static_cast<DWORD>(left < kSilentPollMs ? left : kSilentPollMs));
      if (!IsClientRunning()) {
        LOG(INFO) << "silent run: the client has closed";
        Proceed();
        return;
      }
    }
  }
  LOG(INFO) << "silent run: the client still runs after " << seconds
            << " seconds; the uninstall is cancelled";
  Cancel();
}

}  // namespace

void CheckLumoRunning::Run(task_object::RuntimeObject* runtime_object) {
  if (setup::IsSilentRun()) {
    WaitForClientSilently();
    return;
  }
  for (;;) {
    if (!IsClientRunning()) {
      Proceed();
      return;
    }

    std::wstring title(kRunningTitle);
    std::wstring text(kRunningText);
    setup::ReplaceAll(&title, kProductNamePlaceholder, kProductName);
    setup::ReplaceAll(&text, kProductNamePlaceholder, kProductName);
    // A template written with the two characters "\n" breaks lines too.
    setup::ReplaceAll(&text, L"\\n", L"\n");
    if (::MessageBoxW(NULL, text.c_str(), title.c_str(),
                      MB_RETRYCANCEL | MB_ICONEXCLAMATION | MB_SYSTEMMODAL) !=
        IDRETRY) {
      Cancel();
      return;
    }
  }
}

REGISTER_TASK_CLASS(CheckLumoRunning)

}  // namespace uninstall
