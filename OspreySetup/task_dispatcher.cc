#include "OspreySetup/task_dispatcher.h"

#include <string>
#include <vector>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/setup_main_loop.h"
#include "OspreySetup/setup_thread.h"
#include "OspreySetup/task_base.h"
#include "OspreySetup/task_context.h"
#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/memory/singleton.h"
#include "base/message_loop.h"

namespace task {

namespace {

// The embedded task graph: resource type "XML", identifier 4000.
const uint16_t kTaskGraphResourceId = 4000;
const wchar_t kTaskGraphResourceType[] = L"XML";

// On the UI thread: ends its loop with result code 1.
void QuitUiLoopWithFailure() {
  if (setup::g_current_setup_main_loop)
    setup::g_current_setup_main_loop->set_result_code(1);
  base::QuitCurrentLoop();
}

}  // namespace

// static
TaskDispatcher* TaskDispatcher::GetInstance() {
  return base::Singleton<TaskDispatcher>::get();
}

TaskDispatcher::TaskDispatcher()
    : task_context_(new task_object::TaskContext()),
      running_count_(0),
      walk_ended_(true, false) {}

TaskDispatcher::~TaskDispatcher() {}

bool TaskDispatcher::Init(HMODULE module) {
  return InitWithResource(module, kTaskGraphResourceId);
}

bool TaskDispatcher::InitForTesting(HMODULE module, uint16_t resource_id) {
  return InitWithResource(module, resource_id);
}

bool TaskDispatcher::InitWithResource(HMODULE module, uint16_t resource_id) {
  parser_.set_resource_id(resource_id);
  parser_.set_resource_type(kTaskGraphResourceType);
  parser_.set_module(module);
  if (!parser_.Parse(task_context_.get())) {
    NOTREACHED();
    return false;
  }

  if (!setup::SetupThread::PostTask(
          setup::SetupThread::DISPATCH,
          FROM_HERE_WITH_FUNCTION("task::TaskDispatcher::Init2"),
          base::Bind(&TaskDispatcher::Init2, base::Unretained(this)))) {
    // Without a dispatch thread no task would ever run.
    LOG(ERROR) << "the dispatch thread does not run; the task graph cannot "
                  "be started";
    return false;
  }
  return true;
}

void TaskDispatcher::Init2() {
  setup::SetupThread::ID thread_id = setup::SetupThread::ID_COUNT;
  setup::SetupThread::GetCurrentThreadIdentifier(&thread_id);
  DCHECK(thread_id == setup::SetupThread::DISPATCH);

  // Made on the main thread; from here on the dispatcher lives on this one.
  thread_checker_.DetachFromThread();

  if (!setup::SetupThread::PostTask(
          setup::SetupThread::DISPATCH,
          FROM_HERE_WITH_FUNCTION("task::TaskDispatcher::InternalInit"),
          base::Bind(&TaskDispatcher::InternalInit, base::Unretained(this)))) {
    LOG(ERROR) << "the dispatch thread is ending; the task graph is not "
                  "started";
  }
}

void TaskDispatcher::InternalInit() {
  DCHECK(thread_checker_.CalledOnValidThread());
  task_object::RuntimeObject* start = task_context_->GetStartRuntimeObject();
  if (!start || !StartRuntimeObject(start)) OnWalkEnded(start, true);
}

void TaskDispatcher::RunNextObjects(
    const task_object::RuntimeObject::RuntimeObjects& next_objects,
    task_object::RuntimeObject* finished) {
  DCHECK(thread_checker_.CalledOnValidThread());
  if (running_count_ > 0) --running_count_;

  // Decide first, start afterwards: a started successor may write the
  // setup context on its own thread at once, and the conditions of the
  // successors further down the list must not be read meanwhile.
  std::vector<task_object::RuntimeObject*> passed;
  for (size_t i = 0; i < next_objects.size(); ++i) {
    task_object::RuntimeObject* next = next_objects[i].get();
    if (!next) continue;

    // Join: this predecessor is done. The node may start once all are.
    bool joined = true;
    task_object::RuntimeObject::JoinSet& join_set = next->join_set();
    for (task_object::RuntimeObject::JoinSet::iterator it = join_set.begin();
         it != join_set.end(); ++it) {
      if (it->first.get() == finished) it->second = true;
      if (!it->second) joined = false;
    }
    if (joined && ConditionsHold(next)) passed.push_back(next);
  }

  for (size_t i = 0; i < passed.size(); ++i) {
    task_object::RuntimeObject* next = passed[i];
    if (next == finished) {
      // The finished node's own end step is still on the stack and owns its
      // task: start the next run once that step is over.
      if (setup::SetupThread::PostTask(
              setup::SetupThread::DISPATCH,
              FROM_HERE_WITH_FUNCTION("task::TaskDispatcher::StartDeferred"),
              base::Bind(&TaskDispatcher::StartDeferred,
                         base::Unretained(this), next))) {
        ++running_count_;
      }
      continue;
    }
    StartRuntimeObject(next);
  }

  // A node without successors (an exit node) ends the walk as planned; one
  // whose successors all stay out leaves it stuck.
  if (running_count_ == 0) OnWalkEnded(finished, !next_objects.empty());
}

bool TaskDispatcher::WaitForWalkEnd(base::TimeDelta timeout) {
  return walk_ended_.TimedWait(timeout);
}

// static
bool TaskDispatcher::ConditionsHold(
    const task_object::RuntimeObject* runtime_object) {
  const task_object::RuntimeObject::Conditions& conditions =
      runtime_object->conditions();
  for (size_t i = 0; i < conditions.size(); ++i) {
    // An absent key reads as the empty string.
    std::string value;
    setup::GetContextString(conditions[i].first, &value);
    if (value != conditions[i].second) return false;
  }
  return true;
}

bool TaskDispatcher::StartRuntimeObject(
    task_object::RuntimeObject* runtime_object) {
  if (runtime_object->task()) {
    // Creating a new task would destroy the one that is running.
    LOG(WARNING) << "task " << runtime_object->name()
                 << " is still running and is not started again";
    return false;
  }
  if (!runtime_object->CreateTask()) {
    LOG(ERROR) << "no task class "
               << (runtime_object->task_proto()
                       ? runtime_object->task_proto()->class_name()
                       : std::string())
               << " for task " << runtime_object->name();
    return false;
  }
  if (!runtime_object->Run()) {
    LOG(ERROR) << "task " << runtime_object->name() << " could not be started";
    runtime_object->ReleaseTask();
    return false;
  }
  ++running_count_;
  return true;
}

void TaskDispatcher::StartDeferred(task_object::RuntimeObject* runtime_object) {
  DCHECK(thread_checker_.CalledOnValidThread());
  if (running_count_ > 0) --running_count_;
  if (!StartRuntimeObject(runtime_object) && running_count_ == 0)
    OnWalkEnded(runtime_object, true);
}

void TaskDispatcher::OnWalkEnded(task_object::RuntimeObject* last,
                                 bool dead_end) {
  if (dead_end) {
    LOG(ERROR) << "the task graph stopped at task "
               << (last ? last->name() : std::string())
               << ": no task runs and none was started";
    if (!setup::SetupThread::PostTask(
            setup::SetupThread::UI,
            FROM_HERE_WITH_FUNCTION("task::TaskDispatcher::OnWalkEnded"),
            base::Bind(&QuitUiLoopWithFailure))) {
      LOG(ERROR) << "the UI thread does not run";
    }
  }
  walk_ended_.Signal();
}

}  // namespace task
