/*
 * Unpins the current user's taskbar and start-menu pins whose shortcut targets lie inside the
 * previous install directory. Run skips Windows major versions up to 5, reads
 * "PreviousInstallPath" from the context and requires it to be absolute, then scans the two "User
 * Pinned" folders under roaming application data. For each .lnk file, ResolveShortcut loads the
 * link to get its target; each matching link goes to UnpinShortcut. UnpinShortcut makes a shell
 * item through SHCreateItemFromParsingName, looked up at run time, and removes it through the
 * start-menu pinned-list COM object. Each unpin attempt is recorded in the UninstallRecord, either
 * as removed or as left with its HRESULT.
 */
#include "OspreySetup/uninstall/taskbar_unpin_short_link.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/task_factory.h"
#include "OspreySetup/uninstall_record.h"
#include "base/file_util.h"
#include "base/win/scoped_comptr.h"
#include "base/win/system_library.h"
#include "base/win/windows_version.h"

namespace uninstall {

namespace {

const char kPreviousInstallPath[] = "PreviousInstallPath";

// Below the roaming application-data folder.
const wchar_t kTaskBarPinnedDir[] =
    L"Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar";
const wchar_t kStartMenuPinnedDir[] =
    L"Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\StartMenu";
const wchar_t kShortcutPattern[] = L"*.lnk";

// Pinning came with major version 6.
const int kLastVersionWithoutPinning = 5;

// {43826D1E-E718-42EE-BC55-A1E261C37BFE}
const IID kIidShellItem = {
    0x43826d1e, 0xe718, 0x42ee, {0xbc, 0x55, 0xa1, 0xe2, 0x61, 0xc3, 0x7b, 0xfe}};
// {A2A9545D-A0C2-42B4-9708-A0B2BADD77C8}
const CLSID kClsidStartMenuPin = {
    0xa2a9545d, 0xa0c2, 0x42b4, {0x97, 0x08, 0xa0, 0xb2, 0xba, 0xdd, 0x77, 0xc8}};
// {4CD19ADA-25A5-4A32-B3B7-347BEE5BE36B}
const IID kIidStartMenuPinnedList = {
    0x4cd19ada, 0x25a5, 0x4a32, {0xb3, 0xb7, 0x34, 0x7b, 0xee, 0x5b, 0xe3, 0x6b}};

typedef HRESULT(WINAPI* CreateItemFromParsingNameFunction)(PCWSTR path,
                                                          IBindCtx* context,
                                                          REFIID riid,
                                                          void** item);

// Looked up at run time: shells before Vista lack it. Looked up once;
// shell32 stays loaded.
CreateItemFromParsingNameFunction GetCreateItemFromParsingName() {
  // A function-local static is initialised only once; a null result is cached as well, so a
  // missing export is not looked up again.
  static const CreateItemFromParsingNameFunction function =
      base::win::GetSystemFunction<CreateItemFromParsingNameFunction>(
          L"shell32.dll", "SHCreateItemFromParsingName");
  return function;
}

// Whether the shortcut target |target| starts something inside
// |install_dir|. A shortcut without a file target (empty) or with a relative
// one names nothing there: made absolute, it would stand for the current
// directory of this process.
bool TargetsInstallDir(const base::FilePath& install_dir,
                       const base::FilePath& target) {
  return target.IsAbsolute() && base::ContainsPath(install_dir, target);
}

void UnpinShortcutsInFolder(const base::FilePath& folder,
                            const base::FilePath& install_dir) {
  // Not recursive and files only: just the .lnk files directly in |folder| are examined.
  base::FileEnumerator shortcuts(folder, false, base::FileEnumerator::FILES,
                                 kShortcutPattern);
  for (base::FilePath shortcut = shortcuts.Next(); !shortcut.empty();
       shortcut = shortcuts.Next()) {
    // The target is resolved in a copy, because |shortcut| itself is still needed to unpin and to
    // record the entry.
    base::FilePath target = shortcut;
    // A link that cannot be loaded or resolved, or that points elsewhere, is skipped and not
    // recorded.
    if (!ResolveShortcut(&target) || !TargetsInstallDir(install_dir, target))
      continue;
    const HRESULT result = UnpinShortcut(shortcut);
    setup::UninstallRecord* record = setup::UninstallRecord::GetInstance();
    if (SUCCEEDED(result)) {
      record->Removed(setup::UninstallRecord::ITEM_PIN, shortcut);
    } else {
      // The failing HRESULT is stored as its bit pattern in an unsigned 32-bit value.
      record->Left(setup::UninstallRecord::ITEM_PIN, shortcut,
                   setup::UninstallRecord::REASON_FAILED,
                   static_cast<uint32_t>(result));
    }
  }
}

}  // namespace

bool ResolveShortcut(base::FilePath* path) {
  base::win::ScopedComPtr<IShellLinkW> link;
  // Uses COM as the calling thread has set it up; unlike UnpinShortcut, this function does not
  // initialise COM itself.
  if (FAILED(link.CreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER)))
    return false;
  base::win::ScopedComPtr<IPersistFile> file;
  if (FAILED(link.QueryInterface(&file))) return false;
  if (FAILED(file->Load(path->value().c_str(), STGM_READ))) return false;
  // SLR_NO_UI keeps resolution from showing a dialog when the link's target has moved.
  if (FAILED(link->Resolve(NULL, SLR_NO_UI))) return false;

  // The buffer starts zeroed, so if GetPath writes nothing the path comes back empty, and
  // TargetsInstallDir rejects an empty path.
  wchar_t target[MAX_PATH] = {0};
  link->GetPath(target, MAX_PATH, NULL, SLGP_UNCPRIORITY);
  *path = base::FilePath(target);
  return true;
}

HRESULT UnpinShortcut(const base::FilePath& shortcut) {
  // S_FALSE (already initialised here) counts as success: every successful
  // call is paired with CoUninitialize, so the thread ends as it was.
  HRESULT result = ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
  if (FAILED(result)) return result;

  CreateItemFromParsingNameFunction create_item =
      GetCreateItemFromParsingName();
  // A null function pointer is reported as ERROR_PROC_NOT_FOUND, which the caller then records.
  if (!create_item) {
    result = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  } else {
    base::win::ScopedComPtr<IShellItem> item;
    result = create_item(shortcut.value().c_str(), NULL, kIidShellItem,
                         item.ReceiveVoid());
    if (SUCCEEDED(result)) {
      base::win::ScopedComPtr<IStartMenuPinnedList> pinned_list;
      result = ::CoCreateInstance(kClsidStartMenuPin, NULL,
                                  CLSCTX_INPROC_SERVER,
                                  kIidStartMenuPinnedList,
                                  pinned_list.ReceiveVoid());
      // The HRESULT returned is that of the first failing step, or else that of RemoveFromList;
      // CoUninitialize still runs on every path once initialisation has succeeded.
      if (SUCCEEDED(result)) result = pinned_list->RemoveFromList(item.get());
    }
  }
  ::CoUninitialize();
  return result;
}

void TaskbarUnpinShortLink::Run(task_object::RuntimeObject* runtime_object) {
  // For example, major version 5 returns here, while 6 and above go on to scan the pinned folders.
  if (base::win::OSInfo::GetInstance()->major_version() <=
      kLastVersionWithoutPinning) {
    return;
  }

  wchar_t app_data_buffer[MAX_PATH] = {0};
  // TRUE asks for the folder to be created when it is missing; on failure the task ends without
  // recording anything.
  if (!::SHGetSpecialFolderPathW(NULL, app_data_buffer, CSIDL_APPDATA, TRUE))
    return;
  const base::FilePath app_data(app_data_buffer);

  std::wstring install_dir_value;
  // An empty or missing value gives a relative path, so the task then ends at the absolute-path
  // check below.
  setup::GetContextWString(kPreviousInstallPath, &install_dir_value);
  const base::FilePath install_dir(install_dir_value);
  // Without an absolute install directory the containment test would
  // compare against the current directory.
  if (!install_dir.IsAbsolute()) return;

  // Both folders are checked against the same install directory: first the taskbar pins, then the
  // start-menu pins.
  UnpinShortcutsInFolder(app_data.Append(kTaskBarPinnedDir), install_dir);
  UnpinShortcutsInFolder(app_data.Append(kStartMenuPinnedDir), install_dir);
}

REGISTER_TASK_CLASS(TaskbarUnpinShortLink)

}  // namespace uninstall
