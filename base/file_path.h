#ifndef BASE_FILE_PATH_H_
#define BASE_FILE_PATH_H_

#include <stddef.h>

#include <string>

namespace base {

// A Windows path held as one wide string. Nothing is normalised on
// construction; every operation that writes a separator writes "\", and
// both "\" and "/" are accepted as separators when reading.
//
// A drive letter is present when the path has at least two characters, the
// second is ":" and the first is an ASCII letter.
class FilePath {
 public:
  typedef std::wstring StringType;
  typedef wchar_t CharType;

  // "\" (preferred) and "/".
  static const CharType kSeparators[];
  static const size_t kSeparatorsLength;
  static const CharType kCurrentDirectory[];   // "."
  static const CharType kParentDirectory[];    // ".."
  static const CharType kExtensionSeparator;   // '.'

  static bool IsSeparator(CharType character);

  FilePath();
  explicit FilePath(const StringType& path);
  FilePath(const FilePath& other);
  FilePath& operator=(const FilePath& other);
  ~FilePath();

  // With drive letters on both sides the "X:" parts are compared without
  // regard to ASCII case and the rest exactly; otherwise the strings are
  // compared exactly.
  bool operator==(const FilePath& other) const;
  bool operator!=(const FilePath& other) const { return !(*this == other); }
  // Plain string order, for use as a map key.
  bool operator<(const FilePath& other) const { return path_ < other.path_; }

  const StringType& value() const { return path_; }
  bool empty() const { return path_.empty(); }

  // The containing directory: "C:\a" -> "C:\", "C:foo" -> "C:", "a" -> ".",
  // "\\server\share" -> "\\server". A root is its own directory name.
  FilePath DirName() const;
  // The last component, without trailing separators or drive letter:
  // "C:\a\b\" -> "b", "C:" -> empty.
  FilePath BaseName() const;

  // The extension of the base name, dot included, or empty. The double
  // extensions "gz", "z" and "bz2" take the preceding short component along:
  // "a.tar.gz" -> ".tar.gz", but "a.longer.gz" -> ".gz". A name starting
  // with its only dot (".profile") is all extension.
  StringType Extension() const;
  // The path cut before its extension.
  FilePath RemoveExtension() const;
  // "C:\Bin\msimg32.dll" + "123" -> "C:\Bin\msimg32123.dll". An empty
  // suffix changes nothing; a path without a usable base name ("", ".",
  // "..") gives an empty path.
  FilePath InsertBeforeExtension(const StringType& suffix) const;

  // Joins |component| (which must be relative) with "\" unless this path is
  // empty, already ends in a separator, or is a bare drive letter ("C:").
  // Appending to "." gives the component itself.
  FilePath Append(const StringType& component) const;
  FilePath Append(const FilePath& component) const;
  // |component| must be pure ASCII.
  FilePath AppendASCII(const std::string& component) const;

  // Drops trailing separators, in place, but never a root: "C:\" and "\"
  // stay, and so does a leading "\\" (unless the path began with more than
  // two separators). Returns *this, so it can follow another operation.
  FilePath& StripTrailingSeparators();

  // Every "/" becomes "\".
  FilePath NormalizePathSeparators() const;

  // "C:\..." or "\\...".
  bool IsAbsolute() const;

 private:
  StringType path_;
};

}  // namespace base

#endif  // BASE_FILE_PATH_H_
