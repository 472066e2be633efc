#ifndef BASE_BIND_H_
#define BASE_BIND_H_

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/bind_helpers.h"
#include "base/callback.h"

// base::Bind makes a Closure-like Callback<R(void)> with every argument bound:
//
//   base::Bind(&Function)                               // R Function()
//   base::Bind(&Function, arg)                          // R Function(P)
//   base::Bind(&Class::Method, base::Unretained(obj))   // R Class::Method()
//   base::Bind(&Class::Method, base::Unretained(obj), arg)
//
// Bound arguments are stored by value as the decayed parameter type, so a
// pointer argument is stored unchanged and owns nothing. A receiver must be
// wrapped in Unretained: the callback holds no reference to it.

namespace base {
namespace internal {

// Gives plain functions and member functions one calling form.
template <typename Functor>
class RunnableAdapter;

template <typename R, typename... P>
class RunnableAdapter<R (*)(P...)> {
 public:
  explicit RunnableAdapter(R (*function)(P...)) : function_(function) {}

  template <typename... A>
  R Run(A&&... args) const {
    return function_(std::forward<A>(args)...);
  }

 private:
  R (*function_)(P...);
};

template <typename R, typename C, typename... P>
class RunnableAdapter<R (C::*)(P...)> {
 public:
  explicit RunnableAdapter(R (C::*method)(P...)) : method_(method) {}

  template <typename... A>
  R Run(C* object, A&&... args) const {
    return (object->*method_)(std::forward<A>(args)...);
  }

 private:
  R (C::*method_)(P...);
};

template <typename R, typename C, typename... P>
class RunnableAdapter<R (C::*)(P...) const> {
 public:
  explicit RunnableAdapter(R (C::*method)(P...) const) : method_(method) {}

  template <typename... A>
  R Run(const C* object, A&&... args) const {
    return (object->*method_)(std::forward<A>(args)...);
  }

 private:
  R (C::*method_)(P...) const;
};

// Turns a stored argument into what the runnable receives.
template <typename T>
T& Unwrap(T& value) {
  return value;
}
template <typename T>
T* Unwrap(UnretainedWrapper<T>& wrapper) {
  return wrapper.get();
}

// The runnable and its bound arguments, in parameter order.
template <typename R, typename Runnable, typename... Bound>
class BindState : public BindStateBase {
 public:
  template <typename... A>
  explicit BindState(const Runnable& runnable, A&&... args)
      : runnable_(runnable), bound_args_(std::forward<A>(args)...) {}

  // The invoke function stored in the Callback.
  static R Invoke(BindStateBase* base) {
    return static_cast<BindState*>(base)->InvokeWith(
        std::index_sequence_for<Bound...>());
  }

 private:
  ~BindState() override {}

  template <size_t... I>
  R InvokeWith(std::index_sequence<I...>) {
    return runnable_.Run(Unwrap(std::get<I>(bound_args_))...);
  }

  Runnable runnable_;
  std::tuple<Bound...> bound_args_;
};

// A bound argument is stored as its parameter's decayed type. Binding to a
// non-const reference would hand the function a reference to that copy.
template <typename... P>
struct CheckBindableParameters {
  static constexpr bool value = true;
};
template <typename P, typename... Rest>
struct CheckBindableParameters<P, Rest...> {
  static constexpr bool value =
      !(std::is_lvalue_reference<P>::value &&
        !std::is_const<typename std::remove_reference<P>::type>::value) &&
      CheckBindableParameters<Rest...>::value;
};

}  // namespace internal

template <typename R, typename... P, typename... A>
Callback<R(void)> Bind(R (*function)(P...), A&&... args) {
  static_assert(sizeof...(P) == sizeof...(A),
                "Bind: every argument of the function must be bound");
  static_assert(internal::CheckBindableParameters<P...>::value,
                "Bind: non-const reference parameters cannot be bound");
  typedef internal::RunnableAdapter<R (*)(P...)> Runnable;
  typedef internal::BindState<R, Runnable, typename std::decay<P>::type...>
      State;
  return Callback<R(void)>(
      new State(Runnable(function), std::forward<A>(args)...), &State::Invoke);
}

template <typename R, typename C, typename T, typename... P, typename... A>
Callback<R(void)> Bind(R (C::*method)(P...), UnretainedWrapper<T> receiver,
                       A&&... args) {
  static_assert(std::is_convertible<T*, C*>::value,
                "Bind: the receiver is not of the method's class");
  static_assert(sizeof...(P) == sizeof...(A),
                "Bind: every argument of the method must be bound");
  static_assert(internal::CheckBindableParameters<P...>::value,
                "Bind: non-const reference parameters cannot be bound");
  typedef internal::RunnableAdapter<R (C::*)(P...)> Runnable;
  typedef internal::BindState<R, Runnable, UnretainedWrapper<C>,
                              typename std::decay<P>::type...>
      State;
  return Callback<R(void)>(
      new State(Runnable(method), UnretainedWrapper<C>(receiver.get()),
                std::forward<A>(args)...),
      &State::Invoke);
}

template <typename R, typename C, typename T, typename... P, typename... A>
Callback<R(void)> Bind(R (C::*method)(P...) const,
                       UnretainedWrapper<T> receiver, A&&... args) {
  static_assert(std::is_convertible<T*, const C*>::value,
                "Bind: the receiver is not of the method's class");
  static_assert(sizeof...(P) == sizeof...(A),
                "Bind: every argument of the method must be bound");
  static_assert(internal::CheckBindableParameters<P...>::value,
                "Bind: non-const reference parameters cannot be bound");
  typedef internal::RunnableAdapter<R (C::*)(P...) const> Runnable;
  typedef internal::BindState<R, Runnable, UnretainedWrapper<const C>,
                              typename std::decay<P>::type...>
      State;
  return Callback<R(void)>(
      new State(Runnable(method), UnretainedWrapper<const C>(receiver.get()),
                std::forward<A>(args)...),
      &State::Invoke);
}

}  // namespace base

#endif  // BASE_BIND_H_
