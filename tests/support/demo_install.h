#ifndef TESTS_SUPPORT_DEMO_INSTALL_H_
#define TESTS_SUPPORT_DEMO_INSTALL_H_

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/file_path.h"
#include "base/win/scoped_handle.h"

// A demo install of Lumo, as complete as an installer leaves it, for the
// tests, the demo (scripts/run.sh) and the benchmarks. What it offers:
//
//   DemoProgram, DemoProgramPath   the small programs and modules built
//                                  for it (tests/support/programs)
//   DemoProcess                    one of them running under a chosen name
//   DemoInstall                    the install: Create, StartProcesses,
//                                  Items (what it made and what a complete
//                                  uninstall does to each), ManifestText,
//                                  Remove
//   MakeShellLink, RegisterPinnedListStandIn, UnregisterPinnedListStandIn
//                                  shortcuts, and the stand-in for the
//                                  shell's pinned list that Wine lacks
//   WriteGeneratedFiles            N files of 1 KiB in 100 directories
// What an uninstall leaves for the next restart: restart_operations.h.
namespace test_support {

// The programs and modules built for the tests and the demo
// (tests/support/programs).
enum class DemoProgram {
  kIdle,           // idles until it is ended; no version resource
  kKestrelClient,  // the same, CompanyName "Kestrel": the client
  kForeignClient,  // the same, CompanyName "Northwind Traders": not the client
  kRecordLaunch,   // records its command line beside itself and ends
  kUnregisterProbe,  // DLL: DllUnregisterServer writes "<dll>.unregistered"
  kPinnedListStub,   // DLL: the stand-in for the shell's pinned list
};

// The built program or module as a Windows path. Targets that use one
// depend on lumo_demo_programs.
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

// Saves a shell link at |path| that starts |target| (a link to no file,
// as one to a shell folder is, when empty). Needs COM on the calling
// thread.
bool MakeShellLink(const base::FilePath& path, const std::wstring& target);

// Registers the stand-in pinned list (kPinnedListStub) under the shell's
// class identifier among the machine's classes of the 32-bit view, where
// Wine's COM finds it, and removes that registration again. The stand-in
// deletes each pinned shortcut it is asked to unpin and, when the
// environment variable LUMO_PINNED_LIST_RECORD names a file, appends the
// shortcut's path to it as a line.
bool RegisterPinnedListStandIn();
void UnregisterPinnedListStandIn();

// Makes |count| files of kGeneratedFileSize bytes below |root|, "dNN\fN.dat"
// spread over kGeneratedDirectories directories (fewer for fewer files),
// and returns the paths (|dirs| in creation order).
const int kGeneratedDirectories = 100;
const DWORD kGeneratedFileSize = 1024;
bool WriteGeneratedFiles(const base::FilePath& root, int count,
                         std::vector<base::FilePath>* files,
                         std::vector<base::FilePath>* dirs);

// One thing a demo install made, and what a complete uninstall does to it.
struct DemoItem {
  enum Kind {
    kFile,            // a few bytes of text
    kProgram,         // a copy of |program|
    kShortcut,        // a shell link to |target|
    kBrokenShortcut,  // a file under a shortcut's name that is no shell link
    kDirectory,       // made by the files in it
    kRegistryKey,     // made by the values in it
    kRegistryValue,   // REG_SZ |data|; an empty |name| is the default value
  };

  Kind kind;
  // Heading in the demo's listing ("registry", "shortcuts", ...).
  std::string group;
  // True: a complete uninstall removes it (or schedules it for deletion
  // at the next restart). False: it must still be there afterwards.
  bool removed;

  base::FilePath path;  // file-system kinds
  DemoProgram program;  // kProgram
  std::wstring target;  // kShortcut
  HKEY root;            // registry kinds
  std::wstring key;
  std::wstring name;
  std::wstring data;

  // What it is, for listings: a path, or "HKLM\key [name]".
  std::string Describe() const;
  bool Exists() const;
  // Exists with the contents it was made with (text files and registry
  // data are compared; the rest, shortcuts among it, only exists).
  bool IsAsMade() const;
};

// An installed Lumo as its installer leaves it. The base install: the
// values of HKLM "Software\Kestrel\LumoNX" (32-bit view), an install
// directory with the client "Lumo.exe" (whose version resource names
// Kestrel), a few files and the uninstall manifest "Uninstall.xml" that
// lists them. |parts| adds the rest of a real install, kDemoEverything all
// of it; tests change the fields before Create to leave things out.
struct DemoInstall {
  enum Part : unsigned {
    // "oversion"; the manifest's keys and values in HKLM and HKCU; the
    // autostart value "LumoNX"; the install marker "Install" of
    // HKLM "SOFTWARE\Kestrel\Lumo".
    kDemoRegistry = 1u << 0,
    // Manifest modules: a COM module to unregister ("DLL") and a component
    // uninstaller ("EXE"), shared components below the common program
    // files that stay; an "EXE" entry for "lumoguard.exe" that is skipped.
    kDemoModules = 1u << 1,
    // What the clean-up removes beyond the manifest: AUTemp, PluginCommon
    // and LumoCloud in the roaming application data, the browser's and the
    // common files' plug-ins, "Bin\LumoCloud.dll", "Bin\KSSSO" and the
    // plug-in folders of the install directory.
    kDemoLeftovers = 1u << 2,
    // "Lumo.lnk" on the common desktop and in the quick-launch folder.
    kDemoShortcuts = 1u << 3,
    // The client pinned to the taskbar and the Start menu, with the
    // stand-in pinned list registered.
    kDemoPins = 1u << 4,
    // The mini-app data in the documents folder and the three "versions"
    // folders.
    kDemoDataDirectories = 1u << 5,
    // What the uninstall must leave alone: a user's file next to the
    // mini-app data, a sibling directory whose name extends the install
    // directory's (with a running "KsBugReport.exe"), a foreign running
    // "Lumo.exe", pins of other programs and a broken pin, a plug-in of
    // another program, registry keys and values beside the client's.
    kDemoNeighbours = 1u << 6,
    kDemoEverything = (1u << 7) - 1,
  };

  // A process StartProcesses starts, and whether the uninstall ends it.
  struct Helper {
    base::FilePath path;
    DemoProgram program;
    bool ended;
  };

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
  unsigned parts;  // Part flags; 0 for the base install
  // This many more files of 1 KiB below "data" in the install directory
  // (WriteGeneratedFiles), listed in the manifest.
  int generated_files;

  // Makes the install. On failure |error| (when given) says what failed.
  bool Create(std::string* error = NULL) const;

  // Starts the maker's helper processes from where the client runs them
  // ("KsBugReport.exe", "LumoExternal.exe" and "hopper.exe" from the
  // install directory, "lumoguard.exe" and "LumoGuardUpd.exe" from
  // "LumoGuard" beside it) and, with kDemoNeighbours, the processes that
  // must survive. Helpers() lists them in the same order.
  bool StartProcesses(std::vector<std::unique_ptr<DemoProcess>>* processes,
                      std::string* error = NULL) const;
  std::vector<Helper> Helpers() const;

  // Removes what Create made and what is left of it, also in the shared
  // folders and the registry. Processes are their owners' to end.
  void Remove() const;

  // The manifest Create writes: modules, registry keys, every file listed
  // below the install directory, then every directory below it deepest
  // first, then the install directory itself. It does not list itself: the
  // removal deletes the manifest it has read.
  std::string ManifestText() const;

  // What Create makes (the generated files aside), group by group.
  std::vector<DemoItem> Items() const;

  base::FilePath ClientPath() const { return install_dir.Append(L"Lumo.exe"); }
  base::FilePath ManifestPath() const {
    return install_dir.Append(L"Uninstall.xml");
  }
  // kDemoModules: the COM module the manifest unregisters, and the
  // component uninstaller it starts with "/uninstall Lumo".
  base::FilePath SharedModulePath() const;
  base::FilePath ComponentUninstallerPath() const;
  // What each start of the component uninstaller left beside it
  // ("<program>.<process id>.rec": the number of arguments and the show
  // state on the first line, then one argument per line).
  std::vector<base::FilePath> ComponentUninstallerRecords() const;
  // kDemoNeighbours: the directory beside the install directory whose name
  // extends it ("<install dir>Beta").
  base::FilePath SiblingDir() const;

 private:
  // The files listed in the manifest, relative to the install directory.
  std::vector<std::wstring> ListedFiles() const;
  bool Has(Part part) const { return (parts & part) != 0; }
};

// Removes a demo install, with what is left of it, when it goes.
class ScopedDemoRemoval {
 public:
  explicit ScopedDemoRemoval(const DemoInstall& demo) : demo_(demo) {}
  ~ScopedDemoRemoval() { demo_.Remove(); }

 private:
  const DemoInstall& demo_;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_DEMO_INSTALL_H_
