/*
 * Tests the task-graph nodes (RuntimeObject) and the registry that holds them (TaskContext). A
 * node names a TaskProto whose class name is looked up in the task factory; CreateTask makes that
 * class, Run hands the node to the task's RunTask, and ReleaseTask drops it. CountingTask is
 * registered with the factory under its own name, and its static counters show how many instances
 * were made and how many are still alive, so the tests can see replacements and frees. TaskContext
 * keeps nodes and prototypes in two separate name spaces keyed by the name's hash, where the first
 * entry wins, and tracks the start node and whether every registered node is defined. Destroying
 * the context frees a graph even when its successor lists and join sets form cycles.
 */
#include "OspreySetup/task_context.h"

#include <string>
#include <vector>

#include "OspreySetup/runtime_object.h"
#include "OspreySetup/task_base.h"
#include "OspreySetup/task_factory.h"
#include "base/hash.h"
#include "gtest/gtest.h"

namespace {

using task_object::RuntimeObject;
using task_object::TaskContext;
using task_object::TaskProto;

// Counts its instances and records the runs it is asked to start.
class CountingTask : public task::TaskBase {
 public:
  // Both counters rise here, but only |live_| falls in the destructor, so |created_| keeps
  // counting instances a later CreateTask has already replaced.
  CountingTask() {
    ++live_;
    ++created_;
  }
  ~CountingTask() override { --live_; }

  // Records the node it was handed and answers with whatever the test put in |run_task_result_|
  // before calling Run.
  bool RunTask(task_object::RuntimeObject* runtime_object) override {
    started_.push_back(runtime_object);
    return run_task_result_;
  }
  void Run(task_object::RuntimeObject*) override {}

  // Shared by every instance; the fixture resets them before each test, and the cycle test resets
  // |live_| itself because it runs without the fixture.
  static int live_;
  static int created_;
  static bool run_task_result_;
  std::vector<task_object::RuntimeObject*> started_;
};
int CountingTask::live_ = 0;
int CountingTask::created_ = 0;
bool CountingTask::run_task_result_ = true;
// Registers the class with the factory under the exact name "CountingTask", which a prototype's
// class name must match.
REGISTER_TASK_CLASS(CountingTask)

// A node that counts its live instances.
class CountedRuntimeObject : public RuntimeObject {
 public:
  // The counter lives outside the node, so the test can still read it after the node is gone.
  CountedRuntimeObject(const std::string& name, int* live)
      : RuntimeObject(name), live_(live) {
    ++*live_;
  }

 private:
  // Decrements the outside counter when the node is destroyed, which is how the cycle test sees
  // nodes being freed.
  ~CountedRuntimeObject() override { --*live_; }
  int* live_;
};

class RuntimeObjectTest : public testing::Test {
 protected:
  void SetUp() override {
    CountingTask::live_ = 0;
    CountingTask::created_ = 0;
    CountingTask::run_task_result_ = true;
  }
  // No task instance may outlive its test, so every node's task must be gone by the time the test
  // ends.
  void TearDown() override { EXPECT_EQ(0, CountingTask::live_); }

  // Builds a node with a prototype of the same name that names |class_name|; a null |class_name|
  // leaves the node without any prototype.
  static scoped_refptr<RuntimeObject> MakeNode(const char* name,
                                               const char* class_name) {
    scoped_refptr<RuntimeObject> node(new RuntimeObject(name));
    if (class_name) {
      scoped_refptr<TaskProto> proto(new TaskProto(name));
      proto->set_class_name(class_name);
      node->set_task_proto(proto.get());
    }
    return node;
  }
};

TEST_F(RuntimeObjectTest, StartsNamedButUndefined) {
  scoped_refptr<RuntimeObject> node(new RuntimeObject("Node"));
  EXPECT_EQ("Node", node->name());
  // A new node defaults to running on its own thread and has no prototype, task, successors,
  // joins, conditions or parameters.
  EXPECT_EQ(RuntimeObject::kOwnThreadId, node->thread_id());
  EXPECT_FALSE(node->defined());
  EXPECT_EQ(nullptr, node->task_proto());
  EXPECT_EQ(nullptr, node->task());
  EXPECT_TRUE(node->join_set().empty());
  EXPECT_TRUE(node->next_objects().empty());
  EXPECT_TRUE(node->conditions().empty());
  EXPECT_TRUE(node->entry_params().empty());
  EXPECT_TRUE(node->exit_params().empty());
}

TEST_F(RuntimeObjectTest, CreateTaskMakesTheClassAndReplacesAHeldTask) {
  scoped_refptr<RuntimeObject> node = MakeNode("Node", "CountingTask");
  ASSERT_TRUE(node->CreateTask());
  task::TaskBase* first = node->task();
  ASSERT_NE(nullptr, dynamic_cast<CountingTask*>(first));
  EXPECT_EQ(1, CountingTask::live_);

  // A second create destroys the first instance.
  ASSERT_TRUE(node->CreateTask());
  // Two instances have been made but only one is alive, so the second create destroyed the first.
  EXPECT_EQ(2, CountingTask::created_);
  EXPECT_EQ(1, CountingTask::live_);

  node->ReleaseTask();
  EXPECT_EQ(nullptr, node->task());
  EXPECT_EQ(0, CountingTask::live_);
  node->ReleaseTask();  // nothing held: no effect
}

TEST_F(RuntimeObjectTest, CreateTaskFailsWithoutAKnownClass) {
  // The class name is compared exactly.
  scoped_refptr<RuntimeObject> node = MakeNode("Node", "countingtask");
  EXPECT_FALSE(node->CreateTask());
  EXPECT_EQ(nullptr, node->task());
  EXPECT_EQ(0, CountingTask::created_);

  // A task held from an earlier create is destroyed, none is held after.
  scoped_refptr<RuntimeObject> held = MakeNode("Held", "CountingTask");
  ASSERT_TRUE(held->CreateTask());
  // Renaming the class after a successful create makes the next create fail, and that failure
  // still drops the task held from before.
  held->task_proto()->set_class_name("NoSuchTask");
  EXPECT_FALSE(held->CreateTask());
  EXPECT_EQ(nullptr, held->task());
  EXPECT_EQ(0, CountingTask::live_);

  // A node without a prototype has no class to make.
  scoped_refptr<RuntimeObject> bare = MakeNode("Bare", nullptr);
  // With no prototype there is no class name to look up, so the create fails and leaves no task.
  EXPECT_FALSE(bare->CreateTask());
  EXPECT_EQ(nullptr, bare->task());
}

TEST_F(RuntimeObjectTest, RunStartsTheTaskWithTheNodeAndAnswersForIt) {
  const struct {
    int thread_id;
    bool run_task_result;
  } kCases[] = {
      {RuntimeObject::kUIThreadId, true},
      {RuntimeObject::kFileThreadId, false},
      {RuntimeObject::kDispatchThreadId, true},
      {RuntimeObject::kOwnThreadId, true},
      {RuntimeObject::kOwnThreadId, false},
  };
  // Run's answer is RunTask's answer, and the task receives the node itself, whichever thread id
  // the node carries, as every case here shows.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.thread_id);
    scoped_refptr<RuntimeObject> node = MakeNode("Node", "CountingTask");
    node->set_thread_id(c.thread_id);
    ASSERT_TRUE(node->CreateTask());
    CountingTask::run_task_result_ = c.run_task_result;
    EXPECT_EQ(c.run_task_result, node->Run());
    // The cast is sound because CreateTask above made a CountingTask.
    CountingTask* task = static_cast<CountingTask*>(node->task());
    ASSERT_EQ(1u, task->started_.size());
    EXPECT_EQ(node.get(), task->started_[0]);
  }
}

TEST_F(RuntimeObjectTest, RunWithoutATaskFails) {
  scoped_refptr<RuntimeObject> node = MakeNode("Node", "CountingTask");
  // Without a prior CreateTask, Run fails and does not make a task itself, so |created_| stays at
  // 0.
  EXPECT_FALSE(node->Run());
  EXPECT_EQ(0, CountingTask::created_);
}

TEST_F(RuntimeObjectTest, AddJoinClearsTheFinishedMark) {
  scoped_refptr<RuntimeObject> node(new RuntimeObject("Join"));
  scoped_refptr<RuntimeObject> first(new RuntimeObject("First"));
  scoped_refptr<RuntimeObject> second(new RuntimeObject("Second"));
  node->AddJoin(first.get());
  node->AddJoin(second.get());
  // join_set maps each joined node to its finished flag; only |first| is marked finished here.
  node->join_set()[first] = true;
  EXPECT_EQ(2u, node->join_set().size());

  // Re-adding a node that is already joined adds no second entry but resets its flag to false.
  node->AddJoin(first.get());
  EXPECT_EQ(2u, node->join_set().size());
  EXPECT_FALSE(node->join_set()[first]);
  EXPECT_FALSE(node->join_set()[second]);
}

TEST(TaskContextTest, RegistersUnderTheNameHashAndKeepsTheFirstEntry) {
  scoped_refptr<TaskContext> context(new TaskContext());
  scoped_refptr<RuntimeObject> a(new RuntimeObject("A"));
  scoped_refptr<RuntimeObject> other_a(new RuntimeObject("A"));
  // A second node with an equal name is refused, and lookups keep returning the first.
  EXPECT_TRUE(context->AddRuntimeObject(a.get()));
  EXPECT_FALSE(context->AddRuntimeObject(other_a.get()));
  EXPECT_EQ(a.get(), context->FindRuntimeObject("A"));
  EXPECT_EQ(nullptr, context->FindRuntimeObject("a"));
  EXPECT_EQ(nullptr, context->FindRuntimeObject("B"));

  // Names with equal hashes are the same name.
  ASSERT_EQ(base::Fnv1aHash("altarage"), base::Fnv1aHash("zinke"));
  scoped_refptr<RuntimeObject> altarage(new RuntimeObject("altarage"));
  scoped_refptr<RuntimeObject> zinke(new RuntimeObject("zinke"));
  EXPECT_TRUE(context->AddRuntimeObject(altarage.get()));
  EXPECT_FALSE(context->AddRuntimeObject(zinke.get()));
  // The lookup also goes by hash, so "zinke" finds the node registered as "altarage".
  EXPECT_EQ(altarage.get(), context->FindRuntimeObject("zinke"));

  // Prototypes follow the same rules in a name space of their own.
  EXPECT_EQ(nullptr, context->FindTaskProto("A"));
  scoped_refptr<TaskProto> proto(new TaskProto("A"));
  scoped_refptr<TaskProto> other_proto(new TaskProto("A"));
  EXPECT_TRUE(context->AddTaskProto(proto.get()));
  EXPECT_FALSE(context->AddTaskProto(other_proto.get()));
  EXPECT_EQ(proto.get(), context->FindTaskProto("A"));
  // Registering prototype "A" leaves node "A" untouched, because the two name spaces are separate.
  EXPECT_EQ(a.get(), context->FindRuntimeObject("A"));
  // Two nodes were kept, "A" and "altarage"; each duplicate was refused.
  EXPECT_EQ(2u, context->runtime_objects().size());
  EXPECT_EQ(1u, context->task_protos().size());

  EXPECT_FALSE(context->AddRuntimeObject(nullptr));
  EXPECT_FALSE(context->AddTaskProto(nullptr));
}

TEST(TaskContextTest, AllDefinedNeedsEveryRegisteredNodeDefined) {
  scoped_refptr<TaskContext> context(new TaskContext());
  // With no nodes at all, there is nothing undefined.
  EXPECT_TRUE(context->AllDefined());
  EXPECT_EQ(nullptr, context->FirstUndefinedRuntimeObject());

  scoped_refptr<RuntimeObject> defined(new RuntimeObject("Defined"));
  defined->set_defined();
  scoped_refptr<RuntimeObject> named(new RuntimeObject("OnlyNamed"));
  context->AddRuntimeObject(defined.get());
  context->AddRuntimeObject(named.get());
  defined->AddNextObject(named.get());
  context->SetStartRuntimeObject(defined.get());
  EXPECT_EQ(defined.get(), context->GetStartRuntimeObject());

  // "OnlyNamed" is registered and is a successor of the start node but was never marked defined,
  // so the check fails and reports that node.
  EXPECT_FALSE(context->AllDefined());
  EXPECT_EQ(named.get(), context->FirstUndefinedRuntimeObject());

  named->set_defined();
  EXPECT_TRUE(context->AllDefined());
  EXPECT_EQ(nullptr, context->FirstUndefinedRuntimeObject());
}

// Nodes that name each other (and themselves) as successors and in join
// sets are all freed with the context, tasks they hold included.
TEST(TaskContextTest, DestructionFreesAGraphWithCycles) {
  // This test has no fixture, so it clears the task counter itself before counting.
  CountingTask::live_ = 0;
  int live_nodes = 0;
  {
    scoped_refptr<TaskContext> context(new TaskContext());
    scoped_refptr<TaskProto> proto(new TaskProto("Loop"));
    proto->set_class_name("CountingTask");
    context->AddTaskProto(proto.get());

    // The test keeps only raw pointers to these nodes, so once the block ends the counts show what
    // the context's destruction freed.
    RuntimeObject* a = new CountedRuntimeObject("A", &live_nodes);
    RuntimeObject* b = new CountedRuntimeObject("B", &live_nodes);
    RuntimeObject* c = new CountedRuntimeObject("C", &live_nodes);
    context->AddRuntimeObject(a);
    context->AddRuntimeObject(b);
    context->AddRuntimeObject(c);
    context->SetStartRuntimeObject(a);
    // The edges form a self-loop on A and the cycle A, B, C, A; the joins add another cycle and a
    // self-join on C.
    a->AddNextObject(b);
    a->AddNextObject(a);
    b->AddNextObject(c);
    c->AddNextObject(a);
    a->AddJoin(c);
    b->AddJoin(a);
    c->AddJoin(b);
    c->AddJoin(c);
    // Each node gets the shared prototype and its own CountingTask, so three tasks are alive
    // alongside the three nodes.
    for (RuntimeObject* node : {a, b, c}) {
      node->set_task_proto(proto.get());
      node->set_defined();
      ASSERT_TRUE(node->CreateTask());
    }
    EXPECT_EQ(3, live_nodes);
    EXPECT_EQ(3, CountingTask::live_);
  }
  // Both counts fall to zero, so the cycles kept neither a node nor a task alive after the context
  // was destroyed.
  EXPECT_EQ(0, live_nodes);
  EXPECT_EQ(0, CountingTask::live_);
}

}  // namespace
