// Tree edits: appending array elements, copying and moving entries with their subtrees,
// renaming and removing.
#include "platform/Text.h"
#include "store/plistDict.h"

// ---- Appends ----------------------------------------------------------------------------------

// The new element goes under the decimal text of the element count.
Entry* plistDict::startElement(const char* typeName) {
  if (!CheckArray()) return nullptr;
  indexOf = count();
  Entry& e = entries.Insert(Str(indexOf));
  e.type = typeName;
  e.value.clear();
  e.hasValue = false;
  e.node = nullptr;
  return &e;
}

bool plistDict::appendScalar(const char* typeName, std::string text) {
  Entry* e = startElement(typeName);
  if (!e) return false;
  e->value = std::move(text);
  e->hasValue = true;
  return true;
}

bool plistDict::appendContainer(bool array) {
  Entry* e = startElement(array ? "array" : "dict");
  if (!e) return false;
  e->node = makeChild(Str(indexOf), array);
  return true;
}

void plistDict::AppendArray() { appendContainer(true); }

void plistDict::AppendDict() { appendContainer(false); }

void plistDict::AppendBoolean(bool value) { appendScalar("boolean", value ? "true" : "false"); }

void plistDict::AppendColor(Color value) { appendScalar("string", ColorText(value)); }

void plistDict::AppendData(const std::string& value) { appendScalar("data", value); }

void plistDict::AppendDate(const std::optional<Date>& value) {
  if (!value) {
    CheckArray();
    return;
  }
  appendScalar("date", DateText(*value));
}

void plistDict::AppendDouble(double value) { appendScalar("real", Str(value)); }

void plistDict::AppendInteger(std::int32_t value) { appendScalar("integer", Str(value)); }

void plistDict::AppendString(const std::string& value) { appendScalar("string", value); }

// ---- Copy and move ----------------------------------------------------------------------------

void plistDict::Copy(const std::string& key, const Ref<plistDict>& destination) {
  move(key, destination.raw(), false, "");
}

void plistDict::Move(const std::string& key, const Ref<plistDict>& destination) {
  move(key, destination.raw(), true, "");
}

void plistDict::Move(const std::string& key, const Ref<plistDict>& destination, bool removeSource,
                     const std::string& newName) {
  move(key, destination.raw(), removeSource, newName);
}

void plistDict::move(const std::string& key, plistDict* destination, bool removeSource,
                     const std::string& newName) {
  SetError(false, "");
  if (!destination) {
    SetError(true, "Destination is nil");
    return;
  }
  if (!Exists(key)) {
    SetError(true, "Source does not exist.");
    return;
  }
  const std::string type = GetType(key);
  const std::string target = newName.empty() ? key : newName;
  plistDict& dest = *destination;
  // Copying an entry onto itself, or a container into its own subtree, would lose it or never end.
  const Ref<plistDict> source = entries.Find(key)->node;
  if ((&dest == this && !dest.isArray && target == key) ||
      ((type == "dict" || type == "array") && source && dest.isWithin(source.raw()))) {
    SetError(true, "Cannot move " + key + " into itself");
    return;
  }
  // A copy that stored nothing leaves the source in place.
  if (copyEntry(key, type, dest, target) && removeSource) Remove(key);
}

bool plistDict::isWithin(const plistDict* node) const {
  std::shared_ptr<plistDict> hold;
  for (const plistDict* p = this; p; p = hold.get()) {
    if (p == node) return true;
    hold = p->parent.lock();
  }
  return false;
}

bool plistDict::copyEntry(const std::string& key, const std::string& type, plistDict& dest,
                          const std::string& target) {
  if (type == "dict" || type == "array") return copyContainer(key, type == "array", dest, target);
  return copyScalar(key, type, dest, target);
}

bool plistDict::copyContainer(const std::string& key, bool array, plistDict& dest,
                              const std::string& target) {
  Ref<plistDict> into;
  if (dest.isArray) {
    dest.appendContainer(array);
    into = dest.child(Str(dest.indexOf));
  } else {
    if (array)
      dest.AddArray(target);
    else
      dest.AddChild(target);
    into = dest.child(target);  // an existing container is used as it is
  }
  if (!into) return false;
  const Ref<plistDict> source = entries.Find(key)->node;
  if (!source) return true;
  source->MoveFirst();
  while (!source->eof) {
    const std::string k = source->CurrentKey();
    if (source->eof) break;  // an empty node
    source->move(k, into.raw(), false, "");
    source->MoveNext();
  }
  return true;
}

// Reads the value with the getter of its type and writes it with the matching append or setter.
bool plistDict::copyScalar(const std::string& key, const std::string& type, plistDict& dest,
                           const std::string& target) {
  const bool array = dest.isArray;
  const auto fits = [&](const char* typeName) {
    return array || !dest.Exists(target) || dest.GetType(target) == typeName;
  };
  if (type == "string" || type == "data") {
    const std::string v = GetString(key);
    const bool ok = type == "data" || fits("string");
    if (type == "data")
      array ? dest.AppendData(v) : dest.SetData(target, v);
    else
      array ? dest.AppendString(v) : dest.SetString(target, v);
    return ok;
  }
  if (type == "boolean") {
    const bool v = GetBoolean(key);
    const bool ok = fits("boolean");
    array ? dest.AppendBoolean(v) : dest.SetBoolean(target, v);
    return ok;
  }
  if (type == "real") {
    const double v = GetDouble(key);
    const bool ok = fits("real");
    array ? dest.AppendDouble(v) : dest.SetDouble(target, v);
    return ok;
  }
  if (type == "integer") {
    const std::int32_t v = GetInteger(key);
    const bool ok = fits("integer");
    array ? dest.AppendInteger(v) : dest.SetInteger(target, static_cast<double>(v));
    return ok;
  }
  if (type == "date") {
    const std::optional<Date> v = GetDate(key);
    if (!v) return false;  // the getter's error stays recorded
    const bool ok = fits("date");
    array ? dest.AppendDate(v) : dest.SetDate(target, v);
    return ok;
  }
  return false;  // a type name read from a file that the store cannot copy
}

// ---- Rename and remove ------------------------------------------------------------------------

void plistDict::Rename(const std::string& oldKey, const std::string& newKey) {
  SetError(false, "");
  if (Exists(newKey)) {
    SetError(true, "Key " + newKey + " already exists.");
    return;
  }
  move(oldKey, this, true, newKey);
}

void plistDict::Remove(const std::string& which) {
  if (IsNumeric(which))
    removeAt(ToInt32(CDbl(which)));
  else
    removeKey(which);
}

void plistDict::Remove(std::int32_t position) { removeAt(position); }

void plistDict::Remove(double position) { removeAt(ToInt32(position)); }

void plistDict::removeKey(const std::string& key) { entries.Erase(key); }

void plistDict::removeAt(std::int32_t position) {
  if (!CheckArray()) return;
  const std::int32_t last = count() - 1;
  if (position > last || position < 0) {
    SetError(true, "Subscript out of range");
    return;
  }
  if (entries.Dense()) {
    // A place past the elements holds another key, which stays: renumbering would move nothing.
    if (static_cast<std::size_t>(position) < entries.ElementCount())
      entries.RemoveElement(static_cast<std::size_t>(position));
    return;
  }
  for (std::int32_t j = position + 1; j <= last; ++j) shiftDown(j);
  entries.Erase(Str(last));
}

// Element `position` moves one place down with its node; search flags stay with the keys (the
// table keeps them apart from the entries).
void plistDict::shiftDown(std::int32_t position) {
  Entry* from = entries.Find(Str(position));
  if (!from) {
    entries.Erase(Str(position - 1));  // a gap moves down with the rest
    return;
  }
  Entry moved = std::move(*from);
  *from = Entry{};
  Entry& to = entries.Insert(Str(position - 1));
  to = std::move(moved);
  if (to.node) to.node->name = Str(position - 1);
}
