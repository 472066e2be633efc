#ifndef BASE_LOCATION_H_
#define BASE_LOCATION_H_

#include <string>

namespace base {

// Where a task was posted: function name, file name, line and the caller's
// return address (for diagnostics only). The strings are static literals and
// are not copied.
class TaskLocation {
 public:
  TaskLocation(const char* function_name, const char* file_name,
               int line_number, const void* program_counter);
  // An unknown location.
  TaskLocation();

  const char* function_name() const { return function_name_; }
  const char* file_name() const { return file_name_; }
  int line_number() const { return line_number_; }
  const void* program_counter() const { return program_counter_; }

  // "function@file:line".
  std::string ToString() const;

 private:
  const char* function_name_;
  const char* file_name_;
  int line_number_;
  const void* program_counter_;
};

// The return address of the call, i.e. an address inside the caller.
const void* GetProgramCounter();

}  // namespace base

// The location of the code that names it, with an explicit function name
// (the framework's own posts use their qualified operation names).
#define FROM_HERE_WITH_FUNCTION(function_name)                   \
  ::base::TaskLocation(function_name, __FILE__, __LINE__,        \
                       ::base::GetProgramCounter())

#define FROM_HERE FROM_HERE_WITH_FUNCTION(__FUNCTION__)

#endif  // BASE_LOCATION_H_
