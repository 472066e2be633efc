/*
 * Implements TaskLocation and GetProgramCounter, which FROM_HERE uses to record a posting site.
 */
#include "base/location.h"

#include "base/strings/string_util.h"

namespace base {

TaskLocation::TaskLocation(const char* function_name, const char* file_name,
                           int line_number, const void* program_counter)
    : function_name_(function_name),
      file_name_(file_name),
      line_number_(line_number),
      program_counter_(program_counter) {}

TaskLocation::TaskLocation()
    : function_name_("Unknown"),
      file_name_("Unknown"),
      line_number_(-1),
      program_counter_(NULL) {}

std::string TaskLocation::ToString() const {
  std::string text(function_name_);
  text += "@";
  text += file_name_;
  text += ":";
  text += IntToString(line_number_);
  return text;
}

// Kept out of line so the return address lies inside the calling code, not further up.
__attribute__((noinline)) const void* GetProgramCounter() {
  return __builtin_return_address(0);
}

}  // namespace base
