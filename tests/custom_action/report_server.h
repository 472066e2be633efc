#ifndef TESTS_CUSTOM_ACTION_REPORT_SERVER_H_
#define TESTS_CUSTOM_ACTION_REPORT_SERVER_H_

#include <winsock2.h>
#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "base/synchronization/lock.h"
#include "base/win/scoped_handle.h"

namespace custom_action_test {

// A TCP server on 127.0.0.1, at a port of the system's choosing, served by
// a thread of the test. It takes one connection at a time, keeps every byte
// each connection sent and answers as told.
class ReportServer {
 public:
  enum Answer {
    // Once the request's blank line has come: sends the reply, then reads
    // on until the client closes.
    REPLY,
    // Once the request's blank line has come: closes without a word.
    CLOSE,
    // Never answers; reads until the client closes.
    SILENT,
  };

  ReportServer(Answer answer, const std::string& reply);
  // Stops the server.
  ~ReportServer();

  // Listens and starts serving; false when it cannot.
  bool Start();
  // Finishes the connection in progress, then stops. The counts below are
  // complete only after this.
  void Stop();

  uint16_t port() const { return port_; }
  int connections();
  // What each connection sent, in order.
  std::vector<std::string> requests();
  // For each connection, whether the client closed it (rather than the
  // server, after its long idle limit or as told).
  std::vector<bool> closed_by_client();

 private:
  static DWORD WINAPI ThreadMain(void* server);
  void Serve();
  void ServeConnection(SOCKET connection);

  const Answer answer_;
  const std::string reply_;
  bool winsock_started_;
  SOCKET listener_;
  uint16_t port_;
  base::win::ScopedHandle accept_event_;
  base::win::ScopedHandle stop_event_;
  base::win::ScopedHandle thread_;

  base::Lock lock_;
  int connections_;
  std::vector<std::string> requests_;
  std::vector<bool> closed_by_client_;

  ReportServer(const ReportServer&) = delete;
  ReportServer& operator=(const ReportServer&) = delete;
};

// A loopback port at which nothing listens.
uint16_t UnusedPort();

}  // namespace custom_action_test

#endif  // TESTS_CUSTOM_ACTION_REPORT_SERVER_H_
