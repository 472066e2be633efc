#ifndef TESTS_SUPPORT_DIRECTORY_ACL_H_
#define TESTS_SUPPORT_DIRECTORY_ACL_H_

// The access lists of directories the program makes for itself: the list
// handed to CreateDirectoryW, and the list the file system stored. Debian's
// Wine stores no security descriptors for files (its wineserver is built
// without extended attributes; what it reads back is derived from the Unix
// mode bits), so a test checks what the program hands to the system, and
// compares what was stored only where the platform stores it.

#include <windows.h>
#include <sddl.h>

#include <map>
#include <string>

#include "base/file_path.h"
#include "gtest/gtest.h"
#include "tests/support/import_slot.h"

// The import slot through which the program calls CreateDirectoryW.
extern "C" void* lumo_test_imp_create_directory asm("__imp__CreateDirectoryW@8");

namespace test_support {

// A discretionary access list as the system writes it in the security
// descriptor string format: whether it is protected from inheritance, and
// its entries ("(A;OICI;FA;;;BA)...").
struct Dacl {
  bool is_protected = false;
  std::wstring entries;

  bool operator==(const Dacl& other) const {
    return is_protected == other.is_protected && entries == other.entries;
  }
};

inline void PrintTo(const Dacl& dacl, std::ostream* out) {
  *out << (dacl.is_protected ? "protected " : "inherited ")
       << ::testing::PrintToString(dacl.entries);
}

// The access list of |descriptor|; false when it has none.
inline bool DaclOf(PSECURITY_DESCRIPTOR descriptor, Dacl* dacl) {
  wchar_t* text = NULL;
  if (!descriptor ||
      !::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
          NULL)) {
    return false;
  }
  // "D:" flags "(" entries; the flags may add "AI" (automatic inheritance)
  // to what was given, so only "P" counts.
  const std::wstring sddl(text);
  ::LocalFree(text);
  const size_t entries = sddl.find(L'(');
  if (sddl.compare(0, 2, L"D:") != 0 || entries == std::wstring::npos)
    return false;
  dacl->is_protected =
      sddl.substr(2, entries - 2).find(L'P') != std::wstring::npos;
  dacl->entries = sddl.substr(entries);
  return true;
}

// The access list written as |sddl|, as the system writes it back.
inline Dacl DaclFromString(const wchar_t* sddl) {
  Dacl dacl;
  PSECURITY_DESCRIPTOR descriptor = NULL;
  if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          sddl, SDDL_REVISION_1, &descriptor, NULL)) {
    DaclOf(descriptor, &dacl);
    ::LocalFree(descriptor);
  }
  return dacl;
}

// The access list the file system keeps for |path|.
inline bool StoredDacl(const base::FilePath& path, Dacl* dacl) {
  DWORD size = 0;
  ::GetFileSecurityW(path.value().c_str(), DACL_SECURITY_INFORMATION, NULL, 0,
                     &size);
  if (size == 0) return false;
  std::string buffer(size, '\0');
  if (!::GetFileSecurityW(path.value().c_str(), DACL_SECURITY_INFORMATION,
                          &buffer[0], size, &size)) {
    return false;
  }
  return DaclOf(&buffer[0], dacl);
}

// Whether a directory made with an access list of its own keeps exactly
// that list: tried once, with a probe directory below |parent|.
inline bool PlatformStoresDirectoryDacls(const base::FilePath& parent) {
  static int stores = -1;
  if (stores >= 0) return stores == 1;
  const wchar_t kProbeSddl[] = L"D:P(A;OICI;FA;;;WD)";
  const base::FilePath probe = parent.Append(L"dacl_probe");
  PSECURITY_DESCRIPTOR descriptor = NULL;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          kProbeSddl, SDDL_REVISION_1, &descriptor, NULL)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
  const BOOL created = ::CreateDirectoryW(probe.value().c_str(), &attributes);
  ::LocalFree(descriptor);
  if (!created) return false;
  Dacl stored;
  stores = StoredDacl(probe, &stored) && stored == DaclFromString(kProbeSddl);
  ::RemoveDirectoryW(probe.value().c_str());
  return stores == 1;
}

// Records, while it lives, the access list handed to each CreateDirectoryW
// call made on the thread that made it.
class CreateDirectoryRecorder {
 public:
  CreateDirectoryRecorder() : slot_(Prepare(), &Hook, &real_) {}

  // Whether |path| was created through CreateDirectoryW; |dacl| receives the
  // access list the call gave (none: |has_dacl| false).
  bool CallFor(const base::FilePath& path, bool* has_dacl, Dacl* dacl) const {
    std::map<std::wstring, Call>::const_iterator it =
        calls_.find(path.value());
    if (it == calls_.end()) return false;
    *has_dacl = it->second.has_dacl;
    *dacl = it->second.dacl;
    return true;
  }

 private:
  typedef BOOL(WINAPI* CreateDirectoryFunction)(LPCWSTR,
                                                LPSECURITY_ATTRIBUTES);
  struct Call {
    bool has_dacl = false;
    Dacl dacl;
  };

  // Runs before the slot changes.
  static void** Prepare() {
    thread_id_ = ::GetCurrentThreadId();
    calls_.clear();
    return &lumo_test_imp_create_directory;
  }

  static BOOL WINAPI Hook(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes) {
    if (::GetCurrentThreadId() == thread_id_) {
      Call call;
      call.has_dacl =
          attributes && DaclOf(attributes->lpSecurityDescriptor, &call.dacl);
      calls_[path] = call;
    }
    return real_(path, attributes);
  }

  ScopedImportSlot slot_;
  static inline CreateDirectoryFunction real_ = NULL;
  static inline DWORD thread_id_ = 0;
  static inline std::map<std::wstring, Call> calls_;

  CreateDirectoryRecorder(const CreateDirectoryRecorder&) = delete;
  CreateDirectoryRecorder& operator=(const CreateDirectoryRecorder&) = delete;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_DIRECTORY_ACL_H_
