#include <winsock2.h>

#include "UninstallCustomAction/task/uninstall_upload_result.h"

#include <shlobj.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/task_factory.h"
#include "base/strings/string_util.h"
#include "base/win/system_library.h"

namespace uninstall {

namespace {

// The report server. Its name is resolved once per process; while it does
// not resolve, the fallback address is used.
const char kReportServerHost[] = "report.kestrel.example";
const char kReportFallbackAddress[] = "192.0.2.10";
const uint16_t kReportServerPort = 443;

const int kMaxAttempts = 3;

// Bounds of one attempt. Together they keep three attempts within about
// half a minute; a refused connection fails at once.
const long kConnectTimeoutMs = 5000;
const DWORD kSendTimeoutMs = 5000;
const DWORD kReceiveTimeoutMs = 5000;

// Each text field of the record, in ANSI bytes with its terminating NUL.
const size_t kFieldSize = 260;
const size_t kRequestSize = 780;
// The reply is read once, at most this many bytes.
const size_t kReplySize = 260;
// The dotted server address, at most.
const size_t kMaxDottedAddress = 64;

const char kRequestFormat[] =
    "GET  Upload_Data\r\n"
    "VERSION: 1 \r\n"
    "MODULE_ID: 607 \r\n"
    "COMM:%s,%s,%s,%s,%lu,%lu,%lu\r\n"
    "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows Xp)\r\n"
    "Host: %s:%d\r\n"
    "Cache-Control: no-cache\r\n"
    "\r\n";

const char kSuccessMarker[] = "RESULT:";

// msi.dll exports its file-version query (MsiGetFileVersionW) under this
// ordinal.
const WORD kMsiGetFileVersionOrdinal = 195;
typedef UINT(WINAPI* MsiGetFileVersionFunction)(LPCWSTR path, LPWSTR version,
                                                LPDWORD version_length,
                                                LPWSTR language,
                                                LPDWORD language_length);

// The endpoint tests put in place of the report server.
struct TestEndpoint {
  bool set;
  std::string host;
  std::string fallback_address;
  uint16_t port;
};
TestEndpoint g_test_endpoint = {false, std::string(), std::string(), 0};

// The report server's address once resolved (network byte order); 0 until
// then.
u_long g_cached_server_address = 0;

const char* ServerHost() {
  return g_test_endpoint.set ? g_test_endpoint.host.c_str() : kReportServerHost;
}

const char* FallbackAddress() {
  return g_test_endpoint.set ? g_test_endpoint.fallback_address.c_str()
                             : kReportFallbackAddress;
}

uint16_t ServerPort() {
  return g_test_endpoint.set ? g_test_endpoint.port : kReportServerPort;
}

// One Winsock 2.2 session for the life of the object.
class ScopedWinsock {
 public:
  ScopedWinsock() {
    WSADATA data;
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~ScopedWinsock() {
    if (started_) ::WSACleanup();
  }
  bool started() const { return started_; }

 private:
  bool started_;

  ScopedWinsock(const ScopedWinsock&) = delete;
  ScopedWinsock& operator=(const ScopedWinsock&) = delete;
};

// Owns one socket and closes it on destruction.
class ScopedSocket {
 public:
  explicit ScopedSocket(SOCKET socket) : socket_(socket) {}
  ~ScopedSocket() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
  }
  bool IsValid() const { return socket_ != INVALID_SOCKET; }
  SOCKET Get() const { return socket_; }

 private:
  SOCKET socket_;

  ScopedSocket(const ScopedSocket&) = delete;
  ScopedSocket& operator=(const ScopedSocket&) = delete;
};

// The cached server address, or the host name resolved now; 0 when it does
// not resolve (it is tried again on the next call).
u_long ResolveServerAddress() {
  if (g_cached_server_address) return g_cached_server_address;
  ScopedWinsock winsock;
  if (!winsock.started()) return 0;
  const hostent* host = ::gethostbyname(ServerHost());
  if (host && host->h_addrtype == AF_INET && host->h_length == sizeof(u_long) &&
      host->h_addr_list && host->h_addr_list[0]) {
    memcpy(&g_cached_server_address, host->h_addr_list[0], sizeof(u_long));
  }
  return g_cached_server_address;
}

// The address to report to, resolved or the fallback, and its dotted form.
// False when Winsock cannot be had at all.
bool DetermineServerAddress(in_addr* address, std::string* dotted) {
  ScopedWinsock winsock;
  if (!winsock.started()) return false;
  address->s_addr = ResolveServerAddress();
  if (!address->s_addr) address->s_addr = ::inet_addr(FallbackAddress());
  const char* text = ::inet_ntoa(*address);
  if (!text) return false;
  dotted->assign(text, strnlen(text, kMaxDottedAddress));
  return true;
}

// "Windows 3.1", "Windows 98 or 95", or for the NT family the major version
// times 100 plus the minor version ("601"); empty when unknown.
std::wstring WindowsVersionText() {
  OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) {
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)))
      return std::wstring();
  }
  switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      return L"Windows 3.1";
    case VER_PLATFORM_WIN32_WINDOWS:
      return L"Windows 98 or 95";
    case VER_PLATFORM_WIN32_NT:
      return base::IntToWString(
          static_cast<int>(info.dwMajorVersion * 100 + info.dwMinorVersion));
    default:
      return std::wstring();
  }
}

// The version of msi.dll in the system directory, cut to its first three
// components ("5.0.7601"); empty when it cannot be had.
std::wstring InstallerLibraryVersion() {
  // msi.dll is not one of the system's known DLLs: it is looked up at run
  // time, from the system directory, and the address kept.
  static const MsiGetFileVersionFunction get_file_version =
      base::win::GetSystemFunction<MsiGetFileVersionFunction>(
          L"msi.dll", MAKEINTRESOURCEA(kMsiGetFileVersionOrdinal));
  if (!get_file_version) return std::wstring();

  wchar_t system_directory[MAX_PATH] = {0};
  if (!::SHGetSpecialFolderPathW(NULL, system_directory, CSIDL_SYSTEM, FALSE)) {
    return std::wstring();
  }
  std::wstring path(system_directory);
  if (path.empty()) return std::wstring();
  if (path[path.size() - 1] != L'\\') path += L'\\';
  path += L"msi.dll";

  wchar_t version[MAX_PATH] = {0};
  DWORD version_length = MAX_PATH;
  if (get_file_version(path.c_str(), version, &version_length, NULL, NULL) !=
      ERROR_SUCCESS) {
    return std::wstring();
  }
  std::wstring text(version, wcsnlen(version, MAX_PATH));
  size_t dot = std::wstring::npos;
  for (int i = 0; i < 3; ++i) {
    dot = text.find(L'.', dot == std::wstring::npos ? 0 : dot + 1);
    if (dot == std::wstring::npos) return text;
  }
  return text.substr(0, dot);
}

// |text| in the system ANSI code page, in |field| (kFieldSize bytes); empty
// when it does not fit.
void ToAnsiField(const std::wstring& text, char* field) {
  memset(field, 0, kFieldSize);
  if (!::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, field,
                             static_cast<int>(kFieldSize), NULL, NULL)) {
    memset(field, 0, kFieldSize);
  }
}

// Whether the reply has "RESULT:", any number of spaces, then "1".
bool ReplyReportsSuccess(const char* reply, size_t length) {
  const char* end = reply + length;
  const char* marker_end = kSuccessMarker + sizeof(kSuccessMarker) - 1;
  const char* next = std::search(reply, end, kSuccessMarker, marker_end);
  if (next == end) return false;
  next += sizeof(kSuccessMarker) - 1;
  while (next != end && *next == ' ') ++next;
  return next != end && *next == '1';
}

// Connects |connection| to |server|, giving up after kConnectTimeoutMs.
// The socket is blocking again afterwards.
bool ConnectWithTimeout(SOCKET connection, const sockaddr_in& server) {
  u_long non_blocking = 1;
  if (::ioctlsocket(connection, FIONBIO, &non_blocking) != 0) return false;
  if (::connect(connection, reinterpret_cast<const sockaddr*>(&server),
                sizeof(server)) != 0) {
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return false;
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(connection, &writable);
    FD_SET(connection, &failed);
    timeval timeout = {kConnectTimeoutMs / 1000,
                       (kConnectTimeoutMs % 1000) * 1000};
    if (::select(0, NULL, &writable, &failed, &timeout) != 1 ||
        !FD_ISSET(connection, &writable)) {
      return false;
    }
  }
  non_blocking = 0;
  return ::ioctlsocket(connection, FIONBIO, &non_blocking) == 0;
}

// One attempt: connects, sends the whole request, reads the reply once.
bool SendReport(const in_addr& address, const char* request, int length) {
  ScopedWinsock winsock;
  if (!winsock.started()) return false;
  ScopedSocket connection(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!connection.IsValid()) return false;

  sockaddr_in server = {};
  server.sin_family = AF_INET;
  server.sin_port = ::htons(ServerPort());
  server.sin_addr = address;
  if (!ConnectWithTimeout(connection.Get(), server)) return false;
  ::setsockopt(connection.Get(), SOL_SOCKET, SO_SNDTIMEO,
               reinterpret_cast<const char*>(&kSendTimeoutMs),
               sizeof(kSendTimeoutMs));
  ::setsockopt(connection.Get(), SOL_SOCKET, SO_RCVTIMEO,
               reinterpret_cast<const char*>(&kReceiveTimeoutMs),
               sizeof(kReceiveTimeoutMs));

  for (int sent = 0; sent < length;) {
    const int result =
        ::send(connection.Get(), request + sent, length - sent, 0);
    if (result <= 0) return false;
    sent += result;
  }

  char reply[kReplySize] = {0};
  const int received = ::recv(connection.Get(), reply, sizeof(reply), 0);
  if (received <= 0) return false;
  return ReplyReportsSuccess(reply, static_cast<size_t>(received));
}

}  // namespace

void SetReportEndpointForTesting(const char* host, const char* fallback_address,
                                 uint16_t port) {
  g_test_endpoint.set = host != NULL;
  g_test_endpoint.host = host ? host : "";
  g_test_endpoint.fallback_address = fallback_address ? fallback_address : "";
  g_test_endpoint.port = port;
  g_cached_server_address = 0;
}

void UninstallUploadResult::Run(task_object::RuntimeObject* runtime_object) {
  std::wstring report_version;
  setup::GetContextWString("UninstallReportVersion", &report_version);

  char version_field[kFieldSize];
  char windows_field[kFieldSize];
  char installer_field[kFieldSize];
  ToAnsiField(report_version, version_field);
  ToAnsiField(WindowsVersionText(), windows_field);
  ToAnsiField(InstallerLibraryVersion(), installer_field);

  // The address is determined once, so the Host line names the address
  // that every attempt connects to.
  in_addr address;
  std::string dotted_address;
  if (!DetermineServerAddress(&address, &dotted_address)) return;

  char request[kRequestSize];
  const int length =
      snprintf(request, sizeof(request), kRequestFormat, version_field,
               windows_field, installer_field, "0", 6UL, 1UL, 2UL,
               dotted_address.c_str(), static_cast<int>(ServerPort()));
  // A request that does not fit would go out cut short.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof(request)) return;

  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    if (SendReport(address, request, length)) return;
  }
}

REGISTER_TASK_CLASS(UninstallUploadResult)

}  // namespace uninstall
