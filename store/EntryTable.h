#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Ref.h"

class plistDict;

/// An entry's type name: one of the store's own names (kept without a copy) or any other tag
/// name read from a file.
class TypeName {
public:
  TypeName() = default;
  TypeName(TypeName&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  TypeName& operator=(TypeName&& other) noexcept;
  TypeName& operator=(std::string_view name);
  ~TypeName() { reset(); }

  const std::string& str() const;
  operator std::string_view() const { return str(); }
  friend bool operator==(const TypeName& a, std::string_view b) { return a.str() == b; }

private:
  void reset();
  const std::string* p_ = nullptr;  // a known name, or one of our own
};

/// One entry of a node: its type name, its value text (scalars) and its child node (containers).
/// Its search flag is kept by the table (`EntryTable::Flag`).
struct Entry {
  TypeName type;
  std::string value;
  /// The child node of a "dict" or "array" entry; kept when `SetData` turns the entry into data.
  Ref<plistDict> node;
  bool hasValue = false;
};

/// The entries of one node by key, in key order, with O(1) lookup.
///
/// While the keys are exactly "0", "1", ... in stored order (an array filled by appends), a key's
/// number is its position and no hash index is kept.
///
/// Key order is the order in which keys were first stored; an overwritten key keeps its place and
/// a removed key that is stored again goes to the end. Asked for array order, the element keys
/// ("0", "1", ...) come in ascending number, followed by any other keys in stored order; the table
/// notices keys stored out of that order and sorts itself only when positions are next read.
/// Elements appended after other keys only move in front of those keys.
///
/// A removed key leaves a hole. A read next to the last one steps over it from there, so walking
/// the keys while removing them touches each slot a few times; any other read finds its slot
/// through a count of the live slots (a Fenwick tree) in logarithmic time.
///
/// In a dense table an element removed from the middle also leaves a hole: every later entry
/// stays in its slot and its key is its position among the live slots, so removing anywhere
/// takes logarithmic time. Search flags stay with the places there: the flag of position q is
/// kept in slot q, whichever slot holds the entry. A child node follows its place too: its name
/// reads as its slot's position (`NodeName`). A dense table may also hold a few other keys after
/// its elements (an array given a named entry), each with its own flag and name.
class EntryTable {
public:
  EntryTable() = default;
  EntryTable(const EntryTable&) = delete;
  EntryTable& operator=(const EntryTable&) = delete;
  ~EntryTable() { settleNames(); }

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
      if (s.live) f(static_cast<const std::string&>(s.key), static_cast<Entry&>(s));
  }

  /// The search flag of an entry of this table: -1 none, 0 false, 1 true.
  signed char& Flag(const Entry& e);

  /// The element keys are exactly "0" to ElementCount() - 1, in stored order, and the few other
  /// keys (at most 8) were stored after them.
  bool Dense() const { return dense_; }
  /// For a dense table: the number of element keys.
  std::size_t ElementCount() const { return live_ - otherKeys_; }
  /// For a dense table: removes element `position` (below ElementCount()); every later element
  /// moves down one place, keeping the search flag of the place it moves to, and its child node's
  /// name reads as its new number.
  void RemoveElement(std::size_t position);
  /// The number of the element in `slot` when it holds `node` and the table is dense, or -1.
  std::int64_t NumberOf(std::size_t slot, const plistDict& node) const;

  /// The element number of a key ("0", "1", ... without leading zeros), or -1.
  static std::int64_t ElementNumber(std::string_view key);

private:
  // The flags share the entry's padding.
  struct Slot : Entry {
    Slot(std::string_view k) : key(k) {}
    bool live = true;
    signed char searched = -1;  // in a dense table: the flag of the position equal to the slot
    std::string key;
  };
  static constexpr std::size_t kLinearLimit = 8;  // small tables are searched without an index
  static constexpr std::uint32_t kEmpty = 0, kTomb = 0xFFFFFFFFu;
  static constexpr std::size_t kSteps = 16;  // slots a read by position looks at before counting

  struct Lookup;
  bool indexed() const;
  Lookup& lookup();
  std::size_t findSlot(std::string_view key) const;
  std::size_t findDense(std::string_view key, std::int64_t number) const;
  void leaveDense();
  void eraseSlot(std::size_t slot);
  std::size_t placeOf(std::size_t slot) const;
  bool isElementSlot(std::size_t slot) const;
  void attachNames();
  void settleNames();
  void grow();
  void indexSlot(std::size_t slot);
  void rebuildIndex();
  void prepare(bool arrayOrder);
  void compact();
  void sortElements();
  void moveTailElements();
  void unindexSlot(std::size_t slot);
  std::size_t liveSlotAt(std::size_t position);
  std::size_t stepFromCursor(std::size_t position);
  void noteInsert(std::int64_t number);
  void noteErase(std::string_view key);
  void buildRank();
  void rankAdd(std::size_t slot, std::int32_t delta);
  void rankAppend();
  std::uint32_t rankPrefix(std::size_t count) const;
  std::size_t rankSelect(std::size_t position) const;

  // Slot numbers fit 32 bits (the index holds them so); the fields are packed, since every node
  // of a tree has a table.
  std::vector<Slot> slots_;
  // The hash index and the tree of live slots, made for the tables that need one: most nodes are
  // small dictionaries that need neither.
  struct Lookup {
    // Open addressing: slot + 1, kEmpty or kTomb. A cell may outlive its key's removal and then
    // name a removed slot, or one a later key took: a lookup checks the slot's key.
    std::vector<std::uint32_t> index;
    // Live slots counted as a Fenwick tree over the slots (1-based), while rankValid_.
    std::vector<std::uint32_t> rank;
  };
  std::unique_ptr<Lookup> lookup_;
  std::int64_t maxElement_ = -1;  // at least the highest element number stored
  std::uint32_t live_ = 0;
  std::uint32_t tombs_ = 0;      // cells that name no live key of their own
  std::uint32_t otherKeys_ = 0;  // keys that are no element numbers
  // Elements stored after other keys (tailElements_), in ascending number; the slots before
  // othersFrom_ are elements in ascending number (or holes).
  std::uint32_t othersFrom_ = 0;
  // The last position read and its slot, while no reordering has moved the slots.
  std::uint32_t cursorPos_ = 0, cursorSlot_ = 0;
  // The child nodes in slots before this one follow their place's number (`NodeName`).
  std::uint32_t attachedTo_ = 0;
  bool unsorted_ : 1 = false;
  bool tailElements_ : 1 = false;
  bool dense_ : 1 = true;  // see Dense()
  bool rankValid_ : 1 = false;
  bool cursorValid_ : 1 = false;
};
