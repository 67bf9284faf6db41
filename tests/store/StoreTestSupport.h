#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/TextStream.h"
#include "platform/fake/FakeServices.h"
#include "store/plist.h"
#include "store/plistDict.h"
#include "tests/support/TestEnv.h"

/// A scratch home, a message box and a clipboard that record, and a document on a file that does
/// not exist yet (so its root is an empty, owned dictionary).
class StoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::services().messageBox = messages;
    platform::services().clipboard = clipboard;
    doc = std::make_unique<plist>(File("doc.plist"));
    root = doc->root;
  }
  void TearDown() override { doc.reset(); }

  FolderItemRef File(const std::string& name) const { return New<FolderItem>(home.root / name); }

  /// A node with no owner, built from `text` by the reader.
  Ref<plistDict> Read(const std::string& text, bool isArray = false) {
    auto node = New<plistDict>();
    node->Load(TextInputStream::FromText(text), "root", isArray, nullptr, doc.get(), true);
    return node;
  }

  /// What `Write` produces for `node` at `level`.
  std::string Written(plistDict& node, int level = 1) {
    const FolderItemRef f = File("written.txt");
    auto out = TextOutputStream::Create(f);
    node.Write(*out, level);
    out->Close();
    return ReadFileText(f->Path());
  }

  /// Whole-file form of a document whose root holds `body` (lines at one tab).
  static std::string Document(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           body + "</dict>\n</plist>\n";
  }

  static std::filesystem::path DataFile(const std::string& name) { return TestDataFile(name); }

  ServicesScope scope;
  TempHome home;
  std::shared_ptr<FakeMessageBox> messages = std::make_shared<FakeMessageBox>();
  std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
  std::unique_ptr<plist> doc;
  Ref<plistDict> root;
};

/// Every key of a node in key order.
inline std::vector<std::string> Keys(plistDict& node) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < node.types.Count(); ++i) out.push_back(node.types.Key(i));
  return out;
}
