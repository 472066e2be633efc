/*
 * Checks FilePath's handling of Windows paths against tables of cases. In the operation table each
 * row names one FilePath method, an input, an optional argument and the expected string; Apply
 * runs that method on a fresh FilePath built from the input, and OpName labels any failing row.
 * The other tests cover IsAbsolute, equality that ignores only the case of the drive letter, and
 * in-place stripping of trailing separators chained after normalising.
 */
#include "base/file_path.h"

#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

// Each value doubles as an index into kNames in OpName, so the two must list the operations in the
// same order.
enum PathOp {
  APPEND,
  APPEND_ASCII,
  DIR_NAME,
  BASE_NAME,
  EXTENSION,
  REMOVE_EXTENSION,
  INSERT_BEFORE_EXTENSION,
  STRIP_TRAILING_SEPARATORS,
  NORMALIZE_SEPARATORS,
};

// The argument is never null, because the failure message in OperationTable builds a std::wstring
// from it; rows for operations without an argument pass an empty string.
struct PathCase {
  PathOp op;
  const wchar_t* input;
  const wchar_t* argument;  // for the operations that take one
  const wchar_t* expected;
};

// Every operation's result is reduced to a wide string, so a single EXPECT_EQ can check each row.
// Extension already returns a string, while the other operations return a FilePath and are
// compared through value().
std::wstring Apply(const PathCase& c) {
  const FilePath path(c.input);
  switch (c.op) {
    case APPEND:
      return path.Append(c.argument).value();
    case APPEND_ASCII: {
      // Copies each wchar_t into a char, which keeps the text intact only for ASCII arguments such
      // as "Logs".
      const std::wstring wide(c.argument);
      return path.AppendASCII(std::string(wide.begin(), wide.end())).value();
    }
    case DIR_NAME:
      return path.DirName().value();
    case BASE_NAME:
      return path.BaseName().value();
    case EXTENSION:
      return path.Extension();
    case REMOVE_EXTENSION:
      return path.RemoveExtension().value();
    case INSERT_BEFORE_EXTENSION:
      return path.InsertBeforeExtension(c.argument).value();
    // StripTrailingSeparators changes its object in place, so it runs on a copy of the const path.
    case STRIP_TRAILING_SEPARATORS: {
      FilePath copy(path);
      copy.StripTrailingSeparators();
      return copy.value();
    }
    case NORMALIZE_SEPARATORS:
      return path.NormalizePathSeparators().value();
  }
  // This line is reached only for an op outside the enum; no expected value matches the string, so
  // such a row fails.
  return L"<unknown operation>";
}

const char* OpName(PathOp op) {
  static const char* const kNames[] = {
      "Append",    "AppendASCII",     "DirName",
      "BaseName",  "Extension",       "RemoveExtension",
      "InsertBeforeExtension", "StripTrailingSeparators",
      "NormalizePathSeparators"};
  // Indexes the array directly by the enum value, for example INSERT_BEFORE_EXTENSION (6) gives
  // "InsertBeforeExtension".
  return kNames[op];
}

TEST(FilePathTest, OperationTable) {
  // The extension rows show the rule for double extensions: in "a.abcd.gz" the four-character
  // ".abcd" joins to give ".abcd.gz", but the five-character ".abcde" in "a.abcde.gz" leaves just
  // ".gz".
  const PathCase kCases[] = {
      // Joining: one separator, none after a bare drive letter, and "."
      // gives way to the component.
      {APPEND, L"C:\\a\\", L"b", L"C:\\a\\b"},
      {APPEND, L"C:", L"b", L"C:b"},
      {APPEND, L"", L"b", L"b"},
      {APPEND, L"C:\\", L"b", L"C:\\b"},
      {APPEND, L".", L"b", L"b"},
      {APPEND, L"C:\\a\\\\\\", L"b", L"C:\\a\\b"},
      {APPEND, L"a/", L"b", L"a\\b"},
      {APPEND, L"\\\\server", L"share", L"\\\\server\\share"},
      {APPEND, L"C:\\a", L"", L"C:\\a"},
      {APPEND, L"C:\\a", L"b\\c.txt", L"C:\\a\\b\\c.txt"},
      {APPEND_ASCII, L"C:\\Kestrel", L"Logs", L"C:\\Kestrel\\Logs"},

      // Directory names, roots and double-separator roots.
      {DIR_NAME, L"C:\\", L"", L"C:\\"},
      {DIR_NAME, L"C:\\a", L"", L"C:\\"},
      {DIR_NAME, L"C:foo", L"", L"C:"},
      {DIR_NAME, L"a", L"", L"."},
      {DIR_NAME, L"", L"", L"."},
      {DIR_NAME, L"\\\\server\\share", L"", L"\\\\server"},
      {DIR_NAME, L"\\\\server", L"", L"\\\\"},
      {DIR_NAME, L"C:\\\\a", L"", L"C:\\\\"},
      {DIR_NAME, L"C:\\a\\b\\", L"", L"C:\\a"},
      {DIR_NAME, L"C:/a/b", L"", L"C:/a"},
      {DIR_NAME, L"\\a", L"", L"\\"},
      {DIR_NAME, L"a\\b", L"", L"a"},

      // Base names.
      {BASE_NAME, L"C:\\a\\b\\", L"", L"b"},
      {BASE_NAME, L"C:", L"", L""},
      {BASE_NAME, L"C:foo", L"", L"foo"},
      {BASE_NAME, L"a/b", L"", L"b"},
      {BASE_NAME, L"name", L"", L"name"},
      {BASE_NAME, L"C:\\", L"", L""},

      // Extensions, with the double extensions gz, z and bz2.
      {EXTENSION, L"a.tar.gz", L"", L".tar.gz"},
      {EXTENSION, L"x.TAR.GZ", L"", L".TAR.GZ"},
      {EXTENSION, L"a.longer.gz", L"", L".gz"},
      {EXTENSION, L"a.b.c", L"", L".c"},
      {EXTENSION, L".profile", L"", L".profile"},
      {EXTENSION, L"a.tar.bz2", L"", L".tar.bz2"},
      {EXTENSION, L"a.x.Z", L"", L".x.Z"},
      {EXTENSION, L"a.abcd.gz", L"", L".abcd.gz"},
      {EXTENSION, L"a.abcde.gz", L"", L".gz"},
      {EXTENSION, L"a..gz", L"", L".gz"},
      {EXTENSION, L"a.", L"", L"."},
      {EXTENSION, L"noext", L"", L""},
      {EXTENSION, L".", L"", L""},
      {EXTENSION, L"..", L"", L""},
      {EXTENSION, L"C:\\dir.d\\file", L"", L""},
      {EXTENSION, L"C:\\x.y\\a.gz", L"", L".gz"},
      {EXTENSION, L"C:\\a\\b.txt\\", L"", L".txt"},

      {REMOVE_EXTENSION, L"C:\\Bin\\msimg32.dll", L"", L"C:\\Bin\\msimg32"},
      {REMOVE_EXTENSION, L"a.tar.gz", L"", L"a"},
      {REMOVE_EXTENSION, L"C:\\x.y\\a.gz", L"", L"C:\\x.y\\a"},
      {REMOVE_EXTENSION, L"C:\\x.y\\a", L"", L"C:\\x.y\\a"},
      {REMOVE_EXTENSION, L".profile", L"", L""},

      {INSERT_BEFORE_EXTENSION, L"C:\\Bin\\msimg32.dll", L"123",
       L"C:\\Bin\\msimg32123.dll"},
      {INSERT_BEFORE_EXTENSION, L"a.tar.gz", L"_1", L"a_1.tar.gz"},
      {INSERT_BEFORE_EXTENSION, L"C:\\a\\data", L"_1", L"C:\\a\\data_1"},
      {INSERT_BEFORE_EXTENSION, L"C:\\a.txt", L"", L"C:\\a.txt"},
      {INSERT_BEFORE_EXTENSION, L"", L"x", L""},
      {INSERT_BEFORE_EXTENSION, L"C:\\a\\.", L"x", L""},
      {INSERT_BEFORE_EXTENSION, L"..", L"x", L""},
      {INSERT_BEFORE_EXTENSION, L"C:\\", L"x", L"C:\\x"},

      // Trailing separators go, roots and a leading pair stay.
      {STRIP_TRAILING_SEPARATORS, L"C:\\a\\\\", L"", L"C:\\a"},
      {STRIP_TRAILING_SEPARATORS, L"a/", L"", L"a"},
      {STRIP_TRAILING_SEPARATORS, L"C:\\", L"", L"C:\\"},
      {STRIP_TRAILING_SEPARATORS, L"C:\\\\", L"", L"C:\\\\"},
      {STRIP_TRAILING_SEPARATORS, L"\\", L"", L"\\"},
      {STRIP_TRAILING_SEPARATORS, L"\\\\", L"", L"\\\\"},
      {STRIP_TRAILING_SEPARATORS, L"\\\\\\", L"", L"\\"},
      {STRIP_TRAILING_SEPARATORS, L"C:", L"", L"C:"},
      {STRIP_TRAILING_SEPARATORS, L"", L"", L""},

      {NORMALIZE_SEPARATORS, L"C:/a/b\\c/", L"", L"C:\\a\\b\\c\\"},
  };
  // A failing row reports the operation, the input and the argument, since many rows share the
  // same op and expected value.
  for (const PathCase& c : kCases) {
    EXPECT_EQ(std::wstring(c.expected), Apply(c))
        << OpName(c.op) << " of \"" << std::wstring(c.input) << "\" with \""
        << std::wstring(c.argument) << "\"";
  }
}

// A path counts as absolute only with a drive letter and separator, or with a leading double
// separator of either slash. "1:\a" is not absolute because the drive must be a letter.
TEST(FilePathTest, IsAbsolute) {
  const struct {
    const wchar_t* path;
    bool absolute;
  } kCases[] = {
      {L"C:\\a", true},  {L"c:/a", true},    {L"C:", false},
      {L"C:a", false},   {L"\\\\s\\x", true}, {L"//s", true},
      {L"\\a", false},   {L"a\\b", false},   {L"", false},
      {L"1:\\a", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.absolute, FilePath(c.path).IsAbsolute()) << c.path;
  }
}

TEST(FilePathTest, EqualityIgnoresOnlyTheDriveLetterCase) {
  const struct {
    const wchar_t* a;
    const wchar_t* b;
    bool equal;
  } kCases[] = {
      {L"C:\\a", L"c:\\a", true},
      {L"C:\\A", L"C:\\a", false},
      {L"c:", L"C:", true},
      {L"a", L"A", false},
      {L"\\\\s\\a", L"\\\\S\\a", false},
      {L"C:\\a", L"C:/a", false},
      {L"C:\\a", L"D:\\a", false},
  };
  // Comparing in both directions and through != checks that equality is symmetric and that != is
  // its exact negation.
  for (const auto& c : kCases) {
    EXPECT_EQ(c.equal, FilePath(c.a) == FilePath(c.b)) << c.a << " vs " << c.b;
    EXPECT_EQ(c.equal, FilePath(c.b) == FilePath(c.a)) << c.b << " vs " << c.a;
    EXPECT_NE(c.equal, FilePath(c.a) != FilePath(c.b));
  }
}

TEST(FilePathTest, StripTrailingSeparatorsWorksInPlaceAndChains) {
  // StripTrailingSeparators removes both trailing slashes and leaves the forward slashes inside
  // the path as they are.
  FilePath path(L"C:/Lumo//");
  path.StripTrailingSeparators();
  EXPECT_EQ(L"C:/Lumo", path.value());

  // Normalising and stripping, as callers do with a directory from the
  // registry.
  const FilePath install =
      FilePath(L"C:/Program Files/Lumo/").NormalizePathSeparators()
          .StripTrailingSeparators();
  // NormalizePathSeparators turns each '/' into '\', and the strip then drops the one trailing
  // separator, so the two calls chain into a clean directory path.
  EXPECT_EQ(L"C:\\Program Files\\Lumo", install.value());
}

}  // namespace
}  // namespace base
