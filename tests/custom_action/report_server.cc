#include "tests/custom_action/report_server.h"

namespace custom_action_test {

namespace {

const char kEndOfRequest[] = "\r\n\r\n";
// A client that neither sends nor closes is dropped after this long, so a
// faulty client cannot keep the server (and Stop) waiting for ever. Far
// beyond the time-outs of the client under test.
const DWORD kIdleLimitMs = 30000;

// Binds a new TCP socket to 127.0.0.1 at a port of the system's choosing.
SOCKET BindLoopback(uint16_t* port) {
  SOCKET bound = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (bound == INVALID_SOCKET) return bound;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  int length = sizeof(address);
  if (::bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof(address)) !=
          0 ||
      ::getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length) !=
          0) {
    ::closesocket(bound);
    return INVALID_SOCKET;
  }
  *port = ::ntohs(address.sin_port);
  return bound;
}

}  // namespace

ReportServer::ReportServer(Answer answer, const std::string& reply)
    : answer_(answer),
      reply_(reply),
      winsock_started_(false),
      listener_(INVALID_SOCKET),
      port_(0),
      connections_(0) {}

ReportServer::~ReportServer() {
  Stop();
  if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
  if (winsock_started_) ::WSACleanup();
}

bool ReportServer::Start() {
  WSADATA data;
  winsock_started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  if (!winsock_started_) return false;
  listener_ = BindLoopback(&port_);
  if (listener_ == INVALID_SOCKET || ::listen(listener_, SOMAXCONN) != 0)
    return false;
  accept_event_.Set(::WSACreateEvent());
  stop_event_.Set(::CreateEventW(NULL, TRUE, FALSE, NULL));
  if (!accept_event_.IsValid() || !stop_event_.IsValid() ||
      ::WSAEventSelect(listener_, accept_event_.Get(), FD_ACCEPT) != 0) {
    return false;
  }
  thread_.Set(::CreateThread(NULL, 0, &ThreadMain, this, 0, NULL));
  return thread_.IsValid();
}

void ReportServer::Stop() {
  if (!thread_.IsValid()) return;
  ::SetEvent(stop_event_.Get());
  ::WaitForSingleObject(thread_.Get(), INFINITE);
  thread_.Close();
}

int ReportServer::connections() {
  base::AutoLock hold(lock_);
  return connections_;
}

std::vector<std::string> ReportServer::requests() {
  base::AutoLock hold(lock_);
  return requests_;
}

std::vector<bool> ReportServer::closed_by_client() {
  base::AutoLock hold(lock_);
  return closed_by_client_;
}

// static
DWORD WINAPI ReportServer::ThreadMain(void* server) {
  static_cast<ReportServer*>(server)->Serve();
  return 0;
}

void ReportServer::Serve() {
  const HANDLE events[] = {stop_event_.Get(), accept_event_.Get()};
  for (;;) {
    if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) !=
        WAIT_OBJECT_0 + 1) {
      return;
    }
    WSANETWORKEVENTS network_events;
    ::WSAEnumNetworkEvents(listener_, accept_event_.Get(), &network_events);
    const SOCKET connection = ::accept(listener_, NULL, NULL);
    if (connection == INVALID_SOCKET) continue;
    {
      base::AutoLock hold(lock_);
      ++connections_;
    }
    ServeConnection(connection);
    ::closesocket(connection);
  }
}

void ReportServer::ServeConnection(SOCKET connection) {
  // An accepted socket inherits the listener's event selection and with it
  // non-blocking mode; this one blocks, up to the idle limit.
  ::WSAEventSelect(connection, NULL, 0);
  u_long non_blocking = 0;
  ::ioctlsocket(connection, FIONBIO, &non_blocking);
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO,
               reinterpret_cast<const char*>(&kIdleLimitMs),
               sizeof(kIdleLimitMs));

  std::string received;
  char buffer[1024];
  int length = 0;
  while (received.find(kEndOfRequest) == std::string::npos &&
         (length = ::recv(connection, buffer, sizeof(buffer), 0)) > 0) {
    received.append(buffer, length);
  }
  if (answer_ == REPLY && !reply_.empty())
    ::send(connection, reply_.data(), static_cast<int>(reply_.size()), 0);
  if (answer_ != CLOSE && length > 0) {
    // Anything the client sends after the blank line belongs to the request
    // as well.
    while ((length = ::recv(connection, buffer, sizeof(buffer), 0)) > 0)
      received.append(buffer, length);
  }
  base::AutoLock hold(lock_);
  requests_.push_back(received);
  // recv gives 0 once the client has closed; an error once the idle limit
  // has passed.
  closed_by_client_.push_back(length == 0);
}

uint16_t UnusedPort() {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  uint16_t port = 0;
  const SOCKET bound = BindLoopback(&port);
  if (bound != INVALID_SOCKET) ::closesocket(bound);
  ::WSACleanup();
  return port;
}

}  // namespace custom_action_test
