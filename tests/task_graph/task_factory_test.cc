/*
 * Tests the factory's table of task classes. REGISTER_TASK_CLASS adds a class under its name, and
 * CreateTaskByClassName makes a new instance of the class whose name matches exactly, or returns
 * null. The table holds at most kMaxTaskClasses entries, and RegisterTaskClass refuses any beyond
 * that. Creators for filler classes are generated at compile time, one per index, so the last test
 * can fill the table and check which entries were kept.
 */
#include "OspreySetup/task_factory.h"

#include <memory>
#include <utility>
#include <string>

#include "OspreySetup/task_base.h"
#include "gtest/gtest.h"

namespace {

// Stands in for the uninstall task of the same name.
class DeleteFiles : public task::TaskBase {
 public:
  // Does nothing and always succeeds; only its name and type matter to the lookups.
  bool RunTask(task_object::RuntimeObject*) override { return true; }
  void Run(task_object::RuntimeObject*) override {}
};
REGISTER_TASK_CLASS(DeleteFiles)

class FactoryProbeTask : public task::TaskBase {
 public:
  bool RunTask(task_object::RuntimeObject*) override { return true; }
  void Run(task_object::RuntimeObject*) override {}
};
REGISTER_TASK_CLASS(FactoryProbeTask)

// A task that reports which filler entry made it.
class FillerTask : public task::TaskBase {
 public:
  // Has no default constructor, so it is not registered through the macro; the last test registers
  // its creators through hand-built entries.
  explicit FillerTask(int index) : index_(index) {}
  bool RunTask(task_object::RuntimeObject*) override { return true; }
  void Run(task_object::RuntimeObject*) override {}
  int index() const { return index_; }

 private:
  int index_;
};

// 97 creators, one per filler entry; |Index| is baked into each.
template <int Index>
task::TaskBase* CreateFiller() {
  // Each Index gives a distinct function that takes nothing, so each one can serve as a separate
  // task::TaskCreator.
  return new FillerTask(Index);
}

template <int... Indices>
struct FillerCreators {
  // One creator per index, in the order of the pack, held in static storage for the rest of the
  // program.
  static const task::TaskCreator kCreators[sizeof...(Indices)];
};
template <int... Indices>
const task::TaskCreator FillerCreators<Indices...>::kCreators[] = {
    &CreateFiller<Indices>...};

template <int... Indices>
const task::TaskCreator* MakeCreators(std::integer_sequence<int, Indices...>) {
  return FillerCreators<Indices...>::kCreators;
}

// One more than the table can hold, so there is always a filler left over to be refused, however
// many classes are already registered.
const int kFillerCount = static_cast<int>(task::kMaxTaskClasses) + 1;

std::string FillerName(int index) {
  return "FillerTask" + std::to_string(index);
}

TEST(TaskFactoryTest, FindsClassesByExactName) {
  const struct {
    const char* name;
    bool found;
  } kCases[] = {
      {"DeleteFiles", true},
      {"deletefiles", false},
      {"DELETEFILES", false},
      {"DeleteFile", false},
      {"DeleteFiles ", false},
      {" DeleteFiles", false},
      {"FactoryProbeTask", true},
      {"factoryprobetask", false},
      {"", false},
  };
  for (const auto& c : kCases) {
    // A miss gives null; a hit is owned here and freed at the end of each case.
    std::unique_ptr<task::TaskBase> made(task::CreateTaskByClassName(c.name));
    EXPECT_EQ(c.found, made != nullptr) << '"' << c.name << '"';
  }
  // Each call makes a new instance of the right class.
  std::unique_ptr<task::TaskBase> first(
      task::CreateTaskByClassName("DeleteFiles"));
  std::unique_ptr<task::TaskBase> second(
      task::CreateTaskByClassName("DeleteFiles"));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(nullptr, dynamic_cast<DeleteFiles*>(first.get()));
}

TEST(TaskFactoryTest, NameWithEmbeddedNulIsNotAPrefixMatch) {
  std::unique_ptr<task::TaskBase> made(
      task::CreateTaskByClassName(std::string("DeleteFiles\0x", 13)));
  EXPECT_EQ(nullptr, made.get());
}

// Fills the table to its limit: the 97th registration is dropped and every
// class registered before stays usable. This uses up the table, so it
// leaves the registered classes in place for the tests that follow.
TEST(TaskFactoryTest, RegistrationBeyondTheLimitIsDropped) {
  // Static because each entry points at its name's characters, and both must stay valid while the
  // registrations stay in the table after the test.
  static std::string names[kFillerCount];
  static task::TaskClassEntry entries[kFillerCount];
  const task::TaskCreator* creators =
      MakeCreators(std::make_integer_sequence<int, kFillerCount>());

  const size_t already = task::RegisteredTaskClassCount();
  ASSERT_GE(already, 2u);  // DeleteFiles, FactoryProbeTask
  ASSERT_LT(already, task::kMaxTaskClasses);

  // Free slots left. With a limit of 96 and 3 classes already in, room is 93: FillerTask0 to
  // FillerTask92 are kept and FillerTask93 is refused.
  const int room = static_cast<int>(task::kMaxTaskClasses - already);
  for (int i = 0; i <= room; ++i) {
    names[i] = FillerName(i);
    entries[i].creator = creators[i];
    entries[i].class_name = names[i].c_str();
    const bool kept = task::RegisterTaskClass(&entries[i]);
    EXPECT_EQ(i < room, kept) << names[i];
  }
  EXPECT_EQ(task::kMaxTaskClasses, task::RegisteredTaskClassCount());

  for (int i = 0; i < room; ++i) {
    std::unique_ptr<task::TaskBase> made(
        task::CreateTaskByClassName(names[i]));
    FillerTask* filler = dynamic_cast<FillerTask*>(made.get());
    ASSERT_NE(nullptr, filler) << names[i];
    // Each filler name makes the FillerTask carrying its own index, so no two registrations ended
    // up sharing a creator.
    EXPECT_EQ(i, filler->index());
  }
  std::unique_ptr<task::TaskBase> dropped(
      task::CreateTaskByClassName(names[room]));
  EXPECT_EQ(nullptr, dropped.get());

  std::unique_ptr<task::TaskBase> early(
      task::CreateTaskByClassName("DeleteFiles"));
  EXPECT_NE(nullptr, early.get());
  // Registering the refused entry again is still refused, and the count stays at the limit.
  EXPECT_FALSE(task::RegisterTaskClass(&entries[room]));
  EXPECT_EQ(task::kMaxTaskClasses, task::RegisteredTaskClassCount());
}

}  // namespace
