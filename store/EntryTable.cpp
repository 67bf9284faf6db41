#include "EntryTable.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "plistDict.h"

namespace {
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }
}  // namespace

std::int64_t EntryTable::ElementNumber(std::string_view key) {
  if (key.empty() || key.size() > 18 || (key[0] == '0' && key.size() > 1)) return -1;
  std::int64_t n = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::size_t EntryTable::findSlot(std::string_view key, std::size_t hash) const {
  if (index_.empty()) {
    for (std::size_t s = 0; s < slots_.size(); ++s)
      if (slots_[s].live && slots_[s].hash == hash && slots_[s].key == key) return s;
    return kNone;
  }
  const std::size_t mask = index_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t v = index_[i];
    if (v == kEmpty) return kNone;
    if (v == kTomb) continue;
    const Slot& slot = slots_[v - 1];
    if (slot.hash == hash && slot.key == key) return v - 1;
  }
}

Entry* EntryTable::Find(std::string_view key) {
  const std::size_t s = findSlot(key, hashOf(key));
  return s == kNone ? nullptr : &slots_[s].entry;
}

const Entry* EntryTable::Find(std::string_view key) const {
  const std::size_t s = findSlot(key, hashOf(key));
  return s == kNone ? nullptr : &slots_[s].entry;
}

Entry& EntryTable::Insert(std::string_view key) {
  const std::size_t hash = hashOf(key);
  const std::size_t found = findSlot(key, hash);
  if (found != kNone) return slots_[found].entry;
  noteInsert(key);
  slots_.push_back(Slot{std::string(key), hash, Entry{}, true});
  ++live_;
  if (index_.empty()) {
    if (slots_.size() > kLinearLimit) rebuildIndex();
  } else if ((live_ + tombs_) * 2 > index_.size()) {
    rebuildIndex();
  } else {
    indexSlot(slots_.size() - 1);
  }
  return slots_.back().entry;
}

bool EntryTable::Erase(std::string_view key) {
  const std::size_t hash = hashOf(key);
  const std::size_t s = findSlot(key, hash);
  if (s == kNone) return false;
  noteErase(key);
  if (!index_.empty()) {
    const std::size_t mask = index_.size() - 1;
    std::size_t i = hash & mask;
    while (index_[i] != s + 1) i = (i + 1) & mask;
    index_[i] = kTomb;
    ++tombs_;
  }
  --live_;
  slots_[s].live = false;
  slots_[s].entry = Entry{};
  while (!slots_.empty() && !slots_.back().live) slots_.pop_back();
  const std::size_t dead = slots_.size() - live_;
  if (dead > 16 && dead > live_) compact();
  return true;
}

void EntryTable::Clear() {
  slots_.clear();
  index_.clear();
  live_ = tombs_ = otherKeys_ = 0;
  maxElement_ = -1;
  unsorted_ = false;
}

const std::string& EntryTable::KeyAt(std::size_t position, bool arrayOrder) {
  prepare(arrayOrder);
  return slots_.at(position).key;
}

void EntryTable::indexSlot(std::size_t slot) {
  const std::size_t mask = index_.size() - 1;
  std::size_t i = slots_[slot].hash & mask;
  while (index_[i] != kEmpty && index_[i] != kTomb) i = (i + 1) & mask;
  if (index_[i] == kTomb) --tombs_;
  index_[i] = static_cast<std::uint32_t>(slot + 1);
}

void EntryTable::rebuildIndex() {
  std::size_t size = 16;
  while (size < live_ * 4) size *= 2;
  index_.assign(size, kEmpty);
  tombs_ = 0;
  for (std::size_t s = 0; s < slots_.size(); ++s)
    if (slots_[s].live) indexSlot(s);
}

void EntryTable::prepare(bool arrayOrder) {
  if (slots_.size() != live_) compact();
  if (arrayOrder && unsorted_) sortElements();
}

void EntryTable::compact() {
  std::erase_if(slots_, [](const Slot& s) { return !s.live; });
  if (!index_.empty()) rebuildIndex();
}

void EntryTable::sortElements() {
  std::stable_sort(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) {
    const std::int64_t na = ElementNumber(a.key), nb = ElementNumber(b.key);
    if (na < 0 || nb < 0) return na >= 0 && nb < 0;
    return na < nb;
  });
  maxElement_ = -1;
  for (const Slot& s : slots_) maxElement_ = std::max(maxElement_, ElementNumber(s.key));
  unsorted_ = false;
  if (!index_.empty()) rebuildIndex();
}

void EntryTable::noteInsert(std::string_view key) {
  const std::int64_t n = ElementNumber(key);
  if (n < 0) {
    ++otherKeys_;
    return;
  }
  if (otherKeys_ > 0 || n <= maxElement_) unsorted_ = true;
  maxElement_ = std::max(maxElement_, n);
}

void EntryTable::noteErase(std::string_view key) {
  const std::int64_t n = ElementNumber(key);
  if (n < 0)
    --otherKeys_;
  else if (n == maxElement_)
    maxElement_ = n - 1;
}
