/*
 * Tests RegKey against keys under the current user that are created and filled directly through
 * the registry API. Each test gets its own key, named with the process id and a counter. Values
 * are written through a raw handle, so they do not depend on the wrapper under test, and TearDown
 * removes the whole tree. The cases cover ReadValue on string, expandable, non-string, oversized,
 * unterminated and missing values, Create's disposition report, what a failed or repeated Open
 * does with the previous handle, and DeleteValue with and without write access.
 */
#include "base/win/registry.h"

#include <windows.h>

#include <string>

#include "base/strings/string_util.h"
#include "gtest/gtest.h"

namespace base {
namespace win {
namespace {

const wchar_t kTestRoot[] = L"Software\\LumoTest";

class RegKeyTest : public testing::Test {
 protected:
  void SetUp() override {
    // The counter and process id keep key names unique across tests in one run and across
    // concurrent test processes.
    static int counter = 0;
    key_path_ = std::wstring(kTestRoot) + L"\\RegKeyTest_" +
                IntToWString(::GetCurrentProcessId()) + L"_" +
                IntToWString(++counter);
    // raw_key_ stays open for the helpers below until TearDown.
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegCreateKeyExW(HKEY_CURRENT_USER, key_path_.c_str(), 0, NULL,
                                0, KEY_ALL_ACCESS, NULL, &raw_key_, NULL));
  }

  // Deleting the whole tree also removes subkeys the tests create, such as child and second.
  void TearDown() override {
    ::RegCloseKey(raw_key_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, key_path_.c_str());
    // Removed only once no test key is left below it.
    ::RegDeleteKeyW(HKEY_CURRENT_USER, kTestRoot);
  }

  // The size passed includes the terminating NUL and is in bytes: "hello" is 6 characters, so 12
  // bytes.
  void SetString(const wchar_t* name, DWORD type, const std::wstring& text) {
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegSetValueExW(raw_key_, name, 0, type,
                               reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>((text.size() + 1) *
                                                  sizeof(wchar_t))));
  }

  void SetDword(const wchar_t* name, DWORD value) {
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegSetValueExW(raw_key_, name, 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&value),
                               sizeof(value)));
  }

  std::wstring key_path_;
  HKEY raw_key_ = NULL;
};

TEST_F(RegKeyTest, ReadValue) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"LUMO_REG_TEST", L"C:\\Expanded"));
  SetString(L"plain", REG_SZ, L"hello");
  SetString(L"empty", REG_SZ, L"");
  SetString(L"expand", REG_EXPAND_SZ, L"%LUMO_REG_TEST%\\Lumo");
  SetString(L"unknown_variable", REG_EXPAND_SZ, L"%LUMO_NOT_SET_ANYWHERE%");
  SetDword(L"dword", 7);
  // 1023 characters and the NUL fill the 2048-byte buffer exactly.
  SetString(L"full", REG_SZ, std::wstring(1023, L'f'));
  // 1024 characters plus the NUL make 2050 bytes, two more than fit, so the read must report
  // ERROR_MORE_DATA and leave the output alone.
  SetString(L"too_big", REG_SZ, std::wstring(1024, L'b'));
  // Short data whose expansion needs more than 1024 characters.
  std::wstring long_expansion;
  for (int i = 0; i < 100; ++i) long_expansion += L"%LUMO_REG_TEST%";
  SetString(L"expands_too_far", REG_EXPAND_SZ, long_expansion);
  // Data stored without a terminating NUL, and with text after a NUL.
  const wchar_t no_nul[] = {L'a', L'b', L'c'};
  // Six bytes with no terminator; the read must still produce exactly "abc".
  ASSERT_EQ(ERROR_SUCCESS,
            ::RegSetValueExW(raw_key_, L"no_nul", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(no_nul),
                             sizeof(no_nul)));
  // sizeof covers both strings and both NULs; the read must stop at the first NUL.
  const wchar_t inner_nul[] = L"first\0second";
  ASSERT_EQ(ERROR_SUCCESS,
            ::RegSetValueExW(raw_key_, L"inner_nul", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(inner_nul),
                             sizeof(inner_nul)));

  const struct {
    const wchar_t* name;
    LONG result;
    std::wstring value;  // "untouched" when the read fails
  } kCases[] = {
      {L"plain", ERROR_SUCCESS, L"hello"},
      {L"empty", ERROR_SUCCESS, L""},
      {L"expand", ERROR_SUCCESS, L"C:\\Expanded\\Lumo"},
      {L"unknown_variable", ERROR_SUCCESS, L"%LUMO_NOT_SET_ANYWHERE%"},
      {L"dword", ERROR_CANTREAD, L"untouched"},
      {L"full", ERROR_SUCCESS, std::wstring(1023, L'f')},
      {L"too_big", ERROR_MORE_DATA, L"untouched"},
      {L"expands_too_far", ERROR_MORE_DATA, L"untouched"},
      {L"no_nul", ERROR_SUCCESS, L"abc"},
      {L"inner_nul", ERROR_SUCCESS, L"first"},
      {L"missing", ERROR_FILE_NOT_FOUND, L"untouched"},
  };

  RegKey key;
  ASSERT_EQ(ERROR_SUCCESS,
            key.Open(HKEY_CURRENT_USER, key_path_.c_str(), KEY_READ));
  for (const auto& c : kCases) {
    // Preset so that a failing read that writes anything is caught.
    std::wstring value = L"untouched";
    EXPECT_EQ(c.result, key.ReadValue(c.name, &value)) << c.name;
    EXPECT_EQ(c.value, value) << c.name;
  }
  // The table compares against the named constant; this line also pins its number.
  EXPECT_EQ(1012, ERROR_CANTREAD);
  ::SetEnvironmentVariableW(L"LUMO_REG_TEST", NULL);
}

TEST_F(RegKeyTest, CreateReportsNewAndExistingKeys) {
  const std::wstring child = key_path_ + L"\\child";
  RegKey key;
  DWORD disposition = 0;
  ASSERT_EQ(ERROR_SUCCESS,
            key.Create(HKEY_CURRENT_USER, child.c_str(),
                       KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY,
                       &disposition));
  // The first Create makes the key; the second, on the same path, opens it and must report that it
  // did.
  EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
  EXPECT_TRUE(key.Valid());

  ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, child.c_str(),
                                      KEY_READ, &disposition));
  EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);

  // A key created with the wrapper is an ordinary key.
  HKEY check = NULL;
  ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CURRENT_USER, child.c_str(),
                                           0, KEY_READ, &check));
  ::RegCloseKey(check);
}

TEST_F(RegKeyTest, FailedOpenLeavesTheWrapperClosed) {
  RegKey key;
  ASSERT_EQ(ERROR_SUCCESS,
            key.Open(HKEY_CURRENT_USER, key_path_.c_str(), KEY_READ));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            key.Open(HKEY_CURRENT_USER, (key_path_ + L"\\missing").c_str(),
                     KEY_READ));
  // The failed Open must not keep the earlier handle: the wrapper ends up closed, and a read fails
  // without writing.
  EXPECT_FALSE(key.Valid());
  std::wstring value = L"untouched";
  EXPECT_NE(ERROR_SUCCESS, key.ReadValue(L"anything", &value));
  EXPECT_EQ(L"untouched", value);
  EXPECT_EQ(ERROR_SUCCESS, key.Close());  // nothing open
}

TEST_F(RegKeyTest, SecondOpenClosesTheFirstHandle) {
  SetString(L"which", REG_SZ, L"first");
  // The second key is a child of the test key, so TearDown's tree delete removes it.
  const std::wstring second_path = key_path_ + L"\\second";
  HKEY second_raw = NULL;
  ASSERT_EQ(ERROR_SUCCESS,
            ::RegCreateKeyExW(HKEY_CURRENT_USER, second_path.c_str(), 0, NULL,
                              0, KEY_ALL_ACCESS, NULL, &second_raw, NULL));
  // The size is 7 characters including the NUL, times 2 bytes each.
  const std::wstring second_text = L"second";
  ::RegSetValueExW(second_raw, L"which", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(second_text.c_str()),
                   static_cast<DWORD>((second_text.size() + 1) * 2));
  ::RegCloseKey(second_raw);

  RegKey key;
  ASSERT_EQ(ERROR_SUCCESS,
            key.Open(HKEY_CURRENT_USER, key_path_.c_str(), KEY_READ));
  const HKEY first_handle = key.Handle();
  std::wstring value;
  ASSERT_EQ(ERROR_SUCCESS, key.ReadValue(L"which", &value));
  EXPECT_EQ(L"first", value);

  ASSERT_EQ(ERROR_SUCCESS,
            key.Open(HKEY_CURRENT_USER, second_path.c_str(), KEY_READ));
  ASSERT_EQ(ERROR_SUCCESS, key.ReadValue(L"which", &value));
  EXPECT_EQ(L"second", value);
  // The first handle is gone (unless the system handed the same number
  // out again for the second key, which also means it was closed first).
  if (key.Handle() != first_handle) {
    DWORD values = 0;
    // A closed registry handle is rejected with ERROR_INVALID_HANDLE.
    EXPECT_EQ(ERROR_INVALID_HANDLE,
              ::RegQueryInfoKeyW(first_handle, NULL, NULL, NULL, NULL, NULL,
                                 NULL, &values, NULL, NULL, NULL, NULL));
  }

  EXPECT_EQ(ERROR_SUCCESS, key.Close());
  EXPECT_FALSE(key.Valid());
}

TEST_F(RegKeyTest, DeleteValue) {
  SetString(L"doomed", REG_SZ, L"x");
  SetString(L"kept", REG_SZ, L"y");
  RegKey key;
  ASSERT_EQ(ERROR_SUCCESS, key.Open(HKEY_CURRENT_USER, key_path_.c_str(),
                                    KEY_QUERY_VALUE | KEY_SET_VALUE));
  EXPECT_EQ(ERROR_SUCCESS, key.DeleteValue(L"doomed"));
  // Deleting a value that is already gone reports not found, and the other value is left as it
  // was.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.DeleteValue(L"doomed"));
  std::wstring value;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.ReadValue(L"doomed", &value));
  EXPECT_EQ(ERROR_SUCCESS, key.ReadValue(L"kept", &value));
  EXPECT_EQ(L"y", value);

  // Without KEY_SET_VALUE the system refuses.
  ASSERT_EQ(ERROR_SUCCESS,
            key.Open(HKEY_CURRENT_USER, key_path_.c_str(), KEY_QUERY_VALUE));
  // Reopening with only KEY_QUERY_VALUE replaces the earlier handle, so the delete has no write
  // access.
  EXPECT_EQ(ERROR_ACCESS_DENIED, key.DeleteValue(L"kept"));
}

}  // namespace
}  // namespace win
}  // namespace base
