/*
 * Implements the framework's BASIC-style text helpers over UTF-8 byte strings. Character positions
 * are found by skipping continuation bytes, so Len, Left, Right, Mid and InStr convert between
 * 1-based character counts and byte offsets through byteOffset. Val reads numbers: it strips
 * leading blanks, sends "&h", "&o" and "&b" prefixes to parseRadix, and otherwise measures the
 * decimal prefix with decimalLength before parseDecimal converts it, using overflows to settle
 * out-of-range results. Validation and conversion between UTF-8, UTF-16 and code points share
 * decodeUtf8.
 */
#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/Exceptions.h"

namespace {
// A byte of the form 10xxxxxx continues a multi-byte sequence. Counting only the other bytes
// counts characters.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Byte offset where character `index` (0-based) starts; the text's size past its end.
std::size_t byteOffset(std::string_view text, std::size_t index) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isContinuation(text[i])) continue;
    // For "héllo" with index 2, byte 2 is é's continuation and is skipped, so the result is byte
    // 3, the first "l".
    if (chars == index) return i;
    ++chars;
  }
  return text.size();
}

// Length of the decimal number at the start of `s` (sign, digits, fraction, exponent); 0 if none.
std::size_t decimalLength(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Integer and fraction digits are counted together, so "-" or "." alone has length 0, while ".5"
  // and "5." are numbers.
  std::size_t digits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  // An exponent is kept only when a digit follows it. "3e" and "3e+" stop before the 'e' and read
  // as 3.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && isDigit(s[j])) {
      while (j < s.size() && isDigit(s[j])) ++j;
      i = j;
    }
  }
  return i;
}

// Whether an unsigned decimal number too large or too small for a double is too large: its
// first significant digit stands left of the decimal point once the exponent is applied.
bool overflows(std::string_view s) {
  const std::size_t e = s.find_first_of("eE");
  const std::string_view mantissa = s.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view ex = s.substr(e + 1);
    if (!ex.empty() && ex[0] == '+') ex.remove_prefix(1);
    // The exponent always holds a digit here, because decimalLength keeps only exponents with
    // digits. If it does not fit a long long, its sign alone decides between overflow and
    // underflow.
    if (std::from_chars(ex.data(), ex.data() + ex.size(), exponent).ec != std::errc()) return ex[0] != '-';
  }
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  // The value is about 10^(position+exponent-1). For "123.4e305", position 3 plus 305 is positive,
  // so it is too large. For "0.001e-400", position 1-(4-1) = -2, and -2-400 is not positive, so it
  // is too small.
  const long long position =
      first < point ? static_cast<long long>(point - first) : 1 - static_cast<long long>(first - point);
  return position + exponent > 0;
}

double parseDecimal(std::string_view s) {
  const bool negative = !s.empty() && s[0] == '-';
  // The sign is removed first because from_chars rejects a leading '+'. It is applied afterwards,
  // so a negative underflow gives -0.0.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  double v = 0;
  // On result_out_of_range from_chars leaves v untouched, so overflows picks HUGE_VAL or 0.
  if (std::from_chars(s.data(), s.data() + s.size(), v).ec == std::errc::result_out_of_range)
    v = overflows(s) ? HUGE_VAL : 0.0;
  return negative ? -v : v;
}

double parseRadix(std::string_view s, int radix) {
  double v = 0;
  for (char c : s) {
    int d;
    if (isDigit(c))
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    // Reading stops at the first character that is not a digit of this radix: "&o19" reads 1, and
    // "&h" alone reads 0. Digits accumulate in a double, so long inputs lose precision instead of
    // wrapping.
    if (d >= radix) break;
    v = v * radix + d;
  }
  return v;
}
}  // namespace

std::string Str(double value) {
  char buf[64];
  // to_chars with no format writes the shortest text that reads back to the same double, which
  // fits easily in 64 bytes.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

double Val(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  text.remove_prefix(i);
  // No sign may come before the prefix, so "&hFF" reads 255 but "-&hFF" reads 0.
  if (text.size() >= 2 && text[0] == '&') {
    const char p = text[1];
    if (p == 'h' || p == 'H') return parseRadix(text.substr(2), 16);
    if (p == 'o' || p == 'O') return parseRadix(text.substr(2), 8);
    if (p == 'b' || p == 'B') return parseRadix(text.substr(2), 2);
  }
  const std::size_t n = decimalLength(text);
  return n == 0 ? 0.0 : parseDecimal(text.substr(0, n));
}

double CDbl(std::string_view text) { return Val(text); }

bool IsNumeric(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  // Only decimal forms count, so "&h10" is not numeric even though Val reads it as 16.
  return !text.empty() && decimalLength(text) == text.size();
}

std::int32_t ToInt32(double value) {
  // Limits are checked before the cast because converting an out-of-range double to an integer is
  // undefined. Inside the range the cast cuts toward zero: -2.7 gives -2.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::string Format(double value, std::string_view pattern) {
  std::string_view digits = pattern;
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  // Only the pattern's shape is checked; its digit count does not change the output. Format(2.5,
  // "00") gives "3" and Format(-0.4, "#") gives "0".
  if (digits.empty() || digits.find_first_not_of("#0") != std::string_view::npos)
    throw UnsupportedFormatException("Unsupported format pattern: " + std::string(pattern));
  double rounded = std::round(value);
  if (rounded == 0) rounded = 0;  // no "-0"
  // 400 bytes hold "%.0f" of the largest double, which has 309 digits plus a sign.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", rounded);
  return buf;
}

std::string Hex(std::int64_t value) {
  std::uint64_t u = static_cast<std::uint64_t>(value);
  // Negatives within 32-bit range are masked, so -1 gives "FFFFFFFF". Smaller ones keep 64 bits:
  // -2^40 gives "FFFFFF0000000000".
  if (value < 0 && value >= std::numeric_limits<std::int32_t>::min()) u &= 0xFFFFFFFFu;
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, u, 16);
  std::string out(buf, res.ptr);
  for (char& c : out)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::size_t Len(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if (!isContinuation(c)) ++n;
  return n;
}

std::string Left(std::string_view text, std::size_t count) {
  return std::string(text.substr(0, byteOffset(text, count)));
}

std::string Right(std::string_view text, std::size_t count) {
  const std::size_t len = Len(text);
  // Otherwise the result starts at character len-count. For "abcd" with count 1, that is character
  // 3, "d".
  if (count >= len) return std::string(text);
  return std::string(text.substr(byteOffset(text, len - count)));
}

std::string Mid(std::string_view text, std::size_t start) {
  // A start of 0 counts as 1. A start past the end gives the text's size as offset, and so an
  // empty result.
  if (start < 1) start = 1;
  return std::string(text.substr(byteOffset(text, start - 1)));
}

std::string Mid(std::string_view text, std::size_t start, std::size_t count) {
  return Left(Mid(text, start), count);
}

std::size_t InStr(std::string_view text, std::string_view find) { return InStr(1, text, find); }

std::size_t InStr(std::size_t start, std::string_view text, std::string_view find) {
  // The match's byte offset is turned back into a character position by counting characters before
  // it. Searching "aéb" for "b" finds byte 3, and Len("aé")+1 gives 3.
  if (find.empty() || start < 1) return 0;
  const std::size_t from = byteOffset(text, start - 1);
  const std::size_t at = text.find(find, from);
  return at == std::string_view::npos ? 0 : Len(text.substr(0, at)) + 1;
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement) {
  if (find.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  // Searching resumes after each match, so replacements are never rescanned and matches do not
  // overlap. Replacing "aa" with "b" in "aaa" gives "ba".
  for (std::size_t at; (at = text.find(find, pos)) != std::string_view::npos; pos = at + find.size()) {
    out.append(text.substr(pos, at - pos));
    out.append(replacement);
  }
  out.append(text.substr(pos));
  return out;
}

std::size_t CountFields(std::string_view text, std::string_view separator) {
  if (text.empty()) return 0;
  if (separator.empty()) return 1;
  std::size_t n = 1;
  // The result is non-overlapping separators plus one: "a,,b" has 3 fields and "a," has 2.
  for (std::size_t at = 0; (at = text.find(separator, at)) != std::string_view::npos; at += separator.size())
    ++n;
  return n;
}

std::string NthField(std::string_view text, std::string_view separator, std::size_t n) {
  if (n < 1) return {};
  if (separator.empty()) return n == 1 ? std::string(text) : std::string();
  std::size_t begin = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const std::size_t at = text.find(separator, begin);
    if (at == std::string_view::npos) return {};
    begin = at + separator.size();
  }
  // Empty fields are kept: in "a,,b" field 2 is "". Field 4 is "" because no third separator
  // exists.
  const std::size_t end = text.find(separator, begin);
  return std::string(
      text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
}

std::uint32_t Asc(std::string_view text) {
  if (text.empty()) return 0;
  // Bytes past the end read as 0, so a cut-short sequence never indexes beyond the text. A stray
  // lead byte falls through and returns its own value. For "é" (C3 A9): (0x03<<6)|0x29 gives 233.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(i < text.size() ? text[i] : 0); };
  const unsigned char c = b(0);
  if (c < 0x80) return c;
  if ((c & 0xE0) == 0xC0) return ((c & 0x1Fu) << 6) | (b(1) & 0x3Fu);
  if ((c & 0xF0) == 0xE0) return ((c & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
  if ((c & 0xF8) == 0xF0)
    return ((c & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
  return c;
}

std::string Chr(std::uint32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    // Latin1ToUtf8 relies on this branch: byte 0xE9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ((code >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

namespace {
// The character that starts at text[i] and its length in bytes; length 0 when no valid UTF-8
// character starts there.
std::pair<std::uint32_t, std::size_t> decodeUtf8(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  // Continuation bytes and leads F8 to FF give length 0, which marks the position invalid.
  const std::size_t len = c < 0x80             ? 1
                          : (c & 0xE0) == 0xC0 ? 2
                          : (c & 0xF0) == 0xE0 ? 3
                          : (c & 0xF8) == 0xF0 ? 4
                                               : 0;
  std::uint32_t code = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
  // Checking the length first keeps byte(i + k) inside the text.
  bool ok = len != 0 && i + len <= text.size();
  for (std::size_t k = 1; ok && k < len; ++k) {
    ok = (byte(i + k) & 0xC0) == 0x80;
    code = (code << 6) | (byte(i + k) & 0x3Fu);
  }
  // Overlong forms, surrogates and codes past U+10FFFF are no characters.
  static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // For example, C0 80 decodes to 0, but kLeast[2] is 0x80, so the overlong form is rejected.
  ok = ok && code >= kLeast[len] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
  return {code, ok ? len : 0};
}
}  // namespace

std::size_t InvalidUtf8At(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // ASCII 32 and then eight bytes at a time: most of a long document.
    if (i + 32 <= text.size()) {
      std::uint64_t words[4];
      std::memcpy(words, text.data() + i, sizeof words);
      if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) == 0) {
        i += 32;
        continue;
      }
    }
    if (i + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const std::size_t len = decodeUtf8(text, i).second;
    // The result is the index of the first byte of the bad sequence.
    if (len == 0) return i;
    i += len;
  }
  return std::string_view::npos;
}

bool IsValidUtf8(std::string_view text) { return InvalidUtf8At(text) == std::string_view::npos; }

std::optional<std::u32string> Utf8CodePoints(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto [code, len] = decodeUtf8(text, i);
    if (len == 0) return std::nullopt;
    out += static_cast<char32_t>(code);
    i += len;
  }
  return out;
}

std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) out += Chr(static_cast<unsigned char>(c));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto [code, len] = decodeUtf8(text, i);
    // Each bad byte gives its own U+FFFD and decoding restarts at the next byte. A cut-short E2 82
    // therefore gives two replacement characters.
    if (len == 0) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      // U+1F600 minus 0x10000 is 0xF600, which gives the pair D83D and DE00.
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = text[i];
    // A high surrogate combines only when a low one follows. Any other surrogate becomes U+FFFD.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    out += Chr(code);
  }
  return out;
}
