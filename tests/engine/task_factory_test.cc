#include "OspreySetup/task_factory.h"

#include <memory>

#include "OspreySetup/task_base.h"
#include "gtest/gtest.h"

namespace engine_test {
namespace {

// The class is registered by a source file of a static library that nothing
// in this binary refers to.
TEST(TaskFactoryTest, RegistrationInALibrarySurvivesLinking) {
  std::unique_ptr<task::TaskBase> task(
      task::CreateTaskByClassName("EngineLibraryTask"));
  EXPECT_NE(nullptr, task);
}

}  // namespace
}  // namespace engine_test
