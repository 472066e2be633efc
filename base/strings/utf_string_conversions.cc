/*
 * Converts between wide strings and narrow text in a Windows code page. Each direction calls the
 * API twice: once to learn the length, then again to fill a buffer of that size. A failed
 * conversion gives an empty string, the same as empty input. The ASCII helpers convert characters
 * one by one without the API.
 */
#include "base/strings/utf_string_conversions.h"

#include <windows.h>

namespace base {

std::string WideToCodePage(const std::wstring& wide, unsigned int code_page) {
  if (wide.empty()) return std::string();
  int length = WideCharToMultiByte(code_page, 0, wide.data(),
                                   static_cast<int>(wide.size()), NULL, 0,
                                   NULL, NULL);
  // A length of zero or less means the conversion failed. The result is then empty.
  if (length <= 0) return std::string();
  std::string result(length, '\0');
  WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()),
                      &result[0], length, NULL, NULL);
  return result;
}

std::wstring CodePageToWide(const std::string& text, unsigned int code_page) {
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(code_page, 0, text.data(),
                                   static_cast<int>(text.size()), NULL, 0);
  if (length <= 0) return std::wstring();
  std::wstring result(length, L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()),
                      &result[0], length);
  return result;
}

std::string WideToUTF8(const std::wstring& wide) {
  return WideToCodePage(wide, CP_UTF8);
}

std::wstring UTF8ToWide(const std::string& utf8) {
  return CodePageToWide(utf8, CP_UTF8);
}

std::wstring ASCIIToWide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

std::string WideToASCII(const std::wstring& wide) {
  std::string result;
  result.reserve(wide.size());
  // Keeps only the low bits of each character, so only ASCII text survives unchanged.
  for (wchar_t c : wide) result.push_back(static_cast<char>(c));
  return result;
}

}  // namespace base
