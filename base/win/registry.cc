/*
 * Wraps one registry key handle. Create and Open close any key held and store a new handle only on
 * success. ReadValue and DeleteValue act on that handle, and Close or the destructor releases it.
 * ReadValue queries into a fixed buffer and copies string data into a std::wstring, expanding
 * environment references in REG_EXPAND_SZ data.
 */
#include "base/win/registry.h"

#include "base/logging.h"

namespace base {
namespace win {

namespace {

const DWORD kMaxValueBytes = 2048;
// 2048 bytes are 1024 UTF-16 characters.
const DWORD kMaxValueChars = kMaxValueBytes / sizeof(wchar_t);
const DWORD kMaxExpandedChars = 1024;

}  // namespace

RegKey::RegKey() : key_(NULL) {}

RegKey::~RegKey() {
  Close();
}

LONG RegKey::Create(HKEY rootkey, const wchar_t* subkey, REGSAM access,
                    DWORD* disposition) {
  DCHECK(rootkey && subkey && access && disposition);
  // Closing first means a failed call leaves the wrapper empty rather than still holding the
  // previous key.
  Close();
  HKEY key = NULL;
  DWORD created = 0;
  const LONG result =
      ::RegCreateKeyExW(rootkey, subkey, 0, NULL, REG_OPTION_NON_VOLATILE,
                        access, NULL, &key, &created);
  if (result != ERROR_SUCCESS) return result;
  key_ = key;
  if (disposition) *disposition = created;
  return result;
}

LONG RegKey::Open(HKEY rootkey, const wchar_t* subkey, REGSAM access) {
  DCHECK(rootkey && subkey && access);
  Close();
  HKEY key = NULL;
  const LONG result = ::RegOpenKeyExW(rootkey, subkey, 0, access, &key);
  if (result != ERROR_SUCCESS) return result;
  key_ = key;
  return result;
}

LONG RegKey::Close() {
  if (!key_) return ERROR_SUCCESS;
  const LONG result = ::RegCloseKey(key_);
  key_ = NULL;
  return result;
}

LONG RegKey::ReadValue(const wchar_t* value_name,
                       std::wstring* out_value) const {
  DCHECK(out_value);
  // One spare character so that data without a terminating NUL still ends.
  wchar_t raw[kMaxValueChars + 1] = {};
  DWORD type = REG_NONE;
  // Passes 2048 bytes, not the whole buffer, so the query never writes the last character of
  // |raw|.
  DWORD size = kMaxValueBytes;
  const LONG result = ::RegQueryValueExW(
      key_, value_name, NULL, &type, reinterpret_cast<BYTE*>(raw), &size);
  if (result != ERROR_SUCCESS) return result;

  if (type == REG_SZ) {
    out_value->assign(raw);  // up to the first NUL
    return ERROR_SUCCESS;
  }
  if (type == REG_EXPAND_SZ) {
    wchar_t expanded[kMaxExpandedChars] = {};
    const DWORD needed =
        ::ExpandEnvironmentStringsW(raw, expanded, kMaxExpandedChars);
    // The count includes the terminating NUL, and 0 means the call failed. For example, 1023
    // expanded characters need 1024 and fit, while 1024 need 1025 and fail.
    if (needed == 0 || needed > kMaxExpandedChars) return ERROR_MORE_DATA;
    out_value->assign(expanded);
    return ERROR_SUCCESS;
  }
  return ERROR_CANTREAD;
}

LONG RegKey::DeleteValue(const wchar_t* value_name) {
  DCHECK(key_);
  DCHECK(value_name);
  return ::RegDeleteValueW(key_, value_name);
}

}  // namespace win
}  // namespace base
