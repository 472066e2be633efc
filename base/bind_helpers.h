#ifndef BASE_BIND_HELPERS_H_
#define BASE_BIND_HELPERS_H_

namespace base {

// Marks a receiver that a bound callback holds as a plain pointer, without
// any reference: the poster guarantees that the object outlives the task.
template <typename T>
class UnretainedWrapper {
 public:
  explicit UnretainedWrapper(T* o) : ptr_(o) {}
  T* get() const { return ptr_; }

 private:
  T* ptr_;
};

template <typename T>
inline UnretainedWrapper<T> Unretained(T* o) {
  return UnretainedWrapper<T>(o);
}

// Deletes |object|; bound to an object pointer by DeleteSoon.
template <typename T>
void DeletePointer(const T* object) {
  delete object;
}

}  // namespace base

#endif  // BASE_BIND_HELPERS_H_
