#ifndef OSPREYSETUP_UNINSTALL_UNINSTALL_MANIFEST_H_
#define OSPREYSETUP_UNINSTALL_UNINSTALL_MANIFEST_H_

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base/file_path.h"
#include "tinyxml2.h"

namespace uninstall {

// Where the manifest of an install is: "Uninstall.xml" in |install_dir|
// (|primary| true), else the copy kept for the installed version, the
// "version" text of HKLM "Software\Kestrel\LumoNX", in
// |setup_temp_dir|\Uninstall\<version> (|primary| false). False when
// neither exists.
bool FindUninstallManifest(const base::FilePath& install_dir,
                           const base::FilePath& setup_temp_dir,
                           base::FilePath* path, bool* primary);

// The install's "Uninstall.xml": what the client put on the machine beyond
// its own directory. Only read, never written:
//
//   <Uninstall>
//     <Version versionnum="1.0"/>
//     <Regsvr>
//       <Moudle type="DLL" path="$intallpath$\x.dll"/>
//       <Moudle type="EXE" path="$common$\y.exe" uninstall_arg="/u"/>
//     </Regsvr>
//     <Registry>
//       <Key rootkey="HKCU" subkey="Software\Kestrel\X">
//         <Value name="a"/> <Value name="@"/>
//       </Key>
//     </Registry>
//     <Files>
//       <File path="C:\...\a.dll"/> <Dir path="C:\...\plugins"/>
//     </Files>
//   </Uninstall>
//
// Sections are read one at a time, in the order the uninstall acts on them,
// and each item is checked when it is reached: a bad item is logged and
// skipped, so its log line stands between the actions on its neighbours.
// Element and attribute names are matched exactly, case included.
class UninstallManifest {
 public:
  enum ModuleType { MODULE_DLL, MODULE_EXE };

  // A "Moudle" entry that passed the checks.
  struct Module {
    ModuleType type;
    // The module (DLL) or program (EXE), its macros expanded.
    std::wstring path;
    // EXE only: the one argument for the program, verbatim.
    std::wstring argument;
  };

  // A "Key" entry that passed the checks; its "Value" children are read
  // with ReadValueNames once the key has been opened.
  struct Key {
    HKEY root;
    std::string root_name;  // as written, for the log
    std::wstring subkey;
    const tinyxml2::XMLElement* element;
  };

  UninstallManifest();
  ~UninstallManifest();

  // Loads and checks |path|: the file opened under its wide name, parsed,
  // its root "Uninstall" and its "Version" found. Returns false, after an
  // ERROR line, when the manifest cannot be used at all. A version other
  // than 1.0 is only logged.
  bool Load(const base::FilePath& path);

  // Each "Regsvr" entry from the first "Moudle" on, in document order.
  // "$intallpath$" in a path becomes |install_path|, then "$common$"
  // becomes |common_dir|.
  void ReadModules(const std::wstring& install_path,
                   const std::wstring& common_dir,
                   const std::function<void(const Module&)>& visit) const;

  // Each "Registry" entry from the first "Key" on, in document order.
  void ReadKeys(const std::function<void(const Key&)>& visit) const;

  // The value names of |key| from its first "Value" on; "@" is passed as
  // the empty name (the key's default value).
  void ReadValueNames(
      const Key& key,
      const std::function<void(const std::wstring&)>& visit) const;

  bool HasFiles() const;

  // Every "File" of "Files", in document order. A path that is not
  // absolute is logged and skipped: it would be taken relative to the
  // current directory of an elevated process.
  void ReadFiles(
      const std::function<void(const base::FilePath&)>& visit) const;

  // The paths ReadFiles visits, in the same order, read without a log line:
  // for work done ahead of the logged pass.
  std::vector<base::FilePath> ListFilePaths() const;

  // Every "Dir" of "Files", in document order, checked as ReadFiles does.
  std::vector<base::FilePath> ReadDirs() const;

 private:
  const tinyxml2::XMLElement* Section(const char* name) const;
  // The paths of |element_name| entries; |log| says whether a bad entry
  // is logged.
  void ReadPaths(const char* element_name, bool log,
                 const std::function<void(const base::FilePath&)>& visit) const;

  tinyxml2::XMLDocument document_;
  const tinyxml2::XMLElement* root_;

  UninstallManifest(const UninstallManifest&) = delete;
  UninstallManifest& operator=(const UninstallManifest&) = delete;
};

}  // namespace uninstall

#endif  // OSPREYSETUP_UNINSTALL_UNINSTALL_MANIFEST_H_
