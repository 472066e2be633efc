#ifndef OSPREYSETUP_TASK_FACTORY_H_
#define OSPREYSETUP_TASK_FACTORY_H_

#include <stddef.h>

#include <string>

namespace task {

class TaskBase;

// Makes a new task instance of one class.
typedef TaskBase* (*TaskCreator)();

// One registered task class: a static record that lives as long as the
// program.
struct TaskClassEntry {
  TaskCreator creator;
  const char* class_name;  // NUL-terminated, the factory key
};

// The factory holds at most this many classes.
const size_t kMaxTaskClasses = 96;

// Appends |entry| to the factory table. A registration beyond
// kMaxTaskClasses entries is dropped; returns whether it was kept.
// Registration happens during static initialisation, before any thread
// starts; lookups afterwards take no lock.
bool RegisterTaskClass(const TaskClassEntry* entry);

// Number of classes registered so far.
size_t RegisteredTaskClassCount();

// The class name of the |index|th registration (0 the first), or NULL
// beyond the last.
const char* RegisteredTaskClassName(size_t index);

// A new task of the class named exactly |class_name| (byte for byte, case
// matters), or NULL when no registered class has that name. The caller owns
// the result.
TaskBase* CreateTaskByClassName(const std::string& class_name);

// Registers one class when constructed; see REGISTER_TASK_CLASS.
class TaskClassRegistrar {
 public:
  explicit TaskClassRegistrar(const TaskClassEntry* entry) {
    RegisterTaskClass(entry);
  }
};

}  // namespace task

// Registers the task class |ClassName| under its own (unqualified) name.
// Write it once, in a source file, in the namespace of the class:
//
//   namespace uninstall {
//   REGISTER_TASK_CLASS(DeleteFiles)
//   }
//
// Nothing refers to the registration, so a linker drops it when it takes the
// object from a static library: list such source files in LUMO_TASK_SOURCES
// (cmake/sources/engine.cmake), which is linked whole into the program.
#define REGISTER_TASK_CLASS(ClassName)                                     \
  namespace {                                                             \
  ::task::TaskBase* CreateTask_##ClassName() { return new ClassName(); }  \
  const ::task::TaskClassEntry kTaskClassEntry_##ClassName = {            \
      &CreateTask_##ClassName, #ClassName};                               \
  const ::task::TaskClassRegistrar g_task_class_registrar_##ClassName(    \
      &kTaskClassEntry_##ClassName);                                      \
  }

#endif  // OSPREYSETUP_TASK_FACTORY_H_
