#ifndef OSPREYSETUP_TASK_DISPATCHER_H_
#define OSPREYSETUP_TASK_DISPATCHER_H_

#include <windows.h>

#include <stdint.h>

#include "OspreySetup/runtime_object.h"
#include "OspreySetup/task_xml_parser.h"
#include "base/memory/ref_counted.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/thread_checker.h"
#include "base/time.h"

namespace base {
template <typename Type>
struct DefaultSingletonTraits;
}  // namespace base

namespace task_object {
class TaskContext;
}  // namespace task_object

namespace task {

// Loads the task graph embedded in the program and walks it. Made on the
// main thread, where Init parses the graph; from then on every decision is
// taken on the dispatch thread (setup::SetupThread::DISPATCH): the start
// node is started there, and each time a node has finished its task's end
// step calls RunNextObjects there.
//
// The graph ends when an exit task quits the UI loop; the exit nodes have
// no successors, and a node without successors that finishes ends the walk
// normally. A dead end is a node that has successors finishing while none
// of them starts and no other node runs: it is logged as an error and ends
// the UI loop with result code 1.
class TaskDispatcher {
 public:
  // The one instance, made on first use and destroyed at exit (after the
  // dispatch thread has stopped).
  static TaskDispatcher* GetInstance();

  // Main thread. Parses the graph (resource "XML" 4000 of |module|) and, on
  // success, posts Init2 to the dispatch thread. Returns whether the graph
  // was loaded.
  bool Init(HMODULE module);

  // Init with the graph of another "XML" resource identifier of |module|.
  bool InitForTesting(HMODULE module, uint16_t resource_id);

  // Dispatch thread: the first task there; binds the dispatcher to it and
  // posts InternalInit.
  void Init2();

  // Dispatch thread: starts the start node, whatever its join set and
  // conditions say.
  void InternalInit();

  // Dispatch thread, from the end step of |finished|'s task: marks
  // |finished| in each successor's join set and starts, in list order,
  // every successor whose join set is complete and whose conditions all
  // hold in the setup context.
  void RunNextObjects(
      const task_object::RuntimeObject::RuntimeObjects& next_objects,
      task_object::RuntimeObject* finished);

  // Main thread, once the UI loop has returned: waits until the walk is
  // over, that is until the end step of the last running node (for the
  // exit node, the one that quit the UI loop) has run and no node runs any
  // more, for at most |timeout|. Returns whether the walk is over. The
  // setup threads must be stopped only afterwards, or that end step would
  // be dropped with the dispatch thread's queue.
  bool WaitForWalkEnd(base::TimeDelta timeout);

  // Thread checker of the dispatch thread.
  bool CalledOnValidThread() const {
    return thread_checker_.CalledOnValidThread();
  }
  void DetachFromThread() { thread_checker_.DetachFromThread(); }

  // The parsed graph.
  task_object::TaskContext* task_context() const {
    return task_context_.get();
  }

  virtual ~TaskDispatcher();

 private:
  friend struct base::DefaultSingletonTraits<TaskDispatcher>;

  TaskDispatcher();

  bool InitWithResource(HMODULE module, uint16_t resource_id);

  // Whether every condition of |runtime_object| holds in the setup context.
  static bool ConditionsHold(const task_object::RuntimeObject* runtime_object);

  // Creates |runtime_object|'s task and runs it; true when it was started.
  // A node that still runs is not started again.
  bool StartRuntimeObject(task_object::RuntimeObject* runtime_object);

  // Starts a node whose start had to wait until its previous run's end
  // step was over (a node that is its own successor).
  void StartDeferred(task_object::RuntimeObject* runtime_object);

  // No node runs any more after |last| (NULL: the start node could not be
  // named). A dead end is logged and quits the UI loop with result code 1;
  // either way the walk is over.
  void OnWalkEnded(task_object::RuntimeObject* last, bool dead_end);

  TaskXmlParser parser_;
  scoped_refptr<task_object::TaskContext> task_context_;
  base::ThreadChecker thread_checker_;

  // Nodes started and not yet finished (dispatch thread only).
  int running_count_;
  // Signalled once no node runs and none will be started.
  base::WaitableEvent walk_ended_;

  TaskDispatcher(const TaskDispatcher&) = delete;
  TaskDispatcher& operator=(const TaskDispatcher&) = delete;
};

}  // namespace task

#endif  // OSPREYSETUP_TASK_DISPATCHER_H_
