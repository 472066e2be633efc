/*
 * Tests LaunchProcess by starting a small helper executable. The helper writes a report file,
 * named by its out= argument, with the show state, startup flags and one environment variable it
 * was given, and exits with 40 plus its show state. Tests that need the child still alive when
 * they inspect it pass go= with a named manual-reset event from MakeGoEvent, and set that event
 * afterwards, so timing cannot decide the outcome. Handle accounting reads the system handle list
 * for this process. The job, token and inheritance tests each check one LaunchOptions field
 * against what the helper or the system reports.
 */
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/file_path.h"
#include "base/file_util.h"
#include "base/strings/string_util.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace base {
namespace {

using test_support::PathExists;
using test_support::ReadFileToString;
using test_support::ScratchDir;

// File name only; it is used both to build the helper's full path and to recognise the helper in
// the process snapshot by case-insensitive comparison.
const wchar_t kHelperName[] = L"launch_process_helper.exe";
// Upper bound for every wait on the helper; it is only reached if something hangs, so it can be
// long without slowing passing runs.
const DWORD kGenerousWaitMs = 60 * 1000;

// The helper is expected next to the test executable; SetUp asserts that it exists.
FilePath HelperPath() {
  return FilePath(test_support::ExeDir()).Append(kHelperName);
}

// Wraps a path in double quotes so that a path containing spaces stays one argument on a command
// line; quotes inside the path are not escaped.
std::wstring Quote(const FilePath& path) {
  return L"\"" + path.value() + L"\"";
}

// How many copies of the helper run in this Wine session.
int CountRunningHelpers() {
  // Counts every process in a system-wide snapshot whose image name matches the helper, whoever
  // started it; the result is -1 when no snapshot can be taken.
  win::ScopedHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid()) return -1;
  PROCESSENTRY32W entry = {};
  // dwSize must be set before Process32FirstW is called.
  entry.dwSize = sizeof(entry);
  int count = 0;
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
       more = ::Process32NextW(snapshot.Get(), &entry)) {
    if (::CompareStringOrdinal(entry.szExeFile, -1, kHelperName, -1, TRUE) ==
        CSTR_EQUAL) {
      ++count;
    }
  }
  return count;
}

// The handles this process holds, of the two kinds a launch creates.
struct HandleCounts {
  int processes;
  int threads;
};

// One entry of the system's extended handle list.
struct HandleEntry {
  // Field order and sizes must match the layout the system writes, because the raw buffer is read
  // through this type; CountOwnHandles uses only process_id, handle and object_type_index.
  void* object;
  ULONG_PTR process_id;
  ULONG_PTR handle;
  ULONG granted_access;
  USHORT creator_back_trace_index;
  USHORT object_type_index;
  ULONG attributes;
  ULONG reserved;
};

struct HandleList {
  ULONG_PTR count;
  ULONG_PTR reserved;
  // Declared with one element, but count entries follow the header in the buffer, so indexing past
  // 0 reads into the rest of that buffer.
  HandleEntry entries[1];
};

// Signature of the ntdll export that is looked up at run time; it returns an NTSTATUS, where 0
// means success.
typedef LONG(WINAPI* QuerySystemInformationFunc)(ULONG, void*, ULONG, ULONG*);

// Counts this process's process and thread handles in the system's handle
// list (SystemExtendedHandleInformation). The object type of each kind is
// learnt from a handle opened for the purpose, which is not counted. False
// when the list cannot be had.
bool CountOwnHandles(HandleCounts* counts) {
  const ULONG kSystemExtendedHandleInformation = 64;
  // The status returned while the buffer is too small; the loop below grows the buffer only on
  // this status.
  const LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
  QuerySystemInformationFunc query =
      reinterpret_cast<QuerySystemInformationFunc>(::GetProcAddress(
          ::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation"));
  if (!query) return false;

  // These two handles exist only so that their entries in the list show which object_type_index
  // means process and which means thread, instead of hard-coding either index.
  win::ScopedHandle own_process(::OpenProcess(
      PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ::GetCurrentProcessId()));
  win::ScopedHandle own_thread(
      ::OpenThread(THREAD_QUERY_INFORMATION, FALSE, ::GetCurrentThreadId()));
  if (!own_process.IsValid() || !own_thread.IsValid()) return false;

  // Starts at 64 KiB. Each mismatch grows it to the larger of double its size and the reported
  // need plus 4096; for example, 65536 with needed 200000 becomes 204096. The slack covers handles
  // opened between calls. Growth stops once the buffer passes 64 MiB, and the failing status then
  // returns false.
  std::vector<char> buffer(64 * 1024);
  LONG status;
  for (;;) {
    ULONG needed = 0;
    status = query(kSystemExtendedHandleInformation, &buffer[0],
                   static_cast<ULONG>(buffer.size()), &needed);
    if (status != kStatusInfoLengthMismatch || buffer.size() > (64u << 20))
      break;
    buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
  }
  if (status != 0) return false;

  const HandleList* list = reinterpret_cast<const HandleList*>(&buffer[0]);
  const ULONG_PTR pid = ::GetCurrentProcessId();
  int process_type = -1;
  int thread_type = -1;
  // First pass: finds the type indexes of the two handles opened above. Both must be found and
  // must differ, or the counts below would mix the two kinds.
  for (ULONG_PTR i = 0; i < list->count; ++i) {
    const HandleEntry& entry = list->entries[i];
    if (entry.process_id != pid) continue;
    if (entry.handle == reinterpret_cast<ULONG_PTR>(own_process.Get()))
      process_type = entry.object_type_index;
    if (entry.handle == reinterpret_cast<ULONG_PTR>(own_thread.Get()))
      thread_type = entry.object_type_index;
  }
  if (process_type < 0 || thread_type < 0 || process_type == thread_type)
    return false;

  // Each counter starts at -1 because the matching handle opened above is counted in the pass
  // below; for example, 3 process entries in the list give 2.
  counts->processes = -1;  // less the two opened above
  counts->threads = -1;
  for (ULONG_PTR i = 0; i < list->count; ++i) {
    const HandleEntry& entry = list->entries[i];
    if (entry.process_id != pid) continue;
    if (entry.object_type_index == process_type) ++counts->processes;
    if (entry.object_type_index == thread_type) ++counts->threads;
  }
  return true;
}

// Waits for the helper's report file (for launches without a handle).
bool WaitForReport(const FilePath& path, std::string* report) {
  // Polls every 50 ms for up to a minute. The helper renames a complete file into place, so a
  // successful read gets the whole report.
  for (DWORD waited = 0; waited < kGenerousWaitMs; waited += 50) {
    if (ReadFileToString(path, report)) return true;
    ::Sleep(50);
  }
  return false;
}

class LaunchProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    // Every test launches the helper, so a missing binary is reported here, once, with its path.
    ASSERT_TRUE(PathExists(HelperPath())) << HelperPath().value();
    // Each test gets a fresh scratch directory. Tests that launch more than once delete the report
    // before each launch, so a stale report cannot pass.
    report_ = scratch_.path().Append(L"report.txt");
  }

  // Always passes out= with the report path quoted as one argument; extra_args is appended as
  // given.
  std::wstring CommandLineFor(const std::wstring& extra_args) {
    return Quote(HelperPath()) + L" \"out=" + report_.value() + L"\" " +
           extra_args;
  }

  // A named event the helper waits for ("go=<name>").
  std::wstring MakeGoEvent(win::ScopedHandle* event) {
    // The process id and a per-process counter keep names unique across concurrent test processes
    // and repeated calls. The event is manual-reset and starts unsignaled, so the helper blocks
    // until SetEvent and stays released after that.
    static int counter = 0;
    const std::wstring name = L"lumo_launch_go_" +
                              IntToWString(::GetCurrentProcessId()) + L"_" +
                              IntToWString(++counter);
    event->Set(::CreateEventW(NULL, TRUE, FALSE, name.c_str()));
    EXPECT_TRUE(event->IsValid());
    return name;
  }

  ScratchDir scratch_;
  FilePath report_;
};

TEST_F(LaunchProcessTest, ShowStateAndWaiting) {
  // Each case pairs start_hidden with wait. SW_SHOW is 5 and SW_HIDE is 0, so the expected exit
  // codes are 45 and 40. The trailing space in show stops show=5 from matching a longer number.
  const struct {
    bool hidden;
    bool wait;
    const char* show;  // in the report
    DWORD exit_code;
  } kCases[] = {
      {false, true, "show=5 ", 40 + SW_SHOW},
      {true, true, "show=0 ", 40 + SW_HIDE},
      {false, false, "show=5 ", 40 + SW_SHOW},
      {true, false, "show=0 ", 40 + SW_HIDE},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "hidden " << c.hidden << ", wait "
                                    << c.wait);
    // Clears the previous case's report so that each case reads only its own.
    DeletePath(report_, false);
    LaunchOptions options;
    options.start_hidden = c.hidden;
    options.wait = c.wait;

    win::ScopedHandle go;
    std::wstring args;
    // Without waiting, the helper is held until we have seen it running.
    if (!c.wait) args = L"go=" + MakeGoEvent(&go);

    win::ScopedHandle process;
    ASSERT_TRUE(LaunchProcess(CommandLineFor(args), options, &process));
    ASSERT_TRUE(process.IsValid());
    if (c.wait) {
      // Zero timeout: when wait is set, the process must already be signaled by the time
      // LaunchProcess returns.
      EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process.Get(), 0))
          << "LaunchProcess returned before the process ended";
    } else {
      // The helper is blocked on the go event and cannot have exited yet, so a signaled handle
      // here would mean LaunchProcess itself had waited.
      EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT),
                ::WaitForSingleObject(process.Get(), 0))
          << "LaunchProcess waited although it should not";
      ::SetEvent(go.Get());
      ASSERT_EQ(WAIT_OBJECT_0,
                ::WaitForSingleObject(process.Get(), kGenerousWaitMs));
    }
    DWORD exit_code = 0;
    ASSERT_TRUE(::GetExitCodeProcess(process.Get(), &exit_code));
    EXPECT_EQ(c.exit_code, exit_code);

    std::string report;
    ASSERT_TRUE(ReadFileToString(report_, &report));
    // Position 0: the report must begin with the expected show state.
    EXPECT_EQ(0u, report.find(c.show)) << report;
    // STARTF_USESHOWWINDOW is set, so the show state counts.
    EXPECT_NE(std::string::npos,
              report.find("flags=" + std::to_string(STARTF_USESHOWWINDOW)))
        << report;
  }
}

TEST_F(LaunchProcessTest, WithoutHandleTheProcessStillRuns) {
  LaunchOptions options;
  options.start_hidden = true;
  // NULL for the handle is accepted. Only the report file shows that the child ran, hence the
  // polling wait.
  ASSERT_TRUE(LaunchProcess(CommandLineFor(L""), options, NULL));
  std::string report;
  ASSERT_TRUE(WaitForReport(report_, &report));
  EXPECT_EQ(0u, report.find("show=0 ")) << report;
}

TEST_F(LaunchProcessTest, HandleIsGivenBackOrClosed) {
  // The baseline is taken once. Each later count must return to it, so a handle left open by any
  // launch shows up in the next comparison.
  HandleCounts before = {};
  ASSERT_TRUE(CountOwnHandles(&before));

  for (bool wait : {false, true}) {
    SCOPED_TRACE(wait ? "waiting" : "not waiting");
    LaunchOptions options;
    options.start_hidden = true;
    options.wait = wait;
    HandleCounts now = {};

    // Nobody asks for the handle: neither it nor the thread's stays open,
    // even while the process still runs.
    DeletePath(report_, false);
    win::ScopedHandle go;
    std::wstring args;
    if (!wait) args = L"go=" + MakeGoEvent(&go);
    // When not waiting, the helper is still blocked on go at this point, so a process or thread
    // handle that stayed open would show in the count.
    ASSERT_TRUE(LaunchProcess(CommandLineFor(args), options, NULL));
    ASSERT_TRUE(CountOwnHandles(&now));
    EXPECT_EQ(before.processes, now.processes);
    EXPECT_EQ(before.threads, now.threads);
    // Releases the helper and waits for its report, so this launch's helper has done its work
    // before the next launch.
    if (go.IsValid()) ::SetEvent(go.Get());
    std::string report;
    ASSERT_TRUE(WaitForReport(report_, &report));

    // Asked for: the caller holds the one process handle until it closes
    // it; the thread's handle is closed all the same.
    DeletePath(report_, false);
    args.clear();
    if (!wait) args = L"go=" + MakeGoEvent(&go);
    win::ScopedHandle process;
    ASSERT_TRUE(LaunchProcess(CommandLineFor(args), options, &process));
    ASSERT_TRUE(process.IsValid());
    ASSERT_TRUE(CountOwnHandles(&now));
    // Exactly one extra process handle, the one held in process, and no extra thread handle.
    EXPECT_EQ(before.processes + 1, now.processes);
    EXPECT_EQ(before.threads, now.threads);
    if (go.IsValid()) ::SetEvent(go.Get());
    ASSERT_EQ(WAIT_OBJECT_0,
              ::WaitForSingleObject(process.Get(), kGenerousWaitMs));
    // After closing, the count must be back at the baseline, which shows that LaunchProcess kept
    // no second handle of its own.
    process.Close();
    go.Close();
    ASSERT_TRUE(CountOwnHandles(&now));
    EXPECT_EQ(before.processes, now.processes);
    EXPECT_EQ(before.threads, now.threads);
  }
}

TEST_F(LaunchProcessTest, AcceptsACommandLineObject) {
  // A program and an argument with spaces in them must survive quoting.
  const FilePath spaced_dir = scratch_.path().Append(L"with space");
  // Both the directory and the copied executable have spaces in their names, so the launch works
  // only if CommandLine quotes the program and the out= argument.
  ASSERT_TRUE(CreateDirectoryTree(spaced_dir));
  const FilePath program = spaced_dir.Append(L"helper copy.exe");
  // TRUE makes the copy fail if the target already exists; the scratch directory is new for each
  // test.
  ASSERT_TRUE(::CopyFileW(HelperPath().value().c_str(),
                          program.value().c_str(), TRUE));
  const FilePath report = spaced_dir.Append(L"report file.txt");

  CommandLine command_line(CommandLine::NO_PROGRAM);
  command_line.SetProgram(program.value());
  command_line.AppendArgNative(L"out=" + report.value());
  LaunchOptions options;
  options.wait = true;
  win::ScopedHandle process;
  ASSERT_TRUE(LaunchProcess(command_line, options, &process));
  std::string text;
  ASSERT_TRUE(ReadFileToString(report, &text));
  // Only wait is set, so the helper is not hidden and reports show state 5.
  EXPECT_EQ(0u, text.find("show=5 ")) << text;
}

TEST_F(LaunchProcessTest, HandlesAreInheritedOnlyWhenAsked) {
  for (bool inherit : {false, true}) {
    SCOPED_TRACE(inherit ? "inherit" : "do not inherit");
    // bInheritHandle TRUE makes the event handle itself inheritable; whether the child actually
    // gets it then depends on inherit_handles.
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), NULL, TRUE};
    win::ScopedHandle event(::CreateEventW(&inheritable, TRUE, FALSE, NULL));
    ASSERT_TRUE(event.IsValid());
    // The raw handle value goes to the helper as a decimal number, which the helper parses and
    // passes to SetEvent; an inherited handle has the same value in the child.
    const std::wstring value = IntToWString(
        static_cast<int64_t>(reinterpret_cast<INT_PTR>(event.Get())));

    LaunchOptions options;
    options.wait = true;
    options.inherit_handles = inherit;
    win::ScopedHandle process;
    ASSERT_TRUE(
        LaunchProcess(CommandLineFor(L"signal=" + value), options, &process));
    // Only a child that inherited the event can have set it.
    EXPECT_EQ(inherit ? WAIT_OBJECT_0 : static_cast<DWORD>(WAIT_TIMEOUT),
              ::WaitForSingleObject(event.Get(), 0));
  }
}

TEST_F(LaunchProcessTest, UserTokenGetsTheUsersOwnEnvironment) {
  // Set only in this process's environment block. A child given the inherited environment sees it;
  // one given a freshly built user environment does not.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"LUMO_LAUNCH_MARK", L"parent"));
  win::ScopedHandle token;
  // The token of this very process, so the as_user launch runs as the same user and only the
  // source of the environment differs.
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS,
                                 token.Receive()));

  LaunchOptions options;
  options.wait = true;
  std::string report;

  // Without a token the child inherits this process's environment...
  ASSERT_TRUE(LaunchProcess(CommandLineFor(L""), options, NULL));
  ASSERT_TRUE(ReadFileToString(report_, &report));
  EXPECT_NE(std::string::npos, report.find("mark=parent")) << report;

  // ...with one it gets the user's environment block, built afresh.
  DeletePath(report_, false);
  options.as_user = token.Get();
  ASSERT_TRUE(LaunchProcess(CommandLineFor(L""), options, NULL));
  ASSERT_TRUE(ReadFileToString(report_, &report));
  EXPECT_NE(std::string::npos, report.find("mark=(none)")) << report;

  ::SetEnvironmentVariableW(L"LUMO_LAUNCH_MARK", NULL);
}

TEST_F(LaunchProcessTest, JobReceivesTheProcessBeforeItRuns) {
  // A job with no limits; the test only checks membership.
  win::ScopedHandle job(::CreateJobObjectW(NULL, NULL));
  ASSERT_TRUE(job.IsValid());
  win::ScopedHandle go;
  // The helper waits on this event, so it is still alive when IsProcessInJob is called.
  const std::wstring go_name = MakeGoEvent(&go);

  LaunchOptions options;
  options.job_handle = job.Get();
  win::ScopedHandle process;
  ASSERT_TRUE(
      LaunchProcess(CommandLineFor(L"go=" + go_name), options, &process));
  BOOL in_job = FALSE;
  ASSERT_TRUE(::IsProcessInJob(process.Get(), job.Get(), &in_job));
  EXPECT_TRUE(in_job);

  // It was resumed: it runs to its end once released.
  ::SetEvent(go.Get());
  // Running to its end with exit code 45 (40 + SW_SHOW) and writing a report shows that the
  // process was resumed after job assignment and ran normally.
  ASSERT_EQ(WAIT_OBJECT_0,
            ::WaitForSingleObject(process.Get(), kGenerousWaitMs));
  DWORD exit_code = 0;
  ASSERT_TRUE(::GetExitCodeProcess(process.Get(), &exit_code));
  EXPECT_EQ(static_cast<DWORD>(40 + SW_SHOW), exit_code);
  EXPECT_TRUE(PathExists(report_));
}

TEST_F(LaunchProcessTest, FailedJobAssignmentEndsTheProcess) {
  win::ScopedHandle job(::CreateJobObjectW(NULL, NULL));
  ASSERT_TRUE(job.IsValid());
  // A handle that may look at the job but not add processes to it.
  win::ScopedHandle query_only;
  // JOB_OBJECT_QUERY alone lacks the right to assign processes, so assigning the new process
  // through this handle fails.
  ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), job.Get(),
                                ::GetCurrentProcess(), query_only.Receive(),
                                JOB_OBJECT_QUERY, FALSE, 0));
  // Taken before the launch; an equal count afterwards shows that the created process was ended
  // rather than left running.
  const int helpers_before = CountRunningHelpers();

  LaunchOptions options;
  options.job_handle = query_only.Get();
  win::ScopedHandle process;
  EXPECT_FALSE(LaunchProcess(CommandLineFor(L""), options, &process));
  EXPECT_FALSE(process.IsValid());
  // Ended before it ran a single instruction of its own.
  EXPECT_EQ(helpers_before, CountRunningHelpers());
  ::Sleep(500);
  // After the pause, a report would exist if the helper had run its main; none may appear.
  EXPECT_FALSE(PathExists(report_));
}

TEST_F(LaunchProcessTest, MissingProgramFails) {
  win::ScopedHandle process;
  // The path is quoted and lies inside the scratch directory, where no such file exists; the
  // handle must stay invalid on failure.
  EXPECT_FALSE(LaunchProcess(
      Quote(scratch_.path().Append(L"no_such_program.exe")), LaunchOptions(),
      &process));
  EXPECT_FALSE(process.IsValid());
}

}  // namespace
}  // namespace base
