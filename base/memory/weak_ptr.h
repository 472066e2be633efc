#ifndef BASE_MEMORY_WEAK_PTR_H_
#define BASE_MEMORY_WEAK_PTR_H_

#include <cstddef>

#include "base/logging.h"
#include "base/memory/ref_counted.h"
#include "base/threading/thread_checker.h"

// Weak pointers: references to an object that turn null once the object
// invalidates them (at the latest when it is destroyed). An owner hands them
// out, either as a member factory
//
//   class Controller {
//    public:
//     Controller() : weak_factory_(this) {}
//     void Start() { worker->Post(weak_factory_.GetWeakPtr()); }
//    private:
//     base::WeakPtrFactory<Controller> weak_factory_;  // last member
//   };
//
// or by deriving from SupportsWeakPtr<T> and calling AsWeakPtr().
//
// All weak pointers of one owner share a flag that is bound to the thread
// on which the first of them was handed out; they are dereferenced and
// invalidated on that thread. Once every weak pointer is gone, the next one
// handed out starts a new flag bound to the thread that asks for it.

namespace base {

namespace internal {

class WeakReference {
 public:
  // The validity shared by an owner and its weak pointers.
  class Flag : public RefCountedThreadSafe<Flag> {
   public:
    // Valid, and bound to the calling thread.
    Flag();

    void Invalidate();
    bool IsValid() const;

   private:
    friend class RefCountedThreadSafe<Flag>;
    ~Flag();

    ThreadChecker thread_checker_;
    bool is_valid_;
  };

  WeakReference();
  explicit WeakReference(const Flag* flag);
  ~WeakReference();

  bool is_valid() const;

 private:
  scoped_refptr<const Flag> flag_;
};

class WeakReferenceOwner {
 public:
  WeakReferenceOwner();
  // Invalidates the weak pointers handed out.
  ~WeakReferenceOwner();

  WeakReference GetRef() const;

  // Whether any weak pointer still refers to the current flag.
  bool HasRefs() const { return flag_.get() && !flag_->HasOneRef(); }

  void Invalidate();

 private:
  mutable scoped_refptr<WeakReference::Flag> flag_;
};

// The part of WeakPtr that does not depend on the type.
class WeakPtrBase {
 public:
  WeakPtrBase();
  ~WeakPtrBase();

 protected:
  explicit WeakPtrBase(const WeakReference& ref);

  WeakReference ref_;
};

}  // namespace internal

template <typename T> class SupportsWeakPtr;
template <typename T> class WeakPtrFactory;

template <typename T>
class WeakPtr : public internal::WeakPtrBase {
 public:
  WeakPtr() : ptr_(NULL) {}

  // Converts from a weak pointer to a derived class.
  template <typename U>
  WeakPtr(const WeakPtr<U>& other) : WeakPtrBase(other), ptr_(other.ptr_) {}

  // The object, or NULL once it has been invalidated.
  T* get() const { return ref_.is_valid() ? ptr_ : NULL; }
  operator T*() const { return get(); }

  T& operator*() const {
    DCHECK(get() != NULL);
    return *get();
  }
  T* operator->() const {
    DCHECK(get() != NULL);
    return get();
  }

  void reset() {
    ref_ = internal::WeakReference();
    ptr_ = NULL;
  }

 private:
  template <typename U> friend class WeakPtr;
  friend class SupportsWeakPtr<T>;
  friend class WeakPtrFactory<T>;

  WeakPtr(const internal::WeakReference& ref, T* ptr)
      : WeakPtrBase(ref), ptr_(ptr) {}

  // Only meaningful while ref_ is valid.
  T* ptr_;
};

// An object whose class derives from this hands out weak pointers to
// itself; they are invalidated when the object is destroyed.
template <class T>
class SupportsWeakPtr {
 public:
  SupportsWeakPtr() {}

  WeakPtr<T> AsWeakPtr() {
    return WeakPtr<T>(weak_reference_owner_.GetRef(), static_cast<T*>(this));
  }

 protected:
  ~SupportsWeakPtr() {}

 private:
  internal::WeakReferenceOwner weak_reference_owner_;

  SupportsWeakPtr(const SupportsWeakPtr&) = delete;
  SupportsWeakPtr& operator=(const SupportsWeakPtr&) = delete;
};

// Hands out weak pointers to |ptr|. Declare it as the owner's last member,
// so the weak pointers are invalidated before the other members go away.
template <class T>
class WeakPtrFactory {
 public:
  explicit WeakPtrFactory(T* ptr) : ptr_(ptr) {}
  ~WeakPtrFactory() { ptr_ = NULL; }

  WeakPtr<T> GetWeakPtr() {
    DCHECK(ptr_);
    return WeakPtr<T>(weak_reference_owner_.GetRef(), ptr_);
  }

  // Turns every weak pointer handed out so far into NULL.
  void InvalidateWeakPtrs() {
    DCHECK(ptr_);
    weak_reference_owner_.Invalidate();
  }

  bool HasWeakPtrs() const {
    DCHECK(ptr_);
    return weak_reference_owner_.HasRefs();
  }

 private:
  internal::WeakReferenceOwner weak_reference_owner_;
  T* ptr_;

  WeakPtrFactory(const WeakPtrFactory&) = delete;
  WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;
};

}  // namespace base

#endif  // BASE_MEMORY_WEAK_PTR_H_
