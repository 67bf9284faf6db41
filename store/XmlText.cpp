// Character references of XML text: decoded by the reader, escaped by the writer so that what
// the writer writes reads back the same.
#include "store/XmlText.h"

#include <string>
#include <utility>

#include "platform/Text.h"

namespace {
constexpr std::size_t npos = std::string_view::npos;

// The code point of a character reference body ("#65", "#x41"), or -1.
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
  return code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) ? code : -1;
}

}  // namespace

std::size_t appendReference(std::string& out, std::string_view text) {
  const std::size_t semi = text.substr(0, 12).find(';');
  if (semi == npos) return 0;
  const std::string_view body = text.substr(1, semi - 1);
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [name, c] : kNamed)
    if (body == name) {
      out += c;
      return semi + 1;
    }
  const long code = referenceCode(body);
  if (code < 0) return 0;
  out += Chr(static_cast<std::uint32_t>(code));
  return semi + 1;
}

void appendDecoded(std::string& out, std::string_view raw) {
  for (std::size_t amp; (amp = raw.find('&')) != npos;) {
    out.append(raw.substr(0, amp));
    raw.remove_prefix(amp);
    const std::size_t used = appendReference(out, raw);
    if (used == 0) {
      out += '&';
      raw.remove_prefix(1);
    } else {
      raw.remove_prefix(used);
    }
  }
  out.append(raw);
}

void appendEscaped(std::string& out, std::string_view value, bool ownLine) {
  std::string scratch;
  // The reader takes characters below code 32 at the start of a line as indentation, and a
  // carriage return as a break; such characters are written as references.
  bool lineStart = ownLine;
  std::size_t plain = 0;  // start of the run of characters written as they are
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const bool control = static_cast<unsigned char>(c) < 32;
    if (!control && c != '<' && c != '>' && c != '&') {
      lineStart = false;
      continue;
    }
    out.append(value.substr(plain, i - plain));
    plain = i + 1;
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      // A lone "&" stays as it is, as earlier versions wrote it.
      out += appendReference(scratch, value.substr(i)) ? "&amp;" : "&";
    } else if (c == '\r' || ownLine || (lineStart && c != '\n')) {
      out += "&#" + std::to_string(static_cast<int>(c)) + ";";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  out.append(value.substr(plain));
}
