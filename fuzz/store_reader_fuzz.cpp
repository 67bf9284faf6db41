// libFuzzer target for the property-list reader: any text read as a node's entries, then
// written, searched and read through the typed getters; and the same bytes as a whole document
// file (header lines, and the binary path through plutil for input that begins with "bplist").
// Input must never crash, hang or leak, and the reader must leave every scalar with a value and
// every container with its node.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "platform/TextStream.h"
#include "store/plist.h"
#include "store/plistDict.h"

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}

// Walks the tree: the reader's promises, and every getter on every entry.
void visit(plistDict& node, int depth) {
  check(depth < 600);
  for (std::size_t i = 0; i < node.types.Count(); ++i) {
    const std::string key = node.types.Key(i);
    const std::string type = node.GetType(key);
    if (type == "dict" || type == "array") {
      Ref<plistDict> c = node.child(key);
      check(c && c->isArray == (type == "array") && c->name == key);
      visit(*c, depth + 1);
      continue;
    }
    check(node.values.HasKey(key));
    node.GetValue(key);
    node.GetInteger(key);
    node.GetColor(key);
    node.GetDate(key);
    node.GetBoolean(key);
  }
}

// A scratch file on a memory file system where there is one.
std::string scratchFile() {
  static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                  "/zr-fuzz-" + std::to_string(getpid());
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto node = New<plistDict>();
  node->Load(TextInputStream::FromText(text), "root", size % 2 == 1, nullptr, nullptr, true);
  visit(*node, 0);
  // Written and read back, the tree must read without trouble again.
  const std::string tmp = scratchFile();
  {
    auto out = TextOutputStream::Create(New<FolderItem>(tmp));
    node->Write(*out, 1);
    out->Close();
  }
  auto again = New<plistDict>();
  again->Load(TextInputStream::Open(New<FolderItem>(tmp)), "root", node->isArray, nullptr, nullptr, true);
  visit(*again, 0);
  std::remove(tmp.c_str());
  // Edits over whatever was read.
  if (node->count() > 0) {
    const std::string first = node->types.Key(0);
    auto other = New<plistDict>();
    node->Copy(first, other);
    node->Rename(first, first + "x");
    node->Remove(first + "x");
    node->Remove(0);
  }
  // The same bytes as a document file.
  WriteWholeFile(New<FolderItem>(tmp), text);
  try {
    plist doc(New<FolderItem>(tmp));
    visit(*doc.root, 0);
    check(!doc.Headers().empty());
  } catch (const IOException&) {
    // A binary file the converter refuses is not read at all.
  }
  std::remove(tmp.c_str());
  std::remove((tmp + ".bak").c_str());
  return 0;
}
