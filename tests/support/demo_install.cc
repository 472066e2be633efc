/*
 * Builds, describes and tears down a fake installation of a client program for tests: files,
 * programs copied from built helper binaries, shortcuts, registry values and an XML uninstall
 * manifest. DemoInstall::Items is the one list the other steps work from: Create makes each item,
 * DemoItem::Exists and IsAsMade check them, and Remove deletes them again. Which groups appear
 * depends on write_registry, write_manifest and the parts checked through Has. ManifestText lists
 * the same files and directories in the form the clean-up reads, and Create writes it last.
 * DemoProcess runs copies of helper programs at chosen paths so that running processes can be part
 * of a scenario.
 */
#include "tests/support/demo_install.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <set>

#include "base/file_util.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_comptr.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/registry.h"

namespace test_support {

// Has external linkage, unlike the constants in the anonymous namespace below, so code outside
// this file can refer to the name.
const char kForeignCompanyName[] = "Northwind Traders";

namespace {

// Class key under which RegisterPinnedListStandIn registers the pinned-list stub DLL as an
// in-process COM server; UnregisterPinnedListStandIn deletes the whole key.
const wchar_t kPinnedListClassKey[] =
    L"Software\\Classes\\CLSID\\{A2A9545D-A0C2-42B4-9708-A0B2BADD77C8}";

// Values under this key are command lines started at logon; Items writes one for the client and,
// among the neighbours, one for another program.
const wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Items writes an install value here; Remove deletes the key afterwards only when nothing is left
// in it.
const wchar_t kInstallMarkerKey[] = L"SOFTWARE\\Kestrel\\Lumo";
const wchar_t kComponentsKey[] = L"Software\\Kestrel\\LumoNX\\Components";
const wchar_t kUserSettingsKey[] = L"Software\\Kestrel\\Lumo\\Settings";
const wchar_t kUserLumoKey[] = L"Software\\Kestrel\\Lumo";
const wchar_t kKestrelKey[] = L"Software\\Kestrel";
// Registry key of the neighbouring install in SiblingDir, which the clean-up is expected to keep.
const wchar_t kSiblingKey[] = L"Software\\Kestrel\\LumoNXBeta";
const wchar_t kGlimmerKey[] = L"Software\\Kestrel\\Glimmer";

// Always returns false so a failing step can end with return SetError(...); the error code is read
// here, so it must be called before any other call can change the thread's last error. A null
// |error| only drops the text.
bool SetError(std::string* error, const std::string& what,
              const std::string& where) {
  if (error) {
    *error = what + " " + where + " (error " +
             std::to_string(::GetLastError()) + ")";
  }
  return false;
}

std::string Utf8(const std::wstring& text) { return base::WideToUTF8(text); }

// Escapes byte by byte after converting to UTF-8; bytes of a multi-byte sequence are never one of
// these ASCII characters, so they pass through unchanged. Single quotes are left as they are, as
// every attribute ManifestText writes is in double quotes.
std::string XmlEscaped(const std::wstring& text) {
  std::string escaped;
  for (char c : Utf8(text)) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c; break;
    }
  }
  return escaped;
}

// Case-insensitive, so "a.EXE" counts; names shorter than four characters never do.
bool EndsWithExe(const std::wstring& name) {
  return name.size() >= 4 &&
         ::lstrcmpiW(name.c_str() + name.size() - 4, L".exe") == 0;
}

// The folders outside the install directory that an install reaches into.
struct Folders {
  base::FilePath roaming;        // application data
  base::FilePath local;          // local application data
  base::FilePath common_files;   // common program files
  base::FilePath documents;
  base::FilePath common_desktop;
  base::FilePath quick_launch;
  base::FilePath pinned_taskbar;
  base::FilePath pinned_start_menu;
};

// The quick-launch and both pinned folders are derived from the roaming folder rather than asked
// of the shell.
Folders GetFolders() {
  Folders folders;
  folders.roaming = ShellFolder(CSIDL_APPDATA);
  folders.local = ShellFolder(CSIDL_LOCAL_APPDATA);
  folders.common_files = ShellFolder(CSIDL_PROGRAM_FILES_COMMON);
  folders.documents = ShellFolder(CSIDL_PERSONAL);
  folders.common_desktop = ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
  folders.quick_launch =
      folders.roaming.Append(L"Microsoft\\Internet Explorer\\Quick Launch");
  folders.pinned_taskbar = folders.quick_launch.Append(L"User Pinned\\TaskBar");
  folders.pinned_start_menu =
      folders.quick_launch.Append(L"User Pinned\\StartMenu");
  return folders;
}

// Any other root is printed as plain "HKEY".
std::string RootName(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return "HKLM";
  if (root == HKEY_CURRENT_USER) return "HKCU";
  if (root == HKEY_CLASSES_ROOT) return "HKCR";
  return "HKEY";
}

// Removes |dir| and the directories above it while they are empty, up to
// (not including) |stop|.
void RemoveEmptyUpTo(base::FilePath dir, const base::FilePath& stop) {
  // RemoveDirectoryW fails on a directory that still holds anything, which ends the walk; the
  // length test ends it once the path is no longer than |stop|, so it also stops on paths that
  // never equal |stop|. Example: for a\b\c up to a, c is removed, then b if it became empty, and
  // the walk stops at a.
  while (!dir.empty() && dir != stop && dir.value().size() > stop.value().size()
         && ::RemoveDirectoryW(dir.value().c_str())) {
    dir = dir.DirName();
  }
}

// Deletes |key| when it holds neither values nor subkeys.
void DeleteRegKeyIfEmpty(HKEY root, const std::wstring& key) {
  if (RegKeyIsEmpty(root, key)) DeleteRegKey(root, key);
}

// The item list is long; these keep its entries short.
DemoItem FileItem(const std::string& group, bool removed,
                  const base::FilePath& path, const std::string& text) {
  // Positional initializers follow DemoItem's member order: kind, group, removed, path, and then
  // program in ProgramItem; members not listed get their default or empty values.
  DemoItem item = {DemoItem::kFile, group, removed, path};
  // Stored wide and turned back into UTF-8 by MakeItem and IsAsMade, so the bytes on disk equal
  // |text|.
  item.data = base::UTF8ToWide(text);
  return item;
}

DemoItem ProgramItem(const std::string& group, bool removed,
                     const base::FilePath& path, DemoProgram program) {
  DemoItem item = {DemoItem::kProgram, group, removed, path, program};
  return item;
}

DemoItem DirectoryItem(const std::string& group, bool removed,
                       const base::FilePath& path) {
  DemoItem item = {DemoItem::kDirectory, group, removed, path};
  return item;
}

DemoItem ShortcutItem(const std::string& group, bool removed,
                      const base::FilePath& path, const base::FilePath& to) {
  DemoItem item = {DemoItem::kShortcut, group, removed, path};
  // Only the target's string is kept; an empty one makes MakeShellLink write a link with a
  // description instead of a path.
  item.target = to.value();
  return item;
}

DemoItem RegistryValue(const std::string& group, bool removed, HKEY root,
                       const std::wstring& key, const std::wstring& name,
                       const std::wstring& data) {
  DemoItem item = {DemoItem::kRegistryValue, group, removed};
  item.root = root;
  item.key = key;
  item.name = name;
  item.data = data;
  return item;
}

DemoItem RegistryKey(const std::string& group, bool removed, HKEY root,
                     const std::wstring& key) {
  DemoItem item = {DemoItem::kRegistryKey, group, removed};
  item.root = root;
  item.key = key;
  return item;
}

// Makes one item: registry values are written directly, keys and directories count as made, and
// every other kind first gets its parent directory tree. A kind with no case below leaves made
// false and ends in an error.
bool MakeItem(const DemoItem& item, std::string* error) {
  if (item.kind == DemoItem::kRegistryValue) {
    if (!WriteRegString(item.root, item.key, item.name, item.data))
      return SetError(error, "cannot write", item.Describe());
    return true;
  }
  if (item.kind == DemoItem::kRegistryKey ||
      item.kind == DemoItem::kDirectory) {
    return true;  // made by what is in them
  }
  if (!base::CreateDirectoryTree(item.path.DirName()))
    return SetError(error, "cannot create", Utf8(item.path.DirName().value()));
  bool made = false;
  switch (item.kind) {
    case DemoItem::kFile:
      made = WriteStringToFile(item.path, Utf8(item.data));
      break;
    case DemoItem::kProgram:
      // FALSE lets the copy overwrite an existing file, so creating over an earlier install of the
      // same items works.
      made = ::CopyFileW(DemoProgramPath(item.program).c_str(),
                         item.path.value().c_str(), FALSE) != 0;
      break;
    case DemoItem::kShortcut:
      made = MakeShellLink(item.path, item.target);
      break;
    case DemoItem::kBrokenShortcut:
      // Plain text under a link name, so the shell cannot read it as a link.
      made = WriteStringToFile(item.path, "not a shell link");
      break;
    default:
      break;
  }
  // SetError runs only when the step failed, so the last error it reads still belongs to that
  // step.
  return made || SetError(error, "cannot make", item.Describe());
}

}  // namespace

// Each program maps to a built binary whose path comes from a build-time macro; a value with no
// case here gives an empty path.
std::wstring DemoProgramPath(DemoProgram program) {
  switch (program) {
    case DemoProgram::kIdle:
      return HostToWindowsPath(LUMO_IDLE_PROCESS_EXE);
    case DemoProgram::kKestrelClient:
      return HostToWindowsPath(LUMO_KESTREL_CLIENT_EXE);
    case DemoProgram::kForeignClient:
      return HostToWindowsPath(LUMO_FOREIGN_CLIENT_EXE);
    case DemoProgram::kRecordLaunch:
      return HostToWindowsPath(LUMO_RECORD_LAUNCH_EXE);
    case DemoProgram::kUnregisterProbe:
      return HostToWindowsPath(LUMO_UNREGISTER_PROBE_DLL);
    case DemoProgram::kPinnedListStub:
      return HostToWindowsPath(LUMO_PINNED_LIST_STUB_DLL);
  }
  return std::wstring();
}

DemoProcess::DemoProcess() : process_id_(0) {}

DemoProcess::~DemoProcess() { Terminate(); }

// Kills and closes any process started earlier, copies the program to |path|, overwriting, and
// runs the copy, so the process's image lives at |path|. On failure false is returned and no
// process handle is kept.
bool DemoProcess::Start(DemoProgram program, const base::FilePath& path) {
  Terminate();
  path_ = path;
  if (!base::CreateDirectoryTree(path.DirName())) return false;
  if (!::CopyFileW(DemoProgramPath(program).c_str(), path.value().c_str(),
                   FALSE)) {
    return false;
  }
  // CreateProcessW may write into the command line, so it gets a writable buffer; the path is
  // quoted in case it holds spaces.
  std::wstring command = L"\"" + path.value() + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!::CreateProcessW(path.value().c_str(), &command[0], NULL, NULL, FALSE,
                        0, NULL, NULL, &startup, &info)) {
    return false;
  }
  ::CloseHandle(info.hThread);
  process_.Set(info.hProcess);
  process_id_ = info.dwProcessId;
  return true;
}

bool DemoProcess::IsRunning() const {
  // A zero timeout only tests: WAIT_TIMEOUT means the process has not exited yet.
  return process_.IsValid() &&
         ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT;
}

bool DemoProcess::WaitForExit(DWORD timeout_ms) {
  // With no handle, because nothing was started or it was detached or terminated, there is nothing
  // to wait for and the answer is true.
  return !process_.IsValid() ||
         ::WaitForSingleObject(process_.Get(), timeout_ms) == WAIT_OBJECT_0;
}

void DemoProcess::Terminate() {
  if (!process_.IsValid()) return;
  // An exited process is only closed; a running one is killed with exit code 1 and given up to 10
  // seconds to end before its handle is closed.
  if (IsRunning()) {
    ::TerminateProcess(process_.Get(), 1);
    ::WaitForSingleObject(process_.Get(), 10000);
  }
  process_.Close();
}

// Drops the handle without ending the process, so the destructor's Terminate leaves it running.
void DemoProcess::Detach() { process_.Close(); }

// Needs COM initialized on the calling thread, as Create does around its item loop. Returns false
// at the first failing step; Save writes the link file at |path|.
bool MakeShellLink(const base::FilePath& path, const std::wstring& target) {
  base::win::ScopedComPtr<IShellLinkW> link;
  if (FAILED(link.CreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER)))
    return false;
  if (!target.empty() && FAILED(link->SetPath(target.c_str())))
    return false;
  // An empty target still gives a link file, one that points nowhere.
  if (target.empty() && FAILED(link->SetDescription(L"no target")))
    return false;
  base::win::ScopedComPtr<IPersistFile> file;
  return SUCCEEDED(link.QueryInterface(&file)) &&
         SUCCEEDED(file->Save(path.value().c_str(), TRUE));
}

// Fails before writing anything when the stub DLL is not where DemoProgramPath says; otherwise
// registers it under HKLM as an apartment-threaded in-process server.
bool RegisterPinnedListStandIn() {
  const std::wstring server =
      std::wstring(kPinnedListClassKey) + L"\\InprocServer32";
  const base::FilePath dll(DemoProgramPath(DemoProgram::kPinnedListStub));
  return PathExists(dll) &&
         WriteRegString(HKEY_LOCAL_MACHINE, server, L"", dll.value()) &&
         WriteRegString(HKEY_LOCAL_MACHINE, server, L"ThreadingModel",
                        L"Apartment");
}

void UnregisterPinnedListStandIn() {
  DeleteRegKey(HKEY_LOCAL_MACHINE, kPinnedListClassKey);
}

// Clears both outputs, makes |root| and up to kGeneratedDirectories subdirectories d0, d1 and so
// on, and spreads |count| files of kGeneratedFileSize bytes over them in turn. With count 5 and
// three directories, f0 and f3 go in d0, f1 and f4 in d1, f2 in d2. CREATE_NEW and
// CreateDirectoryW fail on anything already there, so |root| must not hold these names yet.
bool WriteGeneratedFiles(const base::FilePath& root, int count,
                         std::vector<base::FilePath>* files,
                         std::vector<base::FilePath>* dirs) {
  files->clear();
  dirs->clear();
  if (!base::CreateDirectoryTree(root)) return false;
  // With count zero, dir_count is zero and the file loop never runs, so the modulo below never
  // divides by zero.
  const int dir_count = std::min(count, kGeneratedDirectories);
  for (int d = 0; d < dir_count; ++d) {
    const base::FilePath dir = root.Append(L"d" + base::IntToWString(d));
    if (!::CreateDirectoryW(dir.value().c_str(), NULL)) return false;
    dirs->push_back(dir);
  }
  const std::string contents(kGeneratedFileSize, 'x');
  for (int i = 0; i < count; ++i) {
    const base::FilePath file = (*dirs)[i % dir_count].Append(
        L"f" + base::IntToWString(i) + L".dat");
    base::win::ScopedHandle handle(
        ::CreateFileW(file.value().c_str(), GENERIC_WRITE, 0, NULL,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL));
    DWORD written = 0;
    if (!handle.IsValid() ||
        !::WriteFile(handle.Get(), contents.data(), kGeneratedFileSize,
                     &written, NULL)) {
      return false;
    }
    files->push_back(file);
  }
  return true;
}

// Registry values show "(default)" for the empty name; directories end in a backslash to tell them
// from files.
std::string DemoItem::Describe() const {
  switch (kind) {
    case kRegistryKey:
      return RootName(root) + "\\" + Utf8(key);
    case kRegistryValue:
      return RootName(root) + "\\" + Utf8(key) + " [" +
             (name.empty() ? std::string("(default)") : Utf8(name)) + "]";
    case kDirectory:
      return Utf8(path.value()) + "\\";
    default:
      return Utf8(path.value());
  }
}

// Files, programs and both kinds of shortcut are tested only by their path existing.
bool DemoItem::Exists() const {
  switch (kind) {
    case kRegistryKey:
      return RegKeyExists(root, key);
    case kRegistryValue:
      return RegValueExists(root, key, name);
    case kDirectory:
      return DirectoryExists(path);
    default:
      return PathExists(path);
  }
}

// Only files and registry values have their content compared; other kinds count as made once they
// exist.
bool DemoItem::IsAsMade() const {
  if (!Exists()) return false;
  switch (kind) {
    case kFile:
      return ReadFileBytes(path) == Utf8(data);
    case kRegistryValue: {
      std::wstring value;
      return ReadRegString(root, key, name, &value) && value == data;
    }
    default:
      return true;
  }
}

// Both versions start equal; with generated_files at zero, Create writes no generated files and
// the manifest lists none.
DemoInstall::DemoInstall(const base::FilePath& dir)
    : install_dir(dir),
      version(L"3.2.0.1024"),
      write_report_version(true),
      report_version(L"3.2.0.1024"),
      write_registry(true),
      write_manifest(true),
      files({L"Lumo.exe", L"LumoCore.dll", L"KsBugReport.exe",
             L"LumoExternal.exe", L"hopper.exe", L"resources\\zh-CN.pak",
             L"resources\\skin\\default.skin"}),
      parts(0),
      generated_files(0) {}

// Both shared paths are rebuilt from the shell's common files folder on each call.
base::FilePath DemoInstall::SharedModulePath() const {
  return GetFolders().common_files.Append(L"Kestrel\\Shared\\KShellExt.dll");
}

base::FilePath DemoInstall::ComponentUninstallerPath() const {
  return GetFolders().common_files.Append(
      L"Kestrel\\LumoUpdate\\LumoUpdateUninst.exe");
}

std::vector<base::FilePath> DemoInstall::ComponentUninstallerRecords() const {
  const base::FilePath program = ComponentUninstallerPath();
  std::vector<base::FilePath> records;
  WIN32_FIND_DATAW data;
  // Matches the uninstaller's own file name followed by any part and ".rec", in the same folder;
  // FindFirstFileW returns bare names, so each is joined to that folder. A missing folder or no
  // match gives an empty list.
  HANDLE find = ::FindFirstFileW((program.value() + L".*.rec").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return records;
  do {
    records.push_back(program.DirName().Append(data.cFileName));
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return records;
}

base::FilePath DemoInstall::SiblingDir() const {
  // Appends to the last path part, so C:\Apps\X becomes C:\Apps\XBeta, a sibling of the install
  // directory.
  return base::FilePath(install_dir.value() + L"Beta");
}

std::vector<std::wstring> DemoInstall::ListedFiles() const {
  std::vector<std::wstring> listed = files;
  // The component uninstaller entry that names the guard is skipped; the
  // program is an ordinary file of the install.
  if (Has(kDemoModules)) listed.push_back(L"lumoguard.exe");
  // The "versions" folder below it goes as data; the folder itself is
  // listed.
  if (Has(kDemoDataDirectories)) listed.push_back(L"resources\\app\\app.asar");
  return listed;
}

// The one list that Create, Remove and the checks all read. The bool after each group name is true
// where the clean-up is expected to take the item away and false where it should stay.
std::vector<DemoItem> DemoInstall::Items() const {
  const Folders f = GetFolders();
  const base::FilePath& inst = install_dir;
  const base::FilePath parent = inst.DirName();
  std::vector<DemoItem> items;

  // With write_registry off, the client's main key and its values are left out entirely.
  if (write_registry) {
    const char kGroup[] = "registry";
    items.push_back(RegistryValue(kGroup, true, HKEY_LOCAL_MACHINE,
                                  kLumoRegistryKey, L"Install", inst.value()));
    items.push_back(RegistryValue(kGroup, true, HKEY_LOCAL_MACHINE,
                                  kLumoRegistryKey, L"version", version));
    if (write_report_version) {
      items.push_back(RegistryValue(kGroup, true, HKEY_LOCAL_MACHINE,
                                    kLumoRegistryKey, L"rversion",
                                    report_version));
    }
    if (Has(kDemoRegistry)) {
      items.push_back(RegistryValue(kGroup, true, HKEY_LOCAL_MACHINE,
                                    kLumoRegistryKey, L"oversion",
                                    L"3.1.5.860"));
    }
    // Emptied, but kept: the clean-up opens it, creating it when missing.
    items.push_back(
        RegistryKey(kGroup, false, HKEY_LOCAL_MACHINE, kLumoRegistryKey));
  }
  if (Has(kDemoRegistry)) {
    const char kGroup[] = "registry";
    items.push_back(RegistryValue(kGroup, true, HKEY_LOCAL_MACHINE,
                                  kComponentsKey, L"Core", inst.value()));
    items.push_back(RegistryValue(kGroup, true, HKEY_LOCAL_MACHINE,
                                  kComponentsKey, L"Update", L"1"));
    // Key items come after the values they hold, and the per-user key after its settings subkey.
    items.push_back(
        RegistryKey(kGroup, true, HKEY_LOCAL_MACHINE, kComponentsKey));
    items.push_back(RegistryValue(kGroup, true, HKEY_CURRENT_USER,
                                  kUserSettingsKey, L"", L"Lumo"));
    items.push_back(RegistryValue(kGroup, true, HKEY_CURRENT_USER,
                                  kUserSettingsKey, L"Language", L"zh-CN"));
    items.push_back(RegistryValue(kGroup, true, HKEY_CURRENT_USER,
                                  kUserSettingsKey, L"Skin", L"default"));
    items.push_back(
        RegistryKey(kGroup, true, HKEY_CURRENT_USER, kUserSettingsKey));
    items.push_back(RegistryKey(kGroup, true, HKEY_CURRENT_USER, kUserLumoKey));
    items.push_back(RegistryValue(kGroup, true, HKEY_CURRENT_USER, kRunKey,
                                  L"LumoNX",
                                  L"\"" + ClientPath().value() + L"\" /auto"));
    items.push_back(RegistryValue(kGroup, true, HKEY_LOCAL_MACHINE,
                                  kInstallMarkerKey, L"Install",
                                  inst.value()));
  }

  {
    const char kGroup[] = "install directory";
    // The client executable gets the client stub, the guard the program that records launches, any
    // other .exe an idle program, and every other file a line of text naming it.
    for (const std::wstring& file : ListedFiles()) {
      const base::FilePath path = inst.Append(file);
      if (file == L"Lumo.exe") {
        items.push_back(
            ProgramItem(kGroup, true, path, DemoProgram::kKestrelClient));
      } else if (file == L"lumoguard.exe") {
        items.push_back(
            ProgramItem(kGroup, true, path, DemoProgram::kRecordLaunch));
      } else if (EndsWithExe(file)) {
        items.push_back(ProgramItem(kGroup, true, path, DemoProgram::kIdle));
      } else {
        items.push_back(FileItem(kGroup, true, path,
                                 "Lumo demo file " + Utf8(file) + "\n"));
      }
    }
    // Listed so checks and Remove see it, but Create skips it in its item loop and writes it at
    // the very end.
    if (write_manifest) items.push_back(FileItem(kGroup, true, ManifestPath(),
                                                 ManifestText()));
    // The clean-up's leftovers are still in it when the manifest's
    // directories are removed, and nothing removes it after the clean-up:
    // with them, it stays behind, empty.
    items.push_back(DirectoryItem(kGroup, !Has(kDemoLeftovers), inst));
  }

  if (Has(kDemoModules)) {
    // Shared with other products of the maker: unregistered and uninstalled
    // through the manifest, never deleted by it.
    const char kGroup[] = "shared components";
    items.push_back(ProgramItem(kGroup, false, SharedModulePath(),
                                DemoProgram::kUnregisterProbe));
    items.push_back(ProgramItem(kGroup, false, ComponentUninstallerPath(),
                                DemoProgram::kRecordLaunch));
  }

  if (Has(kDemoLeftovers)) {
    const char kGroup[] = "clean-up leftovers";
    const base::FilePath lumo_data = f.roaming.Append(L"Kestrel\\Lumo");
    const base::FilePath plugins =
        f.local.Append(L"Corvid\\Browser\\Application\\plugins");
    // Each entry yields a file and then the directory holding it, both expected to be removed.
    const struct {
      base::FilePath dir;
      const wchar_t* file;
    } kLeftovers[] = {
        {lumo_data.Append(L"AUTemp"), L"update.tmp"},
        {lumo_data.Append(L"PluginCommon"), L"plugin.dat"},
        {lumo_data.Append(L"LumoCloud"), L"cloud.db"},
        {inst.Append(L"Bin\\KSSSO"), L"kssso.dll"},
        {inst.Append(L"Plugin\\Com.Kestrel.NetDisk"), L"netdisk.dll"},
        {inst.Append(L"Plugin\\Com.Kestrel.Talk"), L"talk.dll"},
        {inst.Append(L"Plugin\\Com.Kestrel.AudioVideo"), L"av.dll"},
    };
    for (const auto& leftover : kLeftovers) {
      items.push_back(FileItem(kGroup, true, leftover.dir.Append(leftover.file),
                               "leftover\n"));
      items.push_back(DirectoryItem(kGroup, true, leftover.dir));
    }
    items.push_back(FileItem(
        kGroup, true, inst.Append(L"Bin\\KSSSO\\res\\sso.dat"), "sso\n"));
    items.push_back(
        FileItem(kGroup, true, inst.Append(L"Bin\\LumoCloud.dll"), "cloud\n"));
    items.push_back(DirectoryItem(kGroup, true, inst.Append(L"Bin")));
    items.push_back(DirectoryItem(kGroup, true, inst.Append(L"Plugin")));
    items.push_back(FileItem(kGroup, true, plugins.Append(L"npaxhost.dll"),
                             "plug-in\n"));
    items.push_back(FileItem(kGroup, true, plugins.Append(L"npbridge.dll"),
                             "plug-in\n"));
    // Only the file is an item; the folder it leaves empty is taken away at the end of Remove.
    items.push_back(FileItem(
        kGroup, true, f.common_files.Append(L"Kestrel\\Npbridge\\npbridge.dll"),
        "plug-in\n"));
    const base::FilePath callkit =
        f.common_files.Append(L"Kestrel\\npcallkit");
    items.push_back(FileItem(kGroup, true, callkit.Append(L"npcallkit.dll"),
                             "plug-in\n"));
    items.push_back(DirectoryItem(kGroup, true, callkit));
  }

  if (Has(kDemoShortcuts)) {
    const char kGroup[] = "shortcuts";
    items.push_back(ShortcutItem(kGroup, true,
                                 f.common_desktop.Append(L"Lumo.lnk"),
                                 ClientPath()));
    items.push_back(ShortcutItem(kGroup, true,
                                 f.quick_launch.Append(L"Lumo.lnk"),
                                 ClientPath()));
  }

  if (Has(kDemoPins)) {
    const char kGroup[] = "pinned items";
    // Pinned links sit in folders below quick launch; with pins, Create also registers the
    // pinned-list stub.
    items.push_back(ShortcutItem(kGroup, true,
                                 f.pinned_taskbar.Append(L"Lumo.lnk"),
                                 ClientPath()));
    items.push_back(ShortcutItem(kGroup, true,
                                 f.pinned_start_menu.Append(L"Lumo.lnk"),
                                 ClientPath()));
  }

  if (Has(kDemoDataDirectories)) {
    const char kGroup[] = "data directories";
    const struct {
      base::FilePath dir;
      const wchar_t* file;
    } kData[] = {
        {f.documents.Append(L"Kestrel Files\\Lumo\\global\\nx_data\\MiniApp"),
         L"calendar\\index.html"},
        {f.roaming.Append(L"Lumo\\versions"), L"3.2.0.1024\\app.asar"},
        {inst.Append(L"resources\\app\\versions"), L"3.2.0.1024\\app.asar"},
        {inst.Append(L"versions"), L"3.2.0.1024\\LumoCore.dll"},
    };
    for (const auto& data : kData) {
      items.push_back(FileItem(kGroup, true, data.dir.Append(data.file),
                               "data\n"));
      items.push_back(DirectoryItem(kGroup, true, data.dir));
    }
  }

  if (Has(kDemoNeighbours)) {
    const char kGroup[] = "left alone";
    // Neighbours share names or folders with the install but are not part of it: a note in the
    // client's data folder, a sibling install, another program beside it with a client of the same
    // name, links to them, a broken link, and registry entries; all are expected to stay.
    const base::FilePath sibling = SiblingDir();
    const base::FilePath other = parent.Append(L"Northwind");
    items.push_back(FileItem(kGroup, false,
                             f.documents.Append(
                                 L"Kestrel Files\\Lumo\\global\\nx_data\\"
                                 L"my notes.txt"),
                             "The user's own notes.\n"));
    items.push_back(ProgramItem(kGroup, false, sibling.Append(L"Lumo.exe"),
                                DemoProgram::kKestrelClient));
    items.push_back(ProgramItem(kGroup, false,
                                sibling.Append(L"KsBugReport.exe"),
                                DemoProgram::kIdle));
    items.push_back(FileItem(kGroup, false, sibling.Append(L"readme.txt"),
                             "Lumo Beta\n"));
    items.push_back(ProgramItem(kGroup, false, other.Append(L"Lumo.exe"),
                                DemoProgram::kForeignClient));
    items.push_back(ProgramItem(kGroup, false, other.Append(L"Notes.exe"),
                                DemoProgram::kIdle));
    items.push_back(ShortcutItem(kGroup, false,
                                 f.pinned_taskbar.Append(L"Notes.lnk"),
                                 other.Append(L"Notes.exe")));
    items.push_back(ShortcutItem(kGroup, false,
                                 f.pinned_taskbar.Append(L"Lumo Beta.lnk"),
                                 sibling.Append(L"Lumo.exe")));
    // Only the first four members are set; MakeItem writes a file that is not a link.
    DemoItem broken = {DemoItem::kBrokenShortcut, kGroup, false,
                       f.pinned_start_menu.Append(L"Broken.lnk")};
    items.push_back(broken);
    items.push_back(ShortcutItem(kGroup, false,
                                 f.common_desktop.Append(L"Notes.lnk"),
                                 other.Append(L"Notes.exe")));
    items.push_back(FileItem(
        kGroup, false,
        f.local.Append(L"Corvid\\Browser\\Application\\plugins\\npother.dll"),
        "another program's plug-in\n"));
    items.push_back(RegistryValue(kGroup, false, HKEY_LOCAL_MACHINE,
                                  kSiblingKey, L"Install", sibling.value()));
    items.push_back(RegistryValue(kGroup, false, HKEY_CURRENT_USER,
                                  kGlimmerKey, L"version", L"1.0.0.1"));
    items.push_back(RegistryValue(kGroup, false, HKEY_CURRENT_USER, kRunKey,
                                  L"NorthwindNotes",
                                  other.Append(L"Notes.exe").value()));
  }
  return items;
}

// Makes the install directory, drops stale uninstaller records, makes every item but the manifest
// with COM initialized, then the generated files, the pinned-list registration and last the
// manifest. Stops at the first failure with |error| set, leaving whatever was already made.
bool DemoInstall::Create(std::string* error) const {
  if (!base::CreateDirectoryTree(install_dir))
    return SetError(error, "cannot create", Utf8(install_dir.value()));
  // A component uninstaller started by an earlier removal runs beside it
  // and may have written its record after that install was removed.
  for (const base::FilePath& record : ComponentUninstallerRecords())
    ::DeleteFileW(record.value().c_str());

  // Shell links need COM on this thread.
  const HRESULT com = ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
  bool made = true;
  for (const DemoItem& item : Items()) {
    if (item.path == ManifestPath()) continue;  // written last
    if (!MakeItem(item, error)) {
      made = false;
      break;
    }
  }
  // Only a successful call is paired, which includes S_FALSE when COM was already initialized on
  // this thread.
  if (SUCCEEDED(com)) ::CoUninitialize();
  if (!made) return false;

  // Written below the install directory after the items, at the paths ManifestText lists for the
  // same count.
  if (generated_files > 0) {
    std::vector<base::FilePath> generated;
    std::vector<base::FilePath> dirs;
    if (!WriteGeneratedFiles(install_dir.Append(L"data"), generated_files,
                             &generated, &dirs)) {
      return SetError(error, "cannot write the generated files below",
                      Utf8(install_dir.Append(L"data").value()));
    }
  }
  if (Has(kDemoPins) && !RegisterPinnedListStandIn())
    return SetError(error, "cannot register", "the stand-in pinned list");
  if (write_manifest && !WriteStringToFile(ManifestPath(), ManifestText()))
    return SetError(error, "cannot write", Utf8(ManifestPath().value()));
  return true;
}

// Five idle copies run from the install directory and a guard folder beside it, flagged true; the
// neighbours add two flagged false.
std::vector<DemoInstall::Helper> DemoInstall::Helpers() const {
  const base::FilePath guard_dir = install_dir.DirName().Append(L"LumoGuard");
  std::vector<Helper> helpers = {
      {install_dir.Append(L"KsBugReport.exe"), DemoProgram::kIdle, true},
      {install_dir.Append(L"LumoExternal.exe"), DemoProgram::kIdle, true},
      {install_dir.Append(L"hopper.exe"), DemoProgram::kIdle, true},
      {guard_dir.Append(L"lumoguard.exe"), DemoProgram::kIdle, true},
      {guard_dir.Append(L"LumoGuardUpd.exe"), DemoProgram::kIdle, true},
  };
  if (Has(kDemoNeighbours)) {
    // Not inside the install directory, and not the client.
    helpers.push_back(
        {SiblingDir().Append(L"KsBugReport.exe"), DemoProgram::kIdle, false});
    helpers.push_back({install_dir.DirName().Append(L"Northwind\\Lumo.exe"),
                       DemoProgram::kForeignClient, false});
  }
  return helpers;
}

// Starts one process per helper and appends each to |processes|, which then owns it. On a failure
// the ones already started stay in the vector and keep running until it is destroyed.
bool DemoInstall::StartProcesses(
    std::vector<std::unique_ptr<DemoProcess>>* processes,
    std::string* error) const {
  for (const Helper& helper : Helpers()) {
    std::unique_ptr<DemoProcess> process(new DemoProcess());
    if (!process->Start(helper.program, helper.path))
      return SetError(error, "cannot start", Utf8(helper.path.value()));
    processes->push_back(std::move(process));
  }
  return true;
}

// Takes away whatever Create may have made, whatever the clean-up under test left: the directory
// trees first, then each item in a shell folder, then registry keys from the deepest up.
void DemoInstall::Remove() const {
  const Folders f = GetFolders();
  const base::FilePath parent = install_dir.DirName();
  DeleteTree(install_dir);
  DeleteTree(parent.Append(L"LumoGuard"));
  if (write_registry) DeleteRegKey(HKEY_LOCAL_MACHINE, kLumoRegistryKey);

  if (Has(kDemoModules)) {
    DeleteTree(SharedModulePath().DirName());
    DeleteTree(ComponentUninstallerPath().DirName());
  }
  if (Has(kDemoNeighbours)) {
    DeleteTree(SiblingDir());
    DeleteTree(parent.Append(L"Northwind"));
  }
  if (Has(kDemoPins)) UnregisterPinnedListStandIn();

  // Files in the shared folders, and the folders above them that only the
  // demo made, up to the shell folder they are in.
  // The quick-launch folder lies in the roaming folder: it comes first.
  const base::FilePath bases[] = {f.quick_launch,   f.roaming,
                                  f.local,          f.common_files,
                                  f.documents,      f.common_desktop};
  // Registry values are deleted one by one, as their keys may hold others; key items wait for the
  // deletions after the loop. An item below a shell folder is deleted together with the folders
  // above it that became empty, up to that folder; items below none of them are left alone by this
  // loop.
  for (const DemoItem& item : Items()) {
    if (item.kind == DemoItem::kRegistryValue) {
      DeleteRegValue(item.root, item.key, item.name);
      continue;
    }
    if (item.kind == DemoItem::kRegistryKey) continue;
    // The first containing base wins: a pinned link climbs only up to the quick-launch folder,
    // which is kept.
    for (const base::FilePath& base_dir : bases) {
      if (!base::ContainsPath(base_dir, item.path)) continue;
      DeleteTree(item.path);
      RemoveEmptyUpTo(item.path.DirName(), base_dir);
      break;
    }
  }
  // What the clean-up leaves of the common files' plug-in folder.
  if (Has(kDemoLeftovers)) {
    RemoveEmptyUpTo(f.common_files.Append(L"Kestrel\\Npbridge"),
                    f.common_files);
  }
  // Either part writes into these keys; those only the demo uses are deleted whole, while the
  // shared parents go only once empty.
  if (Has(kDemoRegistry) || Has(kDemoNeighbours)) {
    DeleteRegKey(HKEY_LOCAL_MACHINE, kComponentsKey);
    DeleteRegKey(HKEY_CURRENT_USER, kUserLumoKey);
    DeleteRegKey(HKEY_LOCAL_MACHINE, kSiblingKey);
    DeleteRegKey(HKEY_CURRENT_USER, kGlimmerKey);
    DeleteRegKeyIfEmpty(HKEY_LOCAL_MACHINE, kInstallMarkerKey);
    DeleteRegKeyIfEmpty(HKEY_CURRENT_USER, kKestrelKey);
  }
  // The maker's key, when the client's was all it held.
  DeleteRegKeyIfEmpty(HKEY_LOCAL_MACHINE, kKestrelKey);
}

// Builds the uninstall manifest: modules to unregister, registry values, then files, and
// directories deepest first with the install directory last, so every directory comes after
// everything listed inside it.
std::string DemoInstall::ManifestText() const {
  const std::vector<std::wstring> listed = ListedFiles();
  // Directories below the install directory, deepest first.
  std::set<std::wstring> dir_set;
  for (const std::wstring& file : listed) {
    // Collects every ancestor of each listed file: resources\skin\default.skin gives
    // resources\skin and resources, while a bare name gives "." and adds nothing.
    for (base::FilePath dir = base::FilePath(file).DirName();
         !dir.empty() && dir.value() != L"."; dir = dir.DirName()) {
      dir_set.insert(dir.value());
    }
  }
  std::vector<std::wstring> generated_files_list;
  if (generated_files > 0) {
    // Same names as WriteGeneratedFiles: file i goes to data\d(i mod dir_count).
    const int dir_count = std::min(generated_files, kGeneratedDirectories);
    dir_set.insert(L"data");
    for (int d = 0; d < dir_count; ++d)
      dir_set.insert(L"data\\d" + base::IntToWString(d));
    for (int i = 0; i < generated_files; ++i) {
      generated_files_list.push_back(L"data\\d" +
                                     base::IntToWString(i % dir_count) +
                                     L"\\f" + base::IntToWString(i) + L".dat");
    }
  }
  std::vector<std::wstring> dirs(dir_set.begin(), dir_set.end());
  // A subdirectory's path always extends its parent's, so sorting by length puts it before the
  // parent; equal lengths keep no set order.
  std::sort(dirs.begin(), dirs.end(),
            [](const std::wstring& a, const std::wstring& b) {
              return a.size() > b.size();
            });

  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<Uninstall>\n"
      "  <Version versionnum=\"1.0\"/>\n";
  if (Has(kDemoModules)) {
    const Folders f = GetFolders();
    // The paths as the installer writes them, with the manifest's macros.
    const std::wstring common = f.common_files.value();
    // substr drops the common files folder and keeps the rest from its leading backslash: <common
    // files>\X\y.dll becomes $common$\X\y.dll.
    const std::wstring module =
        L"$common$" + SharedModulePath().value().substr(common.size());
    const std::wstring uninstaller =
        L"$common$" + ComponentUninstallerPath().value().substr(common.size());
    xml += "  <Regsvr>\n"
           "    <Moudle type=\"DLL\" path=\"" + XmlEscaped(module) + "\"/>\n"
           "    <Moudle type=\"EXE\" path=\"" + XmlEscaped(uninstaller) +
           "\" uninstall_arg=\"/uninstall Lumo\"/>\n"
           "    <Moudle type=\"EXE\" path=\"$intallpath$\\lumoguard.exe\" "
           "uninstall_arg=\"/remove\"/>\n"
           "  </Regsvr>\n";
  } else {
    xml += "  <Regsvr/>\n";
  }
  // This key and its three values are written whatever write_registry says.
  xml +=
      "  <Registry>\n"
      "    <Key rootkey=\"HKLM\" subkey=\"Software\\Kestrel\\LumoNX\">\n"
      "      <Value name=\"Install\"/>\n"
      "      <Value name=\"version\"/>\n"
      "      <Value name=\"rversion\"/>\n"
      "    </Key>\n";
  // "@" names the default value, which Items writes with an empty name.
  if (Has(kDemoRegistry)) {
    xml +=
        "    <Key rootkey=\"HKLM\" subkey=\"" + XmlEscaped(kComponentsKey) +
        "\">\n"
        "      <Value name=\"Core\"/>\n"
        "      <Value name=\"Update\"/>\n"
        "    </Key>\n"
        "    <Key rootkey=\"HKEY_CURRENT_USER\" subkey=\"" +
        XmlEscaped(kUserSettingsKey) +
        "\">\n"
        "      <Value name=\"@\"/>\n"
        "      <Value name=\"Language\"/>\n"
        "      <Value name=\"Skin\"/>\n"
        "    </Key>\n";
  }
  xml += "  </Registry>\n  <Files>\n";
  for (const std::wstring& file : listed) {
    xml += "    <File path=\"" + XmlEscaped(install_dir.Append(file).value()) +
           "\"/>\n";
  }
  for (const std::wstring& file : generated_files_list) {
    xml += "    <File path=\"" + XmlEscaped(install_dir.Append(file).value()) +
           "\"/>\n";
  }
  for (const std::wstring& dir : dirs) {
    xml += "    <Dir path=\"" + XmlEscaped(install_dir.Append(dir).value()) +
           "\"/>\n";
  }
  // The install directory itself comes after all its subdirectories.
  xml += "    <Dir path=\"" + XmlEscaped(install_dir.value()) + "\"/>\n";
  xml += "  </Files>\n</Uninstall>\n";
  return xml;
}

}  // namespace test_support
