#include "OspreySetup/task_base.h"

#include <windows.h>

#include <string>

#include "OspreySetup/runtime_object.h"
#include "OspreySetup/setup_thread.h"
#include "OspreySetup/task_factory.h"
#include "base/bind.h"
#include "base/message_loop.h"
#include "base/threading/platform_thread.h"
#include "gtest/gtest.h"
#include "tests/engine/engine_test_support.h"

namespace engine_test {
namespace {

using setup::SetupThread;
using task_object::RuntimeObject;
using task_object::TaskProto;

// What the last TaskBaseProbe saw.
struct ProbeRecord {
  bool ran = false;
  std::string thread_name;
  bool has_identifier = false;
  int identifier = -1;
  bool has_own_thread = false;
  HANDLE run_thread = NULL;
  bool ended = false;
  DWORD end_thread_id = 0;
};
ProbeRecord g_record;

class TaskBaseProbe : public task::TaskBase {
 public:
  void Run(RuntimeObject* node) override {
    g_record.ran = true;
    g_record.thread_name = base::PlatformThread::GetName();
    SetupThread::ID identifier;
    g_record.has_identifier =
        SetupThread::GetCurrentThreadIdentifier(&identifier);
    if (g_record.has_identifier) g_record.identifier = identifier;
    g_record.has_own_thread = thread() != NULL;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(),
                    GetCurrentProcess(), &g_record.run_thread, SYNCHRONIZE,
                    FALSE, 0);
  }

  void OnTaskEnd(RuntimeObject* node) override {
    g_record.ended = true;
    g_record.end_thread_id = GetCurrentThreadId();
    base::MessageLoop::current()->PostTask(FROM_HERE,
                                           base::Bind(&base::QuitCurrentLoop));
    task::TaskBase::OnTaskEnd(node);  // Destroys this task.
  }
};
REGISTER_TASK_CLASS(TaskBaseProbe)

// The calling (main) thread plays the dispatch thread: RunTask is called
// here, and the end step comes back here. The sample node has no
// successors, so its end is a normal end of the walk for the dispatcher.
class TaskBaseTest : public SetupRuntimeTest {
 protected:
  void SetUp() override {
    SetupRuntimeTest::SetUp();
    g_record = ProbeRecord();
    proto_ = new TaskProto("TaskBaseProbe");
    proto_->set_class_name("TaskBaseProbe");
  }

  void TearDown() override {
    if (g_record.run_thread) CloseHandle(g_record.run_thread);
    SetupRuntimeTest::TearDown();
  }

  scoped_refptr<RuntimeObject> MakeNode(int thread_id) {
    scoped_refptr<RuntimeObject> node(new RuntimeObject("Sample"));
    node->set_thread_id(thread_id);
    node->set_task_proto(proto_.get());
    node->set_defined();
    return node;
  }

  scoped_refptr<TaskProto> proto_;
};

TEST_F(TaskBaseTest, RunsOnTheNodesThreadAndEndsOnTheCallingThread) {
  CreateThreads();
  const struct {
    int thread_id;
    const char* thread_name;
    int identifier;  // -1: not a setup thread
    bool own_thread;
  } kCases[] = {
      {SetupThread::UI, "Setup_Main", SetupThread::UI, false},
      {SetupThread::FILE, "Setup_FileThread", SetupThread::FILE, false},
      {SetupThread::DISPATCH, "Setup_DispatchThread", SetupThread::DISPATCH,
       false},
      {SetupThread::ID_COUNT, "Thread_Sample", -1, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.thread_name);
    if (g_record.run_thread) CloseHandle(g_record.run_thread);
    g_record = ProbeRecord();

    scoped_refptr<RuntimeObject> node = MakeNode(c.thread_id);
    ASSERT_TRUE(node->CreateTask());
    ASSERT_TRUE(node->Run());
    ASSERT_TRUE(RunMainLoop());

    EXPECT_TRUE(g_record.ran);
    EXPECT_EQ(c.thread_name, g_record.thread_name);
    EXPECT_EQ(c.identifier != -1, g_record.has_identifier);
    EXPECT_EQ(c.identifier, g_record.identifier);
    // Setup-thread nodes get no thread of their own.
    EXPECT_EQ(c.own_thread, g_record.has_own_thread);
    EXPECT_TRUE(g_record.ended);
    EXPECT_EQ(GetCurrentThreadId(), g_record.end_thread_id);
    // The end step destroyed the task; an own thread has ended by then.
    EXPECT_EQ(nullptr, node->task());
    if (c.own_thread)
      EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_record.run_thread, 0));
  }
}

TEST_F(TaskBaseTest, RunTaskFailsWhenTheWorkCannotBePosted) {
  // No file thread yet: the post fails, and neither the work nor the end
  // step runs.
  scoped_refptr<RuntimeObject> node = MakeNode(SetupThread::FILE);
  ASSERT_TRUE(node->CreateTask());
  EXPECT_FALSE(node->task()->RunTask(NULL));
  EXPECT_FALSE(node->Run());
  base::MessageLoop::current()->PostTask(FROM_HERE,
                                         base::Bind(&base::QuitCurrentLoop));
  ASSERT_TRUE(RunMainLoop());
  EXPECT_FALSE(g_record.ran);
  EXPECT_FALSE(g_record.ended);
  node->ReleaseTask();
}

}  // namespace
}  // namespace engine_test
