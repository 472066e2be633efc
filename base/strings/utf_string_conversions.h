#ifndef BASE_STRINGS_UTF_STRING_CONVERSIONS_H_
#define BASE_STRINGS_UTF_STRING_CONVERSIONS_H_

#include <string>

namespace base {

// UTF-16 (wide) <-> UTF-8 (narrow).
std::string WideToUTF8(const std::wstring& wide);
std::wstring UTF8ToWide(const std::string& utf8);

// Text in a given Windows code page (936 for GBK, CP_ACP for the system
// ANSI code page).
std::string WideToCodePage(const std::wstring& wide, unsigned int code_page);
std::wstring CodePageToWide(const std::string& text, unsigned int code_page);

// ASCII only: each character is widened or narrowed as is.
std::wstring ASCIIToWide(const std::string& ascii);
std::string WideToASCII(const std::wstring& wide);

}  // namespace base

#endif  // BASE_STRINGS_UTF_STRING_CONVERSIONS_H_
