#ifndef BASE_WIN_WINDOWS_VERSION_H_
#define BASE_WIN_WINDOWS_VERSION_H_

#include <windows.h>

#include "base/lazy_instance.h"

namespace base {
namespace win {

// Windows releases as the rest of the program distinguishes them. The
// values are ordered, so "at least Vista" is `GetVersion() >= VERSION_VISTA`.
enum Version {
  VERSION_PRE_XP = 0,       // major below 5, or 5.0
  VERSION_XP = 1,           // 5.1
  VERSION_SERVER_2003 = 2,  // 5.2 and later 5.x
  VERSION_VISTA = 3,        // 6.0 workstation
  VERSION_SERVER_2008 = 4,  // any 6.x server
  VERSION_WIN7 = 5,         // 6.1 workstation
  VERSION_WIN8 = 6,         // 6.2 and later 6.x workstation
  VERSION_WIN10 = 7,        // major 10
  VERSION_WIN_LAST = 8,     // anything later (major 7 to 9, or above 10)
};

// Processor architecture of the machine (not of this 32-bit process).
enum WindowsArchitecture {
  X86_ARCHITECTURE = 0,
  X64_ARCHITECTURE = 1,
  IA64_ARCHITECTURE = 2,
  ARM64_ARCHITECTURE = 3,
  OTHER_ARCHITECTURE = 4,
};

// Whether this process runs under WOW64 (a 32-bit process on a 64-bit
// system).
enum WOW64Status {
  WOW64_DISABLED = 0,  // not under WOW64, or IsWow64Process does not exist
  WOW64_ENABLED = 1,
  WOW64_UNKNOWN = 2,   // IsWow64Process failed
};

struct ServicePack {
  int major;
  int minor;
};

// The version record: one per process, read on first use and never changed
// afterwards.
class OSInfo {
 public:
  static OSInfo* GetInstance();

  Version version() const { return version_; }
  WindowsArchitecture architecture() const { return architecture_; }
  WOW64Status wow64_status() const { return wow64_status_; }
  ServicePack service_pack() const { return service_pack_; }
  // dwMajorVersion as GetVersionExW reports it.
  int major_version() const { return major_version_; }

  // The classification rules, also used to fill the record.
  // |product_type| is OSVERSIONINFOEXW::wProductType.
  static Version VersionFromNumbers(DWORD major, DWORD minor,
                                    BYTE product_type);
  // |processor_architecture| is SYSTEM_INFO::wProcessorArchitecture.
  static WindowsArchitecture ArchitectureFromProcessor(
      WORD processor_architecture);
  // Calls IsWow64Process for |process|, looked up at run time in
  // kernel32.dll.
  static WOW64Status GetWOW64StatusForProcess(HANDLE process);

 private:
  friend struct base::DefaultLazyInstanceTraits<OSInfo>;

  OSInfo();

  Version version_;
  WindowsArchitecture architecture_;
  WOW64Status wow64_status_;
  ServicePack service_pack_;
  int major_version_;

  OSInfo(const OSInfo&) = delete;
  OSInfo& operator=(const OSInfo&) = delete;
};

// Shorthand for OSInfo::GetInstance()->version().
Version GetVersion();

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_WINDOWS_VERSION_H_
