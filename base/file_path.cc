/*
 * Implements FilePath's string operations on Windows paths without touching the file system. Every
 * method works on a copy of path_, except StripTrailingSeparators, which edits in place. The
 * methods rely on FindDriveLetter returning 1 or npos: the sums letter + 1 and letter + 2 wrap to
 * 0 and 1 without a drive letter, so one piece of code handles both "C:\x" and "\x". DirName,
 * BaseName, RemoveExtension and Append strip trailing separators first, so "a\b\" behaves like
 * "a\b". Extension and RemoveExtension share ExtensionSeparatorPosition, and InsertBeforeExtension
 * is built from both.
 */
#include "base/file_path.h"

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"

namespace base {

// Index 0, "\", is the separator written by Append and NormalizePathSeparators.
const FilePath::CharType FilePath::kSeparators[] = L"\\/";
// The count leaves out the terminating null, so find_last_of with this length does not match it.
const size_t FilePath::kSeparatorsLength = 2;
const FilePath::CharType FilePath::kCurrentDirectory[] = L".";
const FilePath::CharType FilePath::kParentDirectory[] = L"..";
const FilePath::CharType FilePath::kExtensionSeparator = L'.';

namespace {

typedef FilePath::StringType StringType;

const StringType::size_type kNpos = StringType::npos;

// Extensions that usually come as the second half of a pair ("tar.gz").
const wchar_t* const kCommonDoubleExtensions[] = {L"gz", L"z", L"bz2"};

wchar_t ToLowerASCII(wchar_t c) {
  return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A'))
                                  : c;
}

bool EqualsIgnoreASCIICase(const StringType& a, const StringType& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerASCII(a[i]) != ToLowerASCII(b[i])) return false;
  }
  return true;
}

// The index of the drive letter's colon (always 1), or npos. Code below
// relies on npos + 1 == 0 and npos + 2 == 1.
StringType::size_type FindDriveLetter(const StringType& path) {
  // Only an ASCII letter counts, so "1:x" has no drive letter.
  if (path.length() >= 2 && path[1] == L':' &&
      ((path[0] >= L'A' && path[0] <= L'Z') ||
       (path[0] >= L'a' && path[0] <= L'z'))) {
    return 1;
  }
  return kNpos;
}

bool IsPathAbsolute(const StringType& path) {
  StringType::size_type letter = FindDriveLetter(path);
  if (letter != kNpos) {
    // "C:\x" is absolute, while "C:x" and "C:" are not.
    return path.length() > letter + 1 &&
           FilePath::IsSeparator(path[letter + 1]);
  }
  // Without a drive letter, only a path starting with two separators counts, so "\x" is relative
  // here.
  return path.length() > 1 && FilePath::IsSeparator(path[0]) &&
         FilePath::IsSeparator(path[1]);
}

// Position of the dot that starts the extension of |base_name|, or npos.
StringType::size_type ExtensionSeparatorPosition(const StringType& base_name) {
  // "." and ".." are names, not extensions.
  if (base_name == FilePath::kCurrentDirectory ||
      base_name == FilePath::kParentDirectory) {
    return kNpos;
  }
  const StringType::size_type last_dot =
      base_name.rfind(FilePath::kExtensionSeparator);
  // No dot gives npos. A dot at index 0 returns 0, which makes ".profile" all extension and skips
  // the double-extension check.
  if (last_dot == kNpos || last_dot == 0) return last_dot;

  const StringType last_extension = base_name.substr(last_dot + 1);
  for (const wchar_t* double_extension : kCommonDoubleExtensions) {
    if (!EqualsIgnoreASCIICase(last_extension, double_extension)) continue;
    // For "a.tar.gz", last_dot is 5 and penultimate_dot is 1; the difference of 4 returns 1,
    // giving ".tar.gz". For "a.longer.gz" the difference is 7, so the result stays ".gz".
    const StringType::size_type penultimate_dot =
        base_name.rfind(FilePath::kExtensionSeparator, last_dot - 1);
    // One to four characters between the two dots ("tar", "cpio").
    if (penultimate_dot != kNpos && last_dot - penultimate_dot > 1 &&
        last_dot - penultimate_dot <= 5) {
      return penultimate_dot;
    }
    break;
  }
  return last_dot;
}

}  // namespace

// static
bool FilePath::IsSeparator(CharType character) {
  for (size_t i = 0; i < kSeparatorsLength; ++i) {
    if (character == kSeparators[i]) return true;
  }
  return false;
}

FilePath::FilePath() {}

FilePath::FilePath(const StringType& path) : path_(path) {}

FilePath::FilePath(const FilePath& other) : path_(other.path_) {}

FilePath& FilePath::operator=(const FilePath& other) {
  path_ = other.path_;
  return *this;
}

FilePath::~FilePath() {}

bool FilePath::operator==(const FilePath& other) const {
  // If either side lacks a drive letter, the comparison is exact: "c:\a" equals "C:\a", but "\a"
  // does not equal "\A".
  if (FindDriveLetter(path_) == kNpos || FindDriveLetter(other.path_) == kNpos)
    return path_ == other.path_;
  return ToLowerASCII(path_[0]) == ToLowerASCII(other.path_[0]) &&
         path_.compare(1, kNpos, other.path_, 1, kNpos) == 0;
}

FilePath FilePath::DirName() const {
  FilePath new_path(path_);
  new_path.StripTrailingSeparators();
  StringType& path = new_path.path_;

  const StringType::size_type letter = FindDriveLetter(path);
  const StringType::size_type last_separator =
      path.find_last_of(kSeparators, kNpos, kSeparatorsLength);
  if (last_separator == kNpos) {
    // "C:foo" -> "C:", "foo" -> "".
    path.resize(letter + 1);
  } else if (last_separator == letter + 1) {
    // The root: "C:\" or "\".
    path.resize(letter + 2);
  } else if (last_separator == letter + 2 && IsSeparator(path[letter + 1])) {
    // A double-separator root: "C:\\" or "\\".
    path.resize(letter + 3);
  } else {
    // The ordinary case cuts at the last separator: "C:\a\b" becomes "C:\a".
    path.resize(last_separator);
  }

  // Removes separators left before the cut: "a\\b" is cut to "a\" and then becomes "a".
  new_path.StripTrailingSeparators();
  // "foo" is cut to an empty string, which becomes ".".
  if (path.empty()) path = kCurrentDirectory;
  return new_path;
}

FilePath FilePath::BaseName() const {
  FilePath new_path(path_);
  new_path.StripTrailingSeparators();
  StringType& path = new_path.path_;

  const StringType::size_type letter = FindDriveLetter(path);
  // "C:foo" becomes "foo", and "C:" becomes empty.
  if (letter != kNpos) path.erase(0, letter + 1);

  const StringType::size_type last_separator =
      path.find_last_of(kSeparators, kNpos, kSeparatorsLength);
  if (last_separator != kNpos) path.erase(0, last_separator + 1);
  return new_path;
}

StringType FilePath::Extension() const {
  const FilePath base(BaseName());
  const StringType::size_type dot = ExtensionSeparatorPosition(base.path_);
  if (dot == kNpos) return StringType();
  return base.path_.substr(dot);
}

FilePath FilePath::RemoveExtension() const {
  const StringType extension = Extension();
  if (extension.empty()) return *this;
  // The extension ends the base name, which ends the path once trailing
  // separators are gone.
  FilePath new_path(path_);
  new_path.StripTrailingSeparators();
  // "C:\a\b.tar.gz\" is stripped to "C:\a\b.tar.gz", and removing the 7 characters of ".tar.gz"
  // leaves "C:\a\b".
  new_path.path_.resize(new_path.path_.size() - extension.size());
  return new_path;
}

FilePath FilePath::InsertBeforeExtension(const StringType& suffix) const {
  if (suffix.empty()) return *this;
  if (path_.empty()) return FilePath();
  const StringType base = BaseName().value();
  if (base == kCurrentDirectory || base == kParentDirectory) return FilePath();
  return FilePath(RemoveExtension().value() + suffix + Extension());
}

FilePath FilePath::Append(const StringType& component) const {
  DCHECK(!IsPathAbsolute(component));
  // Returns "x" for "." plus "x", not ".\x".
  if (path_ == kCurrentDirectory) return FilePath(component);

  FilePath new_path(path_);
  new_path.StripTrailingSeparators();
  StringType& path = new_path.path_;
  // FindDriveLetter + 1 equals the length only for a bare "C:" (1 + 1 = 2); without a drive letter
  // it wraps to 0, which never equals a non-empty length. So "C:" plus "x" gives "C:x".
  if (!component.empty() && !path.empty() && !IsSeparator(path.back()) &&
      FindDriveLetter(path) + 1 != path.length()) {
    path.append(1, kSeparators[0]);
  }
  path.append(component);
  return new_path;
}

FilePath FilePath::Append(const FilePath& component) const {
  return Append(component.value());
}

FilePath FilePath::AppendASCII(const std::string& component) const {
  DCHECK(IsStringASCII(component));
  return Append(ASCIIToWide(component));
}

FilePath& FilePath::StripTrailingSeparators() {
  // Never strip the separator of a root: start counts the drive letter and
  // the one character that must stay.
  const StringType::size_type start = FindDriveLetter(path_) + 2;

  StringType::size_type last_stripped = kNpos;
  for (StringType::size_type pos = path_.length();
       pos > start && IsSeparator(path_[pos - 1]); --pos) {
    // A path made of exactly two leading separators keeps both, unless it
    // began with more than two.
    if (pos != start + 1 || last_stripped == start + 2 ||
        !IsSeparator(path_[start - 1])) {
      path_.resize(pos - 1);
      last_stripped = pos;
    }
  }
  return *this;
}

FilePath FilePath::NormalizePathSeparators() const {
  StringType path(path_);
  for (size_t i = 0; i < path.size(); ++i) {
    // Both separator forms become kSeparators[0].
    if (IsSeparator(path[i])) path[i] = kSeparators[0];
  }
  return FilePath(path);
}

bool FilePath::IsAbsolute() const {
  return IsPathAbsolute(path_);
}

}  // namespace base
