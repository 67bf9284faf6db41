#include <gtest/gtest.h>

#include "platform/ScalarText.h"

// The value texts every reader and converter of property lists takes: what both plistlib reads
// and libplist writes to binary as the same value.
TEST(ScalarText, TakesWhatEveryReaderReadsAsTheSameValue) {
  struct Case {
    const char* type;
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"integer", "0", true},
      {"integer", " -42\n", true},
      {"integer", "+7", true},
      {"integer", "007", true},
      {"integer", "-9223372036854775808", true},
      {"integer", "18446744073709551615", true},
      {"integer", "0x1F ", true},
      {"integer", "0XfF", true},
      {"integer", "18446744073709551616", false},  // past 64 bits
      {"integer", "-9223372036854775809", false},
      {"integer", "1267650600228229401496703205376", false},
      {"integer", "0x10000000000000000", false},
      {"integer", "-0x10", false},  // plistlib reads no sign before hexadecimal
      {"integer", " 0x10", false},
      {"integer", "0x", false},
      {"integer", "", false},
      {"integer", "1_000", false},
      {"integer", "12abc", false},
      {"integer", "1.0", false},
      {"real", "0.1", true},
      {"real", "-2.5E+3", true},
      {"real", ".5", true},
      {"real", "5.", true},
      {"real", "\t1e308 ", true},
      {"real", "1e-999", true},  // too close to zero: 0 in every reader
      {"real", "nan", true},
      {"real", "NaN", true},
      {"real", "-inf", true},
      {"real", "Infinity", true},
      {"real", "1e999", false},  // past the range of a double
      {"real", "-1.8e308", false},
      {"real", "0x1p3", false},
      {"real", "1_0", false},
      {"real", "1.2.3", false},
      {"real", "e5", false},
      {"real", ".", false},
      {"real", "infinite", false},
      {"real", "", false},
      {"date", "2024-02-29T23:59:59Z", true},
      {"date", "0001-01-01T00:00:00Z", true},
      {"date", "9999-12-31T23:59:59Z\n", true},
      {"date", "0000-01-01T00:00:00Z", false},  // no year 0 in plistlib
      {"date", "2020-13-01T00:00:00Z", false},
      {"date", "2023-02-29T00:00:00Z", false},
      {"date", "2024-05-06T07:08:60Z", false},
      {"date", "2024-05-06T07:08:09.5Z", false},  // plistlib reads no fraction
      {"date", "999-01-01T00:00:00Z", false},
      {"date", " 2024-05-06T07:08:09Z", false},
      {"date", "2024-05-06", false},
      {"data", "", true},
      {"data", "QQ==", true},
      {"data", "AAEC\n\tAwQF", true},
      {"data", "QUI=", true},
      {"data", "QQ", false},
      {"data", "Q!Q=", false},
      {"data", "QQ==QQ==", false},
      {"data", "Q===", false},
      {"string", "anything \x01", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.text);
    EXPECT_EQ(IsScalarText(c.type, c.text), c.valid);
  }
}
