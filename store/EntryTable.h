#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Ref.h"

class plistDict;

/// One entry of a node: its type name, its value text (scalars) and its child node (containers).
struct Entry {
  std::string type;
  std::string value;
  /// The child node of a "dict" or "array" entry; kept when `SetData` turns the entry into data.
  Ref<plistDict> node;
  bool hasValue = false;
  /// Search flag: -1 none, 0 false, 1 true.
  signed char searched = -1;
};

/// The entries of one node by key, in key order, with O(1) lookup.
///
/// Key order is the order in which keys were first stored; an overwritten key keeps its place and
/// a removed key that is stored again goes to the end. Asked for array order, the element keys
/// ("0", "1", ...) come in ascending number, followed by any other keys in stored order; the table
/// notices keys stored out of that order and sorts itself only when positions are next read.
class EntryTable {
public:
  std::size_t Count() const { return live_; }
  Entry* Find(std::string_view key);
  const Entry* Find(std::string_view key) const;
  /// The entry under `key`, made at the end of the key order when it is new.
  Entry& Insert(std::string_view key);
  /// Removes `key`; false when it was not there.
  bool Erase(std::string_view key);
  void Clear();

  /// The key at `position` (0-based) of the key order.
  const std::string& KeyAt(std::size_t position, bool arrayOrder);
  /// Calls f(key, entry) for every entry in key order.
  template <class F>
  void ForEach(bool arrayOrder, F&& f) {
    prepare(arrayOrder);
    for (Slot& s : slots_)
      if (s.live) f(static_cast<const std::string&>(s.key), s.entry);
  }

  /// The element number of a key ("0", "1", ... without leading zeros), or -1.
  static std::int64_t ElementNumber(std::string_view key);

private:
  struct Slot {
    std::string key;
    std::size_t hash = 0;
    Entry entry;
    bool live = true;
  };
  static constexpr std::size_t kLinearLimit = 8;  // small tables are searched without an index
  static constexpr std::uint32_t kEmpty = 0, kTomb = 0xFFFFFFFFu;

  std::size_t findSlot(std::string_view key, std::size_t hash) const;
  void indexSlot(std::size_t slot);
  void rebuildIndex();
  void prepare(bool arrayOrder);
  void compact();
  void sortElements();
  void noteInsert(std::string_view key);
  void noteErase(std::string_view key);

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> index_;  // open addressing: slot + 1, kEmpty or kTomb
  std::size_t live_ = 0;
  std::size_t tombs_ = 0;
  std::int64_t maxElement_ = -1;  // at least the highest element number stored
  std::size_t otherKeys_ = 0;     // keys that are no element numbers
  bool unsorted_ = false;
};
