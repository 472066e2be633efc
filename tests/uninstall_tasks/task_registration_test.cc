// The program's task classes as the factory holds them: this binary links
// every task object whole, as the program does.
#include <string>
#include <vector>

#include "OspreySetup/task_factory.h"
#include "gtest/gtest.h"

namespace {

TEST(TaskRegistrationTest, FactoryHoldsTheThirteenClassesInRegistrationOrder) {
  const std::vector<std::string> expected = {
      "TaskExit",
      "ClearUninstallTempDir",
      "CheckLumoRunning",
      "ClearInstallDir",
      "CompleteUninstall",
      "DeleteFiles",
      "GetUninstallEnvironment",
      "KillKestrelProcess",
      "StartUninstall",
      "TaskbarUnpinShortLink",
      "UninstallMiniFetch",
      "UninstallGlimmer",
      "UninstallUploadResult",
  };
  std::vector<std::string> registered;
  for (size_t i = 0; i < task::RegisteredTaskClassCount(); ++i)
    registered.push_back(task::RegisteredTaskClassName(i));
  EXPECT_EQ(expected, registered);
  EXPECT_EQ(NULL, task::RegisteredTaskClassName(registered.size()));
}

}  // namespace
