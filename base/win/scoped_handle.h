#ifndef BASE_WIN_SCOPED_HANDLE_H_
#define BASE_WIN_SCOPED_HANDLE_H_

#include <windows.h>

namespace base {
namespace win {

// Owns one kernel handle and closes it on reset and destruction. Both NULL
// and INVALID_HANDLE_VALUE count as "no handle".
class ScopedHandle {
 public:
  ScopedHandle() : handle_(NULL) {}
  explicit ScopedHandle(HANDLE handle) : handle_(NULL) { Set(handle); }
  ScopedHandle(ScopedHandle&& other) : handle_(other.Take()) {}
  ScopedHandle& operator=(ScopedHandle&& other) {
    if (this != &other) Set(other.Take());
    return *this;
  }
  ~ScopedHandle() { Close(); }

  bool IsValid() const { return handle_ != NULL; }
  HANDLE Get() const { return handle_; }

  // Takes ownership of |handle|, closing the one held before.
  void Set(HANDLE handle) {
    if (handle == handle_) return;
    Close();
    if (handle != INVALID_HANDLE_VALUE) handle_ = handle;
  }

  // Gives up ownership without closing.
  HANDLE Take() {
    HANDLE handle = handle_;
    handle_ = NULL;
    return handle;
  }

  void Close() {
    if (handle_) {
      ::CloseHandle(handle_);
      handle_ = NULL;
    }
  }

  // For APIs that return a handle through an out-parameter.
  HANDLE* Receive() {
    Close();
    return &handle_;
  }

 private:
  HANDLE handle_;

  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
};

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_SCOPED_HANDLE_H_
