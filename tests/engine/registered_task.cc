// A task class that registers itself and that nothing refers to: the
// library engine_registered_tasks holds it, and only whole-archive linking
// (lumo_link_whole_library) keeps it in the test binary.
#include "OspreySetup/runtime_object.h"
#include "OspreySetup/task_base.h"
#include "OspreySetup/task_factory.h"

namespace engine_test {

class EngineLibraryTask : public task::TaskBase {
 public:
  void Run(task_object::RuntimeObject*) override {}
};
REGISTER_TASK_CLASS(EngineLibraryTask)

}  // namespace engine_test
