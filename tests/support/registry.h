#ifndef TESTS_SUPPORT_REGISTRY_H_
#define TESTS_SUPPORT_REGISTRY_H_

#include <windows.h>

#include <string>

namespace test_support {

// Registry helpers for tests. Keys are always opened in the 32-bit view,
// the one the 32-bit program reads (HKLM\Software lands in Wow6432Node as
// seen from 64-bit programs). Each returns whether it worked.

// Creates |key| as needed and writes a string value of |type| (REG_SZ or
// REG_EXPAND_SZ).
bool WriteRegString(HKEY root, const std::wstring& key,
                    const std::wstring& name, const std::wstring& value,
                    DWORD type = REG_SZ);
bool WriteRegDword(HKEY root, const std::wstring& key,
                   const std::wstring& name, DWORD value);
bool DeleteRegValue(HKEY root, const std::wstring& key,
                    const std::wstring& name);
// Deletes |key| with everything below it; true also when it did not exist.
bool DeleteRegKey(HKEY root, const std::wstring& key);

bool RegKeyExists(HKEY root, const std::wstring& key);
// Whether |key| exists and holds neither values nor subkeys.
bool RegKeyIsEmpty(HKEY root, const std::wstring& key);
bool RegValueExists(HKEY root, const std::wstring& key,
                    const std::wstring& name);
// A REG_SZ or REG_EXPAND_SZ value as stored (not expanded).
bool ReadRegString(HKEY root, const std::wstring& key,
                   const std::wstring& name, std::wstring* value);

// The client's key, where the installer records the install.
extern const wchar_t kLumoRegistryKey[];  // "Software\Kestrel\LumoNX" (HKLM)

// Deletes |key| below |root| when constructed and again when destroyed, so
// that a test starts from nothing and leaves nothing behind.
class ScopedRegKeyReset {
 public:
  ScopedRegKeyReset(HKEY root, const std::wstring& key);
  ~ScopedRegKeyReset();

 private:
  HKEY root_;
  std::wstring key_;

  ScopedRegKeyReset(const ScopedRegKeyReset&) = delete;
  ScopedRegKeyReset& operator=(const ScopedRegKeyReset&) = delete;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_REGISTRY_H_
