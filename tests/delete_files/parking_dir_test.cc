// The remove-file parking directory: the elevated program moves files there
// and deletes them there, some only at the next restart, so no other
// program of the user may put files or links into it.
#include "base/file_util.h"
#include "tests/delete_files/delete_files_fixture.h"
#include "tests/support/directory_acl.h"

namespace delete_files_test {
namespace {

TEST_F(DeleteFilesTest, ParkingDirectoryGetsTheProtectedAccessList) {
  const FilePath file = install_dir().Append(L"app.dll");
  MakeFile(file);
  WriteManifest("<Uninstall><Version versionnum=\"1.0\"/><Files><File path=\"" +
                Text(file.value()) + "\"/></Files></Uninstall>");

  test_support::CreateDirectoryRecorder recorder;
  RunTask();
  const FilePath parking = ParkingDir();
  ASSERT_FALSE(parking.empty());

  // Its own access list, not the temporary directory's: full control for
  // Administrators and SYSTEM only.
  const test_support::Dacl expected =
      test_support::DaclFromString(base::kProtectedDirectorySddl);
  bool has_dacl = false;
  test_support::Dacl given;
  ASSERT_TRUE(recorder.CallFor(parking, &has_dacl, &given))
      << "the parking directory was not made here";
  ASSERT_TRUE(has_dacl) << "made with the inherited access list";
  EXPECT_EQ(expected, given);
  if (test_support::PlatformStoresDirectoryDacls(scratch())) {
    test_support::Dacl stored;
    ASSERT_TRUE(test_support::StoredDacl(parking, &stored));
    EXPECT_EQ(expected, stored);
  }
}

}  // namespace
}  // namespace delete_files_test
