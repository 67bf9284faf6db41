#pragma once
#include <string_view>

/// Whether `text` is valid text of a property-list value of type `type` ("integer", "real",
/// "date" or "data"; any other type is not checked here). The valid set is what both Python's
/// plistlib reads and libplist writes to binary as the same value:
/// - integer: decimal with an optional sign, or "0x"/"0X" hexadecimal without a sign or blanks
///   before it; from -2^63 to 2^64-1;
/// - real: decimal digits with an optional sign, point and exponent ("1", ".5", "-2.5E+3"), or
///   "nan", "inf", "infinity" in any letter case with an optional sign; not past the range of a
///   double (a value that only comes too close to zero reads as zero in both);
/// - date: "YYYY-MM-DDTHH:MM:SSZ" on a day of the calendar from the year 0001 to 9999, seconds
///   up to 59, no fraction;
/// - data: base64 in whole groups of four, "=" padding only at the end.
/// Blanks (space, tab, line ends) may follow any of them and precede all but hexadecimal
/// integers and dates; data may hold them anywhere.
bool IsScalarText(std::string_view type, std::string_view text);
