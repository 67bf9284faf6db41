// The node itself: construction, the key cursor, queries, container entries, the path and the
// recording of outcomes on the document.
#include "store/plistDict.h"

#include <ostream>

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "store/plist.h"

// Starts with no owner link, so until `Load` or `makeChild` sets `rootClass`, `SetError` on this
// node records nothing.
plistDict::plistDict() = default;

// ---- Table views ------------------------------------------------------------------------------

std::size_t plistDict::TypeTable::Count() const { return node_.entries.Count(); }

bool plistDict::TypeTable::HasKey(const std::string& key) const { return node_.entries.Find(key); }

std::string plistDict::TypeTable::Value(const std::string& key) const { return node_.GetType(key); }

std::string plistDict::TypeTable::Key(std::size_t position) const {
  // The position is checked against the entry count before `keyAt` is asked, so a bad position
  // throws here rather than reaching the table.
  if (position >= node_.entries.Count()) throw OutOfBoundsException();
  return node_.keyAt(position);
}

bool plistDict::ValueTable::HasKey(const std::string& key) const {
  const Entry* e = node_.entries.Find(key);
  return e && e->hasValue;
}

std::string plistDict::ValueTable::Value(const std::string& key) const {
  const Entry* e = node_.entries.Find(key);
  if (!e || !e->hasValue) throw KeyNotFoundException();
  return e->value;
}

bool plistDict::SearchTable::HasKey(const std::string& key) const {
  const Entry* e = node_.entries.Find(key);
  // A negative flag means the entry carries no search flag, so it counts as absent from this view
  // even though the key exists.
  return e && node_.entries.Flag(*e) >= 0;
}

bool plistDict::SearchTable::Value(const std::string& key) const {
  const Entry* e = node_.entries.Find(key);
  // A missing entry is given flag -1, so a missing key and an entry without a flag both throw the
  // same exception.
  const signed char flag = e ? node_.entries.Flag(*e) : -1;
  if (flag < 0) throw KeyNotFoundException();
  return flag == 1;
}

// ---- Queries and the key cursor ---------------------------------------------------------------

std::int32_t plistDict::count() const { return static_cast<std::int32_t>(entries.Count()); }

bool plistDict::Exists(const std::string& key) const { return entries.Find(key) != nullptr; }

std::string plistDict::GetType(const std::string& key) const {
  const Entry* e = entries.Find(key);
  return e ? e->type.str() : std::string();
}

std::size_t plistDict::ChildNodeCount() {
  std::size_t n = 0;
  // Only dict and array entries hold a node, so this counts the containers and skips the scalars.
  entries.ForEach(false, [&](const std::string&, Entry& e) { n += e.node ? 1 : 0; });
  return n;
}

void plistDict::MoveFirst() {
  currentIndex = 0;
  eof = false;
}

void plistDict::MoveNext() {
  ++currentIndex;
  // Wraps to the start and sets `eof`. With 3 entries, moving from 2 to 3 gives 3 > 2, so the
  // index becomes 0. With no entries the limit is -1, so any move sets `eof`.
  if (currentIndex > count() - 1) {
    currentIndex = 0;
    eof = true;
  }
}

// On an empty node this leaves the index at -1. `CurrentKey` then returns "" without setting
// `eof`.
void plistDict::MoveLast() { currentIndex = count() - 1; }

std::string plistDict::CurrentKey() {
  // An index left past the end by later removals is reset the same way `MoveNext` resets it.
  if (currentIndex > count() - 1) {
    eof = true;
    currentIndex = 0;
    return {};
  }
  if (currentIndex < 0) return {};
  return keyAt(static_cast<std::size_t>(currentIndex));
}

// ---- Container entries and child lookup -------------------------------------------------------

Ref<plistDict> plistDict::makeChild(const std::string& key, bool array) {
  auto node = New<plistDict>();
  node->name = key;
  node->isArray = array;
  // The parent is held weakly, so a child does not keep its parent alive. The shared link below
  // sends the child's errors to the same document.
  node->parent = weak_from_this();
  node->rootClass = rootClass;
  return node;
}

void plistDict::AddChild(const std::string& key) {
  // Clears the previous outcome, so a successful add leaves the document's `error` false.
  SetError(false, "");
  if (Exists(key)) {
    SetError(true, "Child exists: " + key + " already exists");
    return;
  }
  Ref<plistDict> node = makeChild(key, false);
  Entry& e = entries.Insert(key);
  e.type = "dict";
  e.node = node;
  // Flag 0 gives the new container a search flag of false.
  entries.Flag(e) = 0;
}

bool plistDict::AddArray(const std::string& key) {
  SetError(false, "");
  if (Exists(key)) {
    SetError(true, "Array exists: " + key + " already exists");
    return false;
  }
  Ref<plistDict> node = makeChild(key, true);
  Entry& e = entries.Insert(key);
  e.type = "array";
  e.node = node;
  entries.Flag(e) = 0;
  return true;
}

Ref<plistDict> plistDict::child(const std::string& key) {
  if (const Entry* e = entries.Find(key); e && e->node) return e->node;
  AddChild(key);  // refused for a scalar, which has no node: the result is then none
  // The entry is looked up again because `AddChild` may have inserted it.
  const Entry* e = entries.Find(key);
  return e ? e->node : nullptr;
}

Ref<plistDict> plistDict::index(std::int32_t position) {
  // Elements are keyed by their decimal text, so position 2 looks up "2".
  const Entry* e = entries.Find(Str(position));
  return e ? e->node : nullptr;
}

// ---- The node's name ---------------------------------------------------------------------------

NodeName& NodeName::operator=(std::string text) {
  str();  // the number the text is set for, while following
  text_ = std::move(text);
  return *this;
}

const std::string& NodeName::str() const {
  // A negative number means the name is not following an element, so the stored text is returned
  // as it is.
  if (number_ < 0) return text_;
  if (const std::shared_ptr<plistDict> parent = node_.parent.lock()) {
    const std::int64_t n = parent->entries.NumberOf(slot_, node_);
    // A negative result from `NumberOf` leaves the text and number unchanged.
    if (n >= 0) renumber(n);
  }
  return text_;
}

// The text changes only when the element's number did, i.e. an element before it was removed.
void NodeName::renumber(std::int64_t number) const {
  // Example: an element followed at 3 whose earlier sibling was removed is now at 2, so its text
  // becomes "2". On the first attach `number_` is -1, so the text is kept and only the number is
  // recorded.
  if (number_ >= 0 && number_ != number) text_ = Str(number);
  number_ = static_cast<std::int32_t>(number);
}

void NodeName::attach(std::size_t slot, std::size_t number) {
  renumber(static_cast<std::int64_t>(number));
  slot_ = static_cast<std::uint32_t>(slot);
}

void NodeName::detach(std::size_t number) {
  renumber(static_cast<std::int64_t>(number));
  // The final number is applied to the text first; only then does following stop.
  number_ = -1;
}

std::ostream& operator<<(std::ostream& out, const NodeName& name) { return out << name.str(); }

// ---- Path -------------------------------------------------------------------------------------

std::string plistDict::AbsolutePath() {
  // Rebuilt into `path` on each call. Example: "b" under "a" under "root" gives ":b", then ":a:b",
  // then ":root:a:b".
  path = ":" + name;
  BuildPath(parent.lock().get());
  return path;
}

// Prefixes the ancestors' names up to the first one named "root"; a node without such an
// ancestor gets the names up to the top of its tree.
void plistDict::BuildPath(const plistDict* ancestor) {
  // Keeps the locked parent alive while the raw pointer `ancestor` is in use.
  std::shared_ptr<plistDict> hold;
  while (ancestor) {
    if (ancestor->name == "root") {
      path = ":root" + path;
      return;
    }
    path = ":" + ancestor->name + path;
    hold = ancestor->parent.lock();
    ancestor = hold.get();
  }
}

// ---- Outcomes and checks ----------------------------------------------------------------------

void plistDict::SetError(bool flag, const std::string& message) {
  plist* doc = Owner();
  // Without an owner the outcome is dropped and no message box is shown.
  if (!doc) return;
  doc->error = flag;
  doc->errorMessage = message;
  if (flag && doc->debug) MsgBox(message);
}

std::int32_t plistDict::CheckType(const std::string& key, const std::string& typeName) {
  SetError(false, "");
  const Entry* e = entries.Find(key);
  // No entry returns 2 with the error cleared, so callers can store their default.
  if (!e) return 2;
  if (e->type == typeName) return 1;
  // Example: key "size" holding a string, checked as "integer", records "Type Mismatch: size is a
  // string" and returns 0.
  SetError(true, "Type Mismatch: " + key + " is a " + e->type.str());
  return 0;
}

bool plistDict::TypeOK(const std::string& key) {
  // A missing key gives type "", which passes. A passing check leaves the earlier outcome in
  // place.
  const std::string type = GetType(key);
  if (type == "dict" || type == "array") {
    SetError(true, "Illegal Type: " + key + " is a " + type);
    return false;
  }
  return true;
}

bool plistDict::CheckArray() {
  SetError(false, "");
  if (isArray) return true;
  // The message names this node, not a key.
  SetError(true, name + " is not an array");
  return false;
}
