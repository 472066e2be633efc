#include "OspreySetup/task_factory.h"

#include <string.h>

#include "OspreySetup/task_base.h"

namespace task {

namespace {

// Filled by static initialisers. Both live in zero-initialised storage, so
// registrations from any translation unit see a valid (empty) table no
// matter in which order the initialisers run.
const TaskClassEntry* g_task_classes[kMaxTaskClasses];
size_t g_task_class_count;

}  // namespace

bool RegisterTaskClass(const TaskClassEntry* entry) {
  if (!entry || g_task_class_count >= kMaxTaskClasses) return false;
  g_task_classes[g_task_class_count++] = entry;
  return true;
}

size_t RegisteredTaskClassCount() { return g_task_class_count; }

const char* RegisteredTaskClassName(size_t index) {
  return index < g_task_class_count ? g_task_classes[index]->class_name : NULL;
}

TaskBase* CreateTaskByClassName(const std::string& class_name) {
  for (size_t i = 0; i < g_task_class_count; ++i) {
    const TaskClassEntry* entry = g_task_classes[i];
    if (!entry->class_name || !entry->creator) continue;
    const size_t length = strlen(entry->class_name);
    if (length == class_name.size() &&
        memcmp(entry->class_name, class_name.data(), length) == 0) {
      return entry->creator();
    }
  }
  return NULL;
}

}  // namespace task
