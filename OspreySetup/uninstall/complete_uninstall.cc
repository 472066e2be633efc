#include "OspreySetup/uninstall/complete_uninstall.h"

#include <windows.h>

#include <string>

#include "OspreySetup/setup_util.h"
#include "OspreySetup/task_factory.h"
#include "OspreySetup/unattended.h"
#include "base/logging.h"

namespace uninstall {

namespace {

// "[ProductName] uninstall" and "[ProductName] has been removed from your
// computer successfully."
const wchar_t kTitleTemplate[] = L"[ProductName]卸载";
const wchar_t kMessageTemplate[] =
    L"[ProductName]已成功地从您的计算机移除。";
const wchar_t kProductNamePlaceholder[] = L"[ProductName]";
const wchar_t kProductName[] = L"KestrelLumo";

}  // namespace

void CompleteUninstall::Run(task_object::RuntimeObject* runtime_object) {
  if (setup::IsSilentRun()) {
    LOG(INFO) << "silent run: the completion message is not shown";
    return;
  }
  std::wstring title = kTitleTemplate;
  setup::ReplaceAll(&title, kProductNamePlaceholder, kProductName);
  std::wstring message = kMessageTemplate;
  setup::ReplaceAll(&message, kProductNamePlaceholder, kProductName);
  // A "\n" written out in a message text stands for a line break.
  setup::ReplaceAll(&message, L"\\n", L"\n");
  ::MessageBoxW(NULL, message.c_str(), title.c_str(),
                MB_SYSTEMMODAL | MB_ICONINFORMATION);
}

REGISTER_TASK_CLASS(CompleteUninstall)

}  // namespace uninstall
