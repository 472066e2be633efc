#include "OspreySetup/task_xml_parser.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OspreySetup/runtime_object.h"
#include "OspreySetup/task_context.h"
#include "base/command_line.h"
#include "base/file_path.h"
#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "gtest/gtest.h"
#include "tests/support/files.h"
#include "tests/support/log_lines.h"
#include "tests/support/process.h"
#include "tests/support/uninstaller_run.h"
#include "tests/task_graph/test_graphs.h"

namespace {

using task_object::RuntimeObject;
using task_object::TaskContext;
using task_object::TaskProto;
using test_support::ReadFileBytes;
using test_support::UninstallExePath;

const uint16_t kProgramGraphId = 4000;
const WORD kProgramGraphLanguage =
    MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);

// ": 资源获取失败" as the log holds it (code page 936).
std::string ResourceFailureText() {
  return base::WideToCodePage(
      L": \x8D44\x6E90\x83B7\x53D6\x5931\x8D25", 936);
}

// The bytes of an XML resource of this test binary.
std::string TestGraphBytes(uint16_t id) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), L"XML");
  if (!resource) return std::string();
  HGLOBAL loaded = LoadResource(module, resource);
  const char* data = static_cast<const char*>(LockResource(loaded));
  return std::string(data, SizeofResource(module, resource));
}

bool ParseGraph(HMODULE module, uint16_t id, TaskContext* context,
                const wchar_t* type = L"XML") {
  task::TaskXmlParser parser;
  parser.set_resource_id(id);
  parser.set_resource_type(type);
  parser.set_module(module);
  return parser.Parse(context);
}

std::vector<std::string> Names(const RuntimeObject::RuntimeObjects& nodes) {
  std::vector<std::string> names;
  for (const auto& node : nodes) names.push_back(node->name());
  return names;
}

std::vector<std::string> JoinNames(const RuntimeObject::JoinSet& join_set) {
  std::vector<std::string> names;
  for (const auto& entry : join_set) {
    names.push_back(entry.first->name());
    EXPECT_FALSE(entry.second) << entry.first->name();
  }
  std::sort(names.begin(), names.end());
  return names;
}

typedef std::vector<std::pair<std::string, std::string> > Pairs;
typedef std::vector<std::string> Strings;

// Logging goes to a file in a fresh temporary directory; each test reads
// what its parse added. The directory goes when the suite is done.
class TaskXmlParserTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test_support::ScratchDir();
    log_file_ = new base::FilePath(dir_->path().Append(L"parser.log"));
    ASSERT_TRUE(logging::InitLogging(log_file_->value().c_str(),
                                     logging::DELETE_OLD_LOG_FILE));
  }

  static void TearDownTestSuite() {
    // Let go of the log file so that the directory can be removed.
    logging::InitLogging(L"NUL", logging::APPEND_TO_OLD_LOG_FILE);
    delete log_file_;
    log_file_ = nullptr;
    delete dir_;
    dir_ = nullptr;
  }

  void SetUp() override { log_offset_ = ReadFileBytes(*log_file_).size(); }

  // What was logged since the test started.
  std::string NewLog() const {
    return ReadFileBytes(*log_file_).substr(log_offset_);
  }

  static HMODULE TestModule() { return GetModuleHandleW(nullptr); }

  static test_support::ScratchDir* dir_;
  static base::FilePath* log_file_;
  size_t log_offset_ = 0;
};
test_support::ScratchDir* TaskXmlParserTest::dir_ = nullptr;
base::FilePath* TaskXmlParserTest::log_file_ = nullptr;

// The graph that lumo_uninstall.exe carries, read from the built program.
TEST_F(TaskXmlParserTest, ReadsTheProgramGraph) {
  HMODULE exe = LoadLibraryExW(
      UninstallExePath().c_str(), nullptr,
      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(nullptr, exe) << GetLastError();
  scoped_refptr<TaskContext> context(new TaskContext());
  const bool parsed = ParseGraph(exe, kProgramGraphId, context.get());
  FreeLibrary(exe);
  ASSERT_TRUE(parsed) << NewLog();
  EXPECT_EQ("", NewLog());

  const int kOwn = RuntimeObject::kOwnThreadId;
  const struct {
    const char* node;
    const char* proto;
    int thread;
    Pairs conditions;
    Strings successors;
  } kNodes[] = {
      {"StartUninstall", "StartUninstall", RuntimeObject::kUIThreadId, {},
       {"CheckLumoRunning", "ExitUninstall_ResultCancel"}},
      {"CheckLumoRunning", "CheckLumoRunning", RuntimeObject::kUIThreadId,
       {{"CheckResult", "ResultOK"}},
       {"GetUninstallEnvironment", "ExitUninstall_ResultCancel"}},
      {"GetUninstallEnvironment", "GetUninstallEnvironment", kOwn,
       {{"CheckResult", "ResultOK"}},
       {"KillKestrelProcess", "CompleteUninstall_NotNeedInstall"}},
      {"KillKestrelProcess", "KillKestrelProcess", kOwn,
       {{"NeedUnistall", "true"}}, {"TaskbarUnpinShortLink"}},
      {"TaskbarUnpinShortLink", "TaskbarUnpinShortLink",
       RuntimeObject::kFileThreadId, {}, {"DeleteFiles"}},
      {"DeleteFiles", "DeleteFiles", RuntimeObject::kFileThreadId, {},
       {"ClearInstallDir"}},
      {"ClearInstallDir", "ClearInstallDir", kOwn, {},
       {"ClearUninstallTempDir"}},
      {"ClearUninstallTempDir", "ClearUninstallTempDir", kOwn, {},
       {"CompleteUninstall"}},
      {"CompleteUninstall", "CompleteUninstall", kOwn, {}, {"ExitUninstall"}},
      {"CompleteUninstall_NotNeedInstall", "CompleteUninstall", kOwn,
       {{"NeedUnistall", "false"}}, {"ExitUninstall"}},
      {"ExitUninstall", "TaskExit", kOwn, {}, {}},
      {"ExitUninstall_ResultCancel", "TaskExit", kOwn,
       {{"CheckResult", "ResultCancel"}}, {}},
  };
  EXPECT_EQ(12u, context->runtime_objects().size());
  EXPECT_EQ(10u, context->task_protos().size());
  EXPECT_TRUE(context->AllDefined());
  ASSERT_NE(nullptr, context->GetStartRuntimeObject());
  EXPECT_EQ("StartUninstall", context->GetStartRuntimeObject()->name());

  for (const auto& expected : kNodes) {
    SCOPED_TRACE(expected.node);
    RuntimeObject* node = context->FindRuntimeObject(expected.node);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(expected.node, node->name());
    EXPECT_TRUE(node->defined());
    EXPECT_EQ(expected.thread, node->thread_id());
    ASSERT_NE(nullptr, node->task_proto());
    EXPECT_EQ(context->FindTaskProto(expected.proto), node->task_proto());
    EXPECT_EQ(expected.proto, node->task_proto()->name());
    // Every prototype is named after its class.
    EXPECT_EQ(expected.proto, node->task_proto()->class_name());
    EXPECT_EQ(expected.conditions, node->conditions());
    EXPECT_EQ(expected.successors, Names(node->next_objects()));
    for (const auto& successor : node->next_objects())
      EXPECT_EQ(context->FindRuntimeObject(successor->name()), successor.get());
    EXPECT_TRUE(node->join_set().empty());
    EXPECT_TRUE(node->entry_params().empty());
    EXPECT_TRUE(node->exit_params().empty());
  }
}

TEST_F(TaskXmlParserTest, FailuresAndOddGraphs) {
  const struct {
    const char* graph;
    uint16_t id;
    const wchar_t* type;
    bool parses;
    const char* logged;  // expected in an ERROR or WARNING line, or none
  } kCases[] = {
      {"program graph id in the test binary", kProgramGraphId, L"XML", false,
       "ERROR:task_xml_parser.cc(36)] 4000"},
      {"wrong resource type", IDR_GRAPH_LIST_SYNTAX, L"RCDATA", false,
       "ERROR:task_xml_parser.cc(36)] 217"},
      {"empty", IDR_GRAPH_EMPTY, L"XML", false,
       "ERROR:task_xml_parser.cc(51)] ErrorID = 13\n"},
      {"white space only", IDR_GRAPH_BLANK, L"XML", false,
       "ERROR:task_xml_parser.cc(51)] ErrorID = 13\n"},
      {"malformed", IDR_GRAPH_MALFORMED, L"XML", false,
       "ERROR:task_xml_parser.cc(51)] ErrorID = 14\n"},
      {"missing ExitUninstall", IDR_GRAPH_MISSING_EXIT_NODE, L"XML", false,
       "node \"ExitUninstall\" is named but never defined"},
      {"no Tasks", IDR_GRAPH_NO_TASKS, L"XML", false, "no <Tasks> element"},
      {"no start", IDR_GRAPH_NO_START, L"XML", false,
       "<Tasks> has no start attribute"},
      {"Task without name", IDR_GRAPH_TASK_WITHOUT_NAME, L"XML", false,
       "a <Task> element has no name"},
      {"RuntimeObject without name", IDR_GRAPH_NODE_WITHOUT_NAME, L"XML",
       false, "a node of task \"A\" has no name"},
      {"Task without class", IDR_GRAPH_TASK_WITHOUT_CLASS, L"XML", false,
       "task \"A\" has no class"},
      {"duplicate Task", IDR_GRAPH_DUPLICATE_TASK, L"XML", false,
       "task \"Proto\" is declared twice"},
      {"duplicate node", IDR_GRAPH_DUPLICATE_NODE, L"XML", false,
       "node \"A\" is defined twice"},
      {"node names with equal hashes", IDR_GRAPH_HASH_COLLISION, L"XML", false,
       "node \"zinke\" is defined twice"},
      {"Tasks without children", IDR_GRAPH_TASKS_WITHOUT_CHILDREN, L"XML",
       false, "node \"A\" is named but never defined"},
      {"lower-case thread", IDR_GRAPH_LOWER_CASE_THREAD, L"XML", true,
       "WARNING:task_xml_parser.cc"},
      {"thread on In", IDR_GRAPH_IN_THREAD, L"XML", true, nullptr},
      {"other sibling elements", IDR_GRAPH_SIBLING_ELEMENTS, L"XML", true,
       nullptr},
      {"list syntax", IDR_GRAPH_LIST_SYNTAX, L"XML", true, nullptr},
      {"byte-order mark", IDR_GRAPH_BOM, L"XML", true, nullptr},
      {"cycle", IDR_GRAPH_CYCLE, L"XML", true, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.graph);
    const size_t offset = ReadFileBytes(*log_file_).size();
    scoped_refptr<TaskContext> context(new TaskContext());
    EXPECT_EQ(c.parses,
              ParseGraph(TestModule(), c.id, context.get(), c.type));
    const std::string log = ReadFileBytes(*log_file_).substr(offset);
    if (c.logged) {
      EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
    } else {
      EXPECT_EQ("", log);
    }
    // A failed parse says why, in one ERROR line.
    if (!c.parses) {
      EXPECT_NE(std::string::npos, log.find(":ERROR:task_xml_parser.cc("))
          << log;
    }
  }
}

TEST_F(TaskXmlParserTest, LogsResourceFailureInCodePage936) {
  scoped_refptr<TaskContext> context(new TaskContext());
  EXPECT_FALSE(ParseGraph(TestModule(), kProgramGraphId, context.get()));
  EXPECT_NE(std::string::npos,
            NewLog().find("ERROR:task_xml_parser.cc(36)] 4000" +
                          ResourceFailureText() + "\n"))
      << NewLog();
  EXPECT_TRUE(context->runtime_objects().empty());
  EXPECT_EQ(nullptr, context->GetStartRuntimeObject());
}

// A failed parse keeps what it read; a node's first definition stays.
TEST_F(TaskXmlParserTest, FailedParseKeepsWhatWasRead) {
  scoped_refptr<TaskContext> context(new TaskContext());
  EXPECT_FALSE(
      ParseGraph(TestModule(), IDR_GRAPH_MISSING_EXIT_NODE, context.get()));
  EXPECT_EQ(12u, context->runtime_objects().size());
  EXPECT_EQ(10u, context->task_protos().size());
  EXPECT_EQ(context->FindRuntimeObject("ExitUninstall"),
            context->FirstUndefinedRuntimeObject());
  EXPECT_TRUE(context->FindRuntimeObject("ExitUninstall_ResultCancel")
                  ->defined());

  context = new TaskContext();
  EXPECT_FALSE(ParseGraph(TestModule(), IDR_GRAPH_DUPLICATE_NODE,
                          context.get()));
  RuntimeObject* a = context->FindRuntimeObject("A");
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(RuntimeObject::kUIThreadId, a->thread_id());
  EXPECT_EQ("First", a->task_proto()->name());
  EXPECT_EQ(Strings({"B"}), Names(a->next_objects()));

  context = new TaskContext();
  EXPECT_FALSE(ParseGraph(TestModule(), IDR_GRAPH_TASKS_WITHOUT_CHILDREN,
                          context.get()));
  ASSERT_NE(nullptr, context->GetStartRuntimeObject());
  EXPECT_EQ("A", context->GetStartRuntimeObject()->name());
  EXPECT_FALSE(context->GetStartRuntimeObject()->defined());
}

TEST_F(TaskXmlParserTest, ThreadNamesAreExact) {
  const struct {
    uint16_t id;
    int thread;
  } kCases[] = {
      {IDR_GRAPH_LOWER_CASE_THREAD, RuntimeObject::kOwnThreadId},
      {IDR_GRAPH_IN_THREAD, RuntimeObject::kOwnThreadId},
      {IDR_GRAPH_BOM, RuntimeObject::kUIThreadId},
      {IDR_GRAPH_LIST_SYNTAX, RuntimeObject::kDispatchThreadId},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.id);
    scoped_refptr<TaskContext> context(new TaskContext());
    ASSERT_TRUE(ParseGraph(TestModule(), c.id, context.get()));
    RuntimeObject* a = context->FindRuntimeObject("A");
    ASSERT_NE(nullptr, a);
    EXPECT_TRUE(a->defined());
    EXPECT_EQ(c.thread, a->thread_id());
    if (c.id == IDR_GRAPH_IN_THREAD) {
      EXPECT_TRUE(a->conditions().empty());
      EXPECT_TRUE(a->join_set().empty());
    }
  }
}

// After the first Task every sibling element is a Task, and after the first
// RuntimeObject every sibling element is a node; elements before them,
// text and comments are not read.
TEST_F(TaskXmlParserTest, SiblingElementsOfAnyName) {
  scoped_refptr<TaskContext> context(new TaskContext());
  ASSERT_TRUE(
      ParseGraph(TestModule(), IDR_GRAPH_SIBLING_ELEMENTS, context.get()));
  EXPECT_EQ(2u, context->task_protos().size());
  EXPECT_EQ(nullptr, context->FindTaskProto("Ignored"));
  ASSERT_NE(nullptr, context->FindTaskProto("Second"));
  EXPECT_EQ("OtherTask", context->FindTaskProto("Second")->class_name());

  EXPECT_EQ(3u, context->runtime_objects().size());
  EXPECT_EQ(nullptr, context->FindRuntimeObject("NotANode"));
  RuntimeObject* b = context->FindRuntimeObject("B");
  RuntimeObject* c = context->FindRuntimeObject("C");
  ASSERT_TRUE(b && c);
  EXPECT_EQ(RuntimeObject::kFileThreadId, b->thread_id());
  EXPECT_EQ("First", b->task_proto()->name());
  EXPECT_EQ(RuntimeObject::kDispatchThreadId, c->thread_id());
  EXPECT_EQ("Second", c->task_proto()->name());
}

TEST_F(TaskXmlParserTest, ListAttributes) {
  scoped_refptr<TaskContext> context(new TaskContext());
  ASSERT_TRUE(ParseGraph(TestModule(), IDR_GRAPH_LIST_SYNTAX, context.get()));
  // Only the first In and the first Out count: D is never named.
  EXPECT_EQ(3u, context->runtime_objects().size());
  EXPECT_EQ(nullptr, context->FindRuntimeObject("D"));

  RuntimeObject* a = context->FindRuntimeObject("A");
  ASSERT_NE(nullptr, a);
  // Empty pieces of object lists are skipped.
  EXPECT_EQ(Strings({"B", "C"}), JoinNames(a->join_set()));
  // Successors keep their order, repeats included.
  EXPECT_EQ(Strings({"B", "C", "B"}), Names(a->next_objects()));
  // Split at the first '='; pieces without '=', or ending in it, are no
  // tests; keys lose the white space after ';'.
  EXPECT_EQ(Pairs({{"CheckResult", "ResultOK"},
                   {"NeedUnistall", "true"},
                   {"a", "b=c"},
                   {"", "emptykey"}}),
            a->conditions());
  // Every param piece counts, empty ones included.
  EXPECT_EQ(Strings({"x", "", "y", ""}), a->entry_params());
  EXPECT_EQ(Strings({"", ""}), a->exit_params());

  // Empty and blank values give no pieces at all.
  RuntimeObject* b = context->FindRuntimeObject("B");
  ASSERT_NE(nullptr, b);
  EXPECT_TRUE(b->join_set().empty());
  EXPECT_TRUE(b->conditions().empty());
  EXPECT_TRUE(b->entry_params().empty());
  EXPECT_TRUE(b->next_objects().empty());
  EXPECT_TRUE(b->exit_params().empty());
}

// The context breaks the cycles of a parsed graph when it goes.
TEST_F(TaskXmlParserTest, CyclicGraphIsFreedWithItsContext) {
  scoped_refptr<TaskContext> context(new TaskContext());
  ASSERT_TRUE(ParseGraph(TestModule(), IDR_GRAPH_CYCLE, context.get()));
  scoped_refptr<RuntimeObject> a = context->FindRuntimeObject("A");
  scoped_refptr<RuntimeObject> b = context->FindRuntimeObject("B");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(Strings({"B", "A"}), Names(a->next_objects()));
  EXPECT_EQ(Strings({"B"}), JoinNames(a->join_set()));
  EXPECT_FALSE(a->HasOneRef());

  context = nullptr;
  EXPECT_TRUE(a->HasOneRef());
  EXPECT_TRUE(b->HasOneRef());
  EXPECT_TRUE(a->next_objects().empty());
  EXPECT_TRUE(a->join_set().empty());
  EXPECT_EQ(nullptr, a->task_proto());
}

// Runs |exe| as the relaunched copy ("--temp") and answers its exit code,
// or -1. (Started without it, the program relaunches itself and asks the
// user; the end-to-end tests cover that.)
int RunProgramCopy(const std::wstring& exe) {
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.SetProgram(exe);
  command_line.AppendArg("--temp");
  return test_support::RunProcess(command_line);
}

// Copies of the program with their graph resource replaced or removed end
// with exit code 1 (their setup threads stopped, nothing hangs) and say why
// in the uninstall log.
TEST_F(TaskXmlParserTest, ProgramExitsWithOneWhenItsGraphFails) {
  const struct {
    const char* change;
    uint16_t replacement;  // 0: no resources at all
    std::string logged;
  } kCases[] = {
      {"ExitUninstall removed", IDR_GRAPH_MISSING_EXIT_NODE,
       "node \"ExitUninstall\" is named but never defined"},
      {"blank graph", IDR_GRAPH_BLANK, "ErrorID = 13"},
      {"no graph", 0, "4000" + ResourceFailureText()},
  };
  const std::wstring copy_dir = dir_->path().Append(L"program").value();
  ASSERT_TRUE(CreateDirectoryW(copy_dir.c_str(), nullptr));
  const std::wstring copy = copy_dir + L"\\lumo_uninstall.exe";
  const base::FilePath log_path = test_support::UninstallLogPath();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.change);
    ASSERT_TRUE(CopyFileW(UninstallExePath().c_str(), copy.c_str(), FALSE));
    // Without a replacement every resource of the copy goes.
    HANDLE update = BeginUpdateResourceW(copy.c_str(), c.replacement == 0);
    ASSERT_NE(nullptr, update);
    if (c.replacement) {
      std::string xml = TestGraphBytes(c.replacement);
      ASSERT_FALSE(xml.empty());
      EXPECT_TRUE(UpdateResourceW(update, L"XML",
                                  MAKEINTRESOURCEW(kProgramGraphId),
                                  kProgramGraphLanguage, &xml[0],
                                  static_cast<DWORD>(xml.size())));
    }
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE));

    const size_t log_offset = test_support::FileSize(log_path);
    EXPECT_EQ(1, RunProgramCopy(copy));
    const std::string log = ReadFileBytes(log_path).substr(log_offset);
    EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
    EXPECT_EQ(std::string::npos, log.find("run task name")) << log;
  }
  DeleteFileW(copy.c_str());
  RemoveDirectoryW(copy_dir.c_str());
}

}  // namespace
