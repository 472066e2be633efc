/*
 * Builds indented JSON text one call at a time. Every key and value call first runs BeforeValue,
 * which writes the comma and a line break indented two spaces per open container, unless the value
 * follows its key. Open pushes a member counter onto levels_ and Close pops it. The writer's state
 * is the text so far, this stack and after_key_. Strings pass through AppendJsonString, which
 * turns UTF-16 into escaped UTF-8.
 */
#include "base/json_writer.h"

#include <stdio.h>

#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"

namespace base {

namespace {

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUnicodeEscape(uint32_t unit, std::string* out) {
  // Room for a backslash, "u", four hex digits and the terminator; callers pass 16-bit units, so
  // four digits always suffice.
  char escape[8];
  snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(unit));
  out->append(escape);
}

void AppendUtf8(uint32_t code_point, std::string* out) {
  // The byte count follows the range; e.g. U+00E9 is below 0x800, giving 0xC3 (0xC0 | 3) and 0xA9
  // (0x80 | 0x29).
  if (code_point < 0x80) {
    out->push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace

void AppendJsonString(const std::wstring& text, std::string* out) {
  out->push_back('"');
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t unit = static_cast<uint16_t>(text[i]);
    switch (unit) {
      case '"':
        out->append("\\\"");
        continue;
      case '\\':
        out->append("\\\\");
        continue;
      case '\b':
        out->append("\\b");
        continue;
      case '\f':
        out->append("\\f");
        continue;
      case '\n':
        out->append("\\n");
        continue;
      case '\r':
        out->append("\\r");
        continue;
      case '\t':
        out->append("\\t");
        continue;
    }
    if (unit < 0x20) {
      AppendUnicodeEscape(unit, out);
    } else if (IsHighSurrogate(unit) && i + 1 < text.size() &&
               IsLowSurrogate(static_cast<uint16_t>(text[i + 1]))) {
      const uint32_t low = static_cast<uint16_t>(text[++i]);
      // Worked pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUnicodeEscape(unit, out);
    } else {
      AppendUtf8(unit, out);
    }
  }
  out->push_back('"');
}

JsonWriter::JsonWriter() : after_key_(false) {}

JsonWriter::~JsonWriter() {}

void JsonWriter::BeginObject() { Open('{'); }

void JsonWriter::EndObject() { Close('}'); }

void JsonWriter::BeginArray() { Open('['); }

void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(const char* key) {
  BeforeValue();
  AppendJsonString(UTF8ToWide(key), &text_);
  text_.append(": ");
  // The key counted as the member, so its value skips the separator.
  after_key_ = true;
}

void JsonWriter::String(const std::wstring& value) {
  BeforeValue();
  AppendJsonString(value, &text_);
}

void JsonWriter::String(const char* value) {
  String(UTF8ToWide(value));
}

void JsonWriter::Int(int64_t value) {
  BeforeValue();
  text_.append(IntToString(value));
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  text_.append(value ? "true" : "false");
}

void JsonWriter::Null() {
  BeforeValue();
  text_.append("null");
}

void JsonWriter::BeforeValue() {
  if (after_key_) {
    // The value of the key just written stays on its line.
    after_key_ = false;
    return;
  }
  // A top-level value needs no separator or indentation.
  if (levels_.empty()) return;
  // The post-increment counts this member; only the second and later see a nonzero count and get a
  // comma.
  if (levels_.back()++ > 0) text_.push_back(',');
  NewLine();
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  text_.push_back(bracket);
  levels_.push_back(0);
}

void JsonWriter::Close(char bracket) {
  // A Close without a matching Open is ignored.
  if (levels_.empty()) return;
  const bool had_members = levels_.back() > 0;
  levels_.pop_back();
  // An empty container stays on one line: "[]", "{}".
  if (had_members) NewLine();
  text_.push_back(bracket);
  // The line feed marks the document as complete.
  if (levels_.empty()) text_.push_back('\n');
}

void JsonWriter::NewLine() {
  text_.push_back('\n');
  text_.append(levels_.size() * 2, ' ');
}

}  // namespace base
