/*
 * Tests base logging in two ways. LoggingTest points logging at a fresh file in a scratch
 * directory, writes lines in this process and reads them back, matching headers against kFullLine.
 * LoggingChildTest relaunches this binary with the child switch and a mode; RunLoggingChild runs
 * the matching routine, which logs, initialises or fails on purpose. The parent then checks the
 * child's exit code and the files it left. Exit code 1 comes from a fatal check; 2, 3 and 4 mark a
 * routine that saw an unexpected result.
 */
#include "base/logging.h"

#include <stdio.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

#include "gtest/gtest.h"
#include "base/command_line.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "tests/base_foundation/logging_child.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using test_support::SplitLines;

// The whole file at |path|, or empty.
std::string ReadFileBytes(const std::wstring& path) {
  return test_support::ReadFileBytes(base::FilePath(path));
}

// A full header: [pid:tid:MMDD/hhmmss:tick:LEVEL:file(line)] text
const char kFullLine[] =
    R"(^\[(\d+):(\d+):(\d{4})/(\d{6}):(\d+):([A-Z_]+\d*):([^()\]]+)\((\d+)\)\] (.*)$)";

std::wstring LockNameFor(std::wstring path) {
  for (wchar_t& c : path)
    if (c == L'\\') c = L'/';
  return L"Global\\" + path;
}

// OpenMutexW succeeds only while some process holds a handle to the named mutex, so this shows
// whether a logger has that file's lock; the handle opened here closes on return.
bool LockExists(const std::wstring& log_path) {
  base::win::ScopedHandle mutex(
      OpenMutexW(SYNCHRONIZE, FALSE, LockNameFor(log_path).c_str()));
  return mutex.IsValid();
}

std::string MonthDayTime(const SYSTEMTIME& time) {
  // MMDDhhmmss, ten digits and the terminator within 16 bytes; like the header's date and time
  // groups joined, its string order is time order within one year.
  char text[16];
  snprintf(text, sizeof(text), "%02u%02u%02u%02u%02u",
           static_cast<unsigned>(time.wMonth), static_cast<unsigned>(time.wDay),
           static_cast<unsigned>(time.wHour),
           static_cast<unsigned>(time.wMinute),
           static_cast<unsigned>(time.wSecond));
  return text;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// ---------------------------------------------------------------------------
// Child routines: this binary relaunched with "--child=<mode>". They use the
// process-wide command line as the uninstaller does, so that InitLogging
// sees "v" and "vmodule".

int AppendChild(const base::CommandLine& command_line, const std::wstring& log) {
  logging::InitLogging(log.c_str(), logging::APPEND_TO_OLD_LOG_FILE);
  logging::SetLogItems(true, true, true, true);
  const std::string writer = command_line.GetSwitchValueASCII("writer");
  int lines = 0;
  base::StringToInt(command_line.GetSwitchValueASCII("lines"), &lines);
  // Tell the parent that this writer is ready, then start together with
  // the other one.
  base::win::ScopedHandle ready(OpenEventW(
      EVENT_MODIFY_STATE, FALSE,
      command_line.GetSwitchValueNative("ready").c_str()));
  base::win::ScopedHandle gate(OpenEventW(
      SYNCHRONIZE, FALSE, command_line.GetSwitchValueNative("gate").c_str()));
  if (!ready.IsValid() || !gate.IsValid()) return 4;
  // The parent waits for ready before opening the gate, a manual-reset event, so one SetEvent
  // releases both writers at once. Exit code 4 means an event was missing or the gate stayed shut
  // for 60 seconds.
  SetEvent(ready.Get());
  if (WaitForSingleObject(gate.Get(), 60000) != WAIT_OBJECT_0) return 4;
  // 300 copies of the writer's letter ('?' if empty) make any torn or interleaved write visible to
  // the parent's pattern.
  const std::string filler(300, writer.empty() ? '?' : writer[0]);
  for (int i = 0; i < lines; ++i)
    LOG(INFO) << "writer=" << writer << " seq=" << i << " " << filler;
  return 0;
}

int LevelsChild(const std::wstring& log) {
  logging::InitLogging(log.c_str(), logging::APPEND_TO_OLD_LOG_FILE);
  logging::SetLogItems(true, true, true, true);
  LOG(INFO) << "m-info";
  LOG(WARNING) << "m-warning";
  LOG(ERROR) << "m-error";
  // Which of these reach the file depends on the v switch, which InitLogging reads from the
  // process-wide command line.
  VLOG(1) << "m-v1";
  VLOG(2) << "m-v2";
  VLOG(3) << "m-v3";
  VLOG(4) << "m-v4";
  return 0;
}

int InitThreeTimesChild(const std::wstring& log) {
  logging::InitLogging(log.c_str(), logging::APPEND_TO_OLD_LOG_FILE);
  // With vmodule on the command line the parent expects the third call to end the process in a
  // failed check, so the last line appears only without it.
  logging::InitLogging(log.c_str(), logging::APPEND_TO_OLD_LOG_FILE);
  LOG(INFO) << "second init ok";
  logging::InitLogging(log.c_str(), logging::APPEND_TO_OLD_LOG_FILE);
  LOG(INFO) << "third init returned";
  return 0;
}

int CheckChild(const std::string& mode, const std::wstring& log) {
  logging::InitLogging(log.c_str(), logging::APPEND_TO_OLD_LOG_FILE);
  logging::SetLogItems(true, true, true, true);
  LOG(INFO) << "before the check";
  // The current process ID is never 0, so ok is false and both checks fail (CHECK_EQ compares 2
  // with 3); the process ends with code 1 before "after the check".
  const bool ok = GetCurrentProcessId() == 0;
  const int two = 2;
  if (mode == "check") {
    CHECK(ok) << "extra";
  } else {
    CHECK_EQ(two, 1 + 2) << "extra";
  }
  LOG(INFO) << "after the check";
  return 0;
}

// Logs before initialisation, then initialises: the lock must now be the
// one of the new file. Exit code 3 when it is not.
int DefaultLogChild(const base::CommandLine& command_line,
                    const std::wstring& log) {
  // Logged before InitLogging, so the parent expects this line in debug.log beside the executable
  // and not in log.
  LOG(WARNING) << command_line.GetSwitchValueASCII("marker");
  logging::InitLogging(log.c_str(), logging::APPEND_TO_OLD_LOG_FILE);
  return LockExists(log) ? 0 : 3;
}

// Exit code 2 when InitLogging does not report the fallback file as open.
int FallbackChild(const std::wstring& log) {
  // log lies under directories that do not exist, so success means InitLogging opened debug.log in
  // the current directory instead.
  if (!logging::InitLogging(log.c_str(), logging::APPEND_TO_OLD_LOG_FILE))
    return 2;
  LOG(INFO) << "fallback line";
  return 0;
}

// ".\debug.log" is a directory: no file can be opened at all. Exit code 2
// when InitLogging claims otherwise.
int NoFileChild(const std::wstring& log) {
  if (logging::InitLogging(log.c_str(), logging::APPEND_TO_OLD_LOG_FILE))
    return 2;
  // Cleared first so that any error code the failed write leaves behind shows; logging must keep
  // the caller's value, else exit code 3.
  SetLastError(0);
  LOG(ERROR) << "lost line";
  if (GetLastError() != 0) return 3;
  // With the directory gone, a later line can open debug.log in the current directory; the parent
  // expects this line there and not the lost one.
  RemoveDirectoryW(L"debug.log");
  LOG(INFO) << "retry line";
  return 0;
}

}  // namespace

namespace test {

int RunLoggingChild(const base::CommandLine& parsed) {
  // Init builds the process-wide command line; mode comes from parsed, while the log path and
  // other switches come from the process-wide instance.
  base::CommandLine::Init();
  const base::CommandLine& command_line = *base::CommandLine::ForCurrentProcess();
  const std::string mode = parsed.GetSwitchValueASCII(kChildSwitch);
  const std::wstring log = command_line.GetSwitchValueNative("log-file");
  if (mode == "append") return AppendChild(command_line, log);
  if (mode == "levels") return LevelsChild(log);
  if (mode == "init-three-times") return InitThreeTimesChild(log);
  if (mode == "check" || mode == "check-eq") return CheckChild(mode, log);
  if (mode == "default-log") return DefaultLogChild(command_line, log);
  if (mode == "fallback") return FallbackChild(log);
  if (mode == "no-file") return NoFileChild(log);
  return 100;
}

}  // namespace test

namespace {

// ---------------------------------------------------------------------------
// In this process: logging goes to a fresh file per test.

class LoggingTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh file in its own directory, all header items and INFO as the minimum,
    // since tests below change both.
    path_ = dir_.path().Append(L"lumo_uninstall.log").value();
    ASSERT_TRUE(
        logging::InitLogging(path_.c_str(), logging::APPEND_TO_OLD_LOG_FILE));
    logging::SetLogItems(true, true, true, true);
    logging::SetMinLogLevel(logging::LOG_INFO);
  }

  void TearDown() override {
    // Let go of the file so that the directory can be removed.
    logging::InitLogging(L"NUL", logging::APPEND_TO_OLD_LOG_FILE);
    // Tests change the minimum level; resetting it keeps later tests at INFO.
    logging::SetMinLogLevel(logging::LOG_INFO);
  }

  std::string Contents() const { return ReadFileBytes(path_); }
  std::vector<std::string> Lines() const { return SplitLines(Contents()); }

  test_support::ScratchDir dir_;
  std::wstring path_;
};

TEST_F(LoggingTest, LineHeaderMatchesTheFormatByteForByte) {
  SYSTEMTIME before;
  GetLocalTime(&before);
  const DWORD tick_before = GetTickCount();
  // __LINE__ is taken on the same line as LOG so it equals the number in the header.
  const int line = __LINE__; LOG(WARNING) << "header check " << 42;
  const DWORD tick_after = GetTickCount();
  SYSTEMTIME after;
  GetLocalTime(&after);

  const std::string text = Contents();
  std::smatch match;
  const std::string first_line = text.substr(0, text.find('\n'));
  ASSERT_TRUE(std::regex_match(first_line, match, std::regex(kFullLine)))
      << text;

  // Groups 3 and 4 are MMDD and hhmmss and group 5 the tick count; each must lie between the
  // readings taken around the LOG.
  const std::string stamp = match[3].str() + match[4].str();
  EXPECT_LE(MonthDayTime(before), stamp);
  EXPECT_GE(MonthDayTime(after), stamp);
  const unsigned long tick = std::stoul(match[5].str());
  EXPECT_LE(tick_before, tick);
  EXPECT_GE(tick_after, tick);

  // The file is rebuilt from this process and thread and the matched time fields, so pid, tid,
  // level, bare file name, line, text and the one trailing newline are compared byte for byte.
  const std::string expected =
      "[" + std::to_string(GetCurrentProcessId()) + ":" +
      std::to_string(GetCurrentThreadId()) + ":" + match[3].str() + "/" +
      match[4].str() + ":" + match[5].str() + ":WARNING:logging_test.cc(" +
      std::to_string(line) + ")] header check 42\n";
  EXPECT_EQ(expected, text);
}

TEST_F(LoggingTest, LevelNamesAndHeaderItems) {
  // With only the third flag set the header shows date and time alone; with none it shows level,
  // file and line.
  logging::SetLogItems(false, false, true, false);
  const int error_line = __LINE__; LOG(ERROR) << "e";
  logging::SetLogItems(false, false, false, false);
  const int info_line = __LINE__; LOG(INFO) << "i";
  const int report_line = __LINE__; LOG(ERROR_REPORT) << "r";
  // A minimum of -2 lets VLOG(2) through, under the level name VERBOSE2.
  logging::SetMinLogLevel(-2);
  const int verbose_line = __LINE__; VLOG(2) << "v";

  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(4u, lines.size()) << Contents();
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex(R"(^\[\d{4}/\d{6}:ERROR:logging_test\.cc\()" +
                           std::to_string(error_line) + R"(\)\] e$)")))
      << lines[0];
  EXPECT_EQ("[INFO:logging_test.cc(" + std::to_string(info_line) + ")] i",
            lines[1]);
  EXPECT_EQ("[ERROR_REPORT:logging_test.cc(" + std::to_string(report_line) +
                ")] r",
            lines[2]);
  EXPECT_EQ("[VERBOSE2:logging_test.cc(" + std::to_string(verbose_line) +
                ")] v",
            lines[3]);
}

}  // namespace

// A namespace with an operator<< of its own hides any operator<< declared
// outside it; wide text must come out as UTF-8 there as well.
namespace shadow {
struct Thing {};
std::ostream& operator<<(std::ostream& out, const Thing&) {
  return out << "thing";
}
void LogWideTextHere() {
  LOG(INFO) << L"\u4e2d" << Thing() << std::wstring(L"\u6587");
}
}  // namespace shadow

namespace {

TEST_F(LoggingTest, WideTextIsWrittenAsUtf8) {
  logging::SetLogItems(false, false, false, false);
  const wchar_t kDone[] = L"\u5378\u8f7d\u5b8c\u6210";  // "uninstall complete"
  wchar_t mutable_text[] = L"\u4e2d\u6587";
  // The null wchar_t pointer writes nothing, so the expected line ends in two adjacent separators.
  LOG(INFO) << kDone << "|" << std::wstring(L"\u8def\u5f84") << "|"
            << mutable_text << "|" << static_cast<const wchar_t*>(nullptr)
            << "|";
  shadow::LogWideTextHere();

  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(2u, lines.size()) << Contents();
  // The expected bytes are the UTF-8 forms of the wide strings in order, each followed by its
  // separator.
  EXPECT_TRUE(EndsWith(
      lines[0],
      "] \xe5\x8d\xb8\xe8\xbd\xbd\xe5\xae\x8c\xe6\x88\x90|"
      "\xe8\xb7\xaf\xe5\xbe\x84|\xe4\xb8\xad\xe6\x96\x87||"))
      << lines[0];
  EXPECT_TRUE(EndsWith(lines[1], "] \xe4\xb8\xadthing\xe6\x96\x87"))
      << lines[1];
}

TEST_F(LoggingTest, CallersLastErrorIsKept) {
  SetLastError(1234);
  // GetLastError() is read into the message first; afterwards the caller's 1234 must still be in
  // place despite the wide text conversion.
  LOG(INFO) << L"\u4e2d" << " code " << GetLastError();
  EXPECT_EQ(1234u, GetLastError());

  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(EndsWith(lines[0], "] \xe4\xb8\xad code 1234")) << lines[0];
}

TEST_F(LoggingTest, OnlyNeededConditionsAndMessagesAreEvaluated) {
  int evaluated = 0;
  auto touch = [&evaluated]() { return ++evaluated; };
  // With ERROR as the minimum, INFO, WARNING and VLOG must not evaluate their operands, and the
  // test expects DCHECK, DCHECK_EQ and NOTREACHED to evaluate neither condition nor message.
  logging::SetMinLogLevel(logging::LOG_ERROR);
  LOG(INFO) << touch();
  LOG(WARNING) << touch();
  VLOG(1) << touch();
  DCHECK(touch() == 0) << touch();
  DCHECK_EQ(touch(), 0);
  NOTREACHED() << touch();
  EXPECT_EQ(0, evaluated);

  // touch() runs once here, giving n=1 in the file.
  const int error_line = __LINE__; LOG(ERROR) << "n=" << touch();
  EXPECT_EQ(1, evaluated);
  // A check's condition is evaluated once; its message only on failure.
  CHECK(touch() == 2) << touch();
  // touch() returns 3, so this passes without evaluating its message; passing checks write
  // nothing, leaving the single ERROR line.
  CHECK_EQ(touch(), 3) << touch();
  CHECK(true);
  EXPECT_EQ(3, evaluated);

  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(1u, lines.size()) << Contents();
  EXPECT_TRUE(EndsWith(lines[0], ":ERROR:logging_test.cc(" +
                                           std::to_string(error_line) +
                                           ")] n=1"))
      << lines[0];
}

TEST_F(LoggingTest, CheckOpLeavesTheCallersElseAlone) {
  bool else_taken = false;
  // CHECK_EQ as the body of an unbraced if must not take the following else; the process ID is
  // never 0, so the else has to run.
  if (GetCurrentProcessId() == 0)
    CHECK_EQ(1, 1);
  else
    else_taken = true;
  EXPECT_TRUE(else_taken);
}

TEST_F(LoggingTest, LockIsNamedAfterTheLogFile) {
  EXPECT_TRUE(LockExists(path_));
  const std::wstring other = dir_.path().Append(L"other.log").value();
  EXPECT_FALSE(LockExists(other));
  // Initialising with another path must create a lock named after that path.
  ASSERT_TRUE(
      logging::InitLogging(other.c_str(), logging::APPEND_TO_OLD_LOG_FILE));
  EXPECT_TRUE(LockExists(other));
}

TEST_F(LoggingTest, OldLogIsAppendedToOrDeleted) {
  LOG(INFO) << "first";
  ASSERT_TRUE(
      logging::InitLogging(path_.c_str(), logging::APPEND_TO_OLD_LOG_FILE));
  LOG(INFO) << "second";
  std::string text = Contents();
  EXPECT_TRUE(Contains(text, "] first\n")) << text;
  EXPECT_TRUE(Contains(text, "] second\n")) << text;

  // DELETE_OLD_LOG_FILE starts the file empty, while APPEND_TO_OLD_LOG_FILE above kept "first"
  // before "second".
  ASSERT_TRUE(logging::InitLogging(path_.c_str(), logging::DELETE_OLD_LOG_FILE));
  LOG(INFO) << "third";
  text = Contents();
  EXPECT_FALSE(Contains(text, "first")) << text;
  EXPECT_EQ(1u, Lines().size()) << text;
  EXPECT_TRUE(EndsWith(text, "] third\n")) << text;
}

// ---------------------------------------------------------------------------
// In child processes.

class LoggingChildTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path().Append(L"lumo_uninstall.log").value();
  }

  // Runs child |mode| writing to path_, with the extra switches given.
  int RunChild(const std::string& mode,
               const std::vector<std::pair<std::string, std::wstring> >&
                   switches = {},
               const std::wstring& cwd = std::wstring()) {
    // Returns what RunProcess reports, which tests compare with the child's exit code; cwd is
    // passed on so the fallback tests can find debug.log there.
    base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
    test_support::SetUpChildCommandLine(test::kChildSwitch,
                                        base::ASCIIToWide(mode),
                                        &command_line);
    command_line.AppendSwitchNative("log-file", path_);
    for (const auto& s : switches)
      command_line.AppendSwitchNative(s.first, s.second);
    return test_support::RunProcess(command_line, cwd);
  }

  std::string Contents() const { return ReadFileBytes(path_); }

  test_support::ScratchDir dir_;
  std::wstring path_;
};

TEST_F(LoggingChildTest, TwoProcessesAppendWholeLines) {
  const int kLines = 2000;
  // The process ID in the name keeps concurrent runs from sharing events; the gate is manual-reset
  // and starts unsignalled.
  const std::wstring gate_name =
      L"lumo_foundation_gate_" + std::to_wstring(GetCurrentProcessId());
  base::win::ScopedHandle gate(
      CreateEventW(NULL, TRUE, FALSE, gate_name.c_str()));
  ASSERT_TRUE(gate.IsValid());

  std::vector<base::win::ScopedHandle> processes;
  std::vector<base::win::ScopedHandle> ready_events;
  for (const char* writer : {"a", "b"}) {
    const std::wstring ready_name = gate_name + L"_" + base::UTF8ToWide(writer);
    // Each child gets its own ready event, named after the gate plus its letter.
    ready_events.emplace_back(
        CreateEventW(NULL, TRUE, FALSE, ready_name.c_str()));
    ASSERT_TRUE(ready_events.back().IsValid());
    base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
    test_support::SetUpChildCommandLine(test::kChildSwitch, L"append",
                                        &command_line);
    command_line.AppendSwitchNative("log-file", path_);
    command_line.AppendSwitchASCII("writer", writer);
    command_line.AppendSwitchASCII("lines", std::to_string(kLines));
    command_line.AppendSwitchNative("gate", gate_name);
    command_line.AppendSwitchNative("ready", ready_name);
    processes.push_back(test_support::StartProcess(command_line));
    ASSERT_TRUE(processes.back().IsValid());
  }
  // Both children must be waiting on the gate before it opens, so that their writes overlap.
  for (const base::win::ScopedHandle& ready : ready_events)
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0),
              WaitForSingleObject(ready.Get(), 120000));
  SetEvent(gate.Get());
  for (const base::win::ScopedHandle& process : processes) {
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0),
              WaitForSingleObject(process.Get(), 180000));
    // 99 remains if GetExitCodeProcess fails, so that case cannot pass as 0.
    DWORD exit_code = 99;
    GetExitCodeProcess(process.Get(), &exit_code);
    EXPECT_EQ(0u, exit_code);
  }

  const std::string text = Contents();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ('\n', text.back());
  const std::regex line_pattern(
      R"(^\[\d+:\d+:\d{4}/\d{6}:\d+:INFO:logging_test\.cc\(\d+\)\] writer=([ab]) seq=(\d+) ([ab]{300})$)");
  // Per writer, seq must run 0, 1, 2 and on: a torn, interleaved, lost or repeated line breaks the
  // pattern or this count, and each total must reach kLines.
  int next[2] = {0, 0};
  for (const std::string& line : SplitLines(text)) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, line_pattern)) << line;
    const int writer = match[1].str() == "a" ? 0 : 1;
    EXPECT_EQ(std::string(300, match[1].str()[0]), match[3].str());
    ASSERT_EQ(next[writer], std::stoi(match[2].str())) << line;
    ++next[writer];
  }
  EXPECT_EQ(kLines, next[0]);
  EXPECT_EQ(kLines, next[1]);
}

TEST_F(LoggingChildTest, VerboseSwitchSetsTheMinimumLevel) {
  struct Case {
    std::vector<std::pair<std::string, std::wstring> > switches;
    std::set<std::string> shown;
  };
  const std::set<std::string> kDefault = {"m-info", "m-warning", "m-error"};
  // The rows expect v=3 to show VLOG up to 3 and v=-2 to leave only ERROR; the switch name matches
  // in any case, and a non-numeric value or vmodule alone leaves INFO and above.
  const Case cases[] = {
      {{}, kDefault},
      {{{"v", L"-2"}}, {"m-error"}},
      {{{"v", L"3"}},
       {"m-info", "m-warning", "m-error", "m-v1", "m-v2", "m-v3"}},
      {{{"V", L"1"}}, {"m-info", "m-warning", "m-error", "m-v1"}},
      {{{"v", L"abc"}}, kDefault},
      {{{"vmodule", L"task_*=3,setup=2"}}, kDefault},
  };
  for (const Case& c : cases) {
    const std::string label =
        c.switches.empty() ? std::string("(none)")
                           : c.switches[0].first + "=" +
                                 base::WideToUTF8(c.switches[0].second);
    SCOPED_TRACE(label);
    // Children append, so the file is removed before each case.
    DeleteFileW(path_.c_str());
    ASSERT_EQ(0, RunChild("levels", c.switches));
    std::set<std::string> shown;
    for (const std::string& line : SplitLines(Contents())) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(line, match, std::regex(kFullLine))) << line;
      shown.insert(match[9].str());
      // The level name carries the verbose number.
      if (match[9].str() == "m-v1") EXPECT_EQ("VERBOSE1", match[6].str());
      if (match[9].str() == "m-warning") EXPECT_EQ("WARNING", match[6].str());
    }
    EXPECT_EQ(c.shown, shown);
  }
}

TEST_F(LoggingChildTest, ThirdInitialisationWithVerboseSwitchesIsFatal) {
  ASSERT_EQ(1, RunChild("init-three-times", {{"vmodule", L"a=1"}}));
  std::string text = Contents();
  EXPECT_TRUE(Contains(text, "] second init ok\n")) << text;
  EXPECT_TRUE(Contains(text, "FATAL:logging.cc(")) << text;
  // The fatal line names logging.cc and is written before the process exits with code 1.
  EXPECT_TRUE(Contains(text, ")] Check failed: !g_vlog_info_prev. \n")) << text;
  EXPECT_FALSE(Contains(text, "third init returned")) << text;

  // Without the switches there is nothing to check.
  DeleteFileW(path_.c_str());
  ASSERT_EQ(0, RunChild("init-three-times"));
  text = Contents();
  EXPECT_TRUE(Contains(text, "] third init returned\n")) << text;
  EXPECT_FALSE(Contains(text, "FATAL")) << text;
}

TEST_F(LoggingChildTest, FailedCheckEndsTheProcessWithCodeOneAfterItsLine) {
  // CHECK writes the condition text, a period and a space, then the message; CHECK_EQ adds both
  // values in parentheses, with the message following directly.
  const struct {
    const char* mode;
    const char* message;
  } cases[] = {
      {"check", "Check failed: ok. extra"},
      {"check-eq", "Check failed: two == 1 + 2 (2 vs. 3)extra"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    DeleteFileW(path_.c_str());
    EXPECT_EQ(1, RunChild(c.mode));
    const std::vector<std::string> lines = SplitLines(Contents());
    ASSERT_EQ(2u, lines.size()) << Contents();
    EXPECT_TRUE(EndsWith(lines[0], "] before the check")) << lines[0];
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[1], match, std::regex(kFullLine)))
        << lines[1];
    EXPECT_EQ("FATAL", match[6].str());
    // The header names the file of the failing check, not the logging code.
    EXPECT_EQ("logging_test.cc", match[7].str());
    EXPECT_EQ(c.message, match[9].str());
  }
}

TEST_F(LoggingChildTest, LinesBeforeInitialisationGoBesideTheExecutable) {
  const std::wstring default_log = test_support::ExeDir() + L"\\debug.log";
  // The default log is removed before and after, so only this child's line can match and nothing
  // is left beside the executable.
  DeleteFileW(default_log.c_str());
  const std::string marker =
      "before-init-" + std::to_string(GetCurrentProcessId());
  EXPECT_EQ(0, RunChild("default-log", {{"marker", base::UTF8ToWide(marker)}}));

  const std::string text = ReadFileBytes(default_log);
  DeleteFileW(default_log.c_str());
  // Before initialisation only the timestamp is in the header.
  EXPECT_TRUE(std::regex_match(
      text, std::regex(R"(^\[\d{4}/\d{6}:WARNING:logging_test\.cc\(\d+\)\] )" +
                       marker + "\n$")))
      << text;
  EXPECT_FALSE(Contains(Contents(), marker));
}

TEST_F(LoggingChildTest, UnwritableLogPathFallsBackToCurrentDirectory) {
  test_support::ScratchDir cwd;
  path_ = dir_.path()
              .Append(L"no such dir\\Kestrel\\Logs\\lumo_uninstall.log")
              .value();
  EXPECT_EQ(0, RunChild("fallback", {}, cwd.path().value()));
  const std::string text =
      test_support::ReadFileBytes(cwd.path().Append(L"debug.log"));
  EXPECT_TRUE(EndsWith(text, "] fallback line\n")) << text;
  // InitLogging must not create the missing directories of the requested path.
  EXPECT_FALSE(test_support::PathExists(dir_.path().Append(L"no such dir")));
}

TEST_F(LoggingChildTest, WithoutAnyFileLinesAreLostAndOpeningIsRetried) {
  test_support::ScratchDir cwd;
  // A directory named debug.log blocks the fallback file too, so the child has no file until it
  // removes it.
  ASSERT_TRUE(CreateDirectoryW(cwd.path().Append(L"debug.log").value().c_str(),
                               NULL));
  path_ = dir_.path().Append(L"missing\\lumo_uninstall.log").value();
  EXPECT_EQ(0, RunChild("no-file", {}, cwd.path().value()));
  const std::string text =
      test_support::ReadFileBytes(cwd.path().Append(L"debug.log"));
  EXPECT_FALSE(Contains(text, "lost line")) << text;
  EXPECT_TRUE(EndsWith(text, "] retry line\n")) << text;
}

}  // namespace
