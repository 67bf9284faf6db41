// Character references and line ends of XML text: decoded by the reader, escaped by the writer so
// that what the writer writes reads back the same, in the store and in every other XML reader.
#include "store/XmlText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/Text.h"

namespace {
constexpr std::size_t npos = std::string_view::npos;
// XML 1.0 has no form at all for the control characters but tab, line feed and carriage return,
// nor for U+FFFE and U+FFFF, which only a damaged file holds: each becomes U+FFFD, as the reader
// makes of it, so that a second save writes what the first did.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool isUnholdableControl(unsigned char c) { return c < 32 && c != '\t' && c != '\n' && c != '\r'; }

// U+FFFE or U+FFFF at `at` (both begin EF BF).
bool isNoncharacterAt(std::string_view text, std::size_t at) {
  return text.compare(at, 2, "\xEF\xBF") == 0 && at + 2 < text.size() &&
         (text[at + 2] == '\xBE' || text[at + 2] == '\xBF');
}

// The code point of a character reference body ("#65", "#x41"), or -1 when it is none.
long referenceCode(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') return -1;
  const bool hex = body[1] == 'x';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return -1;
  long code = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return -1;
    code = code * (hex ? 16 : 10) + d;
  }
  return code;
}

// Code points that XML 1.0 text can hold.
bool holdable(long code) {
  if (code < 32) return code == '\t' || code == '\n' || code == '\r';
  return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Eight bytes at a time: whether any is below `n` (at most 128), or equal to `b`.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
bool anyBelow(std::uint64_t x, unsigned n) { return ((x - kOnes * n) & ~x & kHighs) != 0; }
bool anyEqual(std::uint64_t x, unsigned b) { return anyBelow(x ^ (kOnes * b), 1); }

std::uint64_t word(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

// What ends a run of plain text: "&", a carriage return or a control character (what does not
// read as itself), and, where asked, "<".
constexpr unsigned char kSpecial = 1, kMarkup = 2;
struct StopTable {
  unsigned char of[256] = {};
  StopTable() {
    for (int c = 0; c < 32; ++c) of[c] = c != '\t' && c != '\n' ? kSpecial : 0;
    of[static_cast<unsigned char>('&')] = kSpecial;
    of[static_cast<unsigned char>('<')] = kMarkup;
  }
};
const StopTable kStops;

// The length of the run of plain text that `raw` starts with; `stop` says which characters end it.
std::size_t plainRun(std::string_view raw, unsigned char stop) {
  const auto stops = [stop](char c) { return (kStops.of[static_cast<unsigned char>(c)] & stop) != 0; };
  const bool markup = stop & kMarkup;
  // Most keys and values are short: their first bytes one at a time, then eight at a time.
  const std::size_t head = std::min<std::size_t>(raw.size(), 16);
  std::size_t i = 0;
  for (; i < head; ++i)
    if (stops(raw[i])) return i;
  for (; i + 8 <= raw.size(); i += 8) {
    const std::uint64_t x = word(raw.data() + i);
    if (!anyBelow(x, 32) && !anyEqual(x, '&') && !(markup && anyEqual(x, '<'))) continue;
    for (std::size_t k = i; k < i + 8; ++k)
      if (stops(raw[k])) return k;
  }
  for (; i < raw.size(); ++i)
    if (stops(raw[i])) return i;
  return raw.size();
}

bool hasSpecial(std::string_view raw) { return plainRun(raw, kSpecial) != raw.size(); }

// Which characters the writer writes as references: in text, and in data on lines of its own.
struct EscapeTable {
  bool text[256] = {}, ownLine[256] = {};
  EscapeTable() {
    for (int c = 0; c < 32; ++c) text[c] = ownLine[c] = c != '\t' && c != '\n';
    for (unsigned char c : {'<', '>', '&', '\xEF'}) text[c] = ownLine[c] = true;
    for (unsigned char c : {'\t', '\n', ' '}) ownLine[c] = true;
  }
};
}  // namespace

std::size_t plainTextLength(std::string_view text) { return plainRun(text, kSpecial | kMarkup); }

void XmlTextAppender::AppendLiteral(std::string& out, std::string_view raw) {
  if (!dropBlanks && !hasSpecial(raw)) {
    out.append(raw);
    return;
  }
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (dropBlanks && isBlank(c)) continue;
    const bool control = isUnholdableControl(static_cast<unsigned char>(c));
    if (control && problem.empty()) problem = "a control character in the text";
    if (c == '\r') {
      out += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else if (control) {
      out += kReplacement;
    } else {
      out += c;
    }
  }
}

void XmlTextAppender::Append(std::string& out, std::string_view raw) {
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  for (std::size_t amp; (amp = raw.find('&')) != npos;) {
    AppendLiteral(out, raw.substr(0, amp));
    raw.remove_prefix(amp);
    const std::size_t semi = raw.substr(0, 12).find(';');
    const std::string_view body = semi == npos ? std::string_view() : raw.substr(1, semi - 1);
    bool named = false;
    for (const auto& [name, c] : kNamed)
      if (body == name) {
        out += c;
        named = true;
      }
    const long code = named ? 0 : referenceCode(body);
    if (named || holdable(code)) {
      if (!named) out += Chr(static_cast<std::uint32_t>(code));
      raw.remove_prefix(semi + 1);
      continue;
    }
    if (code >= 0) {
      if (problem.empty())
        problem = "a reference to a character XML cannot hold: " + std::string(raw.substr(0, semi + 1));
      out += kReplacement;
      raw.remove_prefix(semi + 1);
      continue;
    }
    // Not a reference: an "&" written as it is.
    out += '&';
    raw.remove_prefix(1);
  }
  AppendLiteral(out, raw);
}

void appendEscaped(std::string& out, std::string_view value, bool ownLine) {
  static const EscapeTable kTable;
  const bool* escaped = ownLine ? kTable.ownLine : kTable.text;
  std::size_t plain = 0;  // start of the run of characters written as they are
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (!escaped[static_cast<unsigned char>(c)]) continue;
    const bool noncharacter = isNoncharacterAt(value, i);
    if (c == '\xEF' && !noncharacter) continue;
    out.append(value.substr(plain, i - plain));
    plain = i + 1;
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      out += "&amp;";
    } else if (noncharacter) {
      out += kReplacement;
      i += 2;
      plain = i + 1;
    } else if (isUnholdableControl(static_cast<unsigned char>(c))) {
      out += kReplacement;
    } else {
      out += "&#" + std::to_string(static_cast<int>(c)) + ";";
    }
  }
  out.append(value.substr(plain));
}

bool mayHoldNoncharacter(std::string_view text) {
  for (std::size_t at = text.find("\xEF\xBF"); at != npos; at = text.find("\xEF\xBF", at + 1))
    if (isNoncharacterAt(text, at)) return true;
  return false;
}

bool replaceUnholdable(std::string& text) {
  if (InvalidUtf8At(text) == npos && !mayHoldNoncharacter(text)) return false;
  std::string out = Utf16ToUtf8(Utf8ToUtf16(text));
  for (std::size_t at = out.find("\xEF\xBF"); at != npos; at = out.find("\xEF\xBF", at + 1))
    if (isNoncharacterAt(out, at)) out[at + 2] = '\xBD';
  text.swap(out);
  return true;
}
