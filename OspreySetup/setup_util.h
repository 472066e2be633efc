#ifndef OSPREYSETUP_SETUP_UTIL_H_
#define OSPREYSETUP_SETUP_UTIL_H_

#include <stdint.h>

#include <functional>
#include <string>

#include "base/file_path.h"

namespace setup {

// Computes the per-user directories the uninstaller works in and publishes
// them in the setup context: "AppdataPath", "LogPath" (AppData\Kestrel\Logs),
// "SetupTempPath" (AppData\Kestrel\Lumo\STemp, or a new directory in the
// system temporary directory when that cannot be made, with
// "HasCreateWindowsTemp" = 1) and "SystemPath". Creates the directories;
// anything else in their place is deleted first. When the application-data
// folder is unknown, neither "AppdataPath" nor "LogPath" is stored and
// "SetupTempPath" is the fallback: nothing is made relative to the current
// directory. Called once at start-up, before InitUninstallLog.
void InitSetupPaths();

// Opens "lumo_uninstall.log" in "LogPath" for appending and turns on every
// header field of the log line. Without "LogPath" the log stays where the
// logger keeps it by default.
void InitUninstallLog();

// Creates a new directory "lumo_setup_<n>" (n below 32767) in the system
// temporary directory, with the access list of base::CreateProtectedDirectory
// (the elevated copy of the program runs from it). Only a directory this
// call made itself is returned: a name that exists, or that another process
// takes first, is passed over. Gives up after 50 names.
bool CreateUninstallTempDir(base::FilePath* path);

// Whether |dir| has the name and place of a directory that
// CreateUninstallTempDir makes: "lumo_setup_<n>" right in the system
// temporary directory (compared in long form, without regard to case).
bool IsUninstallTempDir(const base::FilePath& dir);

// Creates a new directory <temporary path><prefix><n> and returns its long
// form. Gives up after 50 names.
bool CreateWindowsTempDir(const std::wstring& prefix, base::FilePath* path);

// Chooses a name "lumo_setup_<n>" that does not exist yet, for parking
// files of |install_dir|: in the system temporary directory when it lies on
// the same root as |install_dir|, else in |install_dir| itself (moves must
// stay on one volume). Does not create it.
bool GetRemoveFileTempDir(const base::FilePath& install_dir,
                          base::FilePath* file_path);

// Chooses where |source| is parked before deletion: "~<stem>_<n><ext>" in
// |temp_dir| when that has exactly the same root as |source|, else beside
// |source|, with the first free n. A directory keeps its whole name as
// stem. |is_dir| tells whether |source| is a directory.
bool MakeRemoveTarget(const base::FilePath& source,
                      const base::FilePath& temp_dir, base::FilePath* des,
                      bool* is_dir);

// The two halves of MakeRemoveTarget, for a caller that knows by other
// means which names are taken.
//
// Where |source| is parked and the parts of its name around the number.
struct ParkingName {
  base::FilePath dir;
  std::wstring prefix;     // "~<stem>_"
  std::wstring extension;  // empty for a directory

  // "~<stem>_<n><ext>".
  std::wstring WithNumber(int64_t n) const;
};
// False when |source| does not exist; else |name| and |is_dir| as
// MakeRemoveTarget chooses them.
bool GetParkingName(const base::FilePath& source,
                    const base::FilePath& temp_dir, ParkingName* name,
                    bool* is_dir);
// The first free number, assuming the numbers in use are 1, 2, ... with no
// gaps: a bisection over [1, 2^30] that asks |taken| about 30 names, and
// about the chosen one once more. False when that one is taken too; else
// |target| is the chosen name in |name.dir|.
typedef std::function<bool(const std::wstring& name)> NameTakenFunction;
bool ChooseParkingNumber(const ParkingName& name,
                         const NameTakenFunction& taken,
                         base::FilePath* target);

// Replaces every |pattern| in |text|, left to right, never inside an
// inserted replacement. Returns the number of replacements (0 for an empty
// pattern).
int ReplaceAll(std::wstring* text, const std::wstring& pattern,
               const std::wstring& replacement);

// |text| in capitals, as the file system compares names (without regard to
// case).
std::wstring FoldCase(const std::wstring& text);

// True when a file or directory of that name exists, as a listing of its
// directory finds it.
bool PathProbe(const base::FilePath& path);

// True when anything (a file, a directory, a link) answers to |path|, as
// its attributes tell.
bool PathExists(const base::FilePath& path);

// True when |path| is a directory, as its attributes tell.
bool DirectoryExists(const base::FilePath& path);

namespace internal {

// CreateUninstallTempDir with the existence probe given by the caller.
typedef bool (*PathProbeFunction)(const base::FilePath& path);
bool CreateUninstallTempDirWithProbe(PathProbeFunction probe,
                                     base::FilePath* path);

}  // namespace internal

}  // namespace setup

#endif  // OSPREYSETUP_SETUP_UTIL_H_
