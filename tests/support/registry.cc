/*
 * Wraps the Win32 registry calls that the tests use, all made through the 32-bit view. Each public
 * helper opens or creates a Key for a single call, and the Key's destructor closes the handle, so
 * no handle outlives a helper. DeleteRegKey first checks that the key exists. It then removes the
 * tree depth-first through DeleteTree and judges success by checking again. ScopedRegKeyReset runs
 * DeleteRegKey on construction and on destruction.
 */
#include "tests/support/registry.h"

#include <vector>

namespace test_support {

const wchar_t kLumoRegistryKey[] = L"Software\\Kestrel\\LumoNX";

namespace {

// The view of the 32-bit program, whatever the bitness of the caller.
const REGSAM kView = KEY_WOW64_32KEY;

// Owns one registry handle and closes it when destroyed. Because it cannot be copied, the handle
// is closed only once.
class Key {
 public:
  Key() : key_(NULL) {}
  ~Key() {
    if (key_) ::RegCloseKey(key_);
  }
  // True only on ERROR_SUCCESS. |access| is combined with kView instead of replacing it, so every
  // open uses the same view.
  bool Open(HKEY root, const std::wstring& path, REGSAM access) {
    return ::RegOpenKeyExW(root, path.c_str(), 0, access | kView, &key_) ==
           ERROR_SUCCESS;
  }
  // Opens the key if it exists and otherwise creates it, along with any missing keys on the path.
  // The handle can only set and query values.
  bool Create(HKEY root, const std::wstring& path) {
    return ::RegCreateKeyExW(root, path.c_str(), 0, NULL,
                             REG_OPTION_NON_VOLATILE,
                             KEY_SET_VALUE | KEY_QUERY_VALUE | kView, NULL,
                             &key_, NULL) == ERROR_SUCCESS;
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_;

  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
};

// Deletes the subkeys of |key| and then |key| itself.
LONG DeleteTree(HKEY root, const std::wstring& path) {
  {
    // The handle lives only in this block, so it is closed before RegDeleteKeyExW below. Names are
    // gathered first and deleted afterwards, because deleting while enumerating by index would
    // shift the indices.
    Key key;
    if (key.Open(root, path, KEY_READ)) {
      std::vector<std::wstring> children;
      wchar_t name[256];
      for (DWORD i = 0;; ++i) {
        // Reset on each round, because RegEnumKeyExW overwrites it with the length of the returned
        // name, without the NUL.
        DWORD length = 256;
        // Stops at the first result other than ERROR_SUCCESS, normally ERROR_NO_MORE_ITEMS after
        // the last subkey.
        if (::RegEnumKeyExW(key.get(), i, name, &length, NULL, NULL, NULL,
                            NULL) != ERROR_SUCCESS) {
          break;
        }
        children.push_back(std::wstring(name, length));
      }
      // Each child is deleted by its full path from |root|, so every level opens its own handle.
      for (const std::wstring& child : children)
        DeleteTree(root, path + L"\\" + child);
    }
  }
  // RegDeleteKeyExW removes only a key without subkeys, so this fails if a child could not be
  // removed, and that error is returned.
  return ::RegDeleteKeyExW(root, path.c_str(), kView, 0);
}

}  // namespace

bool WriteRegString(HKEY root, const std::wstring& key,
                    const std::wstring& name, const std::wstring& value,
                    DWORD type) {
  Key handle;
  if (!handle.Create(root, key)) return false;
  // The size includes the terminating NUL: for L"abc" it is (3 + 1) * 2 = 8 bytes.
  return ::RegSetValueExW(handle.get(), name.c_str(), 0, type,
                          reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) *
                                             sizeof(wchar_t))) ==
         ERROR_SUCCESS;
}

bool WriteRegDword(HKEY root, const std::wstring& key,
                   const std::wstring& name, DWORD value) {
  Key handle;
  if (!handle.Create(root, key)) return false;
  return ::RegSetValueExW(handle.get(), name.c_str(), 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&value),
                          sizeof(value)) == ERROR_SUCCESS;
}

bool DeleteRegValue(HKEY root, const std::wstring& key,
                    const std::wstring& name) {
  Key handle;
  if (!handle.Open(root, key, KEY_SET_VALUE)) return false;
  const LONG result = ::RegDeleteValueW(handle.get(), name.c_str());
  // A value that is already gone counts as deleted. A missing key does not, because Open fails
  // first.
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

bool DeleteRegKey(HKEY root, const std::wstring& key) {
  // The result of DeleteTree is ignored. Success is judged by checking again, so a partial
  // deletion returns false.
  if (!RegKeyExists(root, key)) return true;
  DeleteTree(root, key);
  return !RegKeyExists(root, key);
}

bool RegKeyExists(HKEY root, const std::wstring& key) {
  Key handle;
  return handle.Open(root, key, KEY_QUERY_VALUE);
}

bool RegKeyIsEmpty(HKEY root, const std::wstring& key) {
  Key handle;
  if (!handle.Open(root, key, KEY_READ)) return false;
  // Both counts start at 1, so a query that fills in neither can never read as empty.
  DWORD subkeys = 1;
  DWORD values = 1;
  return ::RegQueryInfoKeyW(handle.get(), NULL, NULL, NULL, &subkeys, NULL,
                            NULL, &values, NULL, NULL, NULL,
                            NULL) == ERROR_SUCCESS &&
         subkeys == 0 && values == 0;
}

bool RegValueExists(HKEY root, const std::wstring& key,
                    const std::wstring& name) {
  Key handle;
  if (!handle.Open(root, key, KEY_QUERY_VALUE)) return false;
  return ::RegQueryValueExW(handle.get(), name.c_str(), NULL, NULL, NULL,
                            NULL) == ERROR_SUCCESS;
}

bool ReadRegString(HKEY root, const std::wstring& key,
                   const std::wstring& name, std::wstring* value) {
  Key handle;
  if (!handle.Open(root, key, KEY_QUERY_VALUE)) return false;
  DWORD type = 0;
  DWORD size = 0;
  // The first query asks only for the type and the size in bytes. Data of any other type is
  // refused.
  if (::RegQueryValueExW(handle.get(), name.c_str(), NULL, &type, NULL,
                         &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return false;
  }
  // The spare zeroed character keeps the text terminated even when the stored data lacks its own
  // NUL. For a size of 8 the buffer holds 5 characters.
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
  if (::RegQueryValueExW(handle.get(), name.c_str(), NULL, &type,
                         reinterpret_cast<BYTE*>(&data[0]),
                         &size) != ERROR_SUCCESS) {
    return false;
  }
  // assign stops at the first NUL, so the stored terminator and anything after it are dropped.
  value->assign(&data[0]);
  return true;
}

ScopedRegKeyReset::ScopedRegKeyReset(HKEY root, const std::wstring& key)
    : root_(root), key_(key) {
  // Deleting here gives the test an empty start even if an earlier run left the key behind.
  // Failures in either direction are not reported.
  DeleteRegKey(root_, key_);
}

ScopedRegKeyReset::~ScopedRegKeyReset() { DeleteRegKey(root_, key_); }

}  // namespace test_support
