#ifndef BASE_WIN_SCOPED_COM_INITIALIZER_H_
#define BASE_WIN_SCOPED_COM_INITIALIZER_H_

#include <objbase.h>

namespace base {
namespace win {

// COM (single-threaded apartment) for the calling thread while the object
// lives. Every successful initialisation (S_FALSE, already initialised here,
// included) is paired with CoUninitialize, so the thread ends as it was.
class ScopedComInitializer {
 public:
  ScopedComInitializer()
      : result_(::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)) {}
  ~ScopedComInitializer() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }

 private:
  const HRESULT result_;

  ScopedComInitializer(const ScopedComInitializer&) = delete;
  ScopedComInitializer& operator=(const ScopedComInitializer&) = delete;
};

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_SCOPED_COM_INITIALIZER_H_
