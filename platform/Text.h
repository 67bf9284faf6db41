#pragma once
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The framework's text functions. Positions are 1-based and count characters (UTF-8 code
// points), as the framework counts them; 0 means "not found".

/// Decimal text of a whole number.
template <std::integral T>
std::string Str(T value) {
  return std::to_string(value);
}
/// The shortest decimal text that reads back as the same double ("2.5", "0.1", "1e+20").
std::string Str(double value);

/// The number at the start of `text`: blanks skipped, an optional sign, digits with an optional
/// fraction and exponent; "&h", "&o" and "&b" prefixes read hexadecimal, octal and binary digits.
/// A text without a number reads as 0.
double Val(std::string_view text);
/// The framework's text-to-double conversion; reads what `Str` and `Format` write, as `Val`.
double CDbl(std::string_view text);
/// Whether the whole text (blanks around it allowed) is one decimal number.
bool IsNumeric(std::string_view text);
/// A double cut towards zero to a 32-bit integer; out-of-range values stop at the limits, NaN is 0.
std::int32_t ToInt32(double value);

/// `value` formatted with a pattern of digit placeholders ("#" or "0") and an optional leading
/// "-": rounded to the nearest whole number (halves away from zero), no grouping, a minus sign
/// when negative. Zero gives "0". Other patterns raise UnsupportedFormatException.
std::string Format(double value, std::string_view pattern);
/// Upper-case hexadecimal digits of `value` without padding; negative values as 32-bit two's
/// complement.
std::string Hex(std::int64_t value);

/// Number of characters.
std::size_t Len(std::string_view text);
/// The first `count` characters.
std::string Left(std::string_view text, std::size_t count);
/// The last `count` characters.
std::string Right(std::string_view text, std::size_t count);
/// The characters from position `start` (1-based) to the end.
std::string Mid(std::string_view text, std::size_t start);
/// `count` characters from position `start` (1-based).
std::string Mid(std::string_view text, std::size_t start, std::size_t count);
/// Position (1-based) of the first `find` in `text`, 0 when absent or when `find` is empty.
std::size_t InStr(std::string_view text, std::string_view find);
/// The same, searching from position `start`.
std::size_t InStr(std::size_t start, std::string_view text, std::string_view find);
/// Every `find` replaced by `replacement`, left to right.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement);
/// Number of fields of `text` separated by `separator`; an empty text has none.
std::size_t CountFields(std::string_view text, std::string_view separator);
/// Field `n` (1-based) of `text` separated by `separator`; "" when there is no such field.
std::string NthField(std::string_view text, std::string_view separator, std::size_t n);
/// Code of the first character; 0 for an empty text.
std::uint32_t Asc(std::string_view text);
/// The character with code `code`, UTF-8 encoded.
std::string Chr(std::uint32_t code);
/// `text` (UTF-8) as UTF-16; a byte that starts no valid character becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
/// `text` (UTF-16) as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
/// True when `text` is whole UTF-8: no stray, cut short or overlong sequence, no surrogate.
bool IsValidUtf8(std::string_view text);
/// Where the first byte of `text` stands that is no part of whole UTF-8 (a stray, cut short or
/// overlong sequence, a surrogate); npos when there is none.
std::size_t InvalidUtf8At(std::string_view text);
/// The characters of `text` when it is whole UTF-8 (as IsValidUtf8 says); nothing otherwise.
std::optional<std::u32string> Utf8CodePoints(std::string_view text);
/// `text` read as Latin-1, in UTF-8.
std::string Latin1ToUtf8(std::string_view text);
