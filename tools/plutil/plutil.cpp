// plutil -convert xml1|binary1 FILE
//
// Converts a property-list file in place between its XML and binary forms, with libplist. The
// file is replaced whole (a temporary file in the same folder, renamed over it), and left as it
// was when it cannot be read, is no property list or holds a value that is not valid (an integer
// out of range, a date or real that is none, data that is not base64); the exit status is then 1
// (2 for bad usage). Reals are written in their shortest form that reads back the same value.
// A binary file is read by plutil itself (BinaryReader.h): one that holds values the XML text form
// cannot hold as they are is converted with the nearest ones, each change told on a line of
// standard output, and the exit status is 3.
#include <plist/plist.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/FolderItem.h"
#include "platform/ScalarText.h"
#include "platform/TextStream.h"
#include "tools/plutil/BinaryReader.h"

namespace {
struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

int fail(const std::string& file, const std::string& why) {
  std::cerr << "plutil: " << file << ": " << why << "\n";
  return 1;
}

bool readFile(const std::string& path, std::string& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!in.good() && !in.eof()) return false;
  out = ss.str();
  return true;
}

// Files from other writers may hold a lone "&", which the store's reader takes as the character
// itself; escape it so the conversion keeps that text.
bool startsReference(const std::string& s, std::size_t amp) {
  std::size_t i = amp + 1;
  if (i < s.size() && s[i] == '#') {
    ++i;
    const bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    const std::size_t start = i;
    while (i < s.size() && (hex ? std::isxdigit(static_cast<unsigned char>(s[i]))
                                : std::isdigit(static_cast<unsigned char>(s[i]))))
      ++i;
    return i > start && i < s.size() && s[i] == ';';
  }
  const std::size_t start = i;
  while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
  return i > start && i < s.size() && s[i] == ';';
}

std::string escapeLoneAmpersands(const std::string& xml) {
  std::string out;
  out.reserve(xml.size());
  for (std::size_t i = 0; i < xml.size(); ++i) {
    out += xml[i];
    if (xml[i] == '&' && !startsReference(xml, i)) out += "amp;";
  }
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Where the markup at `at` ("<!--", "<![CDATA[", "<?", "<!") ends; `at` when there is none.
std::size_t markupEnd(const std::string& xml, std::size_t at) {
  std::string_view end;
  if (xml.compare(at, 4, "<!--") == 0)
    end = "-->";
  else if (xml.compare(at, 9, "<![CDATA[") == 0)
    end = "]]>";
  else if (xml.compare(at, 2, "<?") == 0)
    end = "?>";
  else if (xml.compare(at, 2, "<!") == 0)
    end = xml.find('[', at) < xml.find('>', at) ? "]>" : ">";
  else
    return at;
  const std::size_t found = xml.find(end, at + 2);
  return found == std::string::npos ? xml.size() : found + end.size();
}

// The text of the element whose content starts at `at`, up to its end tag: CDATA sections give
// their text, comments nothing. `at` is left after the end tag.
std::string elementText(const std::string& xml, std::size_t& at) {
  std::string text;
  while (at < xml.size()) {
    const std::size_t lt = xml.find('<', at);
    text.append(xml, at, lt == std::string::npos ? std::string::npos : lt - at);
    if (lt == std::string::npos || xml.compare(lt, 2, "</") == 0) {
      at = lt;
      break;
    }
    at = markupEnd(xml, lt);
    if (xml.compare(lt, 9, "<![CDATA[") == 0) text.append(xml, lt + 9, at - lt - 12);
    if (at == lt) break;  // an element inside a value: libplist refuses it
  }
  return text;
}

// The first value of an XML property list that no property list can hold, as "type value on line
// N"; "" when every value is valid. Only elements count: not text in comments, CDATA or strings.
std::string invalidValue(const std::string& xml) {
  static constexpr std::string_view kChecked[] = {"integer", "real", "date", "data"};
  for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at)) {
    if (const std::size_t end = markupEnd(xml, at); end != at) {
      at = end;
      continue;
    }
    const std::size_t gt = xml.find('>', at);
    if (gt == std::string::npos) break;
    std::size_t nameEnd = at + 1;
    while (nameEnd < gt && !std::isspace(static_cast<unsigned char>(xml[nameEnd])) && xml[nameEnd] != '/')
      ++nameEnd;
    const std::string_view name = std::string_view(xml).substr(at + 1, nameEnd - at - 1);
    const std::size_t tagAt = at;
    at = gt + 1;
    if (xml[gt - 1] == '/') continue;  // an empty element
    for (const std::string_view type : kChecked) {
      if (name != type) continue;
      const std::string value = elementText(xml, at);
      if (!IsScalarText(type, value)) {
        const auto line = 1 + std::count(xml.begin(), xml.begin() + static_cast<std::ptrdiff_t>(tagAt), '\n');
        return std::string(type) + " value " + std::string(trimmed(value)) + " on line " +
               std::to_string(line);
      }
    }
  }
  return "";
}

// libplist writes years before 1000 with fewer than four digits, which no reader takes.
void padYears(std::string& xml) {
  for (std::size_t at = xml.find("<date>"); at != std::string::npos; at = xml.find("<date>", at + 1)) {
    const std::size_t start = at + 6, dash = xml.find('-', start);
    if (dash != std::string::npos && dash - start < 4) xml.insert(start, 4 - (dash - start), '0');
  }
}

// libplist writes a carriage return as it is, which XML readers take for a line break, and other
// control characters as they are, which no XML reader takes: each becomes its reference.
void escapeControls(std::string& xml) {
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n'; };
  std::string out;
  out.reserve(xml.size());
  for (const char c : xml) {
    if (control(c))
      out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ';';
    else
      out += c;
  }
  xml.swap(out);
}

// The shortest text that reads back as the same double: "-0" keeps its sign, and infinities and
// NaN are "inf", "-inf" and "nan".
std::string realText(double value) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, res.ptr);
  if (std::isnan(value))
    text = "nan";
  else if (text.find_first_of(".eni") == std::string::npos)
    text += ".0";
  return text;
}

// Every real of the tree, in document order.
void collectReals(plist_t node, std::vector<double>& out) {
  switch (plist_get_node_type(node)) {
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      out.push_back(d);
      break;
    }
    case PLIST_ARRAY:
      for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
        collectReals(plist_array_get_item(node, i), out);
      break;
    case PLIST_DICT: {
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &key, &item);
        std::free(key);
        if (!item) break;
        collectReals(item, out);
      }
      std::free(it);
      break;
    }
    default:
      break;
  }
}

// libplist writes -0.0 as "0.0" and other reals with more digits than they need.
void rewriteReals(plist_t p, std::string& xml) {
  std::vector<double> reals;
  collectReals(p, reals);
  if (reals.empty()) return;
  // Built anew rather than replaced in place, which moved the rest of the text at every real.
  std::string out;
  out.reserve(xml.size());
  std::size_t copied = 0;
  for (double value : reals) {
    const std::size_t at = xml.find("<real>", copied);
    const std::size_t end = at == std::string::npos ? at : xml.find("</real>", at);
    if (end == std::string::npos) break;
    out.append(xml, copied, at + 6 - copied);
    out += realText(value);
    copied = end;
  }
  out.append(xml, copied, std::string::npos);
  xml.swap(out);
}

PlistPtr parse(const std::string& data) {
  plist_t p = nullptr;
  const auto size = static_cast<uint32_t>(data.size());
  if (plist_is_binary(data.data(), size)) {
    plist_from_bin(data.data(), size, &p);
    return PlistPtr(p);
  }
  plist_from_xml(data.data(), size, &p);
  if (!p && data.find('&') != std::string::npos) {
    const std::string lenient = escapeLoneAmpersands(data);
    plist_from_xml(lenient.data(), static_cast<uint32_t>(lenient.size()), &p);
  }
  return PlistPtr(p);
}

bool render(plist_t p, bool binary, std::string& out) {
  char* buf = nullptr;
  uint32_t len = 0;
  if (binary)
    plist_to_bin(p, &buf, &len);
  else
    plist_to_xml(p, &buf, &len);
  if (!buf) return false;
  out.assign(buf, len);
  binary ? plist_to_bin_free(buf) : plist_to_xml_free(buf);
  if (!binary) {
    rewriteReals(p, out);
    padYears(out);
    escapeControls(out);
    // An empty root dictionary as an opening and a closing line, which every reader takes.
    const std::string emptyRoot = "\n<dict/>\n</plist>\n";
    if (out.size() >= emptyRoot.size() &&
        out.compare(out.size() - emptyRoot.size(), emptyRoot.size(), emptyRoot) == 0)
      out.replace(out.size() - emptyRoot.size(), emptyRoot.size(), "\n<dict>\n</dict>\n</plist>\n");
  }
  return true;
}

// Converted, but with the changes listed on standard output.
constexpr int kChanged = 3;

// The largest text form taken from a binary file: 64 times its size, at most 1 GiB.
std::uint64_t textBound(std::size_t binarySize) {
  return std::min<std::uint64_t>(std::uint64_t{64} * binarySize, std::uint64_t{1} << 30);
}

int usage() {
  std::cerr << "usage: plutil -convert xml1|binary1 FILE\n";
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::strcmp(argv[1], "-convert") != 0) return usage();
  const std::string format = argv[2];
  if (format != "xml1" && format != "binary1") return usage();
  const std::string file = argv[3];
  std::string data;
  if (!readFile(file, data)) return fail(file, "cannot read the file");
  if (data.size() > UINT32_MAX) return fail(file, "file too large");
  const bool binary = plist_is_binary(data.data(), static_cast<uint32_t>(data.size()));
  if (const std::string bad = binary ? "" : invalidValue(data); !bad.empty())
    return fail(file, "invalid " + bad);
  PlistPtr p;
  std::vector<std::string> changes;
  if (binary) {
    BinaryReading read = ReadBinaryPlist(data, textBound(data.size()));
    if (!read.tree) return fail(file, read.refused);
    p.reset(read.tree);
    changes = std::move(read.changes);
  } else {
    p = parse(data);
  }
  if (!p) return fail(file, "not a property list");
  std::string out;
  if (!render(p.get(), format == "binary1", out)) return fail(file, "cannot convert");
  if (binary && format == "xml1" && out.size() > textBound(data.size()))
    return fail(file,
                "its text form would be larger than " + std::to_string(textBound(data.size())) + " bytes");
  // Replaced whole, through a symbolic link into the file it points to, as the program saves.
  try {
    WriteWholeFile(New<FolderItem>(file), out);
  } catch (const IOException& e) {
    return fail(file, e.Message);
  }
  for (const std::string& change : changes) std::cout << change << "\n";
  return changes.empty() ? 0 : kChanged;
}
