#include "OspreySetup/uninstall/check_lumo_running.h"

#include <windows.h>

#include <string>
#include <vector>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/setup_util.h"
#include "OspreySetup/task_factory.h"
#include "OspreySetup/util/process/check_process.h"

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

bool IsClientRunning() {
  // A finder that cannot take a snapshot reports nothing running.
  std::vector<DWORD> process_ids;
  setup::FindRunningLumoProcesses(::GetCurrentProcessId(), &process_ids);
  return !process_ids.empty();
}

}  // namespace

void CheckLumoRunning::Run(task_object::RuntimeObject* runtime_object) {
  for (;;) {
    if (!IsClientRunning()) {
      setup::KillProcessByName(kGuardImageName);
      setup::SetContextString("CheckResult", "ResultOK");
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
      setup::SetContextString("CheckResult", "ResultCancel");
      return;
    }
  }
}

REGISTER_TASK_CLASS(CheckLumoRunning)

}  // namespace uninstall
