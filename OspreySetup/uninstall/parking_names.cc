#include "OspreySetup/uninstall/parking_names.h"

#include <windows.h>
#include <shlwapi.h>
#include <stdint.h>

#include "base/strings/string_util.h"

namespace uninstall {

namespace {

// Parking numbers are searched in [1, 2^30], as setup::MakeRemoveTarget
// searches them.
const int64_t kMaxParkingNumber = 1 << 30;

// The root of |path| ("C:\", "\\server\share"), false when it has none.
bool GetRoot(const base::FilePath& path, std::wstring* root) {
  if (path.value().length() >= MAX_PATH) return false;
  wchar_t buffer[MAX_PATH] = {};
  path.value().copy(buffer, path.value().length());
  if (!::PathStripToRootW(buffer)) return false;
  *root = buffer;
  return true;
}

// A name as the file system matches it: without regard to case, and
// without the trailing dots and blanks that Windows drops from a path.
std::wstring Fold(std::wstring name) {
  const size_t end = name.find_last_not_of(L". ");
  name.erase(end == std::wstring::npos ? 0 : end + 1);
  if (name.empty()) return name;
  std::wstring folded(name.length(), L'\0');
  const int length = ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE,
                                    name.c_str(),
                                    static_cast<int>(name.length()),
                                    &folded[0],
                                    static_cast<int>(folded.length()));
  if (length <= 0) return name;
  folded.resize(length);
  return folded;
}

std::wstring DirectoryKey(const base::FilePath& dir) {
  base::FilePath normalized = dir.NormalizePathSeparators();
  normalized.StripTrailingSeparators();
  return Fold(normalized.value());
}

bool IsGone(const base::FilePath& path) {
  if (::GetFileAttributesW(path.value().c_str()) != INVALID_FILE_ATTRIBUTES)
    return false;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

ParkingNames::ParkingNames() {}

ParkingNames::~ParkingNames() {}

bool ParkingNames::MakeRemoveTarget(const base::FilePath& source,
                                    const base::FilePath& temp_dir,
                                    base::FilePath* target, bool* is_dir) {
  const DWORD attributes = ::GetFileAttributesW(source.value().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  *is_dir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;

  base::FilePath target_dir = source.DirName();
  std::wstring source_root;
  std::wstring temp_root;
  if (!temp_dir.empty() && GetRoot(source, &source_root) &&
      GetRoot(temp_dir, &temp_root) && source_root == temp_root) {
    target_dir = temp_dir;
    target_dir.StripTrailingSeparators();
  }

  std::wstring stem;
  std::wstring extension;
  const base::FilePath base_name = source.BaseName();
  if (*is_dir) {
    stem = base_name.value();
  } else {
    stem = base_name.RemoveExtension().value();
    extension = base_name.Extension();
  }
  const std::wstring prefix = L"~" + stem + L"_";
  auto name = [&](int64_t n) {
    return prefix + base::IntToWString(n) + extension;
  };

  const NameSet* names = Listing(target_dir);
  auto taken = [&](int64_t n) { return names->count(Fold(name(n))) != 0; };
  int64_t low = 1;
  int64_t high = kMaxParkingNumber;
  while (low != high) {
    const int64_t mid = (low + high) / 2;
    if (taken(mid)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (taken(low)) return false;
  *target = target_dir.Append(name(low));
  return true;
}

void ParkingNames::Added(const base::FilePath& path) {
  NameSet* names = FindListing(path.DirName());
  if (names) names->insert(Fold(path.BaseName().value()));
}

void ParkingNames::Removed(const base::FilePath& path) {
  if (listings_.empty()) return;
  const std::wstring key = DirectoryKey(path);
  std::wstring below = key;
  if (below.empty() || below[below.length() - 1] != L'\\') below += L'\\';
  listings_.erase(key);
  auto it = listings_.lower_bound(below);
  while (it != listings_.end() &&
         it->first.compare(0, below.length(), below) == 0) {
    it = listings_.erase(it);
  }

  NameSet* names = FindListing(path.DirName());
  if (names && IsGone(path)) names->erase(Fold(path.BaseName().value()));
}

ParkingNames::NameSet* ParkingNames::Listing(const base::FilePath& dir) {
  const std::wstring key = DirectoryKey(dir);
  auto found = listings_.find(key);
  if (found != listings_.end()) return &found->second;

  NameSet& names = listings_[key];
  WIN32_FIND_DATAW data;
  const HANDLE find = ::FindFirstFileExW(
      dir.Append(L"*").value().c_str(), FindExInfoBasic, &data,
      FindExSearchNameMatch, NULL, 0);
  if (find == INVALID_HANDLE_VALUE) return &names;
  do {
    const std::wstring entry(data.cFileName);
    if (entry == L"." || entry == L"..") continue;
    names.insert(Fold(entry));
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return &names;
}

ParkingNames::NameSet* ParkingNames::FindListing(const base::FilePath& dir) {
  auto found = listings_.find(DirectoryKey(dir));
  return found == listings_.end() ? NULL : &found->second;
}

}  // namespace uninstall
