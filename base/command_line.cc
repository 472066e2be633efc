/*
 * Parses a Windows command line into a program, a map of switches and a list of plain arguments,
 * and rebuilds a quoted command-line string from them. ParseFromString trims the text, splits it
 * with CommandLineToArgvW and passes the vector to InitFromArgv. InitFromArgv resets argv_,
 * switches_ and begin_args_ and sends each element to AppendSwitchNative or AppendArgNative. argv_
 * holds the program at index 0, switches in [1, begin_args_) and plain arguments after them.
 * GetCommandLineString walks argv_ with the same "--" rule and quotes each part. The process-wide
 * instance is created once by Init and deleted by Reset.
 */
#include "base/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"

namespace base {

// NULL until Init runs, and NULL again after Reset.
CommandLine* CommandLine::current_process_commandline_ = NULL;

namespace {

// Tried in this order, so "--" wins over "-".
const wchar_t* const kSwitchPrefixes[] = {L"--", L"-", L"/"};
// The ASCII copy of the prefixes, used by AppendSwitchNative to strip a prefix from a switch name;
// it keeps the same order for the same reason.
const char* const kSwitchPrefixesASCII[] = {"--", "-", "/"};
const wchar_t kSwitchTerminator[] = L"--";
const wchar_t kSwitchValueSeparator = L'=';

// White space trimmed around the command line and each of its elements.
bool IsUnicodeWhitespace(wchar_t c) {
  return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 ||
         c == 0x00A0 || c == 0x1680 || c == 0x180E ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x200C || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::wstring TrimWhitespace(const std::wstring& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsUnicodeWhitespace(text[begin])) ++begin;
  while (end > begin && IsUnicodeWhitespace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Returns the length of the first prefix that matches. Because "--" is tried before "-", "--foo"
// gives 2, "-foo" and "/foo" give 1, and "foo" gives 0.
size_t GetSwitchPrefixLength(const std::wstring& text) {
  for (const wchar_t* prefix : kSwitchPrefixes) {
    const size_t length = wcslen(prefix);
    if (text.compare(0, length, prefix) == 0) return length;
  }
  return 0;
}

// Splits |element| into its switch text (prefix included, up to the first
// "=") and value. Returns false when it does not start with a prefix.
bool IsSwitch(const std::wstring& element, std::wstring* switch_text,
              std::wstring* value) {
  switch_text->clear();
  value->clear();
  if (GetSwitchPrefixLength(element) == 0) return false;
  // Only the first "=" splits: "--a=b=c" gives "--a" and "b=c". Without "=", substr(0, npos) takes
  // the whole element and the value stays empty.
  const size_t separator = element.find(kSwitchValueSeparator);
  *switch_text = element.substr(0, separator);
  if (separator != std::wstring::npos) *value = element.substr(separator + 1);
  return true;
}

// Quotes |arg| so that CommandLineToArgvW gives it back unchanged. Text
// without characters the splitter treats specially is written as it is.
std::wstring QuoteForCommandLineArg(const std::wstring& arg) {
  // Only a space, tab, backslash or quote forces quoting, so "abc" is returned unchanged.
  if (arg.find_first_of(L" \t\\\"") == std::wstring::npos) return arg;

  std::wstring out(1, L'"');
  for (size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] == L'\\') {
      // A run of backslashes is doubled only before a quote or at the end,
      // where the closing quote follows.
      const size_t run_start = i;
      while (i < arg.size() && arg[i] == L'\\') ++i;
      const size_t run = i - run_start;
      // For "a\" the run of one backslash ends the text, so it is doubled and the result is "a\\"
      // in quotes, which the splitter reads back as one backslash. For a\"b the run is doubled and
      // the quote is escaped.
      const bool doubled = i == arg.size() || arg[i] == L'"';
      out.append(doubled ? run * 2 : run, L'\\');
      // Steps back one place so that the loop's ++i lands on the character after the run and does
      // not skip it.
      --i;
    } else if (arg[i] == L'"') {
      out += L"\\\"";
    } else {
      out += arg[i];
    }
  }
  out += L'"';
  return out;
}

// An argument that would vanish from the string (empty) is written as "".
std::wstring QuoteArgument(const std::wstring& arg) {
  return arg.empty() ? std::wstring(L"\"\"") : QuoteForCommandLineArg(arg);
}

}  // namespace

// argv_ starts with one empty program slot, and begin_args_ = 1 marks the switch section as empty.
CommandLine::CommandLine(NoProgram no_program)
    : argv_(1), begin_args_(1) {}

CommandLine::~CommandLine() {}

// static
bool CommandLine::Init() {
  // An existing instance is never replaced.
  if (current_process_commandline_) return false;
  current_process_commandline_ = new CommandLine(NO_PROGRAM);
  current_process_commandline_->ParseFromString(::GetCommandLineW());
  return true;
}

// static
void CommandLine::Reset() {
  delete current_process_commandline_;
  current_process_commandline_ = NULL;
}

// static
CommandLine* CommandLine::ForCurrentProcess() {
  // Release builds drop the DCHECK, so a call before Init returns NULL.
  DCHECK(current_process_commandline_);
  return current_process_commandline_;
}

void CommandLine::ParseFromString(const std::wstring& command_line) {
  const std::wstring trimmed = TrimWhitespace(command_line);
  // Empty or all-whitespace input leaves the object untouched. CommandLineToArgvW would instead
  // return the executable path for an empty string.
  if (trimmed.empty()) return;

  int num_args = 0;
  wchar_t** args = ::CommandLineToArgvW(trimmed.c_str(), &num_args);
  // On failure the object stays as it was. The array from CommandLineToArgvW must be freed with
  // LocalFree.
  if (!args) return;
  InitFromArgv(num_args, args);
  ::LocalFree(args);
}

void CommandLine::InitFromArgv(int argc, const wchar_t* const* argv) {
  StringVector new_argv;
  // Null entries become empty strings, so the vector keeps all argc elements.
  for (int i = 0; i < argc; ++i) new_argv.push_back(argv[i] ? argv[i] : L"");
  InitFromArgv(new_argv);
}

void CommandLine::InitFromArgv(const StringVector& argv) {
  // Resetting first means a second call replaces the earlier contents instead of adding to them.
  argv_ = StringVector(1);
  switches_.clear();
  begin_args_ = 1;
  SetProgram(argv.empty() ? std::wstring() : argv[0]);

  bool parse_switches = true;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::wstring arg = TrimWhitespace(argv[i]);
    std::wstring switch_text;
    std::wstring value;
    // Once a trimmed element equals "--", the flag stays false. The "--" itself and every later
    // element, even "-x", become plain arguments.
    parse_switches &= arg != kSwitchTerminator;
    if (parse_switches && IsSwitch(arg, &switch_text, &value))
      AppendSwitchNative(WideToUTF8(switch_text), value);
    else
      AppendArgNative(arg);
  }
}

std::wstring CommandLine::GetProgram() const { return argv_[0]; }

void CommandLine::SetProgram(const std::wstring& program) {
  argv_[0] = TrimWhitespace(program);
}

bool CommandLine::HasSwitch(const std::string& switch_string) const {
  // Keys are stored in lower case and without their prefix, so the query must be given without
  // "--".
  return switches_.find(StringToLowerASCII(switch_string)) != switches_.end();
}

std::string CommandLine::GetSwitchValueASCII(
    const std::string& switch_string) const {
  const StringType value = GetSwitchValueNative(switch_string);
  // A value with any non-ASCII character gives an empty string, the same result as a missing
  // switch.
  if (!IsStringASCII(value)) return std::string();
  return WideToASCII(value);
}

CommandLine::StringType CommandLine::GetSwitchValueNative(
    const std::string& switch_string) const {
  SwitchMap::const_iterator it =
      switches_.find(StringToLowerASCII(switch_string));
  return it == switches_.end() ? StringType() : it->second;
}

void CommandLine::AppendSwitch(const std::string& switch_string) {
  AppendSwitchNative(switch_string, StringType());
}

void CommandLine::AppendSwitchNative(const std::string& switch_string,
                                     const StringType& value) {
  // The name is lowercased for both the map key and the argv element, so "--Foo" is stored as
  // "foo" and written back as "--foo".
  const std::string name = StringToLowerASCII(switch_string);
  size_t prefix_length = 0;
  for (const char* prefix : kSwitchPrefixesASCII) {
    const size_t length = strlen(prefix);
    if (name.compare(0, length, prefix) == 0) {
      prefix_length = length;
      break;
    }
  }
  // A repeated switch overwrites the map value, but each call inserts another argv element, so
  // both occurrences stay in argv_ and in GetCommandLineString.
  switches_[name.substr(prefix_length)] = value;

  StringType element = UTF8ToWide(name);
  // A bare name gets "--", so AppendSwitch("foo") writes "--foo". A name given with "/" keeps its
  // "/".
  if (prefix_length == 0) element = kSwitchPrefixes[0] + element;
  if (!value.empty()) element += kSwitchValueSeparator + value;
  // Inserting at begin_args_ keeps switches ahead of plain arguments. After AppendArg("x") and
  // then AppendSwitch("y"), argv_ is [program, "--y", "x"].
  argv_.insert(argv_.begin() + begin_args_, element);
  ++begin_args_;
}

void CommandLine::AppendSwitchASCII(const std::string& switch_string,
                                    const std::string& value) {
  AppendSwitchNative(switch_string, ASCIIToWide(value));
}

void CommandLine::AppendArg(const std::string& value) {
  DCHECK(IsStringUTF8(value));
  AppendArgNative(UTF8ToWide(value));
}

void CommandLine::AppendArgNative(const StringType& value) {
  argv_.push_back(value);
}

CommandLine::StringVector CommandLine::GetArgs() const {
  // Starts at begin_args_, so a "--" terminator and any switch-like text after it are included.
  return StringVector(argv_.begin() + begin_args_, argv_.end());
}

CommandLine::StringType CommandLine::GetCommandLineString() const {
  // The program goes through QuoteForCommandLineArg rather than QuoteArgument, so an empty program
  // writes nothing before the first space.
  StringType result = QuoteForCommandLineArg(argv_[0]);
  bool parse_switches = true;
  for (size_t i = 1; i < argv_.size(); ++i) {
    const StringType& arg = argv_[i];
    StringType switch_text;
    StringType value;
    parse_switches &= arg != kSwitchTerminator;
    result += L' ';
    if (parse_switches && IsSwitch(arg, &switch_text, &value)) {
      // The switch text and the value are quoted separately: "--a=b c" comes out as --a="b c",
      // which the splitter joins back into one element.
      result += QuoteForCommandLineArg(switch_text);
      if (!value.empty())
        result += kSwitchValueSeparator + QuoteForCommandLineArg(value);
    } else {
      // QuoteArgument writes an empty argument as "", so it is not lost when the string is split
      // again.
      result += QuoteArgument(arg);
    }
  }
  return result;
}

}  // namespace base
