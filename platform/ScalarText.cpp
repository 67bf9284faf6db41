// One check of value text for every reader and converter of property lists, so that a file one of
// them takes is never refused by another.
#include "platform/ScalarText.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Date.h"

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string_view withoutTrailingBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view withoutLeadingBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::size_t digitsAt(std::string_view s, std::size_t at) {
  std::size_t i = at;
  while (i < s.size() && isDigit(s[i])) ++i;
  return i - at;
}

// plistlib tells hexadecimal by the first two characters of the text, so blanks or a sign before
// "0x" make it decimal text, which it refuses.
bool isInteger(std::string_view s) {
  s = withoutTrailingBlanks(s);
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  bool negative = false;
  if (hex) {
    s.remove_prefix(2);
  } else {
    s = withoutLeadingBlanks(s);
    negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  }
  if (s.empty()) return false;
  for (char c : s)
    if (!(hex ? isHexDigit(c) : isDigit(c))) return false;
  if (s.size() < (hex ? 16u : 19u)) return true;  // short of 2^63 either way
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, hex ? 16 : 10);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  return !negative || value <= (std::uint64_t{1} << 63);
}

bool equalsIgnoringCase(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((s[i] | 0x20) != lower[i]) return false;
  return true;
}

// Beyond the range of a double: strtod in the "C" locale, as the program's locale may use another
// decimal sign.
bool overflows(std::string_view s) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string text(s);
  errno = 0;
  const double value = strtod_l(text.c_str(), nullptr, c);
  return errno == ERANGE && std::isinf(value);
}

bool isReal(std::string_view s) {
  s = withoutLeadingBlanks(withoutTrailingBlanks(s));
  const std::string_view number = s;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (equalsIgnoringCase(s, "nan") || equalsIgnoringCase(s, "inf") || equalsIgnoringCase(s, "infinity"))
    return true;
  std::size_t i = digitsAt(s, 0), mantissa = i;
  const std::size_t whole = i;
  if (i < s.size() && s[i] == '.') {
    const std::size_t fraction = digitsAt(s, i + 1);
    mantissa += fraction;
    i += 1 + fraction;
  }
  if (mantissa == 0) return false;
  long scale = static_cast<long>(whole);  // at least the decimal exponent of the value
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    const std::size_t exponent = digitsAt(s, i);
    if (exponent == 0) return false;
    long value = 0;
    for (std::size_t d = i; d < i + std::min<std::size_t>(exponent, 6); ++d)
      value = value * 10 + (s[d] - '0');
    scale += exponent > 6 ? 1000000 : negative ? -value : value;
    i += exponent;
  }
  // Only a value near the top of the range asks strtod, which costs more than the rest.
  return i == s.size() && (scale < 300 || !overflows(number));
}

bool isDate(std::string_view s) {
  s = withoutTrailingBlanks(s);
  return s.size() == 20 && IsIsoTimeText(s) && s.substr(0, 4) != "0000" && s.substr(17, 2) != "60";
}

bool isBase64(std::string_view s) {
  std::size_t count = 0, padding = 0;
  for (char c : s) {
    if (isBlank(c)) continue;
    const bool letter =
        isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '/';
    if (c == '=')
      ++padding;
    else if (padding > 0 || !letter)
      return false;
    ++count;
  }
  return count % 4 == 0 && padding <= 2;
}
}  // namespace

bool IsScalarText(std::string_view type, std::string_view text) {
  if (type == "integer") return isInteger(text);
  if (type == "real") return isReal(text);
  if (type == "date") return isDate(text);
  if (type == "data") return isBase64(text);
  return true;
}
