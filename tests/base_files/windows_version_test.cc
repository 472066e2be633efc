/*
 * Tests the OS version record in two steps. The pure mappings from version numbers and processor
 * types to the Version and WindowsArchitecture enums are checked against tables. The shared OSInfo
 * object is then compared with what GetVersionExW, GetNativeSystemInfo and IsWow64Process report
 * for the running system. The last test expects a 32-bit test process on 64-bit Windows.
 */
#include "base/win/windows_version.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "gtest/gtest.h"

namespace base {
namespace win {
namespace {

TEST(WindowsVersionTest, VersionFromNumbers) {
  const BYTE kWorkstation = VER_NT_WORKSTATION;
  const BYTE kServer = VER_NT_SERVER;
  // Product type matters only for 6.x: 6.0 is Vista on a workstation and Server 2008 otherwise,
  // and 6.1 to 6.3 give Server 2008 for any non-workstation type, a domain controller included.
  // 5.2 and 5.3 give Server 2003 whatever the type, 10.0 gives WIN10 for both types, and 7.0, 9.9
  // and 11.0 give VERSION_WIN_LAST.
  const struct {
    DWORD major;
    DWORD minor;
    BYTE product_type;
    Version expected;
  } kCases[] = {
      {4, 10, kWorkstation, VERSION_PRE_XP},
      {5, 0, kWorkstation, VERSION_PRE_XP},
      {5, 1, kWorkstation, VERSION_XP},
      {5, 2, kServer, VERSION_SERVER_2003},
      {5, 2, kWorkstation, VERSION_SERVER_2003},  // XP x64 reports 5.2
      {5, 3, kWorkstation, VERSION_SERVER_2003},
      {6, 0, kWorkstation, VERSION_VISTA},
      {6, 0, kServer, VERSION_SERVER_2008},
      {6, 1, kServer, VERSION_SERVER_2008},
      {6, 3, VER_NT_DOMAIN_CONTROLLER, VERSION_SERVER_2008},
      {6, 1, kWorkstation, VERSION_WIN7},
      {6, 2, kWorkstation, VERSION_WIN8},
      {6, 3, kWorkstation, VERSION_WIN8},
      {10, 0, kWorkstation, VERSION_WIN10},
      {10, 0, kServer, VERSION_WIN10},
      {7, 0, kWorkstation, VERSION_WIN_LAST},
      {9, 9, kWorkstation, VERSION_WIN_LAST},
      {11, 0, kWorkstation, VERSION_WIN_LAST},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, OSInfo::VersionFromNumbers(c.major, c.minor,
                                                     c.product_type))
        << c.major << "." << c.minor << " type " << int(c.product_type);
  }
  // The values are ordered, callers compare with >=.
  EXPECT_EQ(0, VERSION_PRE_XP);
  // VERSION_WIN_LAST is the highest value, so 11.0, which maps to it, passes every >= test against
  // a named version.
  EXPECT_EQ(8, VERSION_WIN_LAST);
}

TEST(WindowsVersionTest, ArchitectureFromProcessor) {
  // 32-bit ARM and unknown processor types both fall into OTHER_ARCHITECTURE.
  const struct {
    WORD processor;
    WindowsArchitecture expected;
  } kCases[] = {
      {PROCESSOR_ARCHITECTURE_INTEL, X86_ARCHITECTURE},
      {PROCESSOR_ARCHITECTURE_AMD64, X64_ARCHITECTURE},
      {PROCESSOR_ARCHITECTURE_IA64, IA64_ARCHITECTURE},
      {12, ARM64_ARCHITECTURE},
      {PROCESSOR_ARCHITECTURE_ARM, OTHER_ARCHITECTURE},
      {PROCESSOR_ARCHITECTURE_UNKNOWN, OTHER_ARCHITECTURE},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, OSInfo::ArchitectureFromProcessor(c.processor))
        << c.processor;
  }
}

TEST(WindowsVersionTest, RecordMatchesTheSystem) {
  OSInfo* info = OSInfo::GetInstance();
  ASSERT_TRUE(info);
  // A second call must return the same pointer.
  EXPECT_EQ(info, OSInfo::GetInstance());

  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  // Setting the size of the EX structure makes GetVersionExW also fill wProductType and the
  // service pack fields compared below.
  ASSERT_TRUE(::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version)));
  EXPECT_EQ(OSInfo::VersionFromNumbers(version.dwMajorVersion,
                                       version.dwMinorVersion,
                                       version.wProductType),
            info->version());
  EXPECT_EQ(info->version(), GetVersion());
  EXPECT_EQ(static_cast<int>(version.dwMajorVersion), info->major_version());
  EXPECT_EQ(version.wServicePackMajor, info->service_pack().major);
  EXPECT_EQ(version.wServicePackMinor, info->service_pack().minor);

  SYSTEM_INFO system_info = {};
  ::GetNativeSystemInfo(&system_info);
  // GetNativeSystemInfo reports the system's processor, not the one a WOW64 process sees, so
  // architecture() must describe the operating system.
  EXPECT_EQ(OSInfo::ArchitectureFromProcessor(
                system_info.wProcessorArchitecture),
            info->architecture());

  BOOL is_wow64 = FALSE;
  ASSERT_TRUE(::IsWow64Process(::GetCurrentProcess(), &is_wow64));
  EXPECT_EQ(is_wow64 ? WOW64_ENABLED : WOW64_DISABLED, info->wow64_status());
}

TEST(WindowsVersionTest, Wow64StatusOfABadHandleIsUnknown) {
  // For a NULL process handle the status must be WOW64_UNKNOWN, neither enabled nor disabled.
  EXPECT_EQ(WOW64_UNKNOWN, OSInfo::GetWOW64StatusForProcess(NULL));
}

// The test prefix is a 64-bit one, as the machines the program meets: this
// 32-bit process runs under WOW64 there, with a redirected system directory
// (only a 64-bit system has one) and program files of its own.
TEST(WindowsVersionTest, RunsUnderWow64LikeOnA64BitSystem) {
  EXPECT_EQ(WOW64_ENABLED, OSInfo::GetInstance()->wow64_status());
  EXPECT_EQ(X64_ARCHITECTURE, OSInfo::GetInstance()->architecture());

  wchar_t wow64_dir[MAX_PATH] = {};
  // GetSystemWow64DirectoryW fails, returning 0, on a system without WOW64, so a nonzero length
  // shows a 64-bit system.
  EXPECT_NE(0u, ::GetSystemWow64DirectoryW(wow64_dir, MAX_PATH));
  EXPECT_TRUE(::StrStrIW(wow64_dir, L"\\syswow64") != NULL) << wow64_dir;

  wchar_t x86[MAX_PATH] = {};
  ASSERT_EQ(S_OK, ::SHGetFolderPathW(NULL, CSIDL_PROGRAM_FILESX86, NULL,
                                     SHGFP_TYPE_CURRENT, x86));
  wchar_t native[MAX_PATH] = {};
  ASSERT_EQ(S_OK, ::SHGetFolderPathW(NULL, CSIDL_PROGRAM_FILES, NULL,
                                     SHGFP_TYPE_CURRENT, native));
  EXPECT_TRUE(::StrStrIW(x86, L"(x86)") != NULL) << x86;
  // A 32-bit process is given the x86 folder as its program files.
  EXPECT_EQ(0, ::lstrcmpiW(x86, native)) << native;
}

}  // namespace
}  // namespace win
}  // namespace base
