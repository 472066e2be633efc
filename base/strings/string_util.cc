/*
 * Trims, splits and parses ASCII text and checks its encoding. TrimWhitespaceASCII feeds
 * SplitString, which in turn feeds SplitStringIntoKeyValuePairs. StringToInt parses with
 * StringToInt64 and then narrows the result. IsStringUTF8 leaves the UTF-8 check to Windows' own
 * decoder.
 */
#include "base/strings/string_util.h"

#include <stdlib.h>

#include <windows.h>

namespace base {

const char kWhitespaceASCII[] = "\t\n\v\f\r ";

// Example: "  ab \n" gives first=2 and last=3, so the result is substr(2, 2) = "ab". Input that is
// empty or all white space returns "".
std::string TrimWhitespaceASCII(const std::string& input) {
  const size_t first = input.find_first_not_of(kWhitespaceASCII);
  if (first == std::string::npos) return std::string();
  const size_t last = input.find_last_not_of(kWhitespaceASCII);
  return input.substr(first, last - first + 1);
}

void SplitString(const std::string& input, char separator,
                 std::vector<std::string>* pieces) {
  pieces->clear();
  // Returns before the loop, so blank input gives no pieces instead of one empty piece.
  if (TrimWhitespaceASCII(input).empty()) return;
  size_t start = 0;
  for (;;) {
    const size_t end = input.find(separator, start);
    if (end == std::string::npos) {
      pieces->push_back(TrimWhitespaceASCII(input.substr(start)));
      return;
    }
    pieces->push_back(TrimWhitespaceASCII(input.substr(start, end - start)));
    // Example: "a,,b" gives "a", "", "b".
    start = end + 1;
  }
}

bool SplitStringIntoKeyValuePairs(const std::string& input,
                                  char key_value_delimiter,
                                  char pair_delimiter, StringPairs* pairs) {
  pairs->clear();
  std::vector<std::string> pieces;
  SplitString(input, pair_delimiter, &pieces);
  bool success = true;
  for (const std::string& piece : pieces) {
    // Empty pieces are skipped without failing, as from "a=1;;b=2" or a trailing separator.
    if (piece.empty()) continue;
    const size_t pos = piece.find(key_value_delimiter);
    if (pos == std::string::npos) {
      success = false;
      continue;
    }
    // Splits at the first delimiter, so "k=a=b" gives key "k" and value "a=b". A bad piece makes
    // the result false, but later pairs are still collected.
    pairs->push_back(std::make_pair(piece.substr(0, pos), piece.substr(pos + 1)));
  }
  return success;
}

std::string IntToString(int64_t value) {
  return std::to_string(static_cast<long long>(value));
}

std::wstring IntToWString(int64_t value) {
  return std::to_wstring(static_cast<long long>(value));
}

bool StringToInt64(const std::string& input, int64_t* output) {
  size_t i = 0;
  bool negative = false;
  if (i < input.size() && (input[i] == '-' || input[i] == '+')) {
    negative = input[i] == '-';
    ++i;
  }
  // Empty text, or a sign alone, is rejected.
  if (i == input.size()) return false;
  uint64_t value = 0;
  // The limit is a magnitude. A negative number may reach 2^63, so INT64_MIN parses.
  const uint64_t limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
  for (; i < input.size(); ++i) {
    const char c = input[i];
    if (c < '0' || c > '9') return false;
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Overflow is checked before the multiply. Example for "9223372036854775808":
    // value=922337203685477580 and digit=8, but (limit-8)/10 = 922337203685477579, so the text is
    // rejected.
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *output = negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
  return true;
}

bool StringToInt(const std::string& input, int* output) {
  int64_t value = 0;
  if (!StringToInt64(input, &value)) return false;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *output = static_cast<int>(value);
  return true;
}

std::string StringToLowerASCII(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::wstring StringToLowerASCII(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

bool LowerCaseEqualsASCII(const std::wstring& a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (!b[i]) return false;
    wchar_t c = a[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    // |b| must already be lower case. The loop ends early if |b| is shorter than |a|.
    if (c != static_cast<unsigned char>(b[i])) return false;
  }
  // Fails when |b| is longer than |a|.
  return b[i] == '\0';
}

bool IsStringASCII(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  return true;
}

bool IsStringASCII(const std::wstring& text) {
  for (wchar_t c : text)
    if (c > 0x7F) return false;
  return true;
}

bool IsStringUTF8(const std::string& text) {
  // MultiByteToWideChar returns 0 for empty input, which would read as invalid. With
  // MB_ERR_INVALID_CHARS it also returns 0 for bad sequences.
  if (text.empty()) return true;
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                             static_cast<int>(text.size()), NULL, 0) > 0;
}

}  // namespace base
