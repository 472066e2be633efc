// The pieces of an unattended run that work without the program: the JSON
// writer, the atomic file write, the switches and their relaunch form, the
// outcome and exit code of a walk, the record and the result file's text.
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "OspreySetup/unattended.h"
#include "OspreySetup/uninstall_record.h"
#include "OspreySetup/uninstall_result.h"
#include "base/command_line.h"
#include "base/file_util.h"
#include "base/json_writer.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"
#include "tests/silent/json_reader.h"
#include "tests/support/directory_link.h"
#include "tests/support/files.h"

namespace {

using setup::UninstallRecord;
using silent_test::JsonValue;
using silent_test::ParseJson;

// Writes text as a JSON string literal, quotes included, through the library's own string encoder.
std::string Quoted(const std::wstring& text) {
  std::string out;
  base::AppendJsonString(text, &out);
  return out;
}

// The names in |dir|, without "." and "..".
std::vector<std::wstring> Listing(const base::FilePath& dir) {
  std::vector<std::wstring> names;
  // Not recursive; files and directories both count, so a leftover temporary file or directory
  // shows up in the listing.
  base::FileEnumerator entries(
      dir, false,
      base::FileEnumerator::FILES | base::FileEnumerator::DIRECTORIES);
  // Next returns an empty path once the enumeration is done.
  for (base::FilePath entry = entries.Next(); !entry.empty();
       entry = entries.Next()) {
    names.push_back(entry.BaseName().value());
  }
  return names;
}

TEST(JsonWriterTest, StringsAreEscapedAsJsonRequires) {
  const struct {
    const char* what;
    std::wstring text;
    std::string json;
  } kCases[] = {
      {"plain", L"abc", "\"abc\""},
      {"empty", L"", "\"\""},
      {"quote and backslash", L"C:\\a \"b\"", "\"C:\\\\a \\\"b\\\"\""},
      {"short escapes", L"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {"other controls", std::wstring(L"\x01\x1f") + L'\0' + L"x",
       "\"\\u0001\\u001f\\u0000x\""},
      {"slash and DEL stay", L"/\x7f", "\"/\x7f\""},
      {"two- and three-byte UTF-8", L"\x00e9\x4e2d",
       "\"\xc3\xa9\xe4\xb8\xad\""},
      {"surrogate pair", L"\xd83d\xde00", "\"\xf0\x9f\x98\x80\""},
      {"lone high surrogate", L"a\xd800z", "\"a\\ud800z\""},
      {"lone low surrogate", L"\xdc00", "\"\\udc00\""},
      {"reversed pair", L"\xdc00\xd800", "\"\\udc00\\ud800\""},
      {"high surrogate at the end", L"x\xdbff", "\"x\\udbff\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Checks the writer's exact bytes, not only that they read back.
    EXPECT_EQ(c.json, Quoted(c.text));
    // Whatever is written reads back as exactly the same code units.
    JsonValue value;
    std::string error;
    // ASSERT ends the test at the first case that does not parse, printing the reader's message
    // with its byte offset.
    ASSERT_TRUE(ParseJson(c.json, &value, &error)) << error;
    EXPECT_EQ(c.text, value.string);
  }
}

// Every code unit in every position comes back unchanged: the writer never
// produces text a strict reader refuses.
TEST(JsonWriterTest, EveryCodeUnitRoundTrips) {
  std::wstring text;
  // A uint32_t counter can reach 0xFFFF and stop; a 16-bit counter would wrap to 0 and never end.
  for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    text.push_back(static_cast<wchar_t>(unit));
    // The extra high unit comes before the next unit. Where that unit lies in 0xDC00–0xDFFF it
    // forms a valid pair, elsewhere it stays lone, and a low unit that is a multiple of 7 sits
    // just before one, as in the reversed case.
    if (unit % 7 == 0) text.push_back(L'\xd83d');  // more lone surrogates
  }
  JsonValue value;
  std::string error;
  ASSERT_TRUE(ParseJson(Quoted(text), &value, &error)) << error;
  // EXPECT_TRUE with == reports only that the strings differ, rather than printing strings of over
  // 65,536 units.
  EXPECT_TRUE(value.string == text);
}

TEST(JsonWriterTest, DocumentsNestAndIndent) {
  // The expected text shows the layout: two spaces per level, ": " after a key, a comma after each
  // member but the last, empty containers as {} and [], and a final newline.
  base::JsonWriter json;
  json.BeginObject();
  json.Key("a");
  json.Int(-5);
  json.Key("b");
  json.BeginArray();
  json.Bool(true);
  json.Null();
  json.BeginObject();
  json.EndObject();
  json.EndArray();
  json.Key("c");
  json.BeginArray();
  json.EndArray();
  json.Key("d");
  json.String("x");
  // Narrow text is UTF-8.
  json.Key("r\xc3\xa9sum\xc3\xa9");
  json.String("\xe4\xb8\xad \xf0\x9f\x98\x80");
  json.EndObject();
  EXPECT_EQ(
      "{\n"
      "  \"a\": -5,\n"
      "  \"b\": [\n"
      "    true,\n"
      "    null,\n"
      "    {}\n"
      "  ],\n"
      "  \"c\": [],\n"
      "  \"d\": \"x\",\n"
      "  \"r\xc3\xa9sum\xc3\xa9\": \"\xe4\xb8\xad \xf0\x9f\x98\x80\"\n"
      "}\n",
      json.text());
}

class AtomicWriteTest : public testing::Test {
 protected:
  // Each test gets its own scratch directory, so listings count only what that test made.
  test_support::ScratchDir scratch_;
};

TEST_F(AtomicWriteTest, WritesAndReplacesLeavingNothingBeside) {
  // A non-ASCII file name checks that the wide path reaches the file system intact.
  const base::FilePath path = scratch_.path().Append(L"résultat.json");
  ASSERT_TRUE(base::WriteFileAtomically(path, "first"));
  EXPECT_EQ("first", test_support::ReadFileBytes(path));
  // The length argument keeps the embedded NUL; the C-string constructor would stop after two
  // characters.
  ASSERT_TRUE(base::WriteFileAtomically(path, std::string("se\0cond", 7)));
  EXPECT_EQ(std::string("se\0cond", 7), test_support::ReadFileBytes(path));
  // An empty write still replaces the content, leaving a zero-length file.
  ASSERT_TRUE(base::WriteFileAtomically(path, ""));
  EXPECT_EQ("", test_support::ReadFileBytes(path));
  // Only the target remains, so none of the three replacements left a temporary file behind.
  EXPECT_EQ(std::vector<std::wstring>({L"résultat.json"}),
            Listing(scratch_.path()));
}

// A file already there under the first temporary name is somebody's: it
// is neither written nor removed, another name is taken.
TEST_F(AtomicWriteTest, TemporaryNameInUseIsPassedOver) {
  const base::FilePath path = scratch_.path().Append(L"r.json");
  // The first temporary name the writer tries: the target's path, a dot, the process id and the
  // counter 0, as in r.json.1234-0.tmp for process 1234.
  const base::FilePath taken(path.value() + L"." +
                             std::to_wstring(::GetCurrentProcessId()) +
                             L"-0.tmp");
  ASSERT_TRUE(test_support::WriteStringToFile(taken, "someone else's"));
  ASSERT_TRUE(base::WriteFileAtomically(path, "mine"));
  EXPECT_EQ("mine", test_support::ReadFileBytes(path));
  EXPECT_EQ("someone else's", test_support::ReadFileBytes(taken));
  // Two entries, the target and the foreign file; the writer's own temporary is gone.
  EXPECT_EQ(2u, Listing(scratch_.path()).size());
}

// A failed write leaves what was there as it was, and no temporary file.
TEST_F(AtomicWriteTest, FailureLeavesTargetAndNoTemporaryFile) {
  const base::FilePath dir = scratch_.path().Append(L"a directory");
  ASSERT_TRUE(base::CreateDirectoryTree(dir));
  // A directory as the target fails, and the directory stays.
  EXPECT_FALSE(base::WriteFileAtomically(dir, "text"));
  EXPECT_TRUE(test_support::DirectoryExists(dir));

  // Held open without sharing for deletion: it cannot be replaced.
  const base::FilePath held = scratch_.path().Append(L"held.json");
  ASSERT_TRUE(test_support::WriteStringToFile(held, "old"));
  {
    // FILE_SHARE_READ alone denies other opens for writing or deletion, so the file cannot be
    // replaced while this handle lives.
    base::win::ScopedHandle handle(::CreateFileW(
        held.value().c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
        OPEN_EXISTING, 0, NULL));
    ASSERT_TRUE(handle.IsValid());
    EXPECT_FALSE(base::WriteFileAtomically(held, "new"));
    // The failed write leaves a nonzero last error for the caller.
    EXPECT_NE(static_cast<DWORD>(ERROR_SUCCESS), ::GetLastError());
  }
  // Read after the handle has closed: the failed write did not change the file.
  EXPECT_EQ("old", test_support::ReadFileBytes(held));

  // A missing parent directory is not created.
  EXPECT_FALSE(base::WriteFileAtomically(
      scratch_.path().Append(L"missing\\r.json"), "text"));
  // A relative path is refused, and nothing is written in the current directory.
  EXPECT_FALSE(
      base::WriteFileAtomically(base::FilePath(L"relative.json"), "x"));
  EXPECT_FALSE(test_support::PathExists(base::FilePath(L"relative.json")));

  // Only the two names the test made remain, so none of the failures left a temporary file.
  EXPECT_EQ(std::vector<std::wstring>({L"a directory", L"held.json"}),
            Listing(scratch_.path()));
}


TEST(UnattendedOptionsTest, SwitchesInAnyFormAndTheirRelaunchForm) {
  wchar_t current[MAX_PATH];
  ASSERT_NE(0u, ::GetCurrentDirectoryW(MAX_PATH, current));
  // A relative result path is expected to resolve against the current directory.
  const std::wstring relative_result =
      base::FilePath(current).Append(L"r.json").value();
  typedef base::CommandLine::StringVector Args;

  // The cases show silent switches accepted as /S, /SILENT, -silent or --s, unknown switches and
  // plain arguments ignored without a problem, switch names matched in any case, and bad values
  // reported and read as empty or 0.
  const struct {
    const wchar_t* arguments;
    bool silent;
    std::wstring result;
    int wait_seconds;
    // The copy's arguments after its program, as it reads them.
    Args relaunched;
    bool problem;
  } kCases[] = {
      {L"", false, L"", 0, {L"--temp"}, false},
      {L"/S", true, L"", 0, {L"--silent", L"--temp"}, false},
      {L"/SILENT", true, L"", 0, {L"--silent", L"--temp"}, false},
      {L"-silent --temp", true, L"", 0, {L"--silent", L"--temp"}, false},
      {L"--s /x --unknown=1 plain", true, L"", 0, {L"--silent", L"--temp"},
       false},
      {L"\"--result=C:\\a b\\r.json\"", false, L"C:\\a b\\r.json", 0,
       {L"--result=C:\\a b\\r.json", L"--temp"}, false},
      {L"/result=r.json", false, relative_result, 0,
       {L"--result=" + relative_result, L"--temp"}, false},
      {L"--result=", false, L"", 0, {L"--temp"}, true},
      {L"/S --wait-client=30", true, L"", 30,
       {L"--silent", L"--wait-client=30", L"--temp"}, false},
      {L"--WAIT-CLIENT=0", false, L"", 0, {L"--wait-client=0", L"--temp"},
       false},
      {L"--wait-client=abc", false, L"", 0, {L"--wait-client=0", L"--temp"},
       true},
      {L"--wait-client=-1", false, L"", 0, {L"--wait-client=0", L"--temp"},
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(base::WideToUTF8(c.arguments));
    base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
    // With NO_PROGRAM and a leading program token, ParseFromString takes that token as the program
    // and the rest as arguments.
    command_line.ParseFromString(std::wstring(L"lumo_uninstall.exe ") +
                                 c.arguments);
    std::string problems;
    const setup::UnattendedOptions options =
        setup::ReadUnattendedOptions(command_line, &problems);
    EXPECT_EQ(c.silent, options.silent);
    EXPECT_EQ(c.result, options.result_path.value());
    EXPECT_EQ(c.wait_seconds, options.wait_client_seconds);
    // A problem is expected exactly when the text is non-empty; printing the text names the cause
    // on failure.
    EXPECT_EQ(c.problem, !problems.empty()) << problems;

    // Built as the relaunch builds it, then read back as the copy reads it.
    base::CommandLine relaunch(base::CommandLine::NO_PROGRAM);
    relaunch.SetProgram(L"C:\\t\\lumo_uninstall.exe");
    // Although --temp is appended before the switches, every expected list ends with it, so the
    // command line places switches ahead of plain arguments.
    relaunch.AppendArg("--temp");
    setup::AppendUnattendedSwitches(options, &relaunch);
    base::CommandLine copy(base::CommandLine::NO_PROGRAM);
    // Round-tripping through one string checks the quoting, as for the result path that contains a
    // space.
    copy.ParseFromString(relaunch.GetCommandLineString());
    EXPECT_EQ(L"C:\\t\\lumo_uninstall.exe", copy.GetProgram());
    // argv()[0] is the program, so the comparison starts after it; an empty result or an absent
    // wait switch is not passed on, while a given wait value is, as 0 when it was invalid.
    EXPECT_EQ(c.relaunched, Args(copy.argv().begin() + 1, copy.argv().end()))
        << base::WideToUTF8(relaunch.GetCommandLineString());
  }
}

// Each case sets the walk's end state and the record, then checks which outcome and reason
// DetermineOutcome picks and the exit code SilentExitCode gives for that outcome.
TEST(OutcomeTest, WalkEndsGiveOutcomeReasonAndExitCode) {
  // What waits for the restart: nothing, the uninstaller's own files only,
  // or something of the install.
  enum Scheduled { NONE, OWN, INSTALL };
  // The cases show the order of checks. A walk that did not run fails as graph_not_started, and a
  // nonzero result code after a walk as graph_stopped. A cancel takes the record's cancel reason,
  // need_uninstall "false" takes its not-installed reason and "" fails as incomplete. A failure
  // reason wins even with install items scheduled.
  const struct {
    const char* what;
    bool walked;
    int result_code;
    const char* check_result;
    const char* need_uninstall;
    Scheduled scheduled;
    // The removal's reason for not acting.
    const char* failure;
    setup::UninstallOutcome outcome;
    const char* reason;
    int exit_code;
  } kCases[] = {
      {"removed", true, 0, "ResultOK", "true", NONE, "",
       setup::OUTCOME_REMOVED, "", 0},
      {"restart needed", true, 0, "ResultOK", "true", INSTALL, "",
       setup::OUTCOME_REMOVED_RESTART_NEEDED, "", 3010},
      {"only the uninstaller's own files wait for the restart", true, 0,
       "ResultOK", "true", OWN, "", setup::OUTCOME_REMOVED, "", 0},
      {"nothing installed", true, 0, "ResultOK", "false", NONE, "",
       setup::OUTCOME_NOTHING_INSTALLED, "manifest_missing", 0},
      {"cancelled", true, 0, "ResultCancel", "", NONE, "",
       setup::OUTCOME_CANCELLED, "client_running", 1602},
      {"graph not loaded", false, 1, "", "", NONE, "", setup::OUTCOME_FAILED,
       "graph_not_started", 1603},
      {"dead end", true, 1, "ResultOK", "true", NONE, "",
       setup::OUTCOME_FAILED, "graph_stopped", 1603},
      {"ended before the install was looked for", true, 0, "ResultOK", "",
       NONE, "", setup::OUTCOME_FAILED, "incomplete", 1603},
      {"manifest not found", true, 0, "ResultOK", "true", NONE,
       setup::kFailureManifestNotFound, setup::OUTCOME_FAILED,
       "manifest_not_found", 1603},
      {"manifest unreadable", true, 0, "ResultOK", "true", NONE,
       setup::kFailureManifestUnreadable, setup::OUTCOME_FAILED,
       "manifest_unreadable", 1603},
      {"install path not absolute", true, 0, "ResultOK", "true", NONE,
       setup::kFailureUnsafeInstallPath, setup::OUTCOME_FAILED,
       "unsafe_install_path", 1603},
      {"unknown install type", true, 0, "ResultOK", "true", INSTALL,
       setup::kFailureUnknownInstallType, setup::OUTCOME_FAILED,
       "unknown_install_type", 1603},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    setup::WalkEnd walk;
    walk.walked = c.walked;
    walk.result_code = c.result_code;
    walk.check_result = c.check_result;
    walk.need_uninstall = c.need_uninstall;
    UninstallRecord::Snapshot record;
    // Both reasons are the same in every case, so a case that returns one shows that the outcome
    // drew on the record.
    record.cancel_reason = "client_running";
    record.not_installed_reason = "manifest_missing";
    record.failure_reason = c.failure;
    UninstallRecord::Item item;
    // One item per case; only a scheduled item that is not the uninstaller's own turns removed
    // into removed_restart_needed.
    item.action = c.scheduled == NONE ? UninstallRecord::ACTION_LEFT
                                      : UninstallRecord::ACTION_SCHEDULED;
    item.own = c.scheduled == OWN;
    record.items.push_back(item);
    std::string reason;
    const setup::UninstallOutcome outcome =
        setup::DetermineOutcome(walk, record, &reason);
    EXPECT_EQ(c.outcome, outcome);
    EXPECT_EQ(c.reason, reason);
    // The exit code depends on the outcome alone.
    EXPECT_EQ(c.exit_code, setup::SilentExitCode(outcome));
  }
}

TEST(ResultFileTest, EveryFieldReadsBack) {
  setup::UninstallResult result;
  // Every field is set, and the checks below read each one back from the text through the strict
  // reader.
  result.program_version = L"1.0.0.1";
  // Year, month, day of the week, day, hour, minute, second, millisecond.
  result.started = {2024, 5, 5, 3, 9, 30, 12, 345};
  // Milliseconds are written with three digits, 7 as .007; the day of the week is not written, and
  // the expected strings take the day from the fourth field.
  result.ended = {2024, 5, 5, 3, 9, 30, 15, 7};
  result.silent = true;
  result.outcome = setup::OUTCOME_REMOVED_RESTART_NEEDED;
  result.exit_code = 3010;
  result.record.has_install = true;
  result.record.install_directory = L"C:\\Program Files (x86)\\Kestrel\\Lumo";
  result.record.install_version = L"3.2.0.1024";

  UninstallRecord::Item file;
  file.type = UninstallRecord::ITEM_FILE;
  file.action = UninstallRecord::ACTION_SCHEDULED;
  // A path with non-ASCII characters checks that wide text round-trips.
  file.path = L"C:\\Lumo\\\x4e2d\x6587.dll";
  file.moved_to = L"C:\\Temp\\lumo_setup_1\\~x_1.dll";
  UninstallRecord::Item value;
  value.type = UninstallRecord::ITEM_REGISTRY_VALUE;
  value.action = UninstallRecord::ACTION_REMOVED;
  // The expected path below shows the root written by its full name before the subkey.
  value.path = setup::RegistryKeyPath(HKEY_CURRENT_USER, L"Software\\K");
  // An empty name is still written, as an empty string.
  value.name = L"";
  UninstallRecord::Item process;
  process.type = UninstallRecord::ITEM_PROCESS;
  process.action = UninstallRecord::ACTION_ENDED;
  process.path = L"C:\\Lumo\\hopper.exe";
  process.process_id = 4242;
  UninstallRecord::Item dir;
  dir.type = UninstallRecord::ITEM_DIRECTORY;
  dir.action = UninstallRecord::ACTION_LEFT;
  dir.reason = UninstallRecord::REASON_NOT_EMPTY;
  dir.path = L"C:\\Lumo";
  UninstallRecord::Item pin;
  pin.type = UninstallRecord::ITEM_PIN;
  pin.action = UninstallRecord::ACTION_LEFT;
  pin.reason = UninstallRecord::REASON_FAILED;
  pin.error = 0x80004005;
  pin.path = L"C:\\P\\Lumo.lnk";
  UninstallRecord::Item own;
  own.type = UninstallRecord::ITEM_FILE;
  own.action = UninstallRecord::ACTION_SCHEDULED;
  own.path = L"C:\\Lumo\\lumo_uninstall.exe";
  own.moved_to = L"C:\\Temp\\lumo_setup_2\\~lumo_uninstall_1.exe";
  own.own = true;
  // The order here is the order checked in items below.
  result.record.items = {file, value, process, dir, pin, own};

  JsonValue json;
  std::string error;
  ASSERT_TRUE(ParseJson(setup::FormatUninstallResult(result), &json, &error))
      << error;
  // json.keys keeps the written order, which the map alone would sort away.
  EXPECT_EQ(std::vector<std::string>(
                {"schema_version", "program_version", "started", "ended",
                 "silent", "outcome", "reason", "exit_code", "restart_needed",
                 "install", "summary", "items"}),
            json.keys);
  EXPECT_EQ(1, json["schema_version"].number);
  EXPECT_EQ(L"1.0.0.1", json["program_version"].string);
  EXPECT_EQ(L"2024-05-03T09:30:12.345Z", json["started"].string);
  EXPECT_EQ(L"2024-05-03T09:30:15.007Z", json["ended"].string);
  EXPECT_TRUE(json["silent"].boolean);
  EXPECT_EQ(L"removed_restart_needed", json["outcome"].string);
  // An empty reason is written as null, not as an empty string.
  EXPECT_TRUE(json["reason"].is(JsonValue::NUL));
  EXPECT_EQ(3010, json["exit_code"].number);
  EXPECT_TRUE(json["restart_needed"].boolean);
  EXPECT_EQ(result.record.install_directory,
            json["install"]["directory"].string);
  EXPECT_EQ(L"3.2.0.1024", json["install"]["version"].string);
  // Scheduled counts the file and the uninstaller's own item, left counts the directory and the
  // pin; the process and the registry value are in neither.
  EXPECT_EQ(2, json["summary"]["scheduled"].number);
  EXPECT_EQ(2, json["summary"]["left"].number);
  EXPECT_EQ(0, json["summary"]["moved"].number);

  const std::vector<JsonValue>& items = json["items"].array;
  ASSERT_EQ(6u, items.size());
  EXPECT_EQ(L"file", items[0]["type"].string);
  EXPECT_EQ(file.path, items[0]["path"].string);
  EXPECT_EQ(L"scheduled", items[0]["action"].string);
  EXPECT_EQ(file.moved_to, items[0]["moved_to"].string);
  // Members with nothing to say are left out, as reason here and error on the directory.
  EXPECT_FALSE(items[0].has("reason"));
  EXPECT_EQ(L"registry_value", items[1]["type"].string);
  EXPECT_EQ(L"HKEY_CURRENT_USER\\Software\\K", items[1]["path"].string);
  EXPECT_TRUE(items[1]["name"].is(JsonValue::STRING));
  EXPECT_EQ(L"", items[1]["name"].string);
  EXPECT_EQ(4242, items[2]["process_id"].number);
  EXPECT_EQ(L"ended", items[2]["action"].string);
  EXPECT_EQ(L"not_empty", items[3]["reason"].string);
  EXPECT_FALSE(items[3].has("error"));
  // The value is above the 32-bit signed range and reads back whole through the reader's 64-bit
  // numbers.
  EXPECT_EQ(0x80004005, items[4]["error"].number);
  EXPECT_EQ(L"failed", items[4]["reason"].string);
  // Only the uninstaller's own file says so.
  EXPECT_TRUE(items[5]["own"].boolean);
  EXPECT_EQ(own.moved_to, items[5]["moved_to"].string);
  // The first five items carry no own member at all.
  for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(items[i].has("own")) << i;

  // The uninstaller's own file waiting for the restart needs none.
  result.record.items = {own};
  ASSERT_TRUE(ParseJson(setup::FormatUninstallResult(result), &json, &error))
      << error;
  EXPECT_FALSE(json["restart_needed"].boolean);

  // A run without an install, and the started instance's own report.
  result.record = UninstallRecord::Snapshot();
  result.outcome = setup::OUTCOME_FAILED;
  result.reason = setup::kFailureCopyEnded;
  result.has_copy_exit_code = true;
  result.copy_exit_code = 0xC0000005;
  ASSERT_TRUE(ParseJson(setup::FormatUninstallResult(result), &json, &error))
      << error;
  EXPECT_TRUE(json["install"].is(JsonValue::NUL));
  EXPECT_EQ(L"copy_ended_without_result", json["reason"].string);
  EXPECT_EQ(0xC0000005, json["copy_exit_code"].number);
  EXPECT_TRUE(json["items"].array.empty());
  EXPECT_FALSE(json["restart_needed"].boolean);
}

class RecordTest : public testing::Test {
 protected:
  // The record is one shared instance, so it is cleared before and after each test to keep reports
  // from leaking between tests.
  RecordTest() { UninstallRecord::GetInstance()->Clear(); }
  ~RecordTest() override { UninstallRecord::GetInstance()->Clear(); }

  std::vector<UninstallRecord::Item> Items() const {
    // A copy of the items as they are at the time of the call.
    return UninstallRecord::GetInstance()->GetSnapshot().items;
  }

  test_support::ScratchDir scratch_;
};

// Reports from many threads at once all arrive.
TEST_F(RecordTest, ReportsFromManyThreadsAllArrive) {
  // Four threads of 2000 reports each give 8000 distinct paths, C:\f0 to C:\f7999.
  const int kThreads = 4;
  const int kReports = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kReports; ++i) {
        UninstallRecord::GetInstance()->Removed(
            UninstallRecord::ITEM_FILE,
            base::FilePath(L"C:\\f" + std::to_wstring(t * kReports + i)));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<UninstallRecord::Item> items = Items();
  ASSERT_EQ(static_cast<size_t>(kThreads * kReports), items.size());
  std::vector<bool> seen(kThreads * kReports, false);
  for (const UninstallRecord::Item& item : items)
    seen[std::stoi(item.path.substr(4))] = true;
  // With exactly 8000 items and every index seen, no report was lost or doubled.
  EXPECT_EQ(std::vector<bool>(kThreads * kReports, true), seen);
}

// A deletion is reported only for what was there: removed, or left with
// the reason the file system gave.
TEST_F(RecordTest, DeletionsReportWhatHappened) {
  const base::FilePath file = scratch_.path().Append(L"file.txt");
  const base::FilePath held = scratch_.path().Append(L"held.txt");
  const base::FilePath full = scratch_.path().Append(L"full");
  const base::FilePath tree = scratch_.path().Append(L"tree");
  ASSERT_TRUE(test_support::WriteStringToFile(file, "x"));
  ASSERT_TRUE(test_support::WriteStringToFile(held, "x"));
  ASSERT_TRUE(base::CreateDirectoryTree(full));
  ASSERT_TRUE(test_support::WriteStringToFile(full.Append(L"a"), "x"));
  ASSERT_TRUE(base::CreateDirectoryTree(tree.Append(L"sub")));
  ASSERT_TRUE(test_support::WriteStringToFile(tree.Append(L"sub\\b"), "x"));
  // Held open without write or delete sharing, so its deletion fails.
  base::win::ScopedHandle holder(::CreateFileW(held.value().c_str(),
                                               GENERIC_READ, FILE_SHARE_READ,
                                               NULL, OPEN_EXISTING, 0, NULL));
  ASSERT_TRUE(holder.IsValid());

  EXPECT_TRUE(setup::DeletePathRecorded(file, false));
  // A path that is not there counts as done and adds no item, so five calls give four items.
  EXPECT_TRUE(setup::DeletePathRecorded(scratch_.path().Append(L"none"), true));
  EXPECT_FALSE(setup::DeletePathRecorded(held, false));
  // Non-recursive on a directory with a file in it: left, with reason not_empty.
  EXPECT_FALSE(setup::DeletePathRecorded(full, false));
  EXPECT_TRUE(setup::DeletePathRecorded(tree, true));

  const std::vector<UninstallRecord::Item> items = Items();
  ASSERT_EQ(4u, items.size());
  EXPECT_EQ(UninstallRecord::ITEM_FILE, items[0].type);
  EXPECT_EQ(UninstallRecord::ACTION_REMOVED, items[0].action);
  EXPECT_EQ(file.value(), items[0].path);
  EXPECT_EQ(UninstallRecord::ACTION_LEFT, items[1].action);
  EXPECT_EQ(UninstallRecord::REASON_IN_USE, items[1].reason);
  EXPECT_EQ(static_cast<uint32_t>(ERROR_SHARING_VIOLATION), items[1].error);
  EXPECT_EQ(UninstallRecord::ITEM_DIRECTORY, items[2].type);
  EXPECT_EQ(UninstallRecord::REASON_NOT_EMPTY, items[2].reason);
  EXPECT_EQ(UninstallRecord::ITEM_DIRECTORY, items[3].type);
  EXPECT_EQ(UninstallRecord::ACTION_REMOVED, items[3].action);

  // A registry value that was not there is no item; a refused one is.
  setup::RecordRegistryValueDeletion(HKEY_CURRENT_USER, L"K", L"v",
                                     ERROR_FILE_NOT_FOUND);
  setup::RecordRegistryValueDeletion(HKEY_LOCAL_MACHINE, L"K", L"v",
                                     ERROR_ACCESS_DENIED);
  ASSERT_EQ(5u, Items().size());
  EXPECT_EQ(L"HKEY_LOCAL_MACHINE\\K", Items()[4].path);
  EXPECT_EQ(UninstallRecord::REASON_ACCESS_DENIED, Items()[4].reason);
}

// What the framework's delete refuses, and a tree it leaves for a link
// inside, are named as unsafe; a tree that stays because a file in it is
// open is named as in use, not merely as not empty.
TEST_F(RecordTest, RefusalsAndTreesInUseAreNamedAsSuch) {
  const base::FilePath busy = scratch_.path().Append(L"busy");
  const base::FilePath held = busy.Append(L"sub\\held.txt");
  ASSERT_TRUE(base::CreateDirectoryTree(held.DirName()));
  ASSERT_TRUE(test_support::WriteStringToFile(held, "x"));
  // free.txt can go while held.txt keeps the tree, so the check at the end shows the rest was
  // removed around the open file.
  ASSERT_TRUE(test_support::WriteStringToFile(busy.Append(L"free.txt"), "x"));
  base::win::ScopedHandle holder(::CreateFileW(held.value().c_str(),
                                               GENERIC_READ, FILE_SHARE_READ,
                                               NULL, OPEN_EXISTING, 0, NULL));
  ASSERT_TRUE(holder.IsValid());

  const base::FilePath linked = scratch_.path().Append(L"linked");
  const base::FilePath outside = scratch_.path().Append(L"outside");
  ASSERT_TRUE(base::CreateDirectoryTree(linked));
  ASSERT_TRUE(test_support::WriteStringToFile(linked.Append(L"a.txt"), "x"));
  ASSERT_TRUE(base::CreateDirectoryTree(outside));
  ASSERT_TRUE(
      test_support::WriteStringToFile(outside.Append(L"keep.txt"), "x"));
  // A directory link inside linked points to outside, whose content must survive.
  test_support::DirectoryLink link(linked.Append(L"link"), outside);
  ASSERT_TRUE(link.made());

  // A single name of MAX_PATH characters puts the full path well over 260.
  const base::FilePath long_path =
      scratch_.path().Append(std::wstring(MAX_PATH, L'x'));
  const struct {
    const char* what;
    base::FilePath path;
    bool recursive;
    UninstallRecord::ItemType type;
    UninstallRecord::Reason reason;
    DWORD error;
  } kCases[] = {
      {"wildcard", scratch_.path().Append(L"*.txt"), true,
       UninstallRecord::ITEM_DIRECTORY, UninstallRecord::REASON_UNSAFE,
       ERROR_BAD_PATHNAME},
      {"relative", base::FilePath(L"relative"), false,
       UninstallRecord::ITEM_FILE, UninstallRecord::REASON_UNSAFE,
       ERROR_BAD_PATHNAME},
      {"260 characters or more", long_path, true,
       UninstallRecord::ITEM_DIRECTORY, UninstallRecord::REASON_UNSAFE,
       ERROR_BAD_PATHNAME},
      {"root", base::FilePath(L"C:\\"), false,
       UninstallRecord::ITEM_DIRECTORY, UninstallRecord::REASON_UNSAFE,
       ERROR_BAD_PATHNAME},
      {"tree holding a link", linked, true, UninstallRecord::ITEM_DIRECTORY,
       UninstallRecord::REASON_UNSAFE, ERROR_BAD_PATHNAME},
      {"tree holding a file in use", busy, true,
       UninstallRecord::ITEM_DIRECTORY, UninstallRecord::REASON_IN_USE,
       ERROR_SHARING_VIOLATION},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Cleared each round so that exactly one item belongs to this case.
    UninstallRecord::GetInstance()->Clear();
    const bool deleted = setup::DeletePathRecorded(c.path, c.recursive);
    // Read at once, before other calls can overwrite the last error.
    const DWORD error = ::GetLastError();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(c.error, error);
    const std::vector<UninstallRecord::Item> items = Items();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(c.path.value(), items[0].path);
    EXPECT_EQ(c.type, items[0].type);
    EXPECT_EQ(UninstallRecord::ACTION_LEFT, items[0].action);
    EXPECT_EQ(c.reason, items[0].reason);
    EXPECT_EQ(c.error, items[0].error);
  }
  // The rest of each tree went; nothing behind the link was touched.
  EXPECT_FALSE(test_support::PathExists(busy.Append(L"free.txt")));
  EXPECT_FALSE(test_support::PathExists(linked.Append(L"a.txt")));
  EXPECT_TRUE(test_support::PathExists(outside.Append(L"keep.txt")));
}

// Items moved into a place end as that place does once it has been dealt
// with; items moved elsewhere (a sibling whose name extends the place's
// among them) stay as they were.
TEST_F(RecordTest, MovedItemsSettleWithThePlaceTheyWentTo) {
  const base::FilePath park = scratch_.path().Append(L"park");
  // Its name begins with park's, so settling park must leave items moved here untouched.
  const base::FilePath sibling = scratch_.path().Append(L"park2");
  ASSERT_TRUE(base::CreateDirectoryTree(park));
  ASSERT_TRUE(base::CreateDirectoryTree(sibling));
  // ~b_1.dll exists in the park; ~a_1.dll never did, so a counts as gone with the place.
  ASSERT_TRUE(test_support::WriteStringToFile(park.Append(L"~b_1.dll"), "x"));
  ASSERT_TRUE(test_support::WriteStringToFile(sibling.Append(L"~c_1"), "x"));
  UninstallRecord* record = UninstallRecord::GetInstance();
  // Gone with its place, still there, and moved elsewhere.
  record->Moved(UninstallRecord::ITEM_FILE, base::FilePath(L"C:\\a.dll"),
                park.Append(L"~a_1.dll"), UninstallRecord::REASON_IN_USE,
                ERROR_SHARING_VIOLATION);
  record->Moved(UninstallRecord::ITEM_FILE, base::FilePath(L"C:\\b.dll"),
                park.Append(L"~b_1.dll"), UninstallRecord::REASON_NONE, 0);
  record->Moved(UninstallRecord::ITEM_DIRECTORY, base::FilePath(L"C:\\c"),
                sibling.Append(L"~c_1"), UninstallRecord::REASON_NONE, 0);

  // Without the second flag only items whose moved-to file is gone change: a becomes removed with
  // moved_to, reason and error cleared, and b, still present, stays moved.
  record->SettleMoved(park, false);
  std::vector<UninstallRecord::Item> items = Items();
  ASSERT_EQ(3u, items.size());
  EXPECT_EQ(UninstallRecord::ACTION_REMOVED, items[0].action);
  EXPECT_EQ(L"", items[0].moved_to);
  EXPECT_EQ(UninstallRecord::REASON_NONE, items[0].reason);
  EXPECT_EQ(0u, items[0].error);
  EXPECT_EQ(UninstallRecord::ACTION_MOVED, items[1].action);
  EXPECT_EQ(UninstallRecord::ACTION_MOVED, items[2].action);

  // With the flag, b, still in the park, becomes scheduled and keeps moved_to; the settled a and
  // the sibling's c are unchanged.
  record->SettleMoved(park, true);
  items = Items();
  EXPECT_EQ(UninstallRecord::ACTION_REMOVED, items[0].action);
  EXPECT_EQ(UninstallRecord::ACTION_SCHEDULED, items[1].action);
  EXPECT_EQ(park.Append(L"~b_1.dll").value(), items[1].moved_to);
  EXPECT_EQ(UninstallRecord::ACTION_MOVED, items[2].action);
  EXPECT_TRUE(UninstallRecord::GetInstance()->GetSnapshot().HasScheduledItems());
}

}  // namespace
