/*
 * Keeps, for each parking directory, a cached set of folded entry names, so that parking-name
 * probes are answered from memory. MakeRemoveTarget lists a directory once, through Listing, and
 * lets setup::ChooseParkingNumber test each candidate against that set. Added and Removed keep the
 * cached sets in step with what the caller moves or deletes. Listings are keyed by the folded
 * directory path with normalized separators, so spellings that differ only in case, separator
 * style or trailing separators share one entry.
 */
#include "OspreySetup/uninstall/parking_names.h"

#include <windows.h>

#include "OspreySetup/setup_util.h"

namespace uninstall {

namespace {

// A name as the file system matches it: without regard to case, and
// without the trailing dots and blanks that Windows drops from a path.
std::wstring Fold(std::wstring name) {
  // A name made only of dots and blanks gives npos and folds to an empty string; for example "Foo.
  // " keeps "Foo" before its case is folded.
  const size_t end = name.find_last_not_of(L". ");
  name.erase(end == std::wstring::npos ? 0 : end + 1);
  return setup::FoldCase(name);
}

// "C:/Tmp/" and "c:\tmp" both become the same key, because separators are normalized, the trailing
// separator is dropped and case is folded.
std::wstring DirectoryKey(const base::FilePath& dir) {
  base::FilePath normalized = dir.NormalizePathSeparators();
  normalized.StripTrailingSeparators();
  return Fold(normalized.value());
}

// True only when the lookup fails with "not found"; any other error, such as access denied, leaves
// the name counted as taken.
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
  setup::ParkingName name;
  if (!setup::GetParkingName(source, temp_dir, &name, is_dir)) return false;
  const NameSet* names = Listing(name.dir);
  return setup::ChooseParkingNumber(
      name,
      [names](const std::wstring& candidate) {
        return names->count(Fold(candidate)) != 0;
      },
      target);
}

void ParkingNames::Added(const base::FilePath& path) {
  NameSet* names = FindListing(path.DirName());
  if (names) names->insert(Fold(path.BaseName().value()));
}

void ParkingNames::Removed(const base::FilePath& path) {
  // With nothing cached there is nothing to drop, so the folding work is skipped.
  if (listings_.empty()) return;
  const std::wstring key = DirectoryKey(path);
  std::wstring below = key;
  // The trailing separator makes the prefix scan match only what lies below: "c:\a\" matches
  // "c:\a\b" but not "c:\ab".
  if (below.empty() || below[below.length() - 1] != L'\\') below += L'\\';
  listings_.erase(key);
  // The map is ordered, so every key that starts with |below| follows its lower bound in one run.
  auto it = listings_.lower_bound(below);
  while (it != listings_.end() &&
         it->first.compare(0, below.length(), below) == 0) {
    it = listings_.erase(it);
  }

  NameSet* names = FindListing(path.DirName());
  // The name leaves its parent's listing only once the path is really gone; a file still open
  // elsewhere keeps its name taken.
  if (names && IsGone(path)) names->erase(Fold(path.BaseName().value()));
}

ParkingNames::NameSet* ParkingNames::Listing(const base::FilePath& dir) {
  const std::wstring key = DirectoryKey(dir);
  auto found = listings_.find(key);
  if (found != listings_.end()) return &found->second;

  // The entry is created before listing, so a failed enumeration still caches an empty set and is
  // not retried.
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
