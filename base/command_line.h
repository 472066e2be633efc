#ifndef BASE_COMMAND_LINE_H_
#define BASE_COMMAND_LINE_H_

#include <map>
#include <string>
#include <vector>

namespace base {

// A program path, its switches and its plain arguments, parsed from the
// Windows command-line string or an argument vector, and turned back into a
// correctly quoted command-line string.
//
// Switches start with "--", "-" or "/" (tried in that order); names are
// ASCII case-insensitive; "--" alone ends switch parsing.
class CommandLine {
 public:
  typedef std::wstring StringType;
  typedef std::vector<StringType> StringVector;
  typedef std::map<std::string, StringType> SwitchMap;

  enum NoProgram { NO_PROGRAM };

  // A command line without a program: argv holds one empty element.
  explicit CommandLine(NoProgram no_program);
  ~CommandLine();

  // Creates the process-wide instance from GetCommandLineW() unless it
  // exists already. Returns false when it already existed.
  static bool Init();
  // Destroys the process-wide instance (tests only).
  static void Reset();
  // The process-wide instance, or NULL before Init.
  static CommandLine* ForCurrentProcess();

  // Parses a Windows command-line string (CommandLineToArgvW rules).
  void ParseFromString(const std::wstring& command_line);
  // Initialises from an argument vector; element 0 is the program.
  void InitFromArgv(int argc, const wchar_t* const* argv);
  void InitFromArgv(const StringVector& argv);

  std::wstring GetProgram() const;
  void SetProgram(const std::wstring& program);

  bool HasSwitch(const std::string& switch_string) const;
  // The value, or empty when absent or not pure ASCII.
  std::string GetSwitchValueASCII(const std::string& switch_string) const;
  // The value, or empty when absent.
  StringType GetSwitchValueNative(const std::string& switch_string) const;
  const SwitchMap& GetSwitches() const { return switches_; }

  void AppendSwitch(const std::string& switch_string);
  void AppendSwitchNative(const std::string& switch_string,
                          const StringType& value);
  void AppendSwitchASCII(const std::string& switch_string,
                         const std::string& value);

  // Appends a plain argument given in UTF-8 / in native form.
  void AppendArg(const std::string& value);
  void AppendArgNative(const StringType& value);

  const StringVector& argv() const { return argv_; }
  // Plain arguments (everything after the switches).
  StringVector GetArgs() const;

  // The whole command line, program first, quoted so that the Windows
  // splitting rules give every element back unchanged (an empty argument
  // is written as "").
  StringType GetCommandLineString() const;

 private:
  StringVector argv_;
  SwitchMap switches_;
  size_t begin_args_;

  static CommandLine* current_process_commandline_;

  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;
};

}  // namespace base

#endif  // BASE_COMMAND_LINE_H_
