// The fast removal (a file nobody holds deleted where it is, parking names
// chosen from memory) against the removal that parks everything and probes
// the disk for names: the same parking names, log lines, record of the
// run, restart-time deletions and end state, for files in use, read-only
// files and names already taken.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/strings/utf_string_conversions.h"
#include "tests/delete_files/delete_files_fixture.h"

namespace delete_files_test {
namespace {

class RemovalEquivalenceTest : public RemovalComparisonTest {
 protected:
  // One install: running programs (movable, not deletable) and read-only
  // files of one name in several directories, so that parking names are
  // taken, freed and taken again; a file that can be neither moved nor
  // deleted; files on another drive, parked beside themselves among names
  // already taken there; a directory listed as a file, a file listed as a
  // directory, and directories.
  void MakeInstall(const FilePath& other,
                   std::vector<std::unique_ptr<Holder>>* holders) override {
    const FilePath inst = install_dir();

    std::string files;
    std::string dirs;
    for (const wchar_t* dir : {L"d1", L"d2", L"d3", L"d4", L"d5"}) {
      const FilePath program = inst.Append(dir).Append(L"app.exe");
      files += ManifestEntry("File", program);
      dirs += ManifestEntry("Dir", program.DirName());
      MakeDir(program.DirName());
      const std::wstring name = dir;
      if (name == L"d1" || name == L"d3") {
        EXPECT_TRUE(CopyHelper(L"hold_file.exe", program));
      } else {
        MakeFile(program);
        if (name != L"d4") {
          EXPECT_TRUE(::SetFileAttributesW(program.value().c_str(),
                                           FILE_ATTRIBUTE_READONLY));
        }
      }
    }
    files += ManifestEntry("File", inst.Append(L"d4\\app.exe"));
    const FilePath held = inst.Append(L"held.dat");
    MakeFile(held);
    MakeFile(inst.Append(L"folder\\inside.txt"));
    MakeFile(inst.Append(L"named.dat"));
    MakeFile(inst.Append(L"full\\keep.txt"));
    files += ManifestEntry("File", held) +
             ManifestEntry("File", inst.Append(L"folder"));
    dirs += ManifestEntry("Dir", inst.Append(L"full")) +
            ManifestEntry("Dir", inst.Append(L"named.dat"));

    const FilePath tool = other.Append(L"tool.exe");
    EXPECT_TRUE(CopyHelper(L"hold_file.exe", tool));
    const FilePath data = other.Append(L"x.dat");
    MakeFile(data);
    EXPECT_TRUE(
        ::SetFileAttributesW(data.value().c_str(), FILE_ATTRIBUTE_READONLY));
    for (const wchar_t* taken : {L"~tool_1.exe", L"~x_1.dat", L"~x_2.dat"})
      MakeFile(other.Append(taken));
    files += ManifestEntry("File", tool) + ManifestEntry("File", data);
    WriteManifest("<Uninstall><Version versionnum=\"1.0\"/><Files>" + files +
                  dirs + "</Files></Uninstall>");

    for (const FilePath& program :
         {inst.Append(L"d1\\app.exe"), inst.Append(L"d3\\app.exe"), tool}) {
      holders->emplace_back(new Holder(program, FilePath()));
    }
    holders->emplace_back(new Holder(HelperPath(L"hold_file.exe"), held));
  }
};

TEST_F(RemovalEquivalenceTest, FastRemovalEndsAsParkingEverything) {
  const RemovalOutcome fast = RemoveBothWays();

  // And what both give: a running program parked, a read-only file parked
  // under the next name and deleted, which frees that name for the next
  // running program.
  const std::vector<std::wstring> parked = {
      L"~app_1.exe", L"~app_2.exe", L"~folder_1\\", L"~folder_1\\inside.txt",
      L"~named_1.dat"};
  EXPECT_EQ(parked, fast.parked);
  const std::vector<std::wstring> pending = {
      L"<PARK>\\~app_1.exe", L"<PARK>\\~app_2.exe", L"<RUN>\\Lumo\\held.dat",
      L"<OTHER>\\~tool_2.exe"};
  EXPECT_EQ(pending, fast.pending);
  const std::vector<std::wstring> install_left = {L"full\\", L"full\\keep.txt",
                                                  L"held.dat"};
  EXPECT_EQ(install_left, fast.install_left);
  const std::vector<std::wstring> other_drive_left = {
      L"~tool_1.exe", L"~tool_2.exe", L"~x_1.dat", L"~x_2.dat"};
  EXPECT_EQ(other_drive_left, fast.other_drive_left);

  auto undeletable = [](const std::string& path, int error) {
    return std::vector<std::string>{
        "WARNING DeleteFile( " + path + " ) failed with error : " +
            std::to_string(error),
        "WARNING SHFileOperation( " + path + " ) failed with error : *",
        "WARNING delete file:" + path + " failed."};
  };
  std::vector<std::string> expected;
  auto add = [&expected](const std::vector<std::string>& lines) {
    expected.insert(expected.end(), lines.begin(), lines.end());
  };
  add(undeletable("<PARK>\\~app_1.exe", ERROR_ACCESS_DENIED));
  add({"WARNING DeleteFile( <PARK>\\~app_2.exe ) failed with error : 5"});
  add(undeletable("<PARK>\\~app_2.exe", ERROR_ACCESS_DENIED));
  add({"WARNING DeleteFile( <PARK>\\~app_3.exe ) failed with error : 5"});
  add({"WARNING rename <RUN>\\Lumo\\held.dat to <PARK>\\~held_1.dat failed."});
  add(undeletable("<RUN>\\Lumo\\held.dat", ERROR_SHARING_VIOLATION));
  add({"WARNING exist dir to delete a file : <RUN>\\Lumo\\folder"});
  add(undeletable("<OTHER>\\~tool_2.exe", ERROR_ACCESS_DENIED));
  add({"WARNING DeleteFile( <OTHER>\\~x_3.dat ) failed with error : 5"});
  add(NoDataDirectoryLines());
  add({"WARNING exist file to delete a dir : <RUN>\\Lumo\\named.dat"});
  EXPECT_TRUE(LinesMatch(expected, fast.log));
}

}  // namespace
}  // namespace delete_files_test
