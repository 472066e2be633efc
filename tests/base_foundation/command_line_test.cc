/*
 * Tests base::CommandLine on Windows: splitting argv vectors and whole strings into a program,
 * lowercased switches and plain arguments, appending switches and arguments, and quoting in
 * GetCommandLineString. Quoting is checked against CommandLineToArgvW and by reparsing with
 * ParseFromString, so a built string must parse back to the same values. Each test uses its own
 * NO_PROGRAM instance, except the last, which resets and initialises the process-wide one.
 */
#include "base/command_line.h"

#include <map>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

#include "gtest/gtest.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"

namespace {

typedef std::map<std::string, std::wstring> Switches;
typedef std::vector<std::wstring> Args;

// What CommandLineToArgvW makes of |text|.
Args SplitLikeWindows(const std::wstring& text) {
  int count = 0;
  // CommandLineToArgvW returns one block, released with LocalFree, or null on failure, which
  // leaves the result empty.
  wchar_t** argv = CommandLineToArgvW(text.c_str(), &count);
  Args args;
  if (!argv) return args;
  for (int i = 0; i < count; ++i) args.push_back(argv[i]);
  LocalFree(argv);
  return args;
}

Switches SwitchesOf(const base::CommandLine& command_line) {
  // Copied into a std::map so expected switches compare by content in key order.
  return Switches(command_line.GetSwitches().begin(),
                  command_line.GetSwitches().end());
}

// argv is the input to InitFromArgv; the other fields are what the parsed object must report.
struct VectorCase {
  std::vector<std::wstring> argv;
  std::wstring program;
  Switches switches;
  Args args;
  std::wstring command_line_string;
};

TEST(CommandLineTest, InitFromArgvParsesSwitchesArgsAndQuotesTheString) {
  const VectorCase cases[] = {
      // The terminator ends switch parsing and is kept as an argument.
      {{L"prog", L"--a=1", L"--", L"--b"},
       L"prog", {{"a", L"1"}}, {L"--", L"--b"}, L"prog --a=1 -- --b"},
      // Every prefix, ASCII case folded in the name but not in the value.
      {{L"prog", L"--TEMP"}, L"prog", {{"temp", L""}}, {}, L"prog --temp"},
      {{L"prog", L"/temp"}, L"prog", {{"temp", L""}}, {}, L"prog /temp"},
      {{L"prog", L"-Temp=X"}, L"prog", {{"temp", L"X"}}, {}, L"prog -temp=X"},
      // The second value wins; both elements stay in argv.
      {{L"prog", L"--a=1", L"--A=2"},
       L"prog", {{"a", L"2"}}, {}, L"prog --a=1 --a=2"},
      // Switches come before the plain arguments in argv.
      {{L"prog", L"plain", L"--s=v", L"other"},
       L"prog", {{"s", L"v"}}, {L"plain", L"other"},
       L"prog --s=v plain other"},
      // A quoted value ending in a backslash gets it doubled.
      {{L"prog", L"--dir=C:\\Program Files\\"},
       L"prog", {{"dir", L"C:\\Program Files\\"}}, {},
       L"prog --dir=\"C:\\Program Files\\\\\""},
      {{L"prog", L"--q=say \"hi\""},
       L"prog", {{"q", L"say \"hi\""}}, {}, L"prog --q=\"say \\\"hi\\\"\""},
      // White space around the program and each element is trimmed,
      // including the wide kinds.
      {{L"  C:\\Program Files\\Lumo\\u.exe \t", L"\u3000 --x=1 \u00a0\u2028"},
       L"C:\\Program Files\\Lumo\\u.exe", {{"x", L"1"}}, {},
       L"\"C:\\Program Files\\Lumo\\u.exe\" --x=1"},
      // Only the first "=" separates; an empty value writes no "=".
      {{L"prog", L"--a=b=c", L"--e="},
       L"prog", {{"a", L"b=c"}, {"e", L""}}, {}, L"prog --a=b=c --e"},
      // A prefix alone is a switch with an empty name.
      {{L"prog", L"-", L"/"}, L"prog", {{"", L""}}, {}, L"prog - /"},
      // After the terminator nothing is a switch, not even another "--".
      {{L"prog", L"--", L"--", L"-x"},
       L"prog", {}, {L"--", L"--", L"-x"}, L"prog -- -- -x"},
      // Plain arguments: backslashes inside stay single, empty ones survive.
      {{L"prog", L"a\\b", L"c d", L""},
       L"prog", {}, {L"a\\b", L"c d", L""}, L"prog \"a\\b\" \"c d\" \"\""},
      {{}, L"", {}, {}, L""},
  };
  for (const VectorCase& c : cases) {
    // An empty argv has an empty command line string, which would make a blank trace label.
    const std::wstring label =
        c.argv.empty() ? L"(empty)" : c.command_line_string;
    SCOPED_TRACE(base::WideToUTF8(label));
    base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
    command_line.InitFromArgv(c.argv);
    EXPECT_EQ(c.program, command_line.GetProgram());
    EXPECT_EQ(c.switches, SwitchesOf(command_line));
    EXPECT_EQ(c.args, command_line.GetArgs());
    EXPECT_EQ(c.command_line_string, command_line.GetCommandLineString());
  }
}

TEST(CommandLineTest, LookupsIgnoreAsciiCase) {
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.InitFromArgv({L"prog", L"--Log-Level=Debug"});
  // Names are lowercased on both sides but must match whole: "log" does not find "log-level".
  EXPECT_TRUE(command_line.HasSwitch("log-level"));
  EXPECT_TRUE(command_line.HasSwitch("LOG-LEVEL"));
  EXPECT_EQ("Debug", command_line.GetSwitchValueASCII("Log-Level"));
  EXPECT_EQ(L"Debug", command_line.GetSwitchValueNative("LOG-level"));
  EXPECT_FALSE(command_line.HasSwitch("log"));
  EXPECT_EQ("", command_line.GetSwitchValueASCII("missing"));
  EXPECT_EQ(L"", command_line.GetSwitchValueNative("missing"));
}

TEST(CommandLineTest, NonAsciiValueIsEmptyAsAsciiAndIntactNatively) {
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.InitFromArgv({L"prog", L"--name=Lumo\u5378\u8f7d", L"--plain=x"});
  EXPECT_TRUE(command_line.HasSwitch("name"));
  // The switch is present, yet its ASCII value is empty because the value is not ASCII; the native
  // value is whole.
  EXPECT_EQ("", command_line.GetSwitchValueASCII("name"));
  EXPECT_EQ(L"Lumo\u5378\u8f7d", command_line.GetSwitchValueNative("name"));
  EXPECT_EQ("x", command_line.GetSwitchValueASCII("plain"));
}

TEST(CommandLineTest, NewInstanceHoldsOneEmptyProgram) {
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  // Before any initialisation argv holds one empty program element, and the string built from it
  // is empty, not a pair of quotes.
  EXPECT_EQ(Args(1, L""), command_line.argv());
  EXPECT_TRUE(command_line.GetSwitches().empty());
  EXPECT_TRUE(command_line.GetArgs().empty());
  EXPECT_EQ(L"", command_line.GetCommandLineString());
}

TEST(CommandLineTest, AppendedSwitchesGoBeforeTheArguments) {
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  // Surrounding white space, CR LF included, is trimmed from the program.
  command_line.SetProgram(L" C:\\Lumo\\u.exe\r\n");
  command_line.AppendArg("file");
  // A name without a prefix gets "--", a given prefix is kept, and every name is lowercased;
  // switches land before "file" although it was appended first.
  command_line.AppendSwitch("Quiet");
  command_line.AppendSwitchASCII("--level", "2");
  command_line.AppendSwitchNative("/Mode", L"x y");
  // The narrow argument is read as UTF-8 and stored wide; having no space or backslash, it is
  // written unquoted.
  command_line.AppendArg("\xe4\xb8\xad\xe6\x96\x87");  // UTF-8

  EXPECT_EQ((Args{L"C:\\Lumo\\u.exe", L"--quiet", L"--level=2", L"/mode=x y",
                  L"file", L"\u4e2d\u6587"}),
            command_line.argv());
  EXPECT_EQ((Switches{{"quiet", L""}, {"level", L"2"}, {"mode", L"x y"}}),
            SwitchesOf(command_line));
  EXPECT_EQ(
      L"\"C:\\Lumo\\u.exe\" --quiet --level=2 /mode=\"x y\" file \u4e2d\u6587",
      command_line.GetCommandLineString());
}

// The command lines the uninstaller builds for its children.
TEST(CommandLineTest, ChildCommandLines) {
  base::CommandLine relaunch(base::CommandLine::NO_PROGRAM);
  relaunch.SetProgram(L"C:\\users\\me\\Temp\\lumo_setup_42\\uninst.exe");
  relaunch.AppendArg("--temp");
  const std::wstring relaunch_string = relaunch.GetCommandLineString();
  EXPECT_EQ(L"\"C:\\users\\me\\Temp\\lumo_setup_42\\uninst.exe\" --temp",
            relaunch_string);
  base::CommandLine seen_by_copy(base::CommandLine::NO_PROGRAM);
  // The relaunched child must see "--temp" as a switch, though it was added with AppendArg.
  seen_by_copy.ParseFromString(relaunch_string);
  EXPECT_TRUE(seen_by_copy.HasSwitch("temp"));

  base::CommandLine regsvr(base::CommandLine::NO_PROGRAM);
  regsvr.SetProgram(L"C:\\windows\\system32\\regsvr32.exe");
  // Added with AppendArg, "/s" and "/u" stay plain arguments in the order given, ahead of the DLL
  // path.
  regsvr.AppendArg("/s");
  regsvr.AppendArg("/u");
  regsvr.AppendArgNative(L"C:\\Program Files\\Lumo\\a.dll");
  EXPECT_EQ(L"\"C:\\windows\\system32\\regsvr32.exe\" /s /u "
            L"\"C:\\Program Files\\Lumo\\a.dll\"",
            regsvr.GetCommandLineString());

  base::CommandLine side(base::CommandLine::NO_PROGRAM);
  side.SetProgram(L"uninst.exe");
  side.AppendArg("/S");
  EXPECT_EQ(L"uninst.exe /S", side.GetCommandLineString());
}

// Whatever an argument or switch value holds, Windows splits the string
// back into exactly that text.
TEST(CommandLineTest, QuotingSurvivesWindowsSplitting) {
  // Values cover empty text, trailing backslashes, quotes next to backslash runs, a UNC prefix and
  // non-ASCII text, each used as a switch value and as an argument.
  const wchar_t* const values[] = {
      L"", L"plain", L"two words", L"tab\there", L"trailing\\",
      L"C:\\Program Files\\", L"quote\"inside", L"\\\"", L"a\\\\\"b",
      L"back\\\\slashes\\\\", L"\"", L"\\\\server\\share", L"\u4e2d\u6587 x",
  };
  for (const wchar_t* value : values) {
    SCOPED_TRACE(base::WideToUTF8(value));
    base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
    command_line.SetProgram(L"C:\\Program Files\\Lumo\\prog.exe");
    command_line.AppendSwitchNative("val", value);
    command_line.AppendArgNative(value);
    const std::wstring text = command_line.GetCommandLineString();

    const Args split = SplitLikeWindows(text);
    // Exactly three elements: no value may split on its spaces or swallow a neighbour.
    ASSERT_EQ(3u, split.size()) << base::WideToUTF8(text);
    EXPECT_EQ(L"C:\\Program Files\\Lumo\\prog.exe", split[0]);
    // An empty value is written as the bare switch with no "=", while the empty argument survives
    // as "".
    EXPECT_EQ(*value ? L"--val=" + std::wstring(value) : L"--val", split[1]);
    EXPECT_EQ(value, split[2]);

    base::CommandLine reparsed(base::CommandLine::NO_PROGRAM);
    reparsed.ParseFromString(text);
    EXPECT_EQ(value, reparsed.GetSwitchValueNative("val"));
    EXPECT_EQ(Args(1, value), reparsed.GetArgs());
  }
}

TEST(CommandLineTest, ParseFromStringTrimsAndSplits) {
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.ParseFromString(
      L" \t\"C:\\Program Files\\u.exe\"  --Temp \"--dir=C:\\a b\\\\\" x\r\n");
  // The leading space and tab and the trailing CR LF are trimmed, the quoted program keeps its
  // space, and the doubled backslash before the closing quote of the --dir element collapses to
  // one.
  EXPECT_EQ(L"C:\\Program Files\\u.exe", command_line.GetProgram());
  EXPECT_EQ((Switches{{"temp", L""}, {"dir", L"C:\\a b\\"}}),
            SwitchesOf(command_line));
  EXPECT_EQ(Args{L"x"}, command_line.GetArgs());

  base::CommandLine blank(base::CommandLine::NO_PROGRAM);
  // Only white space, the ideographic space included, leaves the single empty program element a
  // new instance has.
  blank.ParseFromString(L" \t\r\n\u3000");
  EXPECT_EQ(Args(1, L""), blank.argv());
}

TEST(CommandLineTest, ProcessWideInstanceComesFromGetCommandLine) {
  // Reset clears the process-wide instance, so Init below builds it from GetCommandLineW whatever
  // ran before; a second Init returns false and keeps it.
  base::CommandLine::Reset();
  EXPECT_EQ(nullptr, base::CommandLine::ForCurrentProcess());

  EXPECT_TRUE(base::CommandLine::Init());
  base::CommandLine* current = base::CommandLine::ForCurrentProcess();
  ASSERT_NE(nullptr, current);
  EXPECT_FALSE(base::CommandLine::Init());
  EXPECT_EQ(current, base::CommandLine::ForCurrentProcess());

  base::CommandLine expected(base::CommandLine::NO_PROGRAM);
  expected.ParseFromString(GetCommandLineW());
  EXPECT_EQ(expected.argv(), current->argv());
  // Only the lowercased tail is compared, so neither the directory nor the letter case of the
  // launch path matters.
  const std::wstring program = base::StringToLowerASCII(current->GetProgram());
  const std::wstring name = L"base_foundation_tests.exe";
  ASSERT_GE(program.size(), name.size());
  EXPECT_EQ(name, program.substr(program.size() - name.size()));
}

}  // namespace
