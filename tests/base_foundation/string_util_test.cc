/*
 * Tests of the base string helpers: trimming, splitting, key and value parsing, strict integer
 * parsing and formatting, ASCII case and character class checks, and conversions between wide
 * strings, UTF-8 and a code page. The table-driven tests loop over cases under SCOPED_TRACE so
 * that a failure names its input.
 */
#include "base/strings/string_util.h"

#include <stdint.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "base/strings/utf_string_conversions.h"

namespace {

typedef std::vector<std::string> Pieces;

TEST(StringUtilTest, TrimWhitespaceASCII) {
  EXPECT_EQ("a b", base::TrimWhitespaceASCII(" \t\r\n\v\fa b \n"));
  EXPECT_EQ("", base::TrimWhitespaceASCII(" \t "));
  EXPECT_EQ("x", base::TrimWhitespaceASCII("x"));
}

// Empty or whitespace-only input yields no pieces, while a leading, trailing or doubled comma
// yields an empty piece.
TEST(StringUtilTest, SplitStringTrimsEveryPiece) {
  const struct {
    const char* input;
    Pieces pieces;
  } cases[] = {
      {"a, b ,c", {"a", "b", "c"}},
      {"", {}},
      {" \t", {}},
      {"a,", {"a", ""}},
      {",a", {"", "a"}},
      {"a,,b", {"a", "", "b"}},
      {"  one  ", {"one"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // The vector starts non-empty so each case also shows that SplitString replaces the old
    // contents instead of appending.
    Pieces pieces(1, "left over");
    base::SplitString(c.input, ',', &pieces);
    EXPECT_EQ(c.pieces, pieces);
  }
}

TEST(StringUtilTest, SplitStringIntoKeyValuePairs) {
  base::StringPairs pairs;
  EXPECT_TRUE(base::SplitStringIntoKeyValuePairs("task_*=3, setup=2", '=',
                                                 ',', &pairs));
  EXPECT_EQ((base::StringPairs{{"task_*", "3"}, {"setup", "2"}}), pairs);

  // A piece without a delimiter fails the whole, the good pairs stay.
  EXPECT_FALSE(base::SplitStringIntoKeyValuePairs("a=1,b,c=x=y", '=', ',',
                                                  &pairs));
  // A piece splits at its first key delimiter only, so "c=x=y" gives key "c" and value "x=y". The
  // earlier pairs from the first call are gone, so the output is cleared first.
  EXPECT_EQ((base::StringPairs{{"a", "1"}, {"c", "x=y"}}), pairs);

  // Empty input succeeds with no pairs and still clears what the previous call left.
  EXPECT_TRUE(base::SplitStringIntoKeyValuePairs("", '=', ',', &pairs));
  EXPECT_TRUE(pairs.empty());
}

// Parsing accepts exactly the int32 range and rejects surrounding whitespace, trailing characters,
// a lone sign and a hex prefix.
TEST(StringUtilTest, StringToIntIsStrict) {
  const struct {
    const char* input;
    bool valid;
    int value;
  } cases[] = {
      {"0", true, 0},
      {"-2", true, -2},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"1a", false, 0},
      {"0x10", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    int value = 0;
    EXPECT_EQ(c.valid, base::StringToInt(c.input, &value));
    // The value is compared only on success, since these cases set no rule for it on failure.
    if (c.valid) EXPECT_EQ(c.value, value);
  }

  int64_t value64 = 0;
  EXPECT_TRUE(base::StringToInt64("-9223372036854775808", &value64));
  EXPECT_EQ(INT64_MIN, value64);
  EXPECT_TRUE(base::StringToInt64("9223372036854775807", &value64));
  EXPECT_EQ(INT64_MAX, value64);
  // One past INT64_MAX fails just as one past INT32_MAX does for StringToInt.
  EXPECT_FALSE(base::StringToInt64("9223372036854775808", &value64));
}

TEST(StringUtilTest, IntToString) {
  EXPECT_EQ("-42", base::IntToString(-42));
  EXPECT_EQ("-9223372036854775808", base::IntToString(INT64_MIN));
  EXPECT_EQ(L"32766", base::IntToWString(32766));
}

TEST(StringUtilTest, AsciiCaseAndCharacterClasses) {
  // Lowercasing touches only ASCII letters; bytes above 0x7f and non-ASCII wide characters pass
  // through unchanged.
  EXPECT_EQ("abc\xc3\x84", base::StringToLowerASCII(std::string("AbC\xc3\x84")));
  EXPECT_EQ(L"\u00c4bc", base::StringToLowerASCII(std::wstring(L"\u00c4BC")));
  EXPECT_TRUE(base::LowerCaseEqualsASCII(L"TeMp", "temp"));
  // The comparison covers the full length, so a shorter or longer string fails even when one is a
  // prefix of the other.
  EXPECT_FALSE(base::LowerCaseEqualsASCII(L"tem", "temp"));
  EXPECT_FALSE(base::LowerCaseEqualsASCII(L"temps", "temp"));

  // 0x7f still counts as ASCII, while 0x80 and above do not, for both narrow and wide strings.
  EXPECT_TRUE(base::IsStringASCII(std::string("plain\x7f")));
  EXPECT_FALSE(base::IsStringASCII(std::string("\xc3\x84")));
  EXPECT_FALSE(base::IsStringASCII(std::wstring(L"\u0080")));

  EXPECT_TRUE(base::IsStringUTF8(""));
  EXPECT_TRUE(base::IsStringUTF8("\xe4\xb8\xad\xf0\x9f\x98\x80"));
  EXPECT_FALSE(base::IsStringUTF8("\xff"));
  EXPECT_FALSE(base::IsStringUTF8("\xe4\xb8"));
  EXPECT_FALSE(base::IsStringUTF8("ok\x80"));
}

TEST(StringUtilTest, UtfAndCodePageConversions) {
  // A character outside the basic plane travels as a surrogate pair.
  const std::wstring wide = L"Lumo \u5378\u8f7d \U0001F600";
  const std::string utf8 =
      "Lumo \xe5\x8d\xb8\xe8\xbd\xbd \xf0\x9f\x98\x80";
  // The conversion works in both directions, and an empty string stays empty.
  EXPECT_EQ(utf8, base::WideToUTF8(wide));
  EXPECT_EQ(wide, base::UTF8ToWide(utf8));
  EXPECT_EQ("", base::WideToUTF8(L""));

  // The message text of the setup code, in GBK.
  const std::wstring message =
      L"\u521b\u5efawindows\u7684\u4e34\u65f6\u76ee\u5f55\u5931\u8d25";
  const std::string gbk =
      "\xb4\xb4\xbd\xa8windows\xb5\xc4\xc1\xd9\xca\xb1\xc4\xbf\xc2\xbc\xca\xa7"
      "\xb0\xdc";
  // The code page is given by number as the second argument, and the conversion round-trips.
  EXPECT_EQ(gbk, base::WideToCodePage(message, 936));
  EXPECT_EQ(message, base::CodePageToWide(gbk, 936));
}

}  // namespace
