/*
 * Parses JSON text by recursive descent, moving one byte offset through the caller's string and
 * filling a JsonValue tree in place. ParseJson resets the output and runs Document, which reads
 * one value and then allows only white space up to the end. Value picks Object, Array, String, a
 * literal or Number from the first byte and passes on a depth that each container raises by one.
 * Every failure goes through Fail, which keeps the first message with the offset where it arose,
 * and the false result unwinds all callers without further reading.
 */
#include "tests/silent/json_reader.h"

namespace silent_test {

namespace {

// Single-use: at_ only moves forward, so each instance reads its text once.
class Parser {
 public:
  // Holds a reference, so the text must outlive the parser.
  explicit Parser(const std::string& text) : text_(text), at_(0) {}

  bool Document(JsonValue* value) {
    SkipSpace();
    if (!Value(value, 0)) return false;
    SkipSpace();
    // Fail returns false, so trailing text fails the whole document: for "1 2" the value ends at
    // byte 1, the space is skipped, and the message reads "text after the value at byte 2".
    return at_ == text_.size() || Fail("text after the value");
  }

  // Empty until Fail has been called.
  const std::string& error() const { return error_; }

 private:
  // Deeper nesting than the program ever writes.
  static const int kMaxDepth = 64;

  // Only the first message is kept, so an outer caller cannot overwrite an inner cause; the offset
  // is at_ at that moment, which may already be past the offending byte.
  bool Fail(const std::string& why) {
    if (error_.empty())
      error_ = why + " at byte " + std::to_string(at_);
    return false;
  }

  // Only the four white space bytes JSON allows; anything else, such as a form feed, is left to
  // fail as a value.
  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' ||
            text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool Literal(const char* word) {
    const std::string expected(word);
    // compare clamps the length to what remains, so a text cut short such as "tru" is unequal
    // rather than out of range; at_ is below the size because Value checked it.
    if (text_.compare(at_, expected.size(), expected) != 0)
      return Fail("unknown word");
    at_ += expected.size();
    return true;
  }

  bool Value(JsonValue* value, int depth) {
    // Document starts at depth 0 and each member of a container is read one deeper, so a value
    // that would sit at depth 65 is refused.
    if (depth > kMaxDepth) return Fail("nested too deeply");
    if (at_ >= text_.size()) return Fail("end of text where a value belongs");
    const char c = text_[at_];
    if (c == '{') return Object(value, depth);
    if (c == '[') return Array(value, depth);
    if (c == '"') {
      value->type = JsonValue::STRING;
      return String(&value->string);
    }
    // The type is set before the word is checked; a failed word leaves it set, but ParseJson then
    // returns false.
    if (c == 't' || c == 'f') {
      value->type = JsonValue::BOOLEAN;
      value->boolean = c == 't';
      return Literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') {
      value->type = JsonValue::NUL;
      return Literal("null");
    }
    // Anything else goes to Number, which reports "not a value" for a byte that is neither a minus
    // nor a digit.
    return Number(value);
  }

  bool Number(JsonValue* value) {
    bool negative = false;
    if (text_[at_] == '-') {
      negative = true;
      ++at_;
    }
    if (at_ >= text_.size() || text_[at_] < '0' || text_[at_] > '9')
      return Fail("not a value");
    // A zero followed by a digit, as in "012", is refused; "0" and "-0" pass, and "-0" reads as 0.
    if (text_[at_] == '0' && at_ + 1 < text_.size() && text_[at_ + 1] >= '0' &&
        text_[at_ + 1] <= '9') {
      return Fail("leading zero");
    }
    int64_t number = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
      number = number * 10 + (text_[at_++] - '0');
    // A fraction or exponent fails here, rather than leaving the ".5" of "1.5" to fail as trailing
    // text.
    if (at_ < text_.size() &&
        (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) {
      return Fail("a fraction or exponent");
    }
    value->type = JsonValue::NUMBER;
    value->number = negative ? -number : number;
    return true;
  }

  bool Hex4(uint32_t* unit) {
    // Checked once up front because the loop reads four bytes without bounds checks.
    if (at_ + 4 > text_.size()) return Fail("short \\u escape");
    *unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      *unit <<= 4;
      // Each digit adds four bits, so "00e9" gives 0xE9.
      if (c >= '0' && c <= '9')
        *unit |= c - '0';
      else if (c >= 'a' && c <= 'f')
        *unit |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        *unit |= c - 'A' + 10;
      else
        return Fail("bad \\u escape");
    }
    return true;
  }

  // One UTF-8 sequence, strictly: no overlong forms, no surrogates.
  bool Utf8(std::wstring* out) {
    // String calls this only for a byte of 0x80 or above; the lead ranges below leave out
    // continuation bytes, 0xC0, 0xC1 and bytes above 0xF4.
    const unsigned char lead = static_cast<unsigned char>(text_[at_++]);
    int extra = 0;
    uint32_t code_point = 0;
    uint32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      code_point = lead & 0x1F;
      minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      code_point = lead & 0x0F;
      minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      code_point = lead & 0x07;
      minimum = 0x10000;
    } else {
      return Fail("invalid UTF-8 lead byte");
    }
    for (int i = 0; i < extra; ++i) {
      if (at_ >= text_.size() ||
          (static_cast<unsigned char>(text_[at_]) & 0xC0) != 0x80) {
        return Fail("truncated UTF-8 sequence");
      }
      // Each continuation byte adds six bits below those already gathered.
      code_point = (code_point << 6) | (text_[at_++] & 0x3F);
    }
    // The minimum refuses overlong forms: E0 80 80 decodes to 0, which is below 0x800.
    if (code_point < minimum || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
      return Fail("invalid UTF-8 sequence");
    }
    // Code points above 0xFFFF become a surrogate pair: 0x1F600 minus 0x10000 is 0xF600, which
    // gives a high unit of 0xD800 + 0x3D = 0xD83D and a low unit of 0xDC00 + 0x200 = 0xDE00.
    if (code_point >= 0x10000) {
      code_point -= 0x10000;
      out->push_back(static_cast<wchar_t>(0xD800 + (code_point >> 10)));
      out->push_back(static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF)));
    } else {
      out->push_back(static_cast<wchar_t>(code_point));
    }
    return true;
  }

  // Expects at_ on the opening quote and leaves it just past the closing one.
  bool String(std::wstring* out) {
    ++at_;  // the opening quote
    out->clear();
    for (;;) {
      if (at_ >= text_.size()) return Fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      // Raw bytes below 0x20 must be escaped.
      if (c < 0x20) return Fail("control character in a string");
      if (c >= 0x80) {
        // Utf8 advances at_ itself, so the loop continues without the ++at_ below.
        if (!Utf8(out)) return false;
        continue;
      }
      ++at_;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (at_ >= text_.size()) return Fail("unterminated escape");
      const char escape = text_[at_++];
      switch (escape) {
        case '"': out->push_back(L'"'); break;
        case '\\': out->push_back(L'\\'); break;
        case '/': out->push_back(L'/'); break;
        case 'b': out->push_back(L'\b'); break;
        case 'f': out->push_back(L'\f'); break;
        case 'n': out->push_back(L'\n'); break;
        case 'r': out->push_back(L'\r'); break;
        case 't': out->push_back(L'\t'); break;
        case 'u': {
          uint32_t unit = 0;
          if (!Hex4(&unit)) return false;
          // The unit is pushed unpaired, so the escaped halves of a pair land as two adjacent
          // units.
          out->push_back(static_cast<wchar_t>(unit));
          break;
        }
        default:
          return Fail("unknown escape");
      }
    }
  }

  // Expects at_ on '['.
  bool Array(JsonValue* value, int depth) {
    ++at_;
    value->type = JsonValue::ARRAY;
    SkipSpace();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      SkipSpace();
      // The member is appended first and parsed in place; on failure a partial member stays, but
      // the false result discards the whole parse.
      value->array.emplace_back();
      if (!Value(&value->array.back(), depth + 1)) return false;
      SkipSpace();
      if (at_ >= text_.size()) return Fail("unterminated array");
      if (text_[at_] == ']') {
        ++at_;
        return true;
      }
      // After a comma another value is required, so "[1,]" reaches Number with ']' and fails as
      // "not a value".
      if (text_[at_++] != ',') return Fail("expected , or ]");
    }
  }

  bool Object(JsonValue* value, int depth) {
    ++at_;
    value->type = JsonValue::OBJECT;
    SkipSpace();
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      SkipSpace();
      // Keys must be strings.
      if (at_ >= text_.size() || text_[at_] != '"')
        return Fail("expected a key");
      std::wstring wide_key;
      if (!String(&wide_key)) return false;
      std::string key;
      for (wchar_t c : wide_key) {
        // Keys are stored narrow, so any key with a unit above 0x7F is refused.
        if (c > 0x7F) return Fail("non-ASCII key");
        key.push_back(static_cast<char>(c));
      }
      // Checked before the value is read, so the offset in the message points just past the
      // repeated key.
      if (value->object.count(key)) return Fail("duplicate key " + key);
      SkipSpace();
      if (at_ >= text_.size() || text_[at_++] != ':') return Fail("expected :");
      SkipSpace();
      // operator[] inserts a default member, which Value then fills in place.
      if (!Value(&value->object[key], depth + 1)) return false;
      // The map sorts its keys, so this list keeps them in the order written.
      value->keys.push_back(key);
      SkipSpace();
      if (at_ >= text_.size()) return Fail("unterminated object");
      if (text_[at_] == '}') {
        ++at_;
        return true;
      }
      if (text_[at_++] != ',') return Fail("expected , or }");
    }
  }

  const std::string& text_;
  size_t at_;
  std::string error_;
};

const JsonValue& NullValue() {
  // One shared default value, built on first use, returned for lookups that find nothing.
  static const JsonValue null_value;
  return null_value;
}

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
  const auto it = object.find(key);
  // Returning the shared NUL lets chained lookups such as json["install"]["directory"] run on a
  // missing or non-object member and yield NUL.
  return it == object.end() ? NullValue() : it->second;
}

bool ParseJson(const std::string& text, JsonValue* value, std::string* error) {
  *value = JsonValue();
  Parser parser(text);
  if (parser.Document(value)) return true;
  // error may be null; it is written only on failure.
  if (error) *error = parser.error();
  return false;
}

}  // namespace silent_test
