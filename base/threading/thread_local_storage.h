#ifndef BASE_THREADING_THREAD_LOCAL_STORAGE_H_
#define BASE_THREADING_THREAD_LOCAL_STORAGE_H_

#include <windows.h>

namespace base {

// Thread-local slots with destructors. Every thread has a table of
// kThreadLocalStorageSize pointers, reached through one process-wide TLS
// index; a slot is a position in that table, handed out once per process
// (slot 0 never). When a thread ends, each non-null value whose slot has a
// destructor is cleared and passed to it; since a destructor may set other
// slots, passes repeat until one calls no destructor, at most
// kThreadLocalStorageSize times.
//
//   base::ThreadLocalStorage::StaticSlot g_slot = TLS_INITIALIZER;
//   g_slot.Initialize(&DeleteMyData);
//   g_slot.Set(new MyData);
class ThreadLocalStorage {
 public:
  static constexpr int kThreadLocalStorageSize = 64;

  // Called with the slot's value when a thread with a non-null value ends.
  typedef void (*TLSDestructorFunc)(void* value);

  // A slot usable as a global: zero-initialised (TLS_INITIALIZER), no
  // constructor or destructor runs.
  struct StaticSlot {
    // Hands out the next slot with its destructor (may be NULL). False when
    // every slot of the table is taken.
    bool Initialize(TLSDestructorFunc destructor);

    // Stops the slot's destructor from being called. The slot number is not
    // handed out again.
    void Free();

    // The calling thread's value.
    void* Get() const;
    void Set(void* value);

    bool initialized() const { return initialized_; }

    // Plain data, so that a global needs no constructor.
    bool initialized_;
    int slot_;
  };

  // A slot for use as a member; initialised on construction, freed on
  // destruction.
  class Slot : public StaticSlot {
   public:
    explicit Slot(TLSDestructorFunc destructor = NULL);
    ~Slot();

   private:
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
  };

  // Runs the destructor passes for the calling thread. Called from the
  // executable's TLS callback when a thread (or the process) ends.
  static void ThreadExit();

 private:
  // Makes the calling thread's table (and the process-wide index, if need
  // be) and returns the table.
  static void** Initialize();
  static void** GetTable();
};

#define TLS_INITIALIZER {false, 0}

namespace internal {

// Returns the TLS index stored in |*key|, allocating it first if |*key| is
// still TLS_OUT_OF_INDEXES. When several threads race, one index wins and
// the others are freed again.
DWORD GetOrCreateTlsIndex(volatile LONG* key);

}  // namespace internal

}  // namespace base

#endif  // BASE_THREADING_THREAD_LOCAL_STORAGE_H_
