#ifndef TESTS_SUPPORT_DEMO_INSTALL_H_
#define TESTS_SUPPORT_DEMO_INSTALL_H_

#include <windows.h>

#include <string>
#include <vector>

#include "base/file_path.h"
#include "base/win/scoped_handle.h"

namespace test_support {

// The small programs built for the tests and the demo (tests/support/programs):
// one program that idles until it is ended, built three times.
enum class DemoProgram {
  kIdle,           // no version resource
  kKestrelClient,  // CompanyName "Kestrel": the client
  kForeignClient,  // CompanyName "Northwind Traders": not the client
};

// The built program as a Windows path. Targets that use one depend on
// lumo_demo_programs.
std::wstring DemoProgramPath(DemoProgram program);

// The company named by kForeignClient's version resource.
extern const char kForeignCompanyName[];

// A demo program running under a name of the test's choosing: copied to
// |path| (its directory is made as needed) and started from there. Ended,
// if it still runs, when the object goes.
class DemoProcess {
 public:
  DemoProcess();
  ~DemoProcess();

  bool Start(DemoProgram program, const base::FilePath& path);

  bool IsRunning() const;
  // True once it has ended, waiting at most |timeout_ms|.
  bool WaitForExit(DWORD timeout_ms);
  void Terminate();
  // Lets it run on after this object has gone.
  void Detach();

  DWORD process_id() const { return process_id_; }
  const base::FilePath& path() const { return path_; }

 private:
  base::win::ScopedHandle process_;
  DWORD process_id_;
  base::FilePath path_;

  DemoProcess(const DemoProcess&) = delete;
  DemoProcess& operator=(const DemoProcess&) = delete;
};

// An installed Lumo as its installer leaves it: the values of
// HKLM "Software\Kestrel\LumoNX" (32-bit view), an install directory with
// the client "Lumo.exe" (whose version resource names Kestrel), a few files
// and the uninstall manifest "Uninstall.xml" that lists them. Tests change
// the fields before Create to leave parts out; later parts of an install
// (shortcuts, pinned items, data directories, ...) go in as more fields.
struct DemoInstall {
  explicit DemoInstall(const base::FilePath& install_dir);

  base::FilePath install_dir;
  std::wstring version;  // "version"
  bool write_report_version;
  std::wstring report_version;  // "rversion", when written
  bool write_registry;
  bool write_manifest;
  // Files below the install directory, relative to it; "Lumo.exe" is the
  // client program, names ending in ".exe" are copies of the idle program,
  // anything else a few bytes of text.
  std::vector<std::wstring> files;

  // Makes the install. On failure |error| (when given) says what failed.
  bool Create(std::string* error = NULL) const;

  // Removes what Create made: the registry key and the install directory
  // with everything in it.
  void Remove() const;

  // The manifest Create writes: every file, then every directory below the
  // install directory deepest first, then the install directory itself.
  std::string ManifestText() const;

  base::FilePath ClientPath() const { return install_dir.Append(L"Lumo.exe"); }
  base::FilePath ManifestPath() const {
    return install_dir.Append(L"Uninstall.xml");
  }
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_DEMO_INSTALL_H_
