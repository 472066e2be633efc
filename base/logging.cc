#include "base/logging.h"

#include <limits.h>
#include <stdio.h>
#include <wchar.h>

#include <string>
#include <utility>
#include <vector>

#include "base/command_line.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"

namespace logging {

namespace {

const char* const kLogSeverityNames[LOG_NUM_SEVERITIES] = {
    "INFO", "WARNING", "ERROR", "ERROR_REPORT", "FATAL"};

enum LoggingDestination { LOG_ONLY_TO_FILE, LOG_TO_FILE_AND_SYSTEM_DEBUG_LOG };

// Settings are written during start-up, before other threads log.
int g_min_log_level = 0;
LoggingDestination g_logging_destination = LOG_ONLY_TO_FILE;
bool g_log_process_id = false;
bool g_log_thread_id = false;
bool g_log_timestamp = true;
bool g_log_tickcount = false;

// The log file name in effect: NULL until set by InitLogging or first needed
// ("debug.log" beside the executable).
std::wstring* g_log_file_name = NULL;
HANDLE g_log_file = NULL;
HANDLE g_log_mutex = NULL;

// The verbose-module table parsed from "vmodule". Kept, read by no site.
struct VlogInfo {
  VlogInfo(const std::string& v_switch, const std::string& vmodule_switch) {
    int level = 0;
    if (!v_switch.empty() && base::StringToInt(v_switch, &level) &&
        level != INT_MIN)
      SetMinLogLevel(-level);
    base::StringPairs pairs;
    base::SplitStringIntoKeyValuePairs(vmodule_switch, '=', ',', &pairs);
    for (const auto& pair : pairs) {
      int module_level = 0;
      if (base::StringToInt(pair.second, &module_level))
        vmodule_levels.push_back(std::make_pair(pair.first, module_level));
    }
  }
  std::vector<std::pair<std::string, int> > vmodule_levels;
};
VlogInfo* g_vlog_info = NULL;
VlogInfo* g_vlog_info_prev = NULL;

std::wstring DefaultLogFileName() {
  wchar_t module_name[MAX_PATH];
  DWORD length = GetModuleFileNameW(NULL, module_name, MAX_PATH);
  std::wstring log_name(module_name, length < MAX_PATH ? length : 0);
  const size_t last_backslash = log_name.rfind(L'\\');
  if (last_backslash != std::wstring::npos)
    log_name.erase(last_backslash + 1);
  else
    log_name.clear();
  log_name += L"debug.log";
  return log_name;
}

const std::wstring& LogFileName() {
  if (!g_log_file_name) g_log_file_name = new std::wstring(DefaultLogFileName());
  return *g_log_file_name;
}

// The name of the mutex that serialises writes to |file_name| across
// processes: "Global\\" and the path with "/" for every "\\".
std::wstring LockNameFor(const std::wstring& file_name) {
  std::wstring safe_name = file_name;
  for (wchar_t& c : safe_name)
    if (c == L'\\') c = L'/';
  return L"Global\\" + safe_name;
}

// The lock in effect and the name it was made under.
std::wstring* g_log_mutex_name = NULL;

// Sets up the lock for the log file in effect. Left undone (and retried on
// the next write) when the mutex cannot be created; the line is then
// written without it.
bool EnsureLock() {
  if (g_log_mutex) return true;
  const std::wstring mutex_name = LockNameFor(LogFileName());
  g_log_mutex = CreateMutexW(NULL, FALSE, mutex_name.c_str());
  if (!g_log_mutex) return false;
  delete g_log_mutex_name;
  g_log_mutex_name = new std::wstring(mutex_name);
  return true;
}

// Drops a lock that was made for another file (a line logged before
// InitLogging sets it up for the default file), so that every process that
// writes the same file takes the same lock.
void DropLockOfOtherFile() {
  if (!g_log_mutex || *g_log_mutex_name == LockNameFor(LogFileName())) return;
  CloseHandle(g_log_mutex);
  g_log_mutex = NULL;
}

// Whether the lock was taken; a mutex left by a process that ended while
// holding it (WAIT_ABANDONED) is owned now as well.
bool AcquireLock() {
  if (!g_log_mutex) return false;
  const DWORD result = WaitForSingleObject(g_log_mutex, INFINITE);
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void ReleaseLock(bool locked) {
  if (locked) ReleaseMutex(g_log_mutex);
}

// Opens the log file if it is not open yet, falling back to ".\debug.log".
bool InitializeLogFileHandle() {
  if (g_log_file) return true;
  HANDLE file = CreateFileW(LogFileName().c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE || file == NULL) {
    file = CreateFileW(L".\\debug.log", GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE || file == NULL) return false;
  }
  SetFilePointer(file, 0, NULL, FILE_END);
  g_log_file = file;
  return true;
}

void CloseLogFile() {
  if (!g_log_file) return;
  CloseHandle(g_log_file);
  g_log_file = NULL;
}

}  // namespace

bool InitLogging(const wchar_t* log_file, OldFileDeletionState delete_old) {
  const base::CommandLine* command_line =
      base::CommandLine::ForCurrentProcess();
  if (command_line && (command_line->HasSwitch("v") ||
                       command_line->HasSwitch("vmodule"))) {
    // A third initialisation with these switches is a programming error.
    CHECK(!g_vlog_info_prev);
    g_vlog_info_prev = g_vlog_info;
    g_vlog_info = new VlogInfo(command_line->GetSwitchValueASCII("v"),
                               command_line->GetSwitchValueASCII("vmodule"));
  }

  // The lock belongs to the new file.
  delete g_log_file_name;
  g_log_file_name = new std::wstring(log_file ? log_file : L"");
  DropLockOfOtherFile();
  EnsureLock();
  const bool locked = AcquireLock();

  CloseLogFile();
  g_logging_destination = LOG_TO_FILE_AND_SYSTEM_DEBUG_LOG;
  if (delete_old == DELETE_OLD_LOG_FILE) DeleteFileW(g_log_file_name->c_str());

  const bool opened = InitializeLogFileHandle();
  ReleaseLock(locked);
  return opened;
}

void SetLogItems(bool enable_process_id, bool enable_thread_id,
                 bool enable_timestamp, bool enable_tickcount) {
  g_log_process_id = enable_process_id;
  g_log_thread_id = enable_thread_id;
  g_log_timestamp = enable_timestamp;
  g_log_tickcount = enable_tickcount;
}

void SetMinLogLevel(int level) { g_min_log_level = level; }

int GetMinLogLevel() { return g_min_log_level; }

int GetVlogVerbosity() {
  if (g_min_log_level >= 0) return 0;
  return g_min_log_level == INT_MIN ? INT_MAX : -g_min_log_level;
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : severity_(severity) {
  Init(file, line);
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity,
                       std::string* result)
    : severity_(severity) {
  Init(file, line);
  stream_ << "Check failed: " << *result;
  delete result;
}

void LogMessage::Init(const char* file, int line) {
  last_error_ = GetLastError();

  const char* filename = file;
  for (const char* p = file; *p; ++p)
    if (*p == '\\' || *p == '/') filename = p + 1;

  stream_ << '[';
  if (g_log_process_id) stream_ << GetCurrentProcessId() << ':';
  if (g_log_thread_id) stream_ << GetCurrentThreadId() << ':';
  if (g_log_timestamp) {
    SYSTEMTIME local;
    GetLocalTime(&local);
    char stamp[16];
    snprintf(stamp, sizeof(stamp), "%02u%02u/%02u%02u%02u:",
             static_cast<unsigned>(local.wMonth), static_cast<unsigned>(local.wDay),
             static_cast<unsigned>(local.wHour), static_cast<unsigned>(local.wMinute),
             static_cast<unsigned>(local.wSecond));
    stream_ << stamp;
  }
  if (g_log_tickcount) stream_ << GetTickCount() << ':';
  if (severity_ >= 0 && severity_ < LOG_NUM_SEVERITIES)
    stream_ << kLogSeverityNames[severity_];
  else if (severity_ < 0)
    stream_ << "VERBOSE" << -severity_;
  else
    stream_ << "UNKNOWN";
  stream_ << ':' << filename << '(' << line << ")] ";

  // Building the header may have touched the thread's last error; the
  // caller may still stream GetLastError() into the message.
  SetLastError(last_error_);
}

LogMessage::~LogMessage() {
  stream_ << '\n';
  const std::string text = stream_.str();

  if (g_logging_destination == LOG_TO_FILE_AND_SYSTEM_DEBUG_LOG) {
    OutputDebugStringA(text.c_str());
    fwrite(text.data(), 1, text.size(), stderr);
    fflush(stderr);
  } else if (severity_ >= LOG_ERROR) {
    fwrite(text.data(), 1, text.size(), stderr);
    fflush(stderr);
  }

  // The named mutex keeps lines of several processes whole.
  EnsureLock();
  const bool locked = AcquireLock();
  if (InitializeLogFileHandle()) {
    SetFilePointer(g_log_file, 0, NULL, FILE_END);
    DWORD written = 0;
    WriteFile(g_log_file, text.data(), static_cast<DWORD>(text.size()),
              &written, NULL);
  }
  ReleaseLock(locked);

  if (severity_ == LOG_FATAL) {
    if (IsDebuggerPresent()) DebugBreak();
    // Other threads may hold locks: end at once rather than run exit code.
    TerminateProcess(GetCurrentProcess(), 1);
  }

  SetLastError(last_error_);
}

namespace {

// Converts without changing the thread's last error, which the statement
// may still stream after the wide text.
std::string WideToUTF8KeepingLastError(const wchar_t* text, size_t length) {
  const DWORD last_error = GetLastError();
  std::string utf8 = base::WideToUTF8(std::wstring(text, length));
  SetLastError(last_error);
  return utf8;
}

}  // namespace

LogStream& LogStream::operator<<(const wchar_t* text) {
  if (text)
    static_cast<std::ostream&>(*this)
        << WideToUTF8KeepingLastError(text, wcslen(text));
  return *this;
}

LogStream& LogStream::operator<<(const std::wstring& text) {
  static_cast<std::ostream&>(*this)
      << WideToUTF8KeepingLastError(text.data(), text.size());
  return *this;
}

std::ostream& operator<<(std::ostream& out, const wchar_t* wstr) {
  return out << base::WideToUTF8(wstr ? std::wstring(wstr) : std::wstring());
}

std::ostream& operator<<(std::ostream& out, const std::wstring& wstr) {
  return out << base::WideToUTF8(wstr);
}

}  // namespace logging
