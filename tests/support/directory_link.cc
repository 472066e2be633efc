/*
 * Makes a directory link and removes it again when the object goes. The code asks
 * wine_get_unix_file_name for the link's Unix name to choose how: when there is none it calls
 * CreateSymbolicLinkW, and otherwise it starts /bin/ln and, later, /bin/rm through RunUnix.
 * RunUnix then polls the link's attributes and its directory listing to see when the command has
 * taken effect. made_ records success, and the destructor removes nothing unless it is set.
 */
#include "tests/support/directory_link.h"

#include <windows.h>

#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"

namespace test_support {

namespace {

// The Unix name of |path| under Wine; empty elsewhere.
std::wstring UnixFileName(const base::FilePath& path) {
  typedef char*(CDECL * UnixNameFunction)(LPCWSTR);
  // The function is looked up once per process. Where kernel32 does not export it, the pointer
  // stays null and every path gets an empty name.
  static UnixNameFunction unix_name = reinterpret_cast<UnixNameFunction>(
      reinterpret_cast<void*>(::GetProcAddress(
          ::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unix_name) return std::wstring();
  char* name = unix_name(path.value().c_str());
  if (!name) return std::wstring();
  std::wstring result = base::UTF8ToWide(name);
  ::HeapFree(::GetProcessHeap(), 0, name);
  return result;
}

}  // namespace

DirectoryLink::DirectoryLink(const base::FilePath& link,
                             const base::FilePath& target)
    : link_(link) {
  // An empty Unix name for the link selects the Windows way.
  if (UnixFileName(link).empty()) {
    typedef BOOLEAN(WINAPI * CreateLinkFunction)(LPCWSTR, LPCWSTR, DWORD);
    CreateLinkFunction create_link = reinterpret_cast<CreateLinkFunction>(
        reinterpret_cast<void*>(::GetProcAddress(
            ::GetModuleHandleW(L"kernel32.dll"), "CreateSymbolicLinkW")));
    // 1 a directory link, 2 allowed without privilege in developer mode.
    made_ = create_link &&
            create_link(link.value().c_str(), target.value().c_str(), 1 | 2);
    return;
  }
  // The link counts as made only if it shows up within RunUnix's wait.
  made_ = RunUnix(L"ln -s \"" + UnixFileName(target) + L"\" \"" +
                      UnixFileName(link) + L"\"",
                  true);
}

DirectoryLink::~DirectoryLink() {
  if (!made_) return;
  // The same test as in the constructor chooses how to remove the link.
  if (UnixFileName(link_).empty()) {
    ::RemoveDirectoryW(link_.value().c_str());
  } else {
    RunUnix(L"rm -f \"" + UnixFileName(link_) + L"\"", false);
  }
}

bool DirectoryLink::RunUnix(const std::wstring& command_line,
                            bool link_expected) {
  // With Z: mapped to /, "Z:\bin\ln -s ..." starts /bin/ln, and the rest of the line becomes its
  // arguments.
  std::wstring command = L"Z:\\bin\\" + command_line;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!::CreateProcessW(NULL, &command[0], NULL, NULL, FALSE, 0, NULL, NULL,
                        &startup, &info)) {
    return false;
  }
  base::win::ScopedHandle process(info.hProcess);
  base::win::ScopedHandle thread(info.hThread);
  // Polls every 10 ms for at most 10000 ms. When |link_expected| is false, this succeeds as soon
  // as the link is no longer listed.
  for (int waited_ms = 0; waited_ms < 10000; waited_ms += 10) {
    if ((link_expected && LinkAttributesSeen()) ||
        LinkListed() == link_expected) {
      return true;
    }
    ::Sleep(10);
  }
  return false;
}

bool DirectoryLink::LinkAttributesSeen() const {
  const DWORD attributes = ::GetFileAttributesW(link_.value().c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool DirectoryLink::LinkListed() const {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW(link_.value().c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  ::FindClose(find);
  return true;
}

}  // namespace test_support
