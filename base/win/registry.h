#ifndef BASE_WIN_REGISTRY_H_
#define BASE_WIN_REGISTRY_H_

#include <string>

#include <windows.h>

namespace base {
namespace win {

// Owns one open registry key. Every operation returns the Windows error
// code (ERROR_SUCCESS = 0). The access mask is passed on unchanged: no
// registry-view flag is added, so this 32-bit program sees the 32-bit view.
class RegKey {
 public:
  RegKey();
  ~RegKey();

  // Creates or opens |subkey| below |rootkey|. |disposition|, when given,
  // receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. Any key held
  // before is closed first; on failure the wrapper stays closed.
  LONG Create(HKEY rootkey, const wchar_t* subkey, REGSAM access,
              DWORD* disposition);
  // Opens an existing key; any key held before is closed first.
  LONG Open(HKEY rootkey, const wchar_t* subkey, REGSAM access);
  // Closes the key; 0 when nothing was open.
  LONG Close();

  // Reads a REG_SZ or REG_EXPAND_SZ value (expanded) into |out_value|. Data
  // over 2048 bytes fails with the query's own code (ERROR_MORE_DATA), an
  // expansion over 1024 characters with ERROR_MORE_DATA, another type with
  // ERROR_CANTREAD. |out_value| is changed only on success.
  LONG ReadValue(const wchar_t* value_name, std::wstring* out_value) const;
  LONG DeleteValue(const wchar_t* value_name);

  bool Valid() const { return key_ != NULL; }
  HKEY Handle() const { return key_; }

 private:
  HKEY key_;

  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
};

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_REGISTRY_H_
