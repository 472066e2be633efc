#ifndef BASE_JSON_WRITER_H_
#define BASE_JSON_WRITER_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace base {

// Appends |text| (UTF-16) to |out| as a JSON string literal in UTF-8,
// quotes included. The quote, the backslash and every control character
// below U+0020 are escaped ("\b", "\f", "\n", "\r", "\t" where JSON has a
// short form, "\u00XX" otherwise). A surrogate that is not part of a pair
// (Windows file names may hold one) is written as its "\uXXXX" escape, so
// the name reads back exactly instead of being lost to invalid UTF-8.
void AppendJsonString(const std::wstring& text, std::string* out);

// Writes one JSON document, indented by two spaces per level:
//
//   base::JsonWriter json;
//   json.BeginObject();
//   json.Key("path");
//   json.String(L"C:\\Program Files\\Lumo");
//   json.Key("items");
//   json.BeginArray();
//   json.Int(1);
//   json.EndArray();
//   json.EndObject();
//   json.text();  // the document, ending with a line feed
//
// The caller keeps the calls balanced: inside an object each value follows
// a Key; inside an array values follow each other.
class JsonWriter {
 public:
  JsonWriter();
  ~JsonWriter();

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();

  // |key| is UTF-8.
  void Key(const char* key);

  void String(const std::wstring& value);
  // |value| is UTF-8.
  void String(const char* value);
  void Int(int64_t value);
  void Bool(bool value);
  void Null();

  // The document written so far; complete once the outermost container
  // has ended.
  const std::string& text() const { return text_; }

 private:
  // Separator and indentation before a value or a key.
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);
  void NewLine();

  std::string text_;
  // The containers open, innermost last: how many members each has so far.
  std::vector<int> levels_;
  // A key has been written and waits for its value.
  bool after_key_;

  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;
};

}  // namespace base

#endif  // BASE_JSON_WRITER_H_
