#include "OspreySetup/uninstall/check_lumo_running.h"

#include <windows.h>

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
// when it still runs then.
void WaitForClientSilently() {
  const ULONGLONG wait_ms =
      static_cast<ULONGLONG>(setup::WaitClientSeconds()) * 1000;
  const ULONGLONG start = ::GetTickCount64();
  bool waiting = false;
  while (IsClientRunning()) {
    const ULONGLONG waited = ::GetTickCount64() - start;
    if (waited >= wait_ms) {
      LOG(INFO) << "silent run: the client still runs after "
                << setup::WaitClientSeconds()
                << " seconds; the uninstall is cancelled";
      Cancel();
      return;
    }
    if (!waiting) {
      LOG(INFO) << "silent run: the client runs; waiting up to "
                << setup::WaitClientSeconds() << " seconds for it to close";
      waiting = true;
    }
    const ULONGLONG left = wait_ms - waited;
    ::Sleep(static_cast<DWORD>(left < kSilentPollMs ? left : kSilentPollMs));
  }
  if (waiting) LOG(INFO) << "silent run: the client has closed";
  Proceed();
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
