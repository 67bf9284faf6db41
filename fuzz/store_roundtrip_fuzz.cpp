// libFuzzer target for the round trip of the property-list document, read from text or, when the
// input begins with "bplist", from the binary form through plutil: what a clean read saves reads
// back as the same tree, and saving what any input saved again gives the same bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Exceptions.h"
#include "platform/TextStream.h"
#include "store/plist.h"

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}

std::string scratchFolder() {
  static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                  "/zr-roundtrip-fuzz-" + std::to_string(getpid());
  std::filesystem::create_directories(path);
  return path;
}

std::string fileText(const FolderItemRef& f) { return TextInputStream::Open(f)->ReadAll(); }

// The tree as text: every key, type and value, children nested.
std::string shape(plistDict& node) {
  std::string out = node.isArray ? "[" : "{";
  for (std::size_t i = 0; i < node.types.Count(); ++i) {
    const std::string key = node.types.Key(i), type = node.GetType(key);
    out += std::to_string(key.size()) + ":" + key + " " + type + " ";
    if (type == "dict" || type == "array") {
      const Ref<plistDict> child = node.child(key);
      out += child ? shape(*child) : "?";
    } else {
      const std::string value = node.values.HasKey(key) ? node.values.Value(key) : "";
      out += std::to_string(value.size()) + ":" + value;
    }
    out += ";";
  }
  return out + (node.isArray ? "]" : "}");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path folder = scratchFolder();
  const FolderItemRef file = New<FolderItem>(folder / "doc.plist");
  WriteWholeFile(file, text);
  std::string first, tree;
  bool clean = false;
  std::unique_ptr<plist> read;
  try {
    read = std::make_unique<plist>(file);
  } catch (const IOException&) {  // a binary file the converter refuses: left as it was
    check(fileText(file) == text);
    check(std::distance(std::filesystem::directory_iterator(folder), {}) == 1);  // no copy left
    std::filesystem::remove_all(folder);
    return 0;
  }
  {
    plist& doc = *read;
    tree = shape(*doc.root);
    clean = !doc.error;
    doc.error = false;
    doc.Save();
    if (doc.error) {  // the converter refused the saved text: nothing more to compare
      std::filesystem::remove_all(folder);
      return 0;
    }
    first = fileText(file);
    read.reset();
  }
  {
    plist again(file);
    // Input that was read cleanly keeps its tree exactly; other input only after its first save.
    check(!clean || shape(*again.root) == tree);
    again.Save();
    check(fileText(file) == first);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
