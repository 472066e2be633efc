#ifndef TESTS_SUPPORT_SCOPED_ENVIRONMENT_H_
#define TESTS_SUPPORT_SCOPED_ENVIRONMENT_H_

#include <windows.h>

#include <string>

namespace test_support {

// Sets the environment variable |name| of this process, and so of the
// programs it starts, to |value| while it lives; afterwards the variable is
// as it was before, or unset again when it was unset.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const wchar_t* name, const std::wstring& value)
      : name_(name), had_value_(false) {
    const DWORD size = ::GetEnvironmentVariableW(name, NULL, 0);
    if (size > 0) {
      saved_.resize(size);
      const DWORD length = ::GetEnvironmentVariableW(name, &saved_[0], size);
      had_value_ = length < size;
      saved_.resize(had_value_ ? length : 0);
    }
    ::SetEnvironmentVariableW(name, value.c_str());
  }
  ~ScopedEnvironmentVariable() {
    ::SetEnvironmentVariableW(name_.c_str(),
                              had_value_ ? saved_.c_str() : NULL);
  }

 private:
  const std::wstring name_;
  bool had_value_;
  std::wstring saved_;

  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) =
      delete;
};

// TMP and TEMP, where the system temporary directory is taken from, set to
// |value| while it lives.
class ScopedTempVariables {
 public:
  explicit ScopedTempVariables(const std::wstring& value)
      : tmp_(L"TMP", value), temp_(L"TEMP", value) {}

 private:
  ScopedEnvironmentVariable tmp_;
  ScopedEnvironmentVariable temp_;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_SCOPED_ENVIRONMENT_H_
