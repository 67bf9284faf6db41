// The document's search over the values of its tree, and its debug text.
#include "platform/Clipboard.h"
#include "store/plist.h"

namespace {
bool isContainer(const std::string& type) { return type == "dict" || type == "array"; }
}  // namespace

// Clears the last result and every leaf's flag, so the walk returns the first match in key order.
bool plist::Find(const std::string& text) {
  foundDict = nullptr;
  foundKey.clear();
  foundValue.clear();
  foundType.clear();
  ClearSearch(root);
  lastSearch = text;
  return ReadStructure(root, text, "valueSearch");
}

bool plist::FindNext(const std::string& text) {
  // A changed text clears the flags and starts over, while the same text goes on past matches
  // already returned. When there is no new match, the found fields keep the previous result.
  if (text != lastSearch) {
    ClearSearch(root);
    lastSearch = text;
  }
  return ReadStructure(root, text, "valueSearch");
}

void plist::ClearSearch(const Ref<plistDict>& node) {
  // Moves this node's cursor; the recursion moves only the child's cursor.
  node->MoveFirst();
  while (!node->eof) {
    const std::string key = node->CurrentKey();
    if (node->eof) break;  // an empty node
    if (isContainer(node->GetType(key))) {
      // Containers carry no flag here; only leaves are reset to 0.
      if (Ref<plistDict> below = node->child(key)) ClearSearch(below);
    } else {
      node->entries.Flag(*node->entries.Find(key)) = 0;
    }
    node->MoveNext();
  }
}

// Depth-first in key order; entries already returned by this search are passed over, so each
// call returns the next match.
bool plist::ReadStructure(const Ref<plistDict>& node, const std::string& text, const std::string& mode) {
  node->MoveFirst();
  while (!node->eof) {
    const std::string key = node->CurrentKey();
    if (node->eof) break;
    const std::string type = node->GetType(key);
    if (isContainer(type)) {
      Ref<plistDict> below = node->child(key);
      if (below && ReadStructure(below, text, mode)) return true;
    } else {
      const std::string value = node->GetValue(key);
      // Only "valueSearch" and "keySearch" can match, so with any other mode the walk returns
      // false. An empty text matches every value.
      const bool match = (mode == "valueSearch" && value.find(text) != std::string::npos) ||
                         (mode == "keySearch" && key.find(text) != std::string::npos);
      Entry* e = node->entries.Find(key);
      signed char& flag = node->entries.Flag(*e);
      // Setting 1 marks the entry as returned. Once every match is marked, the walk returns false
      // until the flags are cleared.
      if (match && flag <= 0) {
        foundDict = node;
        foundKey = key;
        foundType = type;
        foundValue = value;
        flag = 1;
        return true;
      }
    }
    node->MoveNext();
  }
  return false;
}

void plist::Dump() {
  Clipboard clipboard;
  clipboard.SetText("");
  std::string text;
  // Uses '\r' line ends, as plistDict::Dump does.
  for (const std::string& line : headers) text += line + "\r";
  clipboard.SetText(text);
  clipboard.Close();
  // Appends the tree's lines to the header text; the closing tags go after them.
  root->Dump(1);
  clipboard.SetText(clipboard.Text() + "</dict>\r</plist>\r");
  clipboard.Close();
}
