#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"

/// An insertion-ordered hash map: O(1) lookup, enumeration in the order keys were first stored.
/// Removing a key and storing it again puts it at the end.
template <class K, class V, class Hash = std::hash<K>>
class Dictionary {
public:
  /// Number of keys.
  std::size_t Count() const { return index_.size(); }
  bool HasKey(const K& key) const { return index_.count(key) != 0; }

  /// The value stored under `key`; throws KeyNotFoundException when it is missing.
  const V& Value(const K& key) const {
    auto it = index_.find(key);
    if (it == index_.end()) throw KeyNotFoundException();
    return slots_[it->second]->second;
  }
  V& Value(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) throw KeyNotFoundException();
    return slots_[it->second]->second;
  }
  /// The value under `key`, or `fallback` when it is missing.
  V Lookup(const K& key, const V& fallback) const {
    auto it = index_.find(key);
    return it == index_.end() ? fallback : slots_[it->second]->second;
  }
  /// Stores `value` under `key`; an existing key keeps its place.
  void SetValue(const K& key, V value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      slots_[it->second]->second = std::move(value);
      return;
    }
    index_.emplace(key, slots_.size());
    slots_.emplace_back(std::in_place, key, std::move(value));
    ++live_;
  }
  /// Removes `key`; throws KeyNotFoundException when it is missing.
  void Remove(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) throw KeyNotFoundException();
    slots_[it->second].reset();
    index_.erase(it);
    --live_;
    compactIfSparse();
  }
  void Clear() {
    index_.clear();
    slots_.clear();
    live_ = 0;
  }
  /// The key at enumeration position `i` (0-based); throws OutOfBoundsException.
  const K& Key(std::size_t i) const { return entry(i).first; }
  /// The value at enumeration position `i` (0-based); throws OutOfBoundsException.
  const V& ValueAt(std::size_t i) const { return entry(i).second; }
  /// All keys in enumeration order.
  std::vector<K> Keys() const {
    std::vector<K> out;
    out.reserve(live_);
    for (const auto& s : slots_)
      if (s) out.push_back(s->first);
    return out;
  }

  template <class F>
  void ForEach(F&& f) const {
    for (const auto& s : slots_)
      if (s) f(s->first, s->second);
  }

private:
  const std::pair<K, V>& entry(std::size_t i) const {
    if (i >= live_) throw OutOfBoundsException();
    if (live_ != slots_.size()) compact();
    return *slots_[i];
  }
  void compactIfSparse() {
    if (slots_.size() >= 16 && live_ * 2 <= slots_.size()) compact();
  }
  // Positional access packs the holes left by removals, so Key(i) stays O(1) amortised.
  void compact() const {
    std::vector<std::optional<std::pair<K, V>>> packed;
    packed.reserve(live_);
    for (auto& s : slots_)
      if (s) {
        index_[s->first] = packed.size();
        packed.push_back(std::move(s));
      }
    slots_ = std::move(packed);
  }

  mutable std::unordered_map<K, std::size_t, Hash> index_;
  mutable std::vector<std::optional<std::pair<K, V>>> slots_;
  std::size_t live_ = 0;
};
