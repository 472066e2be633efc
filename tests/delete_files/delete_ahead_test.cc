// On a large install the removal deletes free files ahead of its pass in
// document order, on several threads. Which entries may go ahead, and a
// large install whose order matters in places, removed both ways: the
// same log, parking names, restart-time deletions and end state as
// parking everything in document order.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "tests/delete_files/delete_files_fixture.h"

namespace delete_files_test {
namespace {

TEST(FilesFreeToGoAheadTest, OnlyWhereTheOrderCannotMatter) {
  const FilePath temp(L"C:\\Temp\\lumo_setup_1");
  const struct {
    const char* what;
    std::vector<std::wstring> paths;
    std::vector<char> expected;
  } kCases[] = {
      {"plain files",
       {L"C:\\Lumo\\a.dll", L"C:\\Lumo\\bin\\b.dll"},
       {1, 1}},
      {"below an earlier entry, whatever the case",
       {L"C:\\Lumo\\plugins", L"C:\\Lumo\\Plugins\\x.dll",
        L"C:\\Lumo\\pluginsX.dll"},
       {1, 0, 1}},
      {"a name given twice",
       {L"C:\\Lumo\\a.dll", L"c:\\LUMO\\A.DLL"},
       {1, 0}},
      {"an earlier entry below a later one does not hold it back",
       {L"C:\\Lumo\\bin\\x.dll", L"C:\\Lumo\\bin"},
       {1, 1}},
      {"from the first file parked beside itself on another volume on",
       {L"C:\\Lumo\\a.dll", L"D:\\Lumo\\b.dll", L"C:\\Lumo\\c.dll"},
       {1, 0, 0}},
      {"everything after a spelling that hides what it names",
       {L"C:\\Lumo\\a.dll", L"C:\\Lumo\\\\sub", L"C:\\Lumo\\sub\\c.dll"},
       {1, 0, 0}},
  };
  const std::vector<FilePath> kNoModules;
  for (const auto& test_case : kCases) {
    std::vector<FilePath> paths;
    for (const std::wstring& path : test_case.paths)
      paths.push_back(FilePath(path));
    EXPECT_EQ(test_case.expected,
              uninstall::FilesFreeToGoAhead(paths, temp, kNoModules))
        << test_case.what;
  }

  // A module being unregistered, or a component uninstaller, may still load
  // from its folder: nothing there goes ahead; a module path spelled so that
  // its folder cannot be told keeps everything in order.
  const std::vector<FilePath> files = {
      FilePath(L"C:\\Lumo\\ext\\shell.dll"),
      FilePath(L"C:\\Lumo\\ext\\helper.dll"),
      FilePath(L"C:\\Lumo\\EXT\\sub\\x.dll"),
      FilePath(L"C:\\Lumo\\uninst\\remove.exe"),
      FilePath(L"C:\\Lumo\\a.dll")};
  EXPECT_EQ(std::vector<char>({0, 0, 1, 0, 1}),
            uninstall::FilesFreeToGoAhead(
                files, temp,
                {FilePath(L"C:\\lumo\\Ext\\shell.dll"),
                 FilePath(L"C:\\Lumo\\uninst\\remove.exe")}));
  EXPECT_EQ(std::vector<char>(files.size(), 0),
            uninstall::FilesFreeToGoAhead(
                files, temp, {FilePath(L"C:\\Lumo\\ext\\..\\shell.dll")}));

  for (const wchar_t* hiding :
       {L"C:\\Lumo\\.\\a", L"C:\\Lumo\\..\\a", L"C:\\PROGRA~1\\a",
        L"C:/Lumo/a", L"C:\\Lumo\\a.", L"C:\\Lumo\\a ", L"C:\\Lumo\\a:s",
        L"C:\\Lumo\\*", L"\\\\server\\share\\a", L"\\\\?\\C:\\a", L"C:\\",
        L"C:\\Lumo\\"}) {
    EXPECT_EQ(std::vector<char>({0, 0}),
              uninstall::FilesFreeToGoAhead(
                  {FilePath(hiding), FilePath(L"C:\\Lumo\\b")}, temp,
                  kNoModules))
        << base::WideToUTF8(hiding);
  }
  // Without a parking directory every file is parked beside itself.
  EXPECT_EQ(std::vector<char>({0}),
            uninstall::FilesFreeToGoAhead({FilePath(L"C:\\Lumo\\a")},
                                          FilePath(), kNoModules));
}

class DeleteAheadTest : public RemovalComparisonTest {
 protected:
  // A large install where the order matters in places: many free files; a
  // directory listed as a file before the files in it, once spelled plainly
  // and once with a doubled separator; a name listed twice; a running
  // program and a read-only file, parked; files on another drive, parked
  // beside themselves where parking names are taken, one of them freed only
  // by a later entry.
  void MakeInstall(const FilePath& other,
                   std::vector<std::unique_ptr<Holder>>* holders) override {
    const FilePath inst = install_dir();

    std::string files;
    auto add_bulk = [&](int from, int to) {
      for (int i = from; i < to; ++i) {
        const FilePath file = inst.Append(L"bulk").Append(
            L"f" + base::IntToWString(i) + L".dat");
        MakeFile(file);
        files += ManifestEntry("File", file);
      }
    };
    add_bulk(0, 40);
    MakeFile(inst.Append(L"folder\\a.txt"));
    MakeFile(inst.Append(L"folder\\b.txt"));
    files += ManifestEntry("File", inst.Append(L"folder")) +
             ManifestEntry("File", inst.Append(L"folder\\a.txt"));
    const FilePath program = inst.Append(L"app.exe");
    EXPECT_TRUE(CopyHelper(L"hold_file.exe", program));
    const FilePath read_only = inst.Append(L"ro.dat");
    MakeFile(read_only);
    EXPECT_TRUE(::SetFileAttributesW(read_only.value().c_str(),
                                     FILE_ATTRIBUTE_READONLY));
    files += ManifestEntry("File", program) +
             ManifestEntry("File", read_only) +
             ManifestEntry("File", inst.Append(L"bulk\\f3.dat"));
    add_bulk(40, 80);
    MakeFile(inst.Append(L"folder2\\c.txt"));
    files += ManifestEntry("File", FilePath(inst.value() + L"\\\\folder2")) +
             ManifestEntry("File", inst.Append(L"folder2\\c.txt"));
    // Last: parking names are spelled with "~", which holds back every
    // entry after them.
    const FilePath data = other.Append(L"x.dat");
    MakeFile(data);
    EXPECT_TRUE(
        ::SetFileAttributesW(data.value().c_str(), FILE_ATTRIBUTE_READONLY));
    MakeFile(other.Append(L"~x_1.dat"));
    MakeFile(other.Append(L"~x_2.dat"));
    files += ManifestEntry("File", data) +
             ManifestEntry("File", other.Append(L"~x_2.dat"));
    const std::string dirs = ManifestEntry("Dir", inst.Append(L"bulk"));
    WriteManifest("<Uninstall><Version versionnum=\"1.0\"/><Files>" + files +
                  dirs + "</Files></Uninstall>");

    holders->emplace_back(new Holder(program, FilePath()));
  }
};

TEST_F(DeleteAheadTest, LargeRemovalEndsAsParkingEverythingInOrder) {
  const RemovalOutcome fast = RemoveBothWays();

  // The directories went aside with the files in them, although those are
  // listed too; the running program is parked; the read-only file on D:
  // took the name the later entry had not freed yet. Nothing else is left.
  const std::vector<std::wstring> parked = {
      L"~app_1.exe",  L"~folder2_1\\", L"~folder2_1\\c.txt",
      L"~folder_1\\", L"~folder_1\\a.txt", L"~folder_1\\b.txt"};
  EXPECT_EQ(parked, fast.parked);
  EXPECT_EQ(std::vector<std::wstring>({L"~x_1.dat"}), fast.other_drive_left);
  EXPECT_TRUE(fast.install_left.empty());
  EXPECT_EQ(std::vector<std::wstring>({L"<PARK>\\~app_1.exe"}), fast.pending);
}

}  // namespace
}  // namespace delete_files_test
