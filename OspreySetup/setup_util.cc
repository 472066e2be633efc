#include "OspreySetup/setup_util.h"

#include <windows.h>
#include <shlwapi.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>
#include <wchar.h>

#include "OspreySetup/setup_context.h"
#include "base/base_paths.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/string_util.h"

namespace setup {

namespace {

// "创建windows的临时目录失败" ("could not create the windows temporary
// directory"), kept as its code page 936 (GBK) bytes, as the log holds it.
const char kNoTempDirText[] =
    "\xB4\xB4\xBD\xA8windows\xB5\xC4\xC1\xD9\xCA\xB1\xC4\xBF\xC2\xBC\xCA\xA7\xB0\xDC";

const char kAppdataPath[] = "AppdataPath";
const char kLogPath[] = "LogPath";
const char kSetupTempPath[] = "SetupTempPath";
const char kHasCreateWindowsTemp[] = "HasCreateWindowsTemp";
const char kSystemPath[] = "SystemPath";

const wchar_t kLogDirectory[] = L"Kestrel\\Logs";
const wchar_t kSetupTempDirectory[] = L"Kestrel\\Lumo\\STemp";
const wchar_t kWindowsTempPrefix[] = L"lumo_setup_temp";
const wchar_t kLogFileName[] = L"lumo_uninstall.log";
const wchar_t kUniqueDirPrefix[] = L"lumo_setup_";

const int kMaxNameAttempts = 50;
const int kRandomNumberLimit = 32767;
const DWORD kLongPathBufferLength = 4096;
// Parking numbers are searched in [1, 2^30].
const int64_t kMaxParkingNumber = 1 << 30;

// Makes |path| a directory: whatever else has its name is deleted first.
bool ReplaceWithDirectory(const base::FilePath& path) {
  if (DirectoryExists(path)) return true;
  if (PathProbe(path)) base::DeletePath(path, false);
  return base::CreateDirectoryTree(path);
}

void SeedRandomNumbers() {
  srand(static_cast<unsigned int>(time(NULL)));
}

std::wstring RandomNumberText() {
  return base::IntToWString(rand() % kRandomNumberLimit);
}

// The root of |path| ("C:\", "\\server\share"), false when it has none.
bool GetRoot(const base::FilePath& path, std::wstring* root) {
  if (path.value().length() >= MAX_PATH) return false;
  wchar_t buffer[MAX_PATH] = {};
  path.value().copy(buffer, path.value().length());
  if (!::PathStripToRootW(buffer)) return false;
  *root = buffer;
  return true;
}

// The long form of |path|; false when the system cannot give it.
bool GetLongPath(const std::wstring& path, std::wstring* long_path) {
  wchar_t buffer[kLongPathBufferLength];
  const DWORD length =
      ::GetLongPathNameW(path.c_str(), buffer, kLongPathBufferLength);
  if (length == 0 || length >= kLongPathBufferLength) return false;
  long_path->assign(buffer, length);
  return true;
}

}  // namespace

void InitSetupPaths() {
  // Without the application-data folder nothing is named below it: every
  // name would be relative, and the program would create and delete in
  // whatever the current directory is. The log then stays in the logger's
  // default place, and the setup temporary directory is the fallback.
  base::FilePath app_data;
  base::FilePath setup_temp;
  bool have_setup_temp = false;
  if (base::PathService::Get(base::DIR_APP_DATA, &app_data) &&
      app_data.IsAbsolute()) {
    SetContextWString(kAppdataPath, app_data.value());

    const base::FilePath log_dir = app_data.Append(kLogDirectory);
    SetContextWString(kLogPath, log_dir.value());
    ReplaceWithDirectory(log_dir);

    setup_temp = app_data.Append(kSetupTempDirectory);
    have_setup_temp = ReplaceWithDirectory(setup_temp);
  } else {
    LOG(WARNING) << "The application-data folder is unknown";
  }

  if (!have_setup_temp) {
    if (!CreateWindowsTempDir(kWindowsTempPrefix, &setup_temp)) {
      LOG(ERROR) << kNoTempDirText;
      return;
    }
    SetContextInt(kHasCreateWindowsTemp, 1);
  }
  SetContextWString(kSetupTempPath, setup_temp.value());

  base::FilePath system_dir;
  base::PathService::Get(base::DIR_SYSTEM, &system_dir);
  SetContextWString(kSystemPath, system_dir.value());
}

void InitUninstallLog() {
  // No log directory (the application-data folder is unknown): the log
  // stays where the logger keeps it by default, beside the program.
  std::wstring log_dir;
  if (GetContextWString(kLogPath, &log_dir) &&
      base::FilePath(log_dir).IsAbsolute()) {
    const base::FilePath log_file =
        base::FilePath(log_dir).Append(kLogFileName);
    logging::InitLogging(log_file.value().c_str(),
                         logging::APPEND_TO_OLD_LOG_FILE);
  }
  logging::SetLogItems(true, true, true, true);
}

bool CreateUninstallTempDir(base::FilePath* path) {
  return internal::CreateUninstallTempDirWithProbe(&PathProbe, path);
}

bool IsUninstallTempDir(const base::FilePath& dir) {
  const std::wstring name = dir.BaseName().value();
  const size_t prefix_length = wcslen(kUniqueDirPrefix);
  if (name.size() <= prefix_length ||
      _wcsnicmp(name.c_str(), kUniqueDirPrefix, prefix_length) != 0 ||
      name.find_first_not_of(L"0123456789", prefix_length) !=
          std::wstring::npos) {
    return false;
  }
  base::FilePath temp_dir;
  if (!base::GetTempDir(&temp_dir)) return false;
  // The same directory may be written in short and in long form.
  std::wstring parent;
  std::wstring temp;
  if (!GetLongPath(dir.DirName().value(), &parent) ||
      !GetLongPath(temp_dir.value(), &temp)) {
    return false;
  }
  base::FilePath long_parent(parent);
  base::FilePath long_temp(temp);
  long_parent.StripTrailingSeparators();
  long_temp.StripTrailingSeparators();
  return ::lstrcmpiW(long_parent.value().c_str(), long_temp.value().c_str()) ==
         0;
}

namespace internal {

bool CreateUninstallTempDirWithProbe(PathProbeFunction probe,
                                     base::FilePath* path) {
  base::FilePath temp_dir;
  if (!base::GetTempDir(&temp_dir)) return false;

  SeedRandomNumbers();
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    const base::FilePath candidate =
        temp_dir.Append(kUniqueDirPrefix + RandomNumberText());
    if (probe(candidate)) continue;
    // The copy of the uninstaller runs elevated from this directory, so it
    // must be one we made (a directory that appeared since the probe may
    // have been planted by someone else), and no one else may put files or
    // links into it.
    if (!base::CreateProtectedDirectory(candidate)) continue;
    *path = candidate;
    return true;
  }
  return false;
}

}  // namespace internal

bool CreateWindowsTempDir(const std::wstring& prefix, base::FilePath* path) {
  wchar_t temp_path[MAX_PATH];
  const DWORD length = ::GetTempPathW(MAX_PATH, temp_path);
  if (length == 0 || length >= MAX_PATH) return false;

  SeedRandomNumbers();
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    // The temporary path ends with "\".
    const std::wstring candidate =
        std::wstring(temp_path, length) + prefix + RandomNumberText();
    if (!::CreateDirectoryW(candidate.c_str(), NULL)) continue;

    std::wstring long_path;
    if (!GetLongPath(candidate, &long_path)) {
      ::RemoveDirectoryW(candidate.c_str());
      return false;
    }
    *path = base::FilePath(long_path);
    return true;
  }
  return false;
}

bool GetRemoveFileTempDir(const base::FilePath& install_dir,
                          base::FilePath* file_path) {
  DCHECK(file_path);
  std::wstring install_root;
  if (!GetRoot(install_dir, &install_root)) return false;

  // Parked files are moved, so the parking place must be on the same
  // volume as the install directory.
  base::FilePath base_dir = install_dir;
  base::FilePath temp_dir;
  if (base::GetTempDir(&temp_dir)) {
    std::wstring temp_root;
    if (!GetRoot(temp_dir, &temp_root)) return false;
    const base::FilePath install_root_path =
        base::FilePath(install_root).NormalizePathSeparators()
            .StripTrailingSeparators();
    const base::FilePath temp_root_path =
        base::FilePath(temp_root).NormalizePathSeparators()
            .StripTrailingSeparators();
    if (install_root_path == temp_root_path) base_dir = temp_dir;
  }

  SeedRandomNumbers();
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    const base::FilePath candidate =
        base_dir.Append(kUniqueDirPrefix + RandomNumberText());
    if (!PathProbe(candidate)) {
      *file_path = candidate;
      return true;
    }
  }
  return false;
}

bool MakeRemoveTarget(const base::FilePath& source,
                      const base::FilePath& temp_dir, base::FilePath* des,
                      bool* is_dir) {
  DCHECK(des);
  DCHECK(is_dir);
  ParkingName name;
  if (!GetParkingName(source, temp_dir, &name, is_dir)) return false;
  return ChooseParkingNumber(
      name,
      [&name](const std::wstring& candidate) {
        return PathProbe(name.dir.Append(candidate));
      },
      des);
}

std::wstring ParkingName::WithNumber(int64_t n) const {
  return prefix + base::IntToWString(n) + extension;
}

bool GetParkingName(const base::FilePath& source,
                    const base::FilePath& temp_dir, ParkingName* name,
                    bool* is_dir) {
  const DWORD attributes = ::GetFileAttributesW(source.value().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  *is_dir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;

  // Park in |temp_dir| only when it is on exactly the same root (compared
  // as written); otherwise beside the source.
  name->dir = source.DirName();
  std::wstring source_root;
  std::wstring temp_root;
  if (!temp_dir.empty() && GetRoot(source, &source_root) &&
      GetRoot(temp_dir, &temp_root) && source_root == temp_root) {
    name->dir = temp_dir;
    name->dir.StripTrailingSeparators();
  }

  const base::FilePath base_name = source.BaseName();
  if (*is_dir) {
    name->prefix = L"~" + base_name.value() + L"_";
    name->extension.clear();
  } else {
    name->prefix = L"~" + base_name.RemoveExtension().value() + L"_";
    name->extension = base_name.Extension();
  }
  return true;
}

bool ChooseParkingNumber(const ParkingName& name,
                         const NameTakenFunction& taken,
                         base::FilePath* target) {
  int64_t low = 1;
  int64_t high = kMaxParkingNumber;
  while (low != high) {
    const int64_t mid = (low + high) / 2;
    if (taken(name.WithNumber(mid))) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  const std::wstring chosen = name.WithNumber(low);
  if (taken(chosen)) return false;
  *target = name.dir.Append(chosen);
  return true;
}

int ReplaceAll(std::wstring* text, const std::wstring& pattern,
               const std::wstring& replacement) {
  // An empty pattern would match everywhere, for ever.
  if (pattern.empty()) return 0;
  int count = 0;
  std::wstring::size_type pos = 0;
  while ((pos = text->find(pattern, pos)) != std::wstring::npos) {
    text->replace(pos, pattern.length(), replacement);
    pos += replacement.length();
    ++count;
  }
  return count;
}

std::wstring FoldCase(const std::wstring& text) {
  if (text.empty()) return text;
  std::wstring folded(text.length(), L'\0');
  const int length = ::LCMapStringW(
      LOCALE_INVARIANT, LCMAP_UPPERCASE, text.c_str(),
      static_cast<int>(text.length()), &folded[0],
      static_cast<int>(folded.length()));
  if (length <= 0) return text;
  folded.resize(length);
  return folded;
}

bool PathProbe(const base::FilePath& path) {
  WIN32_FIND_DATAW find_data;
  const HANDLE find = ::FindFirstFileW(path.value().c_str(), &find_data);
  if (find == INVALID_HANDLE_VALUE) return false;
  ::FindClose(find);
  return true;
}

bool PathExists(const base::FilePath& path) {
  return ::GetFileAttributesW(path.value().c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool DirectoryExists(const base::FilePath& path) {
  const DWORD attributes = ::GetFileAttributesW(path.value().c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace setup
