#include "base/threading/thread_local_storage.h"

#include <memory>
#include <string>
#include <vector>

#include "base/synchronization/waitable_event.h"
#include "base/threading/thread_local.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"
#include "tests/base_sync/sync_test_main.h"
#include "tests/base_sync/test_thread.h"

using sync_test::TestThread;

// The callback entry that the TLS directory must list.
extern "C" PIMAGE_TLS_CALLBACK lumo_tls_thread_exit_callback;

namespace base {
namespace {

// What slot destructors saw, in call order. Only one test thread ends at a
// time, so no lock is needed.
struct DestructorCall {
  int which;
  void* value;
  DWORD thread_id;
};
std::vector<DestructorCall> g_calls;

ThreadLocalStorage::Slot* g_second_slot = NULL;
int g_second_slot_value = 0;
ThreadLocalStorage::Slot* g_sticky_slot = NULL;

void RecordFirst(void* value) {
  g_calls.push_back({1, value, ::GetCurrentThreadId()});
}
void RecordSecond(void* value) {
  g_calls.push_back({2, value, ::GetCurrentThreadId()});
}
// Sets the (higher-numbered) second slot, which this pass has passed.
void RecordFirstAndSetSecond(void* value) {
  RecordFirst(value);
  g_second_slot->Set(&g_second_slot_value);
}
// Puts its value back every time: never settles.
void RecordAndSetAgain(void* value) {
  g_calls.push_back({3, value, ::GetCurrentThreadId()});
  g_sticky_slot->Set(value);
}

class ThreadLocalStorageTest : public testing::Test {
 protected:
  ThreadLocalStorageTest() { g_calls.clear(); }
};

// The executable's TLS directory lists the thread-exit callback.
TEST_F(ThreadLocalStorageTest, CallbackIsInTheImageTlsDirectory) {
  const char* base = reinterpret_cast<const char*>(::GetModuleHandleW(NULL));
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const IMAGE_NT_HEADERS* nt =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
  ASSERT_NE(0u, entry.VirtualAddress);
  const IMAGE_TLS_DIRECTORY* tls =
      reinterpret_cast<const IMAGE_TLS_DIRECTORY*>(base + entry.VirtualAddress);
  const PIMAGE_TLS_CALLBACK* callback =
      reinterpret_cast<const PIMAGE_TLS_CALLBACK*>(tls->AddressOfCallBacks);
  ASSERT_TRUE(callback != NULL);
  bool found = false;
  for (; *callback; ++callback)
    if (*callback == lumo_tls_thread_exit_callback) found = true;
  EXPECT_TRUE(found);
}

// Values are per thread; a thread's non-null values reach the destructor on
// that thread when it ends, null values and slots without destructor not.
TEST_F(ThreadLocalStorageTest, DestructorRunsOnThreadExit) {
  ThreadLocalStorage::Slot with_destructor(&RecordFirst);
  ThreadLocalStorage::Slot without_destructor;
  ASSERT_TRUE(with_destructor.initialized());
  ASSERT_TRUE(without_destructor.initialized());
  int main_value = 0, value = 0, other = 0;
  with_destructor.Set(&main_value);

  DWORD setter_id = 0;
  {
    TestThread setter([&] {
      EXPECT_EQ(NULL, with_destructor.Get());  // A new thread starts empty.
      with_destructor.Set(&value);
      without_destructor.Set(&other);
      EXPECT_EQ(&value, with_destructor.Get());
    });
    setter_id = setter.id();
  }
  ASSERT_EQ(1u, g_calls.size());
  EXPECT_EQ(1, g_calls[0].which);
  EXPECT_EQ(&value, g_calls[0].value);
  EXPECT_EQ(setter_id, g_calls[0].thread_id);

  // Set back to null, or never set: nothing to destroy.
  TestThread([&] {
    with_destructor.Set(&value);
    with_destructor.Set(NULL);
  });
  TestThread([&] { without_destructor.Set(&other); });
  EXPECT_EQ(1u, g_calls.size());
  EXPECT_EQ(&main_value, with_destructor.Get());
  with_destructor.Set(NULL);
}

// A destructor that sets a slot the pass has already looked at causes a
// further pass, which destroys that value too.
TEST_F(ThreadLocalStorageTest, DestructorSettingAnotherSlotCausesAnotherPass) {
  ThreadLocalStorage::Slot first(&RecordFirstAndSetSecond);
  ThreadLocalStorage::Slot second(&RecordSecond);  // A higher slot number.
  g_second_slot = &second;
  int value = 0;
  TestThread([&] { first.Set(&value); });
  g_second_slot = NULL;

  ASSERT_EQ(2u, g_calls.size());
  EXPECT_EQ(1, g_calls[0].which);
  EXPECT_EQ(&value, g_calls[0].value);
  EXPECT_EQ(2, g_calls[1].which);
  EXPECT_EQ(&g_second_slot_value, g_calls[1].value);
}

// A value that keeps coming back is destroyed once per pass, 64 passes in
// all; then the thread ends all the same. Other slots are destroyed once.
TEST_F(ThreadLocalStorageTest, PassesStopAfterTheLimit) {
  ThreadLocalStorage::Slot sticky(&RecordAndSetAgain);
  ThreadLocalStorage::Slot plain(&RecordSecond);
  g_sticky_slot = &sticky;
  int value = 0, plain_value = 0;
  TestThread thread([&] {
    sticky.Set(&value);
    plain.Set(&plain_value);
  });
  EXPECT_TRUE(thread.Join());
  g_sticky_slot = NULL;

  int sticky_calls = 0, plain_calls = 0;
  for (const DestructorCall& call : g_calls) {
    if (call.which == 3) ++sticky_calls;
    if (call.which == 2) ++plain_calls;
  }
  EXPECT_EQ(ThreadLocalStorage::kThreadLocalStorageSize, sticky_calls);
  EXPECT_EQ(1, plain_calls);
}

// A freed slot's destructor is no longer called.
TEST_F(ThreadLocalStorageTest, FreedSlotHasNoDestructor) {
  ThreadLocalStorage::StaticSlot slot = TLS_INITIALIZER;
  ASSERT_TRUE(slot.Initialize(&RecordFirst));
  ThreadLocalStorage::StaticSlot* slot_ptr = &slot;
  int value = 0;
  WaitableEvent set(false, false), freed(false, false);
  TestThread thread([&] {
    slot_ptr->Set(&value);
    set.Signal();
    freed.Wait();
  });
  set.Wait();
  slot.Free();
  EXPECT_FALSE(slot.initialized());
  freed.Signal();
  EXPECT_TRUE(thread.Join());
  EXPECT_TRUE(g_calls.empty());
}

// Threads racing to create the process-wide index agree on one, and the
// losers' indexes are given back: were they leaked, the rounds below would
// use up every TLS index of the process.
TEST_F(ThreadLocalStorageTest, RacingIndexCreationKeepsOne) {
  const int kThreads = 8;
  const int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    volatile LONG key = static_cast<LONG>(TLS_OUT_OF_INDEXES);
    DWORD results[kThreads];
    WaitableEvent go(true, false);
    {
      std::vector<std::unique_ptr<TestThread>> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(new TestThread([&, t] {
          go.Wait();
          results[t] = internal::GetOrCreateTlsIndex(&key);
        }));
      }
      go.Signal();
    }
    ASSERT_NE(TLS_OUT_OF_INDEXES, static_cast<DWORD>(key)) << "round " << round;
    for (int t = 0; t < kThreads; ++t)
      ASSERT_EQ(static_cast<DWORD>(key), results[t]) << "round " << round;
    ASSERT_TRUE(::TlsFree(static_cast<DWORD>(key)));
  }
}

bool RunningUnderWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// The main thread's values are destroyed when the process ends: a child
// copy of this program sets a slot whose destructor signals a named event.
TEST_F(ThreadLocalStorageTest, DestructorRunsAtProcessExit) {
  // Wine (8.0) calls an executable's TLS callbacks when threads end, but not
  // with DLL_PROCESS_DETACH.
  if (RunningUnderWine())
    GTEST_SKIP() << "Wine does not call TLS callbacks at process exit";
  std::wstring event_name =
      L"lumo_sync_test_tls_exit_" + std::to_wstring(::GetCurrentProcessId());
  win::ScopedHandle event(::CreateEventW(NULL, TRUE, FALSE, event_name.c_str()));
  ASSERT_TRUE(event.IsValid());
  DWORD exit_code = 0;
  ASSERT_TRUE(sync_test::RunChild(sync_test::kTlsExitChildSwitch, event_name, &exit_code));
  EXPECT_EQ(0u, exit_code);
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0),
            ::WaitForSingleObject(event.Get(), 0));
}

// With every slot handed out, Initialize fails, and using the failed slot
// touches no other slot's value (run in a child: slots are never given
// back).
TEST_F(ThreadLocalStorageTest, ExhaustedTableFailsSafely) {
  DWORD exit_code = 1;
  ASSERT_TRUE(sync_test::RunChild(sync_test::kTlsExhaustChildSwitch, L"", &exit_code));
  EXPECT_EQ(0u, exit_code);
}

// Thread-local pointers and booleans: each thread has its own value,
// starting out null / false.
TEST(ThreadLocalTest, PointerAndBooleanArePerThread) {
  ThreadLocalPointer<int> pointer;
  ThreadLocalBoolean flag;
  int main_value = 1, thread_value = 2;
  pointer.Set(&main_value);
  flag.Set(true);
  TestThread([&] {
    EXPECT_EQ(NULL, pointer.Get());
    EXPECT_FALSE(flag.Get());
    pointer.Set(&thread_value);
    flag.Set(true);
    EXPECT_EQ(&thread_value, pointer.Get());
    EXPECT_TRUE(flag.Get());
  });
  EXPECT_EQ(&main_value, pointer.Get());
  EXPECT_TRUE(flag.Get());
  flag.Set(false);
  EXPECT_FALSE(flag.Get());
}

}  // namespace

namespace sync_test_children {

namespace {
// Plain storage: static destructors have run by the time the slot's
// destructor does.
wchar_t g_exit_event_name[MAX_PATH];

void SignalExitEvent(void* /*value*/) {
  HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, g_exit_event_name);
  if (event) {
    ::SetEvent(event);
    ::CloseHandle(event);
  }
}
}  // namespace

int TlsExitChild(const std::wstring& event_name) {
  if (event_name.size() >= MAX_PATH) return 2;
  wcscpy(g_exit_event_name, event_name.c_str());
  static ThreadLocalStorage::StaticSlot slot = TLS_INITIALIZER;
  if (!slot.Initialize(&SignalExitEvent)) return 2;
  slot.Set(&slot);
  return 0;  // The destructor runs as the process ends.
}

int TlsExhaustChild() {
  static ThreadLocalStorage::StaticSlot slots[ThreadLocalStorage::kThreadLocalStorageSize];
  static int values[ThreadLocalStorage::kThreadLocalStorageSize];
  int handed_out = 0;
  while (handed_out < ThreadLocalStorage::kThreadLocalStorageSize &&
         slots[handed_out].Initialize(NULL)) {
    slots[handed_out].Set(&values[handed_out]);
    ++handed_out;
  }
  // Slot 0 is never handed out, so at most 63 slots exist.
  if (handed_out != ThreadLocalStorage::kThreadLocalStorageSize - 1) return 3;
  ThreadLocalStorage::StaticSlot failed = TLS_INITIALIZER;
  if (failed.Initialize(NULL)) return 4;
  if (failed.initialized()) return 5;
  failed.Set(&failed);
  if (failed.Get() != NULL) return 6;
  for (int i = 0; i < handed_out; ++i)
    if (slots[i].Get() != &values[i]) return 7;
  return 0;
}

}  // namespace sync_test_children
}  // namespace base
