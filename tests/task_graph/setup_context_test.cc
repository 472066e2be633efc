#include "OspreySetup/setup_context.h"

#include <windows.h>

#include <memory>
#include <string>

#include "base/at_exit.h"
#include "base/hash.h"
#include "gtest/gtest.h"

namespace {

using setup::SetupContext;

// Every test starts from a fresh, empty instance: the instance made during
// a test goes with the test's own at-exit manager.
class SetupContextTest : public testing::Test {
 protected:
  // Each test gets its own manager, so the instance made during the test is registered with this
  // one and not with a manager that outlives the test.
  void SetUp() override { exit_manager_.reset(new base::AtExitManager); }
  // Resetting runs the manager's callbacks, which destroy the instance and every value the test
  // stored.
  void TearDown() override { exit_manager_.reset(); }

  std::unique_ptr<base::AtExitManager> exit_manager_;
};

// The first set of a key answers true; a second set replaces the value and answers false, and the
// get then returns the later value.
TEST_F(SetupContextTest, SetAnswersTrueWhenNewAndFalseWhenReplaced) {
  std::string value;
  EXPECT_TRUE(setup::SetContextString("CheckResult", "ResultOK"));
  EXPECT_FALSE(setup::SetContextString("CheckResult", "ResultCancel"));
  EXPECT_TRUE(setup::GetContextString("CheckResult", &value));
  EXPECT_EQ("ResultCancel", value);

  EXPECT_TRUE(setup::SetContextWString("SetupTempPath", L"C:\\a"));
  EXPECT_FALSE(setup::SetContextWString("SetupTempPath", L"C:\\b"));
  // Wide and narrow values share one store.
  EXPECT_FALSE(setup::SetContextString("SetupTempPath", "C:\\c"));
  // The narrow set above replaced the wide value, so the wide get decodes the narrow bytes and
  // returns "C:\c".
  std::wstring wide;
  EXPECT_TRUE(setup::GetContextWString("SetupTempPath", &wide));
  EXPECT_EQ(L"C:\\c", wide);

  int32_t number = 0;
  // Integers keep the same rule in their own store: true for a new key, false when it is replaced.
  EXPECT_TRUE(setup::SetContextInt("HasCreateWindowsTemp", 1));
  EXPECT_FALSE(setup::SetContextInt("HasCreateWindowsTemp", -7));
  EXPECT_TRUE(SetupContext::GetInstance()->GetInt("HasCreateWindowsTemp",
                                                  &number));
  EXPECT_EQ(-7, number);
}

TEST_F(SetupContextTest, AbsentKeys) {
  SetupContext* context = SetupContext::GetInstance();
  // "Other" is put in both stores, so the failed lookups below fail because of their keys and not
  // because the stores are empty.
  context->SetString("Other", "x");
  context->SetInt("Other", 1);

  // The wide get empties the caller's value; the others leave it.
  std::wstring wide = L"before";
  EXPECT_FALSE(setup::GetContextWString("InstallPath", &wide));
  EXPECT_EQ(L"", wide);

  std::string narrow = "before";
  EXPECT_FALSE(setup::GetContextString("UninstallFrom", &narrow));
  EXPECT_EQ("before", narrow);

  int32_t number = 42;
  // An absent integer key leaves the caller's 42 untouched.
  EXPECT_FALSE(context->GetInt("UninstallModuleHandle", &number));
  EXPECT_EQ(42, number);

  // The keys are compared exactly.
  EXPECT_FALSE(context->GetString("other", &narrow));
  // A trailing space makes a different key, just as a change of case does.
  EXPECT_FALSE(context->GetString("Other ", &narrow));
  EXPECT_EQ("before", narrow);

  // A null out value is no place to answer to.
  EXPECT_FALSE(context->GetString("Other", nullptr));
  // "Other" exists in both stores, so these fail only because the out pointer is null.
  EXPECT_FALSE(context->GetInt("Other", nullptr));
  EXPECT_FALSE(context->GetWString("Other", nullptr));
}

// The same name can hold a string and an integer at once; neither set replaces the other.
TEST_F(SetupContextTest, StringAndIntegerStoresAreIndependent) {
  SetupContext* context = SetupContext::GetInstance();
  EXPECT_TRUE(context->SetString("CheckResult", "ResultOK"));
  EXPECT_TRUE(context->SetInt("CheckResult", 5));
  std::string value;
  int32_t number = 0;
  EXPECT_TRUE(context->GetString("CheckResult", &value));
  EXPECT_EQ("ResultOK", value);
  EXPECT_TRUE(context->GetInt("CheckResult", &number));
  EXPECT_EQ(5, number);
}

TEST_F(SetupContextTest, WideValuesAreStoredAsUtf8) {
  const struct {
    const wchar_t* wide;
    const char* utf8;
  } kCases[] = {
      {L"C:\\Program Files\\Lumo", "C:\\Program Files\\Lumo"},
      // "C:\用户\卸载" (CJK) and a character outside the BMP.
      {L"C:\\\x7528\x6237\\\x5378\x8F7D",
       "C:\\\xE7\x94\xA8\xE6\x88\xB7\\\xE5\x8D\xB8\xE8\xBD\xBD"},
      {L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {L"", ""},
  };
  // Each case is written wide and read back both ways: the wide get must round-trip the text and
  // the narrow get shows the stored UTF-8 bytes.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.utf8);
    setup::SetContextWString("PreviousInstallPath", c.wide);
    // Starting from "stale" shows the get overwrites the value; for the empty case it also shows
    // that an empty value is present and answers true.
    std::wstring wide = L"stale";
    EXPECT_TRUE(setup::GetContextWString("PreviousInstallPath", &wide));
    EXPECT_EQ(std::wstring(c.wide), wide);
    std::string narrow;
    EXPECT_TRUE(setup::GetContextString("PreviousInstallPath", &narrow));
    EXPECT_EQ(std::string(c.utf8), narrow);
  }
  // A narrow UTF-8 value reads back as UTF-16 through the wide get.
  setup::SetContextString("LogPath", "\xE6\x97\xA5\xE5\xBF\x97");
  std::wstring wide;
  EXPECT_TRUE(setup::GetContextWString("LogPath", &wide));
  EXPECT_EQ(L"\x65E5\x5FD7", wide);
}

TEST_F(SetupContextTest, KeysWithEqualHashesAreOneEntry) {
  // The test rests on these two names colliding; if the hash ever changes, the assertion stops the
  // test instead of letting it pass for the wrong reason.
  ASSERT_EQ(base::Fnv1aHash("altarage"), base::Fnv1aHash("zinke"));
  EXPECT_TRUE(setup::SetContextString("altarage", "first"));
  // Only the hash is compared, so "zinke" finds the entry made for "altarage", replaces its value
  // and answers false.
  EXPECT_FALSE(setup::SetContextString("zinke", "second"));
  std::string value;
  EXPECT_TRUE(setup::GetContextString("altarage", &value));
  EXPECT_EQ("second", value);
}

TEST_F(SetupContextTest, DestroyedInstanceIsRemadeEmpty) {
  SetupContext* first = SetupContext::GetInstance();
  EXPECT_EQ(first, SetupContext::GetInstance());
  first->SetString("CheckResult", "ResultOK");
  first->SetInt("UninstallModuleHandle", 0x400000);

  // The first call destroys the instance with both values; the second finds no callback left.
  base::AtExitManager::ProcessCallbacksNow();
  base::AtExitManager::ProcessCallbacksNow();  // nothing left: no effect

  std::string value = "kept";
  int32_t number = 0;
  // The store is empty again: the get fails without touching "kept", the integer is gone too, and
  // a set of the old key answers true as for a new one.
  EXPECT_FALSE(setup::GetContextString("CheckResult", &value));
  EXPECT_EQ("kept", value);
  EXPECT_FALSE(
      SetupContext::GetInstance()->GetInt("UninstallModuleHandle", &number));
  EXPECT_TRUE(setup::SetContextString("CheckResult", "ResultCancel"));
}

// The instance goes with the at-exit manager that was current when it was
// made.
TEST_F(SetupContextTest, AtExitManagerDestroysTheInstance) {
  {
    // The instance made inside this block is registered with this inner manager, so it goes when
    // the block ends even though the fixture's manager is still alive.
    base::AtExitManager exit_manager;
    EXPECT_TRUE(setup::SetContextString("CheckResult", "ResultOK"));
    EXPECT_FALSE(setup::SetContextString("CheckResult", "ResultOK"));
  }
  std::string value = "untouched";
  // After the block the store is empty, and the failed get leaves the caller's value as it was.
  EXPECT_FALSE(setup::GetContextString("CheckResult", &value));
  EXPECT_EQ("untouched", value);
}

// Shared by the test and one worker thread: the event every worker waits on and the instance that
// worker was given.
struct RaceState {
  HANDLE go;
  SetupContext* seen;
};

// Each worker blocks on the shared event, so all of them call GetInstance as close together as the
// scheduler allows.
DWORD WINAPI GetInstanceOnSignal(void* parameter) {
  RaceState* state = static_cast<RaceState*>(parameter);
  WaitForSingleObject(state->go, INFINITE);
  state->seen = SetupContext::GetInstance();
  return 0;
}

// Threads that ask for the first instance at the same moment all get the
// same one.
TEST_F(SetupContextTest, ConcurrentFirstUseMakesOneInstance) {
  const int kThreads = 8;
  // Twenty rounds, each starting by destroying the instance, so every round races on making the
  // first one.
  for (int round = 0; round < 20; ++round) {
    base::AtExitManager::ProcessCallbacksNow();
    // Manual reset and initially unsignalled: one SetEvent releases every waiting thread and stays
    // signalled for any that arrive late.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, go);
    RaceState states[kThreads];
    HANDLE threads[kThreads];
    for (int i = 0; i < kThreads; ++i) {
      states[i].go = go;
      states[i].seen = nullptr;
      threads[i] =
          CreateThread(nullptr, 0, &GetInstanceOnSignal, &states[i], 0, nullptr);
      ASSERT_NE(nullptr, threads[i]);
    }
    SetEvent(go);
    // Waits for all eight threads at once, with a 60-second limit; eight is well under the 64
    // handles one wait may take.
    EXPECT_EQ(WAIT_OBJECT_0,
              WaitForMultipleObjects(kThreads, threads, TRUE, 60000));
    for (int i = 0; i < kThreads; ++i) CloseHandle(threads[i]);
    CloseHandle(go);

    // All workers have ended, so this call returns the instance that already exists, and every
    // worker must have been given that same one.
    SetupContext* instance = SetupContext::GetInstance();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(instance, states[i].seen);
  }
}

}  // namespace
