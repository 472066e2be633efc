#include <winsock2.h>
#include <windows.h>
#include <msi.h>

#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "OspreySetup/setup_context.h"
#include "UninstallCustomAction/task/uninstall_upload_result.h"
#include "base/at_exit.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "gtest/gtest.h"
#include "tests/custom_action/report_server.h"
#include "tests/custom_action/test_support.h"
#include "tests/support/files.h"
#include "tests/support/import_slot.h"
#include "tests/support/process.h"

namespace custom_action_test {
namespace {

// An address from a range reserved for documentation: nothing answers
// there, so a run that wrongly connects to it gets no server.
const char kUnansweredAddress[] = "192.0.2.77";
// A name under a top-level domain that never resolves.
const char kUnresolvableHost[] = "report.lumo.invalid";

// The Windows version text as the report carries it, from what the system
// tells this process.
std::string ExpectedWindowsText() {
  OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  EXPECT_TRUE(::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)));
  EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), info.dwPlatformId);
  return std::to_string(info.dwMajorVersion * 100 + info.dwMinorVersion);
}

// The system's msi.dll version cut to three components, asked of msi.dll
// by name.
std::string ExpectedInstallerVersion() {
  wchar_t system_directory[MAX_PATH] = {0};
  ::GetSystemDirectoryW(system_directory, MAX_PATH);
  const std::wstring path = std::wstring(system_directory) + L"\\msi.dll";
  wchar_t version[MAX_PATH] = {0};
  DWORD length = MAX_PATH;
  EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS),
            ::MsiGetFileVersionW(path.c_str(), version, &length, NULL, NULL));
  std::string text = base::WideToUTF8(version);
  size_t dot = text.find('.');
  if (dot != std::string::npos) dot = text.find('.', dot + 1);
  if (dot != std::string::npos) dot = text.find('.', dot + 1);
  EXPECT_NE(std::string::npos, dot) << text;
  return text.substr(0, dot);
}

std::string ExpectedRequest(const std::string& report_version,
                            const std::string& host_address, uint16_t port) {
  return "GET  Upload_Data\r\n"
         "VERSION: 1 \r\n"
         "MODULE_ID: 607 \r\n"
         "COMM:" +
         report_version + "," + ExpectedWindowsText() + "," +
         ExpectedInstallerVersion() +
         ",0,6,1,2\r\n"
         "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows Xp)\r\n"
         "Host: " +
         host_address + ":" + std::to_string(port) +
         "\r\n"
         "Cache-Control: no-cache\r\n"
         "\r\n";
}

// Every case has a setup context of its own.
class UploadResultTest : public testing::Test {
 protected:
  void SetUp() override { at_exit_.reset(new base::AtExitManager()); }

  void TearDown() override {
    uninstall::SetReportEndpointForTesting(NULL, NULL, 0);
    at_exit_.reset();
  }

  // Runs the task against |host| on |port|, |fallback| standing in for the
  // program's fallback address.
  void RunReport(const char* host, const char* fallback, uint16_t port) {
    uninstall::SetReportEndpointForTesting(host, fallback, port);
    uninstall::UninstallUploadResult task;
    task.Run(NULL);
  }

 private:
  std::unique_ptr<base::AtExitManager> at_exit_;
};

struct ReplyCase {
  const char* name;
  ReportServer::Answer answer;
  std::string reply;
  int connections;  // attempts the task makes
};

// The request goes out byte for byte in every attempt; a reply with
// "RESULT:", spaces and "1" in the first 260 bytes ends the report, any
// other answer (or none) leads to the next of three attempts. Nothing of it
// is logged.
TEST_F(UploadResultTest, RequestAndAttemptsByReply) {
  const ReplyCase kCases[] = {
      {"one", ReportServer::REPLY, "RESULT:1", 1},
      {"one space", ReportServer::REPLY, "RESULT: 1", 1},
      {"four spaces", ReportServer::REPLY, "RESULT:    1", 1},
      {"inside a longer reply", ReportServer::REPLY,
       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nRESULT:1\r\n", 1},
      {"1 as the 260th byte", ReportServer::REPLY,
       std::string(252, 'x') + "RESULT:1", 1},
      {"zero", ReportServer::REPLY, "RESULT:0", 3},
      {"marker alone", ReportServer::REPLY, "RESULT:", 3},
      {"tab before 1", ReportServer::REPLY, "RESULT:\t1", 3},
      {"lower case", ReportServer::REPLY, "result:1", 3},
      {"no marker", ReportServer::REPLY, "OK 1", 3},
      {"1 beyond the 260th byte", ReportServer::REPLY,
       std::string(253, 'x') + "RESULT:1", 3},
      {"closed without reply", ReportServer::CLOSE, "", 3},
  };
  setup::SetContextWString("UninstallReportVersion", L"9.9.9");
  for (const ReplyCase& reply_case : kCases) {
    SCOPED_TRACE(reply_case.name);
    ReportServer server(reply_case.answer, reply_case.reply);
    ASSERT_TRUE(server.Start());
    LogWatcher log;
    RunReport("localhost", kUnansweredAddress, server.port());
    server.Stop();

    EXPECT_EQ(reply_case.connections, server.connections());
    const std::string expected =
        ExpectedRequest("9.9.9", "127.0.0.1", server.port());
    for (const std::string& request : server.requests())
      EXPECT_EQ(expected, request);
    EXPECT_TRUE(log.NewLines().empty());
  }
}

// Without UninstallReportVersion the first field is empty.
TEST_F(UploadResultTest, MissingReportVersionSendsEmptyField) {
  ReportServer server(ReportServer::REPLY, "RESULT:1");
  ASSERT_TRUE(server.Start());
  RunReport("localhost", kUnansweredAddress, server.port());
  server.Stop();
  ASSERT_EQ(1, server.connections());
  EXPECT_EQ(ExpectedRequest("", "127.0.0.1", server.port()),
            server.requests()[0]);
}

// A name that does not resolve: the fallback address is connected to and
// named in the Host line.
TEST_F(UploadResultTest, UnresolvableHostUsesFallbackAddress) {
  setup::SetContextWString("UninstallReportVersion", L"9.9.9");
  ReportServer server(ReportServer::REPLY, "RESULT:1");
  ASSERT_TRUE(server.Start());
  RunReport(kUnresolvableHost, "127.0.0.1", server.port());
  server.Stop();
  ASSERT_EQ(1, server.connections());
  EXPECT_EQ(ExpectedRequest("9.9.9", "127.0.0.1", server.port()),
            server.requests()[0]);
}

// The connection attempts the task makes, counted at the call.
extern "C" void* imp_connect asm("__imp__connect@12");
typedef int(WINAPI* ConnectFunction)(SOCKET, const sockaddr*, int);
ConnectFunction g_real_connect = NULL;
volatile LONG g_connect_calls = 0;

int WINAPI CountingConnect(SOCKET socket, const sockaddr* address, int length) {
  ::InterlockedIncrement(&g_connect_calls);
  return g_real_connect(socket, address, length);
}

// Nothing listens: every attempt is refused at once; the task makes its
// three attempts and returns.
TEST_F(UploadResultTest, NothingListeningEnds) {
  const uint16_t port = UnusedPort();
  ASSERT_NE(0, port);
  LogWatcher log;
  g_connect_calls = 0;
  {
    test_support::ScopedImportSlot hook(&imp_connect, &CountingConnect,
                                        &g_real_connect);
    RunReport("localhost", kUnansweredAddress, port);
  }
  EXPECT_EQ(3, g_connect_calls);
  EXPECT_TRUE(log.NewLines().empty());
}

// A server that takes the connection and never answers is given up on:
// the task closes each of its three connections itself, long before the
// server's own idle limit.
TEST_F(UploadResultTest, SilentServerIsGivenUpOn) {
  ReportServer server(ReportServer::SILENT, "");
  ASSERT_TRUE(server.Start());
  RunReport("localhost", kUnansweredAddress, server.port());
  server.Stop();
  EXPECT_EQ(3, server.connections());
  for (const std::string& request : server.requests())
    EXPECT_EQ(ExpectedRequest("", "127.0.0.1", server.port()), request);
  const std::vector<bool> closed_by_task(3, true);
  EXPECT_EQ(closed_by_task, server.closed_by_client());
}

// The program looks the installer's file-version query up in msi.dll by
// ordinal 195 (it imports only known DLLs, which the program image test
// checks).
TEST(InstallerLibraryTest, Ordinal195IsTheFileVersionQuery) {
  HMODULE msi = ::LoadLibraryW(L"msi.dll");
  ASSERT_TRUE(msi);
  EXPECT_EQ(
      reinterpret_cast<void*>(::GetProcAddress(msi, "MsiGetFileVersionW")),
      reinterpret_cast<void*>(::GetProcAddress(msi, MAKEINTRESOURCEA(195))));
  ::FreeLibrary(msi);
}

}  // namespace
}  // namespace custom_action_test
