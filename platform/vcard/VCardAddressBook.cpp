#include "platform/vcard/VCardAddressBook.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/TextStream.h"

namespace {
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Physical lines joined back into logical ones: a line that starts with a blank or a tab
// continues the one before it, without that first character.
std::vector<std::string> unfoldedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if ((!line.empty() && (line[0] == ' ' || line[0] == '\t')) && !lines.empty())
      lines.back() += line.substr(1);
    else
      lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

struct Property {
  std::string name;  // upper case, without its group
  std::string value;
};

// "[group.]NAME[;param...]:value"; the colon inside a quoted parameter value does not count.
bool splitProperty(const std::string& line, Property& out) {
  bool quoted = false;
  std::size_t colon = std::string::npos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string::npos) return false;
  std::string head = line.substr(0, colon);
  head = head.substr(0, head.find(';'));
  const std::size_t dot = head.rfind('.');
  if (dot != std::string::npos) head = head.substr(dot + 1);
  out.name = upper(head);
  out.value = line.substr(colon + 1);
  return true;
}

// Splits a structured value at the separators that are not escaped; the escapes stay.
std::vector<std::string> splitRaw(const std::string& value, char sep) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      parts.back() += value.substr(i, 2);
      ++i;
    } else if (value[i] == sep) {
      parts.emplace_back();
    } else {
      parts.back() += value[i];
    }
  }
  return parts;
}

// Resolves the escapes of a text value: \n, \, \; and \\.
std::string unescape(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char n = value[++i];
      out += (n == 'n' || n == 'N') ? '\n' : n;
    } else {
      out += value[i];
    }
  }
  return out;
}

bool digits(const std::string& s, std::size_t pos, std::size_t count) {
  if (pos + count > s.size()) return false;
  return std::all_of(s.begin() + static_cast<long>(pos), s.begin() + static_cast<long>(pos + count),
                     [](char c) { return c >= '0' && c <= '9'; });
}

int number(const std::string& s, std::size_t pos, std::size_t count) {
  return std::stoi(s.substr(pos, count));
}

// A birthday as a vCard writes it: 1980-02-29, 19800229, --0229 or --02-29 (no year),
// optionally followed by a time, which is ignored: a birthday is a calendar day.
bool parseBirthday(const std::string& raw, Date& out) {
  const std::string v = raw.substr(0, raw.find('T'));
  int year = 0, month = 0, day = 0;
  bool hasYear = true;
  if (v.size() == 10 && digits(v, 0, 4) && v[4] == '-' && digits(v, 5, 2) && v[7] == '-' && digits(v, 8, 2)) {
    year = number(v, 0, 4), month = number(v, 5, 2), day = number(v, 8, 2);
  } else if (v.size() == 8 && digits(v, 0, 8)) {
    year = number(v, 0, 4), month = number(v, 4, 2), day = number(v, 6, 2);
  } else if (v.size() == 6 && v.compare(0, 2, "--") == 0 && digits(v, 2, 4)) {
    hasYear = false, month = number(v, 2, 2), day = number(v, 4, 2);
  } else if (v.size() == 7 && v.compare(0, 2, "--") == 0 && digits(v, 2, 2) && v[4] == '-' &&
             digits(v, 5, 2)) {
    hasYear = false, month = number(v, 2, 2), day = number(v, 5, 2);
  } else {
    return false;
  }
  // Without a year, a leap year keeps 29 February.
  if (!hasYear) year = 2000;
  if (!IsCalendarDay(year, month, day)) return false;
  out = Date(year, month, day);
  return true;
}
}  // namespace

Ref<AddressBookContact> VCardAddressBook::ParseCard(const std::string& text) {
  Ref<AddressBookContact> card;
  for (const std::string& line : unfoldedLines(text)) {
    Property p;
    if (!splitProperty(line, p)) continue;
    if (!card) {
      if (p.name == "BEGIN" && upper(p.value) == "VCARD") card = New<AddressBookContact>();
      continue;
    }
    if (p.name == "END" && upper(p.value) == "VCARD") break;
    if (p.name == "BDAY") {
      Date d;
      if (parseBirthday(p.value, d))
        card->Birthday.Append(d);
      else if (!p.value.empty())
        card->Birthday.Append(p.value);  // a text such as "circa 1950": no date
    } else if (p.name == "N" && card->FirstName.Count() == 0) {
      const std::vector<std::string> parts = splitRaw(p.value, ';');
      if (parts.size() < 2) continue;
      for (const std::string& given : splitRaw(parts[1], ','))
        if (!given.empty()) card->FirstName.Append(unescape(given));
    }
  }
  return card;
}

Ref<AddressBookContact> VCardAddressBook::CurrentUser() {
  const FolderItemRef file = locate_();
  if (!file || !file->Exists()) return nullptr;
  Ref<TextInputStream> in = TextInputStream::Open(file);
  return ParseCard(in->ReadAll());
}
