// plutil -convert xml1|binary1 FILE
//
// Converts a property-list file in place between its XML and binary forms, with libplist. The
// file is replaced whole (a temporary file in the same folder, renamed over it), and left as it
// was when it cannot be read or is no property list; the exit status is then 1 (2 for bad usage).
#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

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

// The store writes "&" in values and keys as it is; read a lone one as the character itself.
bool startsReference(const std::string& s, std::size_t amp) {
  std::size_t i = amp + 1;
  if (i < s.size() && s[i] == '#') {
    ++i;
    const bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    const std::size_t start = i;
    while (i < s.size() && (hex ? std::isxdigit(static_cast<unsigned char>(s[i])) : std::isdigit(static_cast<unsigned char>(s[i]))))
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
    // An empty root dictionary as an opening and a closing line, which every reader takes.
    const std::string emptyRoot = "\n<dict/>\n</plist>\n";
    if (out.size() >= emptyRoot.size() && out.compare(out.size() - emptyRoot.size(), emptyRoot.size(), emptyRoot) == 0)
      out.replace(out.size() - emptyRoot.size(), emptyRoot.size(), "\n<dict>\n</dict>\n</plist>\n");
  }
  return true;
}

bool writeWhole(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) == 0;
}

// Temporary file beside the target, then rename: the target is replaced whole or not at all.
bool replaceFile(const std::string& path, const std::string& data) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = (slash == std::string::npos ? "" : dir) + "." + base + ".plutil-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::stat(path.c_str(), &st) == 0 && ::fchmod(fd, st.st_mode & 07777) == 0;
  ok = ok && writeWhole(fd, data);
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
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
  const PlistPtr p = parse(data);
  if (!p) return fail(file, "not a property list");
  std::string out;
  if (!render(p.get(), format == "binary1", out)) return fail(file, "cannot convert");
  if (!replaceFile(file, out)) return fail(file, std::string("cannot write: ") + std::strerror(errno));
  return 0;
}
