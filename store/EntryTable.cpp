#include "store/EntryTable.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <stdexcept>

#include "store/plistDict.h"

namespace {
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }
}  // namespace

namespace {
const std::string kKnownTypes[] = {"",     "string", "integer", "real", "boolean",
                                   "date", "data",   "dict",    "array"};

bool isKnown(const std::string* p) {
  const std::less<const std::string*> before;
  return !before(p, std::begin(kKnownTypes)) && before(p, std::end(kKnownTypes));
}
}  // namespace

TypeName& TypeName::operator=(TypeName&& other) noexcept {
  if (this != &other) {
    reset();
    p_ = other.p_;
    other.p_ = nullptr;
  }
  return *this;
}

TypeName& TypeName::operator=(std::string_view name) {
  const std::string* known = nullptr;
  for (const std::string& k : kKnownTypes)
    if (k.size() == name.size() && (name.empty() || k[0] == name[0]) && k == name) {
      known = &k;
      break;
    }
  reset();
  p_ = known ? known : new std::string(name);
  return *this;
}

const std::string& TypeName::str() const { return p_ ? *p_ : kKnownTypes[0]; }

void TypeName::reset() {
  if (p_ && !isKnown(p_)) delete p_;
  p_ = nullptr;
}

std::int64_t EntryTable::ElementNumber(std::string_view key) {
  if (key.empty() || key.size() > 18 || (key[0] == '0' && key.size() > 1)) return -1;
  std::int64_t n = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// With holes, the tree of live slots is kept up to date. The few other keys are compared.
std::size_t EntryTable::findDense(std::string_view key, std::int64_t n) const {
  if (n < 0) {
    for (std::size_t s = otherKeys_ ? othersFrom_ : slots_.size(); s < slots_.size(); ++s)
      if (slots_[s].live && slots_[s].key == key) return s;
    return kNone;
  }
  if (static_cast<std::uint64_t>(n) >= ElementCount()) return kNone;
  return slots_.size() == live_ ? static_cast<std::size_t>(n) : rankSelect(static_cast<std::size_t>(n));
}

bool EntryTable::isElementSlot(std::size_t slot) const { return otherKeys_ == 0 || slot < othersFrom_; }

// The position of a live slot.
std::size_t EntryTable::placeOf(std::size_t slot) const {
  return slots_.size() == live_ ? slot : rankPrefix(slot);
}

// From here on keys are found by comparison: small tables by a scan, larger ones through the index.
void EntryTable::leaveDense() {
  if (slots_.size() != live_) compact();  // the stored keys are the positions again
  settleNames();
  dense_ = false;
  if (slots_.size() > kLinearLimit) rebuildIndex();
}

std::size_t EntryTable::findSlot(std::string_view key) const {
  if (dense_) return findDense(key, ElementNumber(key));
  if (!indexed()) {
    for (std::size_t s = 0; s < slots_.size(); ++s)
      if (slots_[s].live && slots_[s].key == key) return s;
    return kNone;
  }
  const std::vector<std::uint32_t>& index = lookup_->index;
  const std::size_t mask = index.size() - 1;
  for (std::size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
    const std::uint32_t v = index[i];
    if (v == kEmpty) return kNone;
    if (v != kTomb && v - 1 < slots_.size() && slots_[v - 1].live && slots_[v - 1].key == key) return v - 1;
  }
}

Entry* EntryTable::Find(std::string_view key) {
  const std::size_t s = findSlot(key);
  return s == kNone ? nullptr : &slots_[s];
}

const Entry* EntryTable::Find(std::string_view key) const {
  const std::size_t s = findSlot(key);
  return s == kNone ? nullptr : &slots_[s];
}

Entry& EntryTable::Insert(std::string_view key) {
  const std::int64_t n = ElementNumber(key);
  const std::size_t found = dense_ ? findDense(key, n) : findSlot(key);
  if (found != kNone) return slots_[found];
  if (dense_ &&
      !(n < 0 ? otherKeys_ < kLinearLimit : otherKeys_ == 0 && static_cast<std::uint64_t>(n) == live_))
    leaveDense();
  noteInsert(n);
  grow();
  slots_.emplace_back(key);
  ++live_;
  if (rankValid_) rankAppend();
  if (dense_) {
    if (n >= 0)
      slots_[live_ - 1].searched = -1;  // the new place's flag, which a removed element may have left
    return slots_.back();
  }
  if (!indexed()) {
    if (slots_.size() > kLinearLimit) rebuildIndex();
  } else if ((live_ + tombs_) * 2 > lookup_->index.size()) {
    rebuildIndex();
  } else {
    indexSlot(slots_.size() - 1);
  }
  return slots_.back();
}

// The key read last is removed without a look into the index: its cell stays behind, counted
// with the tombstones, and goes at the next rebuild. Walking the keys while removing them then
// touches the slots in order only.
bool EntryTable::Erase(std::string_view key) {
  const bool atCursor = !dense_ && cursorValid_ && cursorSlot_ < slots_.size() && slots_[cursorSlot_].live &&
                        slots_[cursorSlot_].key == key;
  std::size_t s = atCursor ? cursorSlot_ : findSlot(key);
  if (s == kNone) return false;
  const std::int64_t n = ElementNumber(key);
  if (dense_ && n >= 0 &&
      static_cast<std::uint64_t>(n) + 1 != ElementCount()) {  // only the last element keeps it dense
    leaveDense();
    s = findSlot(key);
  }
  noteErase(key);
  if (dense_ && s + 1 != slots_.size() && !rankValid_) buildRank();  // the hole is counted out
  if (indexed()) {
    if (!atCursor)
      unindexSlot(s);
    else
      ++tombs_;
  }
  eraseSlot(s);
  return true;
}

// The last element's slot is the last slot. Otherwise:
// 1. The tree of live slots finds the element's slot among the holes that earlier removals left.
// 2. The child nodes stored since the last removal learn their slots, so that their names follow
//    their positions from now on.
// 3. The slot becomes a hole: the later entries keep their slots and so stand one place lower,
//    while the flags, kept by place, stay where they are.
void EntryTable::RemoveElement(std::size_t position) {
  --maxElement_;
  if (position + 1 == live_) {  // no entry moves, and no other key follows
    eraseSlot(slots_.size() - 1);
    return;
  }
  if (!rankValid_) buildRank();
  attachNames();
  eraseSlot(slots_.size() == live_ ? position : rankSelect(position));
}

// The slot becomes a hole; holes at the end go, and the table is compacted once most slots are
// holes.
void EntryTable::eraseSlot(std::size_t s) {
  if (dense_ && slots_[s].node && isElementSlot(s))
    slots_[s].node->name.detach(placeOf(s));  // keeps its last number
  --live_;
  static_cast<Entry&>(slots_[s]) = Entry{};
  slots_[s].live = false;
  if (rankValid_) rankAdd(s, -1);
  if (cursorValid_ && s < cursorSlot_) --cursorPos_;
  while (!slots_.empty() && !slots_.back().live) slots_.pop_back();
  if (rankValid_) lookup_->rank.resize(slots_.size() + 1);  // a prefix of the tree counts the prefix
  const auto size = static_cast<std::uint32_t>(slots_.size());
  if (cursorValid_ && cursorSlot_ >= size) cursorValid_ = false;
  othersFrom_ = std::min(othersFrom_, size);
  attachedTo_ = std::min(attachedTo_, size);
  const std::size_t dead = slots_.size() - live_;
  if (dead > 16 && dead > live_) compact();
}

signed char& EntryTable::Flag(const Entry& e) {
  const auto slot = static_cast<std::size_t>(&static_cast<const Slot&>(e) - slots_.data());
  return slots_[dense_ && isElementSlot(slot) ? placeOf(slot) : slot].searched;
}

std::int64_t EntryTable::NumberOf(std::size_t slot, const plistDict& node) const {
  if (!dense_ || slot >= slots_.size() || !isElementSlot(slot) || !slots_[slot].live ||
      slots_[slot].node.raw() != &node)
    return -1;
  return static_cast<std::int64_t>(placeOf(slot));
}

// The child nodes of elements stored since the last removal learn their slots, each once.
void EntryTable::attachNames() {
  for (; attachedTo_ < slots_.size() && isElementSlot(attachedTo_); ++attachedTo_) {
    const Slot& s = slots_[attachedTo_];
    if (s.live && s.node) s.node->name.attach(attachedTo_, placeOf(attachedTo_));
  }
}

// Every child node keeps the number it has now and stops following its place.
void EntryTable::settleNames() {
  std::size_t place = 0;
  for (std::size_t s = 0; s < attachedTo_; ++s) {
    if (!slots_[s].live) continue;
    if (slots_[s].node) slots_[s].node->name.detach(place);
    ++place;
  }
  attachedTo_ = 0;
}

void EntryTable::Clear() {
  settleNames();
  slots_.clear();
  lookup_.reset();
  live_ = tombs_ = otherKeys_ = 0;
  maxElement_ = -1;
  unsorted_ = tailElements_ = cursorValid_ = rankValid_ = false;
  othersFrom_ = 0;
  dense_ = true;
}

const std::string& EntryTable::KeyAt(std::size_t position, bool arrayOrder) {
  if (arrayOrder && (unsorted_ || tailElements_)) prepare(arrayOrder);
  if (position >= live_) throw std::out_of_range("EntryTable::KeyAt");
  if (slots_.size() != live_) {
    Slot& s = slots_[liveSlotAt(position)];
    if (dense_ && position < ElementCount())
      s.key = std::to_string(position);  // an element's key is its position
    return s.key;
  }
  cursorPos_ = cursorSlot_ = static_cast<std::uint32_t>(position);
  cursorValid_ = true;
  return slots_[position].key;
}

// The slot of the live entry at `position`: a few steps from the last position read (the next
// or previous one, over the hole of an entry just removed), else counted through the tree of
// live slots, so that no read costs more than a logarithm.
std::size_t EntryTable::liveSlotAt(std::size_t position) {
  const std::size_t distance = cursorPos_ > position ? cursorPos_ - position : position - cursorPos_;
  const std::size_t stepped = cursorValid_ && distance < kSteps ? stepFromCursor(position) : kNone;
  if (stepped != kNone) return stepped;
  if (!rankValid_) buildRank();
  cursorPos_ = static_cast<std::uint32_t>(position);
  cursorSlot_ = static_cast<std::uint32_t>(rankSelect(position));
  cursorValid_ = true;
  return cursorSlot_;
}

// Moves the read position to `position` one slot at a time, looking at no more than a few slots;
// kNone when it is further. The read position is that of the first live slot at or after its slot.
std::size_t EntryTable::stepFromCursor(std::size_t position) {
  std::size_t slot = cursorSlot_, pos = cursorPos_;
  for (std::size_t step = 0; step < kSteps; ++step) {
    if (pos == position && slot < slots_.size() && slots_[slot].live) {
      cursorSlot_ = static_cast<std::uint32_t>(slot);
      cursorPos_ = static_cast<std::uint32_t>(pos);
      return slot;
    }
    if (pos >= position) {  // on to the previous live slot, unless a hole still leads to this one
      if (pos == position) {
        ++slot;
        continue;
      }
      if (slot == 0) break;
      pos -= slots_[--slot].live;
    } else {
      if (slot >= slots_.size()) break;
      pos += slots_[slot++].live;
    }
  }
  return kNone;
}

// Large tables grow fourfold, so that long arrays move their entries less often; the room not
// yet used is never touched.
void EntryTable::grow() {
  const std::size_t cap = slots_.capacity();
  if (slots_.size() < cap) return;
  slots_.reserve(cap == 0 ? 2 : cap < 4096 ? cap * 2 : cap * 4);
}

bool EntryTable::indexed() const { return lookup_ && !lookup_->index.empty(); }

EntryTable::Lookup& EntryTable::lookup() {
  if (!lookup_) lookup_ = std::make_unique<Lookup>();
  return *lookup_;
}

void EntryTable::indexSlot(std::size_t slot) {
  std::vector<std::uint32_t>& index = lookup_->index;
  const std::size_t mask = index.size() - 1;
  std::size_t i = hashOf(slots_[slot].key) & mask;
  while (index[i] != kEmpty && index[i] != kTomb) i = (i + 1) & mask;
  if (index[i] == kTomb) --tombs_;
  index[i] = static_cast<std::uint32_t>(slot + 1);
}

void EntryTable::rebuildIndex() {
  std::size_t size = 16;
  while (size < std::size_t{live_} * 4) size *= 2;
  lookup().index.assign(size, kEmpty);
  tombs_ = 0;
  for (std::size_t s = 0; s < slots_.size(); ++s)
    if (slots_[s].live) indexSlot(s);
}

void EntryTable::prepare(bool arrayOrder) {
  if (slots_.size() != live_) compact();
  if (arrayOrder && unsorted_)
    sortElements();
  else if (arrayOrder && tailElements_)
    moveTailElements();
}

// The read position stays valid: it is a position among the live entries. A dense table's flags
// stay in slots 0 to live_ - 1, which are the places before and after; its entries get their
// positions as keys, and its child nodes their new slots.
void EntryTable::compact() {
  std::uint32_t before = 0;  // live slots before othersFrom_
  for (std::size_t s = 0; s < othersFrom_ && s < slots_.size(); ++s) before += slots_[s].live;
  othersFrom_ = before;
  std::vector<signed char> flags;
  const std::size_t elements = dense_ ? ElementCount() : 0;
  for (std::size_t q = 0; q < elements; ++q) flags.push_back(slots_[q].searched);
  std::erase_if(slots_, [](const Slot& s) { return !s.live; });
  if (dense_) {
    for (std::size_t q = 0; q < elements; ++q) {
      Slot& s = slots_[q];
      s.searched = flags[q];
      s.key = std::to_string(q);
      if (s.node) s.node->name.attach(q, q);
    }
    attachedTo_ = static_cast<std::uint32_t>(elements);
  }
  rankValid_ = false;
  cursorSlot_ = cursorPos_;
  cursorValid_ = cursorPos_ < slots_.size();
  if (indexed()) rebuildIndex();
}

// Elements stored after other keys move in front of them; only the slots from the first other
// key on are touched.
void EntryTable::moveTailElements() {
  const bool wasIndexed = indexed();
  if (wasIndexed)
    for (std::size_t s = othersFrom_; s < slots_.size(); ++s)
      if (slots_[s].live) unindexSlot(s);
  const auto first = slots_.begin() + static_cast<std::ptrdiff_t>(othersFrom_);
  const auto others = std::stable_partition(
      first, slots_.end(), [](const Slot& s) { return s.live && ElementNumber(s.key) >= 0; });
  const std::size_t from = othersFrom_;
  othersFrom_ = static_cast<std::uint32_t>(others - slots_.begin());
  if (wasIndexed)
    for (std::size_t s = from; s < slots_.size(); ++s)
      if (slots_[s].live) indexSlot(s);
  tailElements_ = false;
  cursorValid_ = rankValid_ = false;
}

void EntryTable::unindexSlot(std::size_t slot) {
  std::vector<std::uint32_t>& index = lookup_->index;
  const std::size_t mask = index.size() - 1;
  std::size_t i = hashOf(slots_[slot].key) & mask;
  while (index[i] != slot + 1) i = (i + 1) & mask;
  index[i] = kTomb;
  ++tombs_;
}

void EntryTable::sortElements() {
  std::stable_sort(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) {
    const std::int64_t na = ElementNumber(a.key), nb = ElementNumber(b.key);
    if (na < 0 || nb < 0) return na >= 0 && nb < 0;
    return na < nb;
  });
  maxElement_ = -1;
  othersFrom_ = 0;
  for (const Slot& s : slots_) {
    maxElement_ = std::max(maxElement_, ElementNumber(s.key));
    othersFrom_ += ElementNumber(s.key) >= 0;
  }
  unsorted_ = tailElements_ = cursorValid_ = rankValid_ = false;
  if (indexed()) rebuildIndex();
}

void EntryTable::noteInsert(std::int64_t n) {
  if (n < 0) {
    if (otherKeys_++ == 0 && !unsorted_ && !tailElements_)
      othersFrom_ = static_cast<std::uint32_t>(slots_.size());
    return;
  }
  if (n <= maxElement_)
    unsorted_ = true;
  else if (otherKeys_ > 0)
    tailElements_ = true;
  maxElement_ = std::max(maxElement_, n);
}

void EntryTable::noteErase(std::string_view key) {
  const std::int64_t n = ElementNumber(key);
  if (n < 0) {
    if (--otherKeys_ == 0) tailElements_ = false;
  } else if (n == maxElement_) {
    maxElement_ = n - 1;
  }
}

// ---- Live slots by position ------------------------------------------------------------------
// rank[i] counts the live slots in (i - lowbit(i), i], slot s being number s + 1.

void EntryTable::buildRank() {
  std::vector<std::uint32_t>& rank = lookup().rank;
  rank.assign(slots_.size() + 1, 0);
  for (std::size_t i = 1; i < rank.size(); ++i) {
    rank[i] += slots_[i - 1].live;
    const std::size_t up = i + (i & (~i + 1));
    if (up < rank.size()) rank[up] += rank[i];
  }
  rankValid_ = true;
}

void EntryTable::rankAdd(std::size_t slot, std::int32_t delta) {
  std::vector<std::uint32_t>& rank = lookup_->rank;
  for (std::size_t i = slot + 1; i < rank.size(); i += i & (~i + 1))
    rank[i] = static_cast<std::uint32_t>(static_cast<std::int64_t>(rank[i]) + delta);
}

// The live slots among the first `count` slots.
std::uint32_t EntryTable::rankPrefix(std::size_t count) const {
  std::uint32_t sum = 0;
  const std::vector<std::uint32_t>& rank = lookup_->rank;
  for (std::size_t i = count; i > 0; i -= i & (~i + 1)) sum += rank[i];
  return sum;
}

// The slot just appended: its cell counts itself and the slots its range covers before it.
void EntryTable::rankAppend() {
  const std::size_t i = slots_.size();
  lookup_->rank.push_back(1 + rankPrefix(i - 1) - rankPrefix(i - (i & (~i + 1))));
}

std::size_t EntryTable::rankSelect(std::size_t position) const {
  std::size_t at = 0;
  std::uint32_t left = static_cast<std::uint32_t>(position) + 1;
  const std::vector<std::uint32_t>& rank = lookup_->rank;
  for (std::size_t step = std::bit_floor(rank.size() - 1); step > 0; step /= 2)
    if (at + step < rank.size() && rank[at + step] < left) {
      at += step;
      left -= rank[at];
    }
  return at;  // slot number at + 1
}
