/*
 * Implements the kit's dictionary objects and the process cursor over the installed ProcessSource.
 * GetFirstProcess takes a snapshot of the source's list, and the cursor walks it by index. Each
 * accessor asks the source about the current key, so a cursor must be positioned first or Key
 * throws.
 */
#include "platform/Processes.h"

#include "platform/Services.h"

// Replaces each CR or LF in place, so "a\r\nb" becomes "a  b" with two spaces.
std::string OneLineName(std::string name) {
  for (char& c : name)
    if (c == '\n' || c == '\r') c = ' ';
  return name;
}

// Searches linearly by the key's text, with entries in insertion order.
Ref<CFObjectMBS> CFDictionaryMBS::Value(const Ref<CFStringMBS>& key) const {
  const std::string& k = key->Text();
  for (const auto& [name, value] : entries_)
    if (name == k) return value;
  return nullptr;
}

// Overwrites the value of an existing key or else appends, so each key occurs once.
void CFDictionaryMBS::SetValue(const std::string& key, Ref<CFObjectMBS> value) {
  for (auto& [name, v] : entries_)
    if (name == key) {
      v = std::move(value);
      return;
    }
  entries_.emplace_back(key, std::move(value));
}

Ref<CFStringMBS> NewCFStringMBS(const std::string& text) { return New<CFStringMBS>(text); }

// Hides every process whose name matches, not only the first.
bool ProcessSource::MinimizeWindows(const std::string& name) {
  bool found = false;
  for (ProcessKey p : Processes())
    if (Name(p) == name) {
      Hide(p);
      found = true;
    }
  return found;
}

ProcessSource& ProcessMBS::source() const { return platform::require(platform::services().processes); }

bool ProcessMBS::GetFirstProcess() {
  list_ = source().Processes();
  pos_ = 0;
  return !list_.empty();
}

// Once past the end, pos_ equals the list size and stays there, and Key then throws.
bool ProcessMBS::GetNextProcess() {
  if (pos_ >= list_.size()) return false;
  ++pos_;
  return pos_ < list_.size();
}

ProcessKey ProcessMBS::Key() const {
  if (pos_ >= list_.size()) throw NilObjectException("no current process");
  return list_[pos_];
}

std::string ProcessMBS::Name() const { return source().Name(Key()); }
bool ProcessMBS::FrontProcess() const { return source().IsFrontmost(Key()); }
bool ProcessMBS::Visible() const { return source().IsVisible(Key()); }

void ProcessMBS::SetVisible(bool visible) {
  if (!visible) source().Hide(Key());
}

Ref<CFObjectMBS> ProcessMBS::ProcessInformationCFDictionary() const {
  return source().InformationDictionary(Key());
}

Bitmap ProcessMBS::Icon(int size) const { return source().Icon(Key(), size); }
