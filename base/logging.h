#ifndef BASE_LOGGING_H_
#define BASE_LOGGING_H_

#include <sstream>
#include <string>

#include <windows.h>

// Process-wide logging. Every line starts with a bracketed header:
//   [pid:tid:MMDD/hhmmss:tick:LEVEL:file.cc(line)] text
// Lines go to the log file (under a named cross-process mutex), and after
// InitLogging also to the debugger output and standard error.
//
//   LOG(INFO) << "text " << 42;      VLOG(1) << "verbose";
//   CHECK(cond) << "extra";          CHECK_EQ(a, b);
//   DCHECK(cond);                    // debug checks are off: compiled out
//
// A failed CHECK logs at FATAL and ends the process with exit code 1.

namespace logging {

typedef int LogSeverity;
const LogSeverity LOG_VERBOSE = -1;
const LogSeverity LOG_INFO = 0;
const LogSeverity LOG_WARNING = 1;
const LogSeverity LOG_ERROR = 2;
const LogSeverity LOG_ERROR_REPORT = 3;
const LogSeverity LOG_FATAL = 4;
const LogSeverity LOG_NUM_SEVERITIES = 5;
// <windows.h> defines ERROR as 0, so LOG(ERROR) arrives here as LOG(0).
const LogSeverity LOG_0 = LOG_ERROR;

enum OldFileDeletionState { DELETE_OLD_LOG_FILE, APPEND_TO_OLD_LOG_FILE };

// Sets the log file and switches output to file and debugger output.
// Reads the switches "v" and "vmodule" of the process command line.
// Returns whether the log file could be opened.
bool InitLogging(const wchar_t* log_file, OldFileDeletionState delete_old);

// Header fields; the timestamp is on from the start, the others off.
void SetLogItems(bool enable_process_id, bool enable_thread_id,
                 bool enable_timestamp, bool enable_tickcount);

void SetMinLogLevel(int level);
int GetMinLogLevel();
// Verbosity in effect for VLOG: -GetMinLogLevel() when that is negative.
int GetVlogVerbosity();

// Whether debug checks are on; they never are in this program.
inline bool DebugChecksEnabled() { return false; }

// The text of one log statement. Wide text (wchar_t* and std::wstring) is
// written as UTF-8 wherever the statement stands, whatever operator<< the
// surrounding namespace declares; everything else goes to the std::ostream.
class LogStream : public std::ostringstream {
 public:
  template <class T>
  LogStream& operator<<(const T& value) {
    static_cast<std::ostream&>(*this) << value;
    return *this;
  }
  LogStream& operator<<(const wchar_t* text);
  LogStream& operator<<(wchar_t* text) {
    return *this << static_cast<const wchar_t*>(text);
  }
  LogStream& operator<<(const std::wstring& text);
  LogStream& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    manipulator(*this);
    return *this;
  }
  LogStream& operator<<(std::ios_base& (*manipulator)(std::ios_base&)) {
    manipulator(*this);
    return *this;
  }
};

// One log statement: built on the caller's stack, emitted by the destructor.
// The caller's last-error code is saved first and is the same again while
// the text is streamed and after the line is written.
class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity);
  // For failed checks: the message starts with "Check failed: " + *result.
  LogMessage(const char* file, int line, LogSeverity severity,
             std::string* result);
  ~LogMessage();

  LogStream& stream() { return stream_; }

 private:
  void Init(const char* file, int line);

  LogSeverity severity_;
  LogStream stream_;
  DWORD last_error_;

  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
};

// Turns "x != y" into "x != y (1 vs. 2)" for the CHECK_xx forms.
template <class T1, class T2>
std::string* MakeCheckOpString(const T1& v1, const T2& v2, const char* names) {
  std::ostringstream ss;
  ss << names << " (" << v1 << " vs. " << v2 << ")";
  return new std::string(ss.str());
}

#define LUMO_DEFINE_CHECK_OP_IMPL(name, op)                                  \
  template <class T1, class T2>                                             \
  inline std::string* Check##name##Impl(const T1& v1, const T2& v2,        \
                                        const char* names) {                \
    if (v1 op v2) return NULL;                                              \
    return MakeCheckOpString(v1, v2, names);                                \
  }
LUMO_DEFINE_CHECK_OP_IMPL(EQ, ==)
LUMO_DEFINE_CHECK_OP_IMPL(NE, !=)
LUMO_DEFINE_CHECK_OP_IMPL(LE, <=)
LUMO_DEFINE_CHECK_OP_IMPL(LT, <)
LUMO_DEFINE_CHECK_OP_IMPL(GE, >=)
LUMO_DEFINE_CHECK_OP_IMPL(GT, >)
#undef LUMO_DEFINE_CHECK_OP_IMPL

// Swallows a stream expression so that a disabled statement still compiles.
class LogMessageVoidify {
 public:
  LogMessageVoidify() {}
  void operator&(std::ostream&) {}
};

// Streams wide text as UTF-8 into any narrow stream.
std::ostream& operator<<(std::ostream& out, const wchar_t* wstr);
std::ostream& operator<<(std::ostream& out, const std::wstring& wstr);

}  // namespace logging

using logging::operator<<;

#define LOG_STREAM_INFO \
  logging::LogMessage(__FILE__, __LINE__, logging::LOG_INFO).stream()
#define LOG_STREAM_WARNING \
  logging::LogMessage(__FILE__, __LINE__, logging::LOG_WARNING).stream()
#define LOG_STREAM_ERROR \
  logging::LogMessage(__FILE__, __LINE__, logging::LOG_ERROR).stream()
#define LOG_STREAM_0 LOG_STREAM_ERROR
#define LOG_STREAM_ERROR_REPORT \
  logging::LogMessage(__FILE__, __LINE__, logging::LOG_ERROR_REPORT).stream()
#define LOG_STREAM_FATAL \
  logging::LogMessage(__FILE__, __LINE__, logging::LOG_FATAL).stream()

#define LOG_IS_ON(severity) \
  (logging::LOG_##severity >= logging::GetMinLogLevel())
#define VLOG_IS_ON(level) ((level) <= logging::GetVlogVerbosity())

#define LAZY_STREAM(stream, condition) \
  !(condition) ? (void)0 : logging::LogMessageVoidify() & (stream)

#define LOG(severity) LAZY_STREAM(LOG_STREAM_##severity, LOG_IS_ON(severity))
#define LOG_IF(severity, condition) \
  LAZY_STREAM(LOG_STREAM_##severity, LOG_IS_ON(severity) && (condition))
#define VLOG(level)                                                   \
  LAZY_STREAM(logging::LogMessage(__FILE__, __LINE__, -(level)).stream(), \
              VLOG_IS_ON(level))

// Checks that are always evaluated. A failure logs at FATAL, then exits(1).
#define CHECK(condition)                                  \
  LAZY_STREAM(LOG_STREAM_FATAL, !(condition))             \
      << "Check failed: " #condition ". "

// The empty branch keeps a following "else" of the caller with the caller's
// own "if".
#define CHECK_OP(name, op, val1, val2)                                      \
  if (std::string* _result = logging::Check##name##Impl(                    \
          (val1), (val2), #val1 " " #op " " #val2);                        \
      !_result) {                                                           \
  } else                                                                    \
    logging::LogMessage(__FILE__, __LINE__, logging::LOG_FATAL, _result)    \
        .stream()

#define CHECK_EQ(val1, val2) CHECK_OP(EQ, ==, val1, val2)
#define CHECK_NE(val1, val2) CHECK_OP(NE, !=, val1, val2)
#define CHECK_LE(val1, val2) CHECK_OP(LE, <=, val1, val2)
#define CHECK_LT(val1, val2) CHECK_OP(LT, <, val1, val2)
#define CHECK_GE(val1, val2) CHECK_OP(GE, >=, val1, val2)
#define CHECK_GT(val1, val2) CHECK_OP(GT, >, val1, val2)

// Debug checks are off: neither the condition nor the message is evaluated,
// but both must still compile.
#define DCHECK(condition) \
  while (false) LAZY_STREAM(LOG_STREAM_ERROR_REPORT, !(condition))
#define DCHECK_EQ(val1, val2) DCHECK((val1) == (val2))
#define DCHECK_NE(val1, val2) DCHECK((val1) != (val2))
#define DCHECK_LE(val1, val2) DCHECK((val1) <= (val2))
#define DCHECK_LT(val1, val2) DCHECK((val1) < (val2))
#define DCHECK_GE(val1, val2) DCHECK((val1) >= (val2))
#define DCHECK_GT(val1, val2) DCHECK((val1) > (val2))
#define NOTREACHED() DCHECK(false)
#define DLOG(severity) while (false) LOG(severity)

#endif  // BASE_LOGGING_H_
