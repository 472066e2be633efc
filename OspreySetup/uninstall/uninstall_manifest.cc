/*
 * Reads the manifest that lists what an install placed outside its own directory, and hands each
 * usable entry of one section to a caller's visitor. FindUninstallManifest picks the file, Load
 * parses it into document_ and sets root_, and every reader then looks up its section under root_,
 * so a reader called before a successful Load visits nothing. Entries are checked one at a time as
 * they are reached; a bad one is logged and skipped without stopping the walk. Path entries that
 * are not absolute are also reported to the uninstall record.
 */
#include "OspreySetup/uninstall/uninstall_manifest.h"

#include <stdio.h>
#include <string.h>

#include "OspreySetup/setup_util.h"
#include "OspreySetup/uninstall_record.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/registry.h"

namespace uninstall {

namespace {

const wchar_t kManifestName[] = L"Uninstall.xml";
const wchar_t kBackupDirectory[] = L"Uninstall";
const wchar_t kInstallKey[] = L"Software\\Kestrel\\LumoNX";
const wchar_t kVersionValue[] = L"version";

const wchar_t kInstallPathMacro[] = L"$intallpath$";
const wchar_t kCommonDirMacro[] = L"$common$";
// The maker's protection program is never started as an uninstaller.
const char kProtectionProgram[] = "lumoguard.exe";

// Maps a manifest "rootkey" spelling to its predefined registry root; each root has a short and a
// long spelling.
struct RootKeyName {
  const char* short_name;
  const char* long_name;
  HKEY root;
};

const RootKeyName kRootKeys[] = {
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKU", "HKEY_USERS", HKEY_USERS},
    {"HKCC", "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {"HKDD", "HKEY_DYN_DATA", HKEY_DYN_DATA},
    {"HKPD", "HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
};
const size_t kRootKeyCount = sizeof(kRootKeys) / sizeof(kRootKeys[0]);

// The short names are searched first, then the long ones; case matters.
HKEY RootKeyFromName(const char* name) {
  for (size_t i = 0; i < kRootKeyCount; ++i) {
    if (strcmp(name, kRootKeys[i].short_name) == 0) return kRootKeys[i].root;
  }
  for (size_t i = 0; i < kRootKeyCount; ++i) {
    if (strcmp(name, kRootKeys[i].long_name) == 0) return kRootKeys[i].root;
  }
  // Neither spelling matched; ReadKeys skips such an entry.
  return NULL;
}

// Compares only the tail of |path|, lowercased, with the program name, so the name in any case and
// under any directory matches; a path shorter than the name never does.
bool IsProtectionProgram(const std::string& path) {
  // The array's size counts the terminating NUL, which is not part of the name.
  const size_t length = sizeof(kProtectionProgram) - 1;
  if (path.length() < length) return false;
  return base::StringToLowerASCII(path.substr(path.length() - length)) ==
         kProtectionProgram;
}

}  // namespace

bool FindUninstallManifest(const base::FilePath& install_dir,
                           const base::FilePath& setup_temp_dir,
                           base::FilePath* path, bool* primary) {
  // The manifest in the install directory wins over any backup copy.
  const base::FilePath primary_path = install_dir.Append(kManifestName);
  if (setup::PathExists(primary_path)) {
    *path = primary_path;
    *primary = true;
    return true;
  }

  // The backup is found through the installed version: with version "3.1" the path is
  // <setup_temp_dir>\Uninstall\3.1\Uninstall.xml. A missing key or value, or an empty version,
  // means no backup is looked for. On every false return |path| and |primary| are left untouched.
  base::win::RegKey key;
  std::wstring version;
  if (key.Open(HKEY_LOCAL_MACHINE, kInstallKey, KEY_READ) != ERROR_SUCCESS ||
      key.ReadValue(kVersionValue, &version) != ERROR_SUCCESS ||
      version.empty()) {
    return false;
  }
  const base::FilePath backup_path = setup_temp_dir.Append(kBackupDirectory)
                                         .Append(version)
                                         .Append(kManifestName);
  // Without a setup temporary directory the path would be relative to the
  // current directory, where anything may lie: there is no backup then.
  if (!backup_path.IsAbsolute() || !setup::PathExists(backup_path))
    return false;
  *path = backup_path;
  *primary = false;
  return true;
}

UninstallManifest::UninstallManifest() : root_(NULL) {}

UninstallManifest::~UninstallManifest() {}

bool UninstallManifest::Load(const base::FilePath& path) {
  // Cleared first so that a failed load leaves every reader with no section to walk, even after an
  // earlier load succeeded.
  root_ = NULL;
  // Opened under its wide name: the install path may hold any character.
  tinyxml2::XMLError error = tinyxml2::XML_ERROR_FILE_NOT_FOUND;
  // When the file cannot be opened, |error| keeps the file-not-found value and the load fails with
  // it; the file is closed right after parsing.
  FILE* file = _wfopen(path.value().c_str(), L"rb");
  if (file) {
    error = document_.LoadFile(file);
    fclose(file);
  }
  if (error != tinyxml2::XML_SUCCESS) {
    LOG(ERROR) << "ErrorID = " << static_cast<int>(error);
    return false;
  }

  const tinyxml2::XMLElement* root = document_.FirstChildElement("Uninstall");
  if (!root) {
    LOG(ERROR) << "uninstall_root == NULL";
    return false;
  }
  // A missing "Version" element and one without "versionnum" both fail the load.
  const tinyxml2::XMLElement* version = root->FirstChildElement("Version");
  const char* version_num_value =
      version ? version->Attribute("versionnum") : NULL;
  if (!version_num_value) {
    LOG(ERROR) << "version_num_value == NULL";
    return false;
  }

  // Only informational: every version is read the same way.
  std::vector<std::string> parts;
  // E.g. "1.0" gives two parts and passes silently, "2.0" logs an INFO line, "1.0.3" gives three
  // parts and logs an ERROR line; the load succeeds in every case.
  base::SplitString(version_num_value, '.', &parts);
  if (parts.size() != 2) {
    LOG(ERROR) << "version num invalid";
  } else {
    int major = -1;
    int minor = -1;
    if (!base::StringToInt(parts[0], &major) ||
        !base::StringToInt(parts[1], &minor) || major != 1 || minor != 0) {
      LOG(INFO) << "version num = " << version_num_value;
    }
  }
  // root_ points into document_, so it and every element handed out stay valid only until the next
  // Load or the manifest's destruction.
  root_ = root;
  return true;
}

const tinyxml2::XMLElement* UninstallManifest::Section(const char* name) const {
  return root_ ? root_->FirstChildElement(name) : NULL;
}

void UninstallManifest::ReadModules(
    const std::wstring& install_path, const std::wstring& common_dir,
    const std::function<void(const Module&)>& visit) const {
  const tinyxml2::XMLElement* section = Section("Regsvr");
  if (!section) return;
  // From the first "Moudle" on, every following element is an entry,
  // whatever its name.
  for (const tinyxml2::XMLElement* entry = section->FirstChildElement("Moudle");
       entry; entry = entry->NextSiblingElement()) {
    const char* type = entry->Attribute("type");
    if (!type) {
      DCHECK(type);
      LOG(ERROR) << "type == NULL";
      continue;
    }
    // "type" and "path" are required; a "type" other than exactly "DLL" or "EXE" is skipped
    // without a log line.
    Module module;
    if (strcmp(type, "DLL") == 0) {
      module.type = MODULE_DLL;
    } else if (strcmp(type, "EXE") == 0) {
      module.type = MODULE_EXE;
    } else {
      continue;
    }

    const char* path = entry->Attribute("path");
    if (!path) {
      DCHECK(path);
      LOG(ERROR) << "path == NULL";
      continue;
    }
    if (module.type == MODULE_EXE) {
      // The protection program is dropped before its argument is checked, so it is skipped even
      // without "uninstall_arg". A DLL entry keeps an empty argument.
      if (IsProtectionProgram(path)) continue;
      const char* arg = entry->Attribute("uninstall_arg");
      if (!arg) {
        DCHECK(arg);
        LOG(ERROR) << "arg == NULL";
        continue;
      }
      module.argument = base::UTF8ToWide(arg);
    }

    module.path = base::UTF8ToWide(path);
    // The install path is expanded first, so a "$common$" inside |install_path| itself is expanded
    // as well. E.g. "$intallpath$\x.dll" with install path "C:\P" becomes "C:\P\x.dll".
    setup::ReplaceAll(&module.path, kInstallPathMacro, install_path);
    setup::ReplaceAll(&module.path, kCommonDirMacro, common_dir);
    visit(module);
  }
}

void UninstallManifest::ReadKeys(
    const std::function<void(const Key&)>& visit) const {
  const tinyxml2::XMLElement* section = Section("Registry");
  if (!section) return;
  // As in ReadModules, every element after the first "Key" is an entry, whatever its name.
  for (const tinyxml2::XMLElement* entry = section->FirstChildElement("Key");
       entry; entry = entry->NextSiblingElement()) {
    const char* root_key = entry->Attribute("rootkey");
    if (!root_key) {
      DCHECK(root_key);
      LOG(ERROR) << "root_key == NULL";
      continue;
    }
    // An unknown root name is skipped after NOTREACHED rather than ending the walk.
    const HKEY root = RootKeyFromName(root_key);
    if (!root) {
      NOTREACHED();
      continue;
    }
    const char* sub_key = entry->Attribute("subkey");
    if (!sub_key) {
      DCHECK(sub_key);
      LOG(ERROR) << "sub_key == NULL";
      continue;
    }
    Key key;
    key.root = root;
    key.root_name = root_key;
    key.subkey = base::UTF8ToWide(sub_key);
    // Kept so ReadValueNames can walk this key's children later; it points into document_.
    key.element = entry;
    visit(key);
  }
}

void UninstallManifest::ReadValueNames(
    const Key& key,
    const std::function<void(const std::wstring&)>& visit) const {
  // Any element after the first "Value" counts, as in the other section readers.
  for (const tinyxml2::XMLElement* entry =
           key.element->FirstChildElement("Value");
       entry; entry = entry->NextSiblingElement()) {
    const char* name = entry->Attribute("name");
    if (!name) {
      DCHECK(name);
      LOG(ERROR) << "name == NULL";
      continue;
    }
    // Only exactly "@" means the default value; a missing name is skipped, never taken as the
    // default.
    visit(strcmp(name, "@") == 0 ? std::wstring() : base::UTF8ToWide(name));
  }
}

// True for a "Files" section even when it holds no entries.
bool UninstallManifest::HasFiles() const { return Section("Files") != NULL; }

void UninstallManifest::ReadPaths(
    const char* element_name, bool log,
    const std::function<void(const base::FilePath&)>& visit) const {
  const tinyxml2::XMLElement* section = Section("Files");
  if (!section) return;
  // Unlike the other readers, only elements named |element_name| are visited; others in between
  // are passed over.
  for (const tinyxml2::XMLElement* entry =
           section->FirstChildElement(element_name);
       entry; entry = entry->NextSiblingElement(element_name)) {
    const char* path_name = entry->Attribute("path");
    if (!path_name) {
      DCHECK(path_name);
      if (log) LOG(ERROR) << "path_name == NULL";
      continue;
    }
    const base::FilePath path(base::UTF8ToWide(path_name));
    if (!path.IsAbsolute()) {
      if (log) {
        LOG(ERROR) << "path not absolute, skipped: " << path.value();
        // Only the logged pass reports the skipped path, as left for being unsafe with no error
        // code, so ListFilePaths followed by ReadFiles reports each such path once.
        setup::UninstallRecord::GetInstance()->Left(
            strcmp(element_name, "Dir") == 0
                ? setup::UninstallRecord::ITEM_DIRECTORY
                : setup::UninstallRecord::ITEM_FILE,
            path, setup::UninstallRecord::REASON_UNSAFE, 0);
      }
      continue;
    }
    visit(path);
  }
}

void UninstallManifest::ReadFiles(
    const std::function<void(const base::FilePath&)>& visit) const {
  ReadPaths("File", true, visit);
}

std::vector<base::FilePath> UninstallManifest::ListFilePaths() const {
  std::vector<base::FilePath> paths;
  ReadPaths("File", false, [&paths](const base::FilePath& path) {
    paths.push_back(path);
  });
  return paths;
}

std::vector<base::FilePath> UninstallManifest::ReadDirs() const {
  std::vector<base::FilePath> dirs;
  ReadPaths("Dir", true, [&dirs](const base::FilePath& path) {
    dirs.push_back(path);
  });
  return dirs;
}

}  // namespace uninstall
