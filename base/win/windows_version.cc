/*
 * Builds one process-wide OSInfo on first request and answers version, architecture, WOW64 and
 * service-pack questions from it. The constructor reads GetVersionExW and classifies the numbers
 * through VersionFromNumbers. It asks GetNativeSystemInfo for the machine's processor only when
 * the version is XP or later. The static helpers hold the mapping rules and can also be called on
 * their own.
 */
#include "base/win/windows_version.h"

namespace base {
namespace win {

namespace {

// The record is built by the first caller and never destroyed: it holds no
// resources, and code running during shutdown may still ask for it.
LazyInstance<OSInfo>::Leaky g_os_info = LAZY_INSTANCE_INITIALIZER;

}  // namespace

// static
OSInfo* OSInfo::GetInstance() {
  return g_os_info.Get();
}

OSInfo::OSInfo()
    : version_(VERSION_PRE_XP),
      architecture_(OTHER_ARCHITECTURE),
      wow64_status_(GetWOW64StatusForProcess(::GetCurrentProcess())),
      major_version_(0) {
  service_pack_.major = 0;
  service_pack_.minor = 0;

  OSVERSIONINFOEXW version_info = {};
  version_info.dwOSVersionInfoSize = sizeof(version_info);
  // On failure every field except the WOW64 status keeps its default: VERSION_PRE_XP, service pack
  // 0.0 and major 0. Because the version stays pre-XP, the architecture also stays
  // OTHER_ARCHITECTURE.
  if (::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version_info))) {
    version_ = VersionFromNumbers(version_info.dwMajorVersion,
                                  version_info.dwMinorVersion,
                                  version_info.wProductType);
    service_pack_.major = version_info.wServicePackMajor;
    service_pack_.minor = version_info.wServicePackMinor;
    major_version_ = static_cast<int>(version_info.dwMajorVersion);
  }

  // GetNativeSystemInfo does not exist before XP; there the architecture
  // stays "other" without asking.
  if (version_ != VERSION_PRE_XP) {
    SYSTEM_INFO system_info = {};
    ::GetNativeSystemInfo(&system_info);
    architecture_ = ArchitectureFromProcessor(
        system_info.wProcessorArchitecture);
  }
}

// static
Version OSInfo::VersionFromNumbers(DWORD major, DWORD minor,
                                   BYTE product_type) {
  if (major < 5) return VERSION_PRE_XP;
  if (major == 5) {
    if (minor == 0) return VERSION_PRE_XP;
    if (minor == 1) return VERSION_XP;
    return VERSION_SERVER_2003;
  }
  if (major == 6) {
    // Server is decided before the minor number. So 6.1 with a server product type gives
    // VERSION_SERVER_2008, 6.1 workstation gives VERSION_WIN7, and 6.3 workstation gives
    // VERSION_WIN8.
    if (product_type != VER_NT_WORKSTATION) return VERSION_SERVER_2008;
    if (minor == 0) return VERSION_VISTA;
    if (minor == 1) return VERSION_WIN7;
    return VERSION_WIN8;
  }
  if (major == 10) return VERSION_WIN10;
  return VERSION_WIN_LAST;
}

// static
WindowsArchitecture OSInfo::ArchitectureFromProcessor(
    WORD processor_architecture) {
  switch (processor_architecture) {
    case PROCESSOR_ARCHITECTURE_INTEL:
      return X86_ARCHITECTURE;
    case PROCESSOR_ARCHITECTURE_AMD64:
      return X64_ARCHITECTURE;
    case PROCESSOR_ARCHITECTURE_IA64:
      return IA64_ARCHITECTURE;
    case 12:  // PROCESSOR_ARCHITECTURE_ARM64, missing from older headers
      return ARM64_ARCHITECTURE;
    default:
      return OTHER_ARCHITECTURE;
  }
}

// static
WOW64Status OSInfo::GetWOW64StatusForProcess(HANDLE process) {
  typedef BOOL(WINAPI * IsWow64ProcessFunc)(HANDLE, PBOOL);
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  if (!kernel32) return WOW64_DISABLED;
  IsWow64ProcessFunc is_wow64_process = reinterpret_cast<IsWow64ProcessFunc>(
      reinterpret_cast<void*>(::GetProcAddress(kernel32, "IsWow64Process")));
  if (!is_wow64_process) return WOW64_DISABLED;
  BOOL is_wow64 = FALSE;
  if (!is_wow64_process(process, &is_wow64)) return WOW64_UNKNOWN;
  return is_wow64 ? WOW64_ENABLED : WOW64_DISABLED;
}

Version GetVersion() {
  return OSInfo::GetInstance()->version();
}

}  // namespace win
}  // namespace base
