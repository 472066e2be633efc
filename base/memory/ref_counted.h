#ifndef BASE_MEMORY_REF_COUNTED_H_
#define BASE_MEMORY_REF_COUNTED_H_

#include <windows.h>

#include <cstddef>
#include <utility>

namespace base {

namespace subtle {

// The non-template part of RefCountedThreadSafe: one 32-bit count changed
// only by interlocked increment and decrement.
class RefCountedThreadSafeBase {
 public:
  bool HasOneRef() const;

 protected:
  RefCountedThreadSafeBase() : ref_count_(0) {}
  ~RefCountedThreadSafeBase() {}

  void AddRef() const;
  // Returns true when this release dropped the last reference.
  bool Release() const;

 private:
  mutable volatile LONG ref_count_;

  RefCountedThreadSafeBase(const RefCountedThreadSafeBase&) = delete;
  RefCountedThreadSafeBase& operator=(const RefCountedThreadSafeBase&) = delete;
};

}  // namespace subtle

template <class T, typename Traits> class RefCountedThreadSafe;

// Deletes the object on the last release.
template <typename T>
struct DefaultRefCountedThreadSafeTraits {
  static void Destruct(const T* x) {
    RefCountedThreadSafe<T, DefaultRefCountedThreadSafeTraits>::DeleteInternal(x);
  }
};

// Shared ownership across threads. The last release hands the object to
// Traits::Destruct (by default: delete it).
template <class T, typename Traits = DefaultRefCountedThreadSafeTraits<T> >
class RefCountedThreadSafe : public subtle::RefCountedThreadSafeBase {
 public:
  RefCountedThreadSafe() {}

  void AddRef() const { subtle::RefCountedThreadSafeBase::AddRef(); }

  void Release() const {
    if (subtle::RefCountedThreadSafeBase::Release())
      Traits::Destruct(static_cast<const T*>(this));
  }

 protected:
  ~RefCountedThreadSafe() {}

 private:
  friend struct DefaultRefCountedThreadSafeTraits<T>;
  static void DeleteInternal(const T* x) { delete x; }
};

}  // namespace base

// A counted reference: takes a reference on construction from a pointer and
// releases it on destruction or reset.
template <class T>
class scoped_refptr {
 public:
  typedef T element_type;

  scoped_refptr() : ptr_(NULL) {}
  scoped_refptr(T* p) : ptr_(p) {  // NOLINT: implicit by design
    if (ptr_) ptr_->AddRef();
  }
  scoped_refptr(const scoped_refptr<T>& r) : ptr_(r.ptr_) {
    if (ptr_) ptr_->AddRef();
  }
  template <typename U>
  scoped_refptr(const scoped_refptr<U>& r) : ptr_(r.get()) {
    if (ptr_) ptr_->AddRef();
  }
  scoped_refptr(scoped_refptr<T>&& r) : ptr_(r.ptr_) { r.ptr_ = NULL; }
  ~scoped_refptr() {
    if (ptr_) ptr_->Release();
  }

  T* get() const { return ptr_; }
  operator T*() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }

  scoped_refptr<T>& operator=(T* p) {
    // AddRef first so that self assignment works.
    if (p) p->AddRef();
    T* old_ptr = ptr_;
    ptr_ = p;
    if (old_ptr) old_ptr->Release();
    return *this;
  }
  scoped_refptr<T>& operator=(const scoped_refptr<T>& r) { return *this = r.ptr_; }
  template <typename U>
  scoped_refptr<T>& operator=(const scoped_refptr<U>& r) { return *this = r.get(); }
  scoped_refptr<T>& operator=(scoped_refptr<T>&& r) {
    if (this != &r) {
      T* old_ptr = ptr_;
      ptr_ = r.ptr_;
      r.ptr_ = NULL;
      if (old_ptr) old_ptr->Release();
    }
    return *this;
  }

  void swap(scoped_refptr<T>& r) { std::swap(ptr_, r.ptr_); }

 protected:
  T* ptr_;
};

template <typename T>
scoped_refptr<T> make_scoped_refptr(T* t) {
  return scoped_refptr<T>(t);
}

#endif  // BASE_MEMORY_REF_COUNTED_H_
