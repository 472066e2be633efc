/*
 * Checks that the ClearUninstallTempDir task, made through the task factory by its class name,
 * removes the directory named by the "DeleteFileTempPath" context value. A directory that cannot
 * be deleted now because a file in it is open should be scheduled for deletion at restart instead.
 * A relative, empty or missing value should make the task do nothing. Each case builds a fresh
 * parking directory under a scratch directory and compares the restart operations that were added
 * against what it expects.
 */
#include "OspreySetup/after_install/clear_uninstall_temp_dir.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/task_base.h"
#include "OspreySetup/task_factory.h"
#include "base/at_exit.h"
#include "base/file_path.h"
#include "gtest/gtest.h"
#include "tests/clean_up/clean_up_test_util.h"
#include "tests/support/files.h"
#include "tests/support/restart_operations.h"

namespace clean_up_test {
namespace {

using base::FilePath;
using test_support::PathExists;
using test_support::RestartDeletion;
using test_support::RestartOperation;
using test_support::ScopedRestartOperations;
using test_support::ScratchDir;

class ClearUninstallTempDirTest : public testing::Test {
 protected:
  void SetUp() override {
    // Leaves one file two levels deep, so the directory can only go if its contents are removed
    // first.
    parking_ = scratch_.path().Append(L"lumo_setup_4711");
    for (const wchar_t* name :
         {L"~Lumo_1.exe", L"~npbridge_1.dll", L"~data_1\\cache\\index.db"})
      ASSERT_TRUE(MakeFile(parking_.Append(name)));
  }

  void RunTask() {
    std::unique_ptr<task::TaskBase> task(
        task::CreateTaskByClassName("ClearUninstallTempDir"));
    ASSERT_TRUE(task);
    task->Run(NULL);
  }

  base::AtExitManager exit_manager_;
  ScratchDir scratch_;
  ScopedRestartOperations pending_;
  FilePath parking_;
};

TEST_F(ClearUninstallTempDirTest, DeletesTheParkingDirectoryWithItsContents) {
  setup::SetContextWString("DeleteFileTempPath", parking_.value());

  RunTask();

  EXPECT_FALSE(PathExists(parking_));
  // Only the named directory goes; its parent, the scratch directory, must survive.
  EXPECT_TRUE(PathExists(scratch_.path()));
  EXPECT_TRUE(pending_.Added().empty());
}

TEST_F(ClearUninstallTempDirTest, FileInUseKeepsTheDirectoryUntilRestart) {
  setup::SetContextWString("DeleteFileTempPath", parking_.value());
  const FilePath busy = parking_.Append(L"~Lumo_1.exe");
  {
    // An open handle keeps the file from being deleted, so the task has to fall back on a single
    // restart deletion of the whole directory.
    base::win::ScopedHandle holder = HoldOpen(busy);
    ASSERT_TRUE(holder.IsValid());
    RunTask();
  }

  EXPECT_TRUE(PathExists(busy));
  EXPECT_EQ(std::vector<RestartOperation>{RestartDeletion(parking_)},
            pending_.Added());
}

TEST_F(ClearUninstallTempDirTest, DoesNothingWithoutAnAbsoluteParkingPath) {
  // A relative or empty value would name the current directory or
  // something below it.
  wchar_t saved_current[MAX_PATH] = {0};
  // Running from the scratch directory makes "lumo_setup_4711" name the real parking directory, so
  // any deletion relative to the current directory would show.
  ASSERT_NE(0u, ::GetCurrentDirectoryW(MAX_PATH, saved_current));
  ASSERT_TRUE(::SetCurrentDirectoryW(scratch_.path().value().c_str()));

  RunTask();  // no value at all
  for (const wchar_t* value : {L"", L"lumo_setup_4711", L"."}) {
    setup::SetContextWString("DeleteFileTempPath", value);
    RunTask();
  }
  ::SetCurrentDirectoryW(saved_current);

  EXPECT_TRUE(PathExists(parking_.Append(L"~Lumo_1.exe")));
  EXPECT_TRUE(PathExists(parking_.Append(L"~data_1\\cache\\index.db")));
  EXPECT_TRUE(pending_.Added().empty());
}

}  // namespace
}  // namespace clean_up_test
