#ifndef TESTS_SILENT_JSON_READER_H_
#define TESTS_SILENT_JSON_READER_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace silent_test {

// A strict reader of JSON text (RFC 8259) for checking what the program
// writes: one value, nothing but white space around it, no trailing commas,
// no control characters or invalid UTF-8 inside strings, escapes checked.
// Strings are read into UTF-16, "\uXXXX" escapes taken as code units, so a
// lone surrogate written as an escape reads back as itself.
struct JsonValue {
  enum Type { NUL, BOOLEAN, NUMBER, STRING, ARRAY, OBJECT };

  Type type = NUL;
  bool boolean = false;
  // Integers only: the program writes no fractions.
  int64_t number = 0;
  std::wstring string;
  std::vector<JsonValue> array;
  std::map<std::string, JsonValue> object;
  // The object's keys in the order written.
  std::vector<std::string> keys;

  bool is(Type t) const { return type == t; }
  // The member |key| of an object, or a NUL value when there is none.
  const JsonValue& operator[](const std::string& key) const;
  bool has(const std::string& key) const { return object.count(key) != 0; }
};

// Parses |text|; false with |error| saying where and why when it is not
// valid JSON.
bool ParseJson(const std::string& text, JsonValue* value, std::string* error);

}  // namespace silent_test

#endif  // TESTS_SILENT_JSON_READER_H_
