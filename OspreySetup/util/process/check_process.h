#ifndef OSPREYSETUP_UTIL_PROCESS_CHECK_PROCESS_H_
#define OSPREYSETUP_UTIL_PROCESS_CHECK_PROCESS_H_

#include <windows.h>

#include <string>
#include <vector>

#include "base/file_path.h"

// Finding and ending the client's and the maker's processes. Every function
// takes its own process snapshot, works synchronously on local state and may
// run on any thread. Termination is fire and forget: nothing waits for a
// terminated process to exit.
namespace setup {

// Lists in |process_ids| the running processes named "Lumo.exe" (any case)
// other than |exclude_process_id| that belong to the maker: a process counts
// unless the version resource of its image names another company than
// "Kestrel"; one whose image cannot be inspected counts, one that cannot be
// opened does not. Returns false, with an empty list, when no snapshot or
// no first entry could be had.
bool FindRunningLumoProcesses(DWORD exclude_process_id,
                              std::vector<DWORD>* process_ids);

// The drive-letter form of a kernel device path such as
// "\Device\HarddiskVolume1\Program Files\Lumo\Lumo.exe" ("C:\Program
// Files\Lumo\Lumo.exe"), or empty when no drive's device matches. A drive's
// device matches only as a whole path component: "\Device\HarddiskVolume1"
// is not a prefix of "\Device\HarddiskVolume10\...".
std::wstring DevicePathToDosPath(const std::wstring& device_path);

// Reads the string |key| ("CompanyName", "ProductName", ...) of the first
// language of |file_path|'s version resource. Values of MAX_PATH characters
// or more are refused.
bool GetVerInfoString(const std::wstring& file_path, const std::wstring& key,
                      std::wstring* value);

// Terminates (exit code 0) every process whose main module's long file name
// is |image_name| (any case). Returns whether at least one was told to end.
bool KillProcessByName(const std::wstring& image_name);

// Terminates (exit code 0) every process named |image_name| (any case) whose
// main module lies inside |dir|; a sibling directory whose name merely
// begins with |dir|'s name is outside. |dir| must be absolute. Returns
// whether at least one was told to end.
bool KillProcessInDir(const std::wstring& image_name,
                      const base::FilePath& dir);

// The instance of this program that started this process and still runs:
// the parent the process snapshot names, when its image has the same file
// name (any case) and it was created before this process (an identifier
// freed and taken again names a younger process). In a silent run the
// started instance of the uninstaller waits there for the copy it
// relaunched. Returns its identifier and, when |image| is given, the full
// path of its image in long form; 0 when there is no such process.
DWORD FindStartingInstance(base::FilePath* image);

namespace internal {

// DevicePathToDosPath with the two system calls given by the caller.
typedef DWORD(WINAPI* LogicalDriveStringsFunction)(DWORD length,
                                                   LPWSTR buffer);
typedef DWORD(WINAPI* QueryDosDeviceFunction)(LPCWSTR device_name,
                                              LPWSTR target, DWORD length);
std::wstring DevicePathToDosPathWith(const std::wstring& device_path,
                                     LogicalDriveStringsFunction drives,
                                     QueryDosDeviceFunction query);

}  // namespace internal

}  // namespace setup

#endif  // OSPREYSETUP_UTIL_PROCESS_CHECK_PROCESS_H_
