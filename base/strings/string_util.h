#ifndef BASE_STRINGS_STRING_UTIL_H_
#define BASE_STRINGS_STRING_UTIL_H_

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace base {

// ASCII white space: tab, line feed, vertical tab, form feed, carriage
// return and space.
extern const char kWhitespaceASCII[];

// Trims ASCII white space at both ends.
std::string TrimWhitespaceASCII(const std::string& input);

// Cuts |input| at every |separator|; each piece is trimmed of ASCII white
// space. An empty or all-white-space input gives no pieces; otherwise a
// trailing separator gives one last empty piece.
void SplitString(const std::string& input, char separator,
                 std::vector<std::string>* pieces);

// Splits "k1=v1<sep>k2=v2" into pairs at the first |key_value_delimiter| of
// each piece. Returns false when a piece has no delimiter.
typedef std::vector<std::pair<std::string, std::string> > StringPairs;
bool SplitStringIntoKeyValuePairs(const std::string& input,
                                  char key_value_delimiter,
                                  char pair_delimiter, StringPairs* pairs);

// Decimal formatting and strict parsing (the whole text must be a number).
std::string IntToString(int64_t value);
std::wstring IntToWString(int64_t value);
bool StringToInt(const std::string& input, int* output);
bool StringToInt64(const std::string& input, int64_t* output);

std::string StringToLowerASCII(std::string text);
std::wstring StringToLowerASCII(std::wstring text);
bool LowerCaseEqualsASCII(const std::wstring& a, const char* b);

bool IsStringASCII(const std::string& text);
bool IsStringASCII(const std::wstring& text);
bool IsStringUTF8(const std::string& text);

}  // namespace base

#endif  // BASE_STRINGS_STRING_UTIL_H_
