/*
 * Checks the text and number helpers: conversions between numbers and text, leading-number reading
 * with &h, &o and &b prefixes, rounding and clamping, 1-based character positions over UTF-8,
 * field splitting and replacement, and UTF-8, UTF-16 and Latin-1 conversions that put a
 * replacement character where bytes are no character.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Exceptions.h"
#include "platform/Text.h"

TEST(Text, StrWritesWhatCDblReadsBack) {
  const double values[] = {0.0, 2.5, -1.25, 0.1, 1.0 / 3, 1e20, -1e-300, 123456789.0, 4.9e-324};
  // Exact equality, even for 0.1, 1/3 and the smallest subnormal, so Str writes enough digits to
  // read back every bit.
  for (double v : values) EXPECT_EQ(CDbl(Str(v)), v) << Str(v);
  EXPECT_EQ(Str(2.5), "2.5");
  // Whole values are written with no decimal point.
  EXPECT_EQ(Str(3.0), "3");
  EXPECT_EQ(Str(-7), "-7");
  // 2 to the 40th is written in full, with no exponent.
  EXPECT_EQ(Str(std::int64_t{1} << 40), "1099511627776");
}

TEST(Text, ValAndCDblReadTheLeadingNumber) {
  struct Case {
    const char* text;
    double value;
  };
  // Only the leading number counts: "  -3.5e2x" gives -350 and "1e" gives 1; bad prefix digits or
  // no number give 0, overflow gives HUGE_VAL and underflow 0, however many digits the text has.
  const Case cases[] = {
      {"12", 12},
      {"  -3.5e2x", -350},
      {"+4", 4},
      {".5", 0.5},
      {"5.", 5},
      {"1e", 1},
      {"&hFF", 255},
      {"&h0a", 10},
      {"&o17", 15},
      {"&b101", 5},
      {"&hzz", 0},
      {"", 0},
      {"true", 0},
      {"12abc", 12},
      {"-", 0},
      {"1e400", HUGE_VAL},
      {"-1e400", -HUGE_VAL},
      {"1e-400", 0},
      {"0."
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000001",
       0},
      {"10000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000",
       HUGE_VAL},
  };
  for (const Case& c : cases) EXPECT_EQ(CDbl(c.text), c.value) << c.text;
}

TEST(Text, IsNumericAcceptsOneDecimalNumber) {
  // Spaces around one number are allowed; "&h10" is refused although CDbl reads it.
  for (const char* yes : {"3", "-1", "+2", " 3 ", "2.5", "1e3", ".5"}) EXPECT_TRUE(IsNumeric(yes)) << yes;
  for (const char* no : {"", " ", "a", "3a", "1 2", "&h10", "-", "e5", "2011-01"})
    EXPECT_FALSE(IsNumeric(no)) << no;
}

TEST(Text, ToInt32CutsTowardsZeroAndStopsAtTheLimits) {
  EXPECT_EQ(ToInt32(2.7), 2);
  EXPECT_EQ(ToInt32(-2.7), -2);
  // Values past the 32-bit range stop at the limit instead of wrapping.
  EXPECT_EQ(ToInt32(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(ToInt32(-1e12), std::numeric_limits<std::int32_t>::min());
  // NaN gives 0.
  EXPECT_EQ(ToInt32(std::nan("")), 0);
}

TEST(Text, FormatRoundsToWholeNumbers) {
  EXPECT_EQ(Format(421, "-#"), "421");
  EXPECT_EQ(Format(-20, "-#"), "-20");
  // Halves round away from zero (2.5 gives 3, -2.5 gives -3), and -0.4 gives "0", never "-0".
  EXPECT_EQ(Format(2.5, "-#"), "3");
  EXPECT_EQ(Format(-2.5, "-#"), "-3");
  EXPECT_EQ(Format(-0.4, "-#"), "0");
  EXPECT_EQ(Format(0, "#"), "0");
  EXPECT_EQ(Format(1e15, "-#"), "1000000000000000");
  // A pattern with decimals throws instead of being formatted.
  EXPECT_THROW(Format(1, "#.00"), UnsupportedFormatException);
}

TEST(Text, Hex) {
  EXPECT_EQ(Hex(255), "FF");
  EXPECT_EQ(Hex(10), "A");
  EXPECT_EQ(Hex(0), "0");
  // -1 comes out as its 32-bit two's complement, in capitals and with no leading zeros.
  EXPECT_EQ(Hex(-1), "FFFFFFFF");
}

TEST(Text, PositionsCountCharacters) {
  const std::string s = "aé€b";  // 1, 2, 3 and 1 bytes
  // Positions and lengths count characters, not bytes, starting at 1; out of range gives an empty
  // or whole string.
  EXPECT_EQ(Len(s), 4u);
  EXPECT_EQ(Left(s, 2), "aé");
  EXPECT_EQ(Right(s, 2), "€b");
  EXPECT_EQ(Mid(s, 3), "€b");
  EXPECT_EQ(Mid(s, 2, 2), "é€");
  EXPECT_EQ(Mid(s, 9), "");
  EXPECT_EQ(Left(s, 9), s);
  EXPECT_EQ(InStr(s, "b"), 4u);
  EXPECT_EQ(InStr(s, "x"), 0u);
  // An empty search string gives 0, the same as not found.
  EXPECT_EQ(InStr(s, ""), 0u);
  // The search starts at the third character, so the second "a" is found at 3.
  EXPECT_EQ(InStr(3, "abab", "a"), 3u);
  EXPECT_EQ(Asc("€"), 0x20ACu);
  EXPECT_EQ(Chr(0x20AC), "€");
  EXPECT_EQ(Chr(13), "\r");
  EXPECT_EQ(Asc(""), 0u);
}

TEST(Text, FieldsAndReplacement) {
  EXPECT_EQ(CountFields("a-b-c", "-"), 3u);
  // Empty text has no fields, while text without the separator is one field.
  EXPECT_EQ(CountFields("", "-"), 0u);
  EXPECT_EQ(CountFields("a", "-"), 1u);
  EXPECT_EQ(NthField("2024-03-05", "-", 1), "2024");
  EXPECT_EQ(NthField("2024-03-05", "-", 3), "05");
  EXPECT_EQ(NthField("2024-03", "-", 3), "");
  EXPECT_EQ(NthField("a::b", "::", 2), "b");
  EXPECT_EQ(ReplaceAll("><><", "><", ">\r<"), ">\r<>\r<");
  // Matches are replaced left to right without overlap: "aaa" gives "ba".
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
}

TEST(Text, Utf16ConversionsRoundTripAndReplaceWhatIsNoCharacter) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"tell application \"XTerm\"\r", u"tell application \"XTerm\"\r"},
      {"Caf\xC3\xA9 \xE2\x82\xAC", u"Caf\u00E9 \u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
  }
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            u"a\uFFFDb");
  // A sequence cut short becomes one replacement character.
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");            // cut short
  // An overlong form gives one replacement character per byte.
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong "/"
  // A lone surrogate cannot be written as UTF-8 and is replaced too.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");

  EXPECT_TRUE(IsValidUtf8("Caf\xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_EQ(Utf8CodePoints("Caf\xC3\xA9 \xF0\x9F\x98\x80"), std::u32string(U"Caf\u00E9 \U0001F600"));
  // An encoded surrogate is invalid UTF-8 as well, and Utf8CodePoints gives no result for broken
  // input.
  for (const char* broken : {"a\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80"}) {
    EXPECT_FALSE(IsValidUtf8(broken)) << broken;
    EXPECT_FALSE(Utf8CodePoints(broken)) << broken;
  }
  // A Latin-1 byte above 127 becomes a two-byte UTF-8 sequence.
  EXPECT_EQ(Latin1ToUtf8("Caf\xE9"), "Caf\xC3\xA9");
}
