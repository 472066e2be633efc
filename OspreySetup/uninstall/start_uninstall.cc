#include "OspreySetup/uninstall/start_uninstall.h"

#include <windows.h>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/task_factory.h"
#include "OspreySetup/unattended.h"
#include "OspreySetup/uninstall_record.h"
#include "base/logging.h"

namespace uninstall {

namespace {

// Shared by every uninstaller of the client; the handle is never closed, so
// the name exists as long as this process runs.
const wchar_t kSingleInstanceMutexName[] = L"_FA~Hprz~3475";

const wchar_t kTitle[] = L"提示";
const wchar_t kAnotherUninstallerText[] =
    L"已有安装程序正在运行，请稍后卸载。";
const wchar_t kConfirmText[] = L"您确定要卸载此产品吗？";

HANDLE g_single_instance_mutex = NULL;

}  // namespace

void StartUninstall::Run(task_object::RuntimeObject* runtime_object) {
  const char* result = "ResultCancel";
  HANDLE mutex = ::CreateMutexW(NULL, FALSE, kSingleInstanceMutexName);
  const DWORD error = ::GetLastError();
  if (mutex) g_single_instance_mutex = mutex;

  const bool silent = setup::IsSilentRun();
  setup::UninstallRecord* record = setup::UninstallRecord::GetInstance();
  if (mutex && error == ERROR_ALREADY_EXISTS) {
    // Another uninstaller holds the name: no confirmation is asked.
    record->SetCancelReason("another_uninstaller");
    if (silent) {
      LOG(INFO) << "silent run: another uninstaller is running; this run "
                   "ends";
    } else {
      ::MessageBoxW(NULL, kAnotherUninstallerText, kTitle,
                    MB_OK | MB_ICONINFORMATION);
    }
  } else if (silent) {
    LOG(INFO) << "silent run: the confirmation counts as yes";
    result = "ResultOK";
  } else if (::MessageBoxW(NULL, kConfirmText, kTitle,
                           MB_YESNO | MB_ICONINFORMATION) == IDYES) {
    // Also when the mutex could not be created at all.
    result = "ResultOK";
  } else {
    record->SetCancelReason("declined");
  }
  setup::SetContextString("CheckResult", result);
}

REGISTER_TASK_CLASS(StartUninstall)

}  // namespace uninstall
