/*
 * Holds one COM interface pointer with a reference of its own. Wrapping or copying adds a
 * reference, and reset, reassignment or destruction drops it. Receive empties the holder and hands
 * out its slot, so CreateInstance and QueryInterface let COM write a fresh reference straight into
 * it.
 */
#ifndef BASE_WIN_SCOPED_COMPTR_H_
#define BASE_WIN_SCOPED_COMPTR_H_

#include <objbase.h>
#include <unknwn.h>

namespace base {
namespace win {

// Owns one COM interface pointer and releases it on reset and destruction.
template <class Interface>
class ScopedComPtr {
 public:
  ScopedComPtr() : ptr_(NULL) {}
  explicit ScopedComPtr(Interface* p) : ptr_(p) {
    if (ptr_) ptr_->AddRef();
  }
  ScopedComPtr(const ScopedComPtr& other) : ptr_(other.ptr_) {
    if (ptr_) ptr_->AddRef();
  }
  ScopedComPtr& operator=(const ScopedComPtr& other) {
    // Adding the new reference before releasing the old one keeps self-assignment from dropping
    // the last reference to the object being kept.
    if (other.ptr_) other.ptr_->AddRef();
    Release();
    ptr_ = other.ptr_;
    return *this;
  }
  ~ScopedComPtr() { Release(); }

  Interface* get() const { return ptr_; }
  Interface* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != NULL; }

  void Release() {
    if (ptr_) {
      ptr_->Release();
      ptr_ = NULL;
    }
  }

  // For APIs that hand out a new reference through an out-parameter.
  Interface** Receive() {
    // Dropping the held reference first means a reused holder leaks nothing when the API
    // overwrites the slot.
    Release();
    return &ptr_;
  }
  void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

  HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer = NULL,
                         DWORD context = CLSCTX_ALL) {
    return ::CoCreateInstance(clsid, outer, context, __uuidof(Interface),
                              ReceiveVoid());
  }

  template <class Query>
  HRESULT QueryInterface(ScopedComPtr<Query>* other) const {
    // An empty holder returns E_POINTER and leaves |other| untouched.
    if (!ptr_) return E_POINTER;
    return ptr_->QueryInterface(__uuidof(Query), other->ReceiveVoid());
  }

 private:
  Interface* ptr_;
};

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_SCOPED_COMPTR_H_
