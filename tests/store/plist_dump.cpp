// The store's side of the differential test (plist_differential.py): for each path read from
// standard input, loads the file as a document, saves it, and prints one JSON line with the tree
// it read, the errors it recorded and, for a binary source, the XML text it converted back; for a
// file that could not be read at all, only the error it raised ("loadError").
// Text comes out hex-encoded, byte for byte, so that nothing is lost on the way to Python.
#include <iostream>
#include <string>

#include "platform/Exceptions.h"
#include "platform/TextStream.h"
#include "store/plist.h"
#include "store/plistDict.h"

namespace {
std::string hex(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out + "\"";
}

// [[key, type, value or children], ...] in key order.
std::string tree(plistDict& node) {
  std::string out = "[";
  for (std::size_t i = 0; i < node.types.Count(); ++i) {
    const std::string key = node.types.Key(i), type = node.GetType(key);
    out += (i ? ",[" : "[") + hex(key) + ",\"" + type + "\",";
    const Ref<plistDict> child = type == "dict" || type == "array" ? node.child(key) : nullptr;
    out += child ? tree(*child) : hex(node.values.HasKey(key) ? node.values.Value(key) : "");
    out += "]";
  }
  return out + "]";
}

std::string describe(const std::string& path) {
  std::string out = "{";
  plist doc(New<FolderItem>(path));
  out += "\"root\":\"" + std::string(doc.root->isArray ? "array" : "dict") + "\",";
  out += "\"tree\":" + tree(*doc.root) + ",";
  out += "\"error\":" + hex(doc.error ? doc.errorMessage : "") + ",";
  doc.error = false;
  try {
    // The XML text that a binary source is converted back from: written first on its own.
    if (doc.isBinary) {
      doc.isBinary = false;
      doc.Save();
      doc.isBinary = true;
      out += "\"xml\":" + hex(TextInputStream::Open(doc.savePath)->ReadAll()) + ",";
    }
    doc.Save();
    out += "\"saveError\":" + hex(doc.error ? doc.errorMessage : "");
  } catch (const IOException& e) {
    out += "\"saveError\":" + hex(e.Message);
  }
  return out + "}";
}
}  // namespace

int main() {
  for (std::string path; std::getline(std::cin, path);) {
    try {
      std::cout << describe(path) << std::endl;
    } catch (const IOException& e) {  // not read at all (a binary file the converter refuses)
      std::cout << "{\"loadError\":" << hex(e.Message) << "}" << std::endl;
    }
  }
  return 0;
}
