#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Color.h"
#include "platform/Date.h"
#include "platform/Ref.h"
#include "store/EntryTable.h"

class plist;
class CheckBox;
class EditField;
class Listbox;
class PopupMenu;
class RadioButton;
class StaticText;
class Window;
class TextInputStream;
class TextOutputStream;

/// Where a node records its errors: the owning document, or nothing once the document is gone.
struct DocumentLink {
  plist* doc = nullptr;
};

/// A node's key in its parent, read as a string. An element of an array follows its place: once
/// an element before it is removed, it reads as its new element number, which it finds in its
/// parent's table when read (instead of every later element being renamed at each removal).
class NodeName {
public:
  explicit NodeName(const plistDict& node) : node_(node) {}
  NodeName(const NodeName&) = delete;
  NodeName& operator=(const NodeName&) = delete;
  NodeName& operator=(std::string text);

  const std::string& str() const;
  operator const std::string&() const { return str(); }
  friend bool operator==(const NodeName& a, std::string_view b) { return a.str() == b; }
  friend std::string operator+(const NodeName& a, std::string_view b) { return a.str() + std::string(b); }
  friend std::string operator+(std::string_view a, const NodeName& b) { return std::string(a) + b.str(); }
  friend std::ostream& operator<<(std::ostream& out, const NodeName& name);

private:
  friend class EntryTable;
  /// Follows the element in `slot` of the parent's table, which now stands at `number`.
  void attach(std::size_t slot, std::size_t number);
  /// Keeps `number`, the element's number now, and stops following.
  void detach(std::size_t number);
  void renumber(std::int64_t number) const;

  const plistDict& node_;
  mutable std::string text_;
  // While following: the number that text_ was last set for, and the element's slot (element
  // numbers and slots fit 32 bits, as the node's count does).
  mutable std::int32_t number_ = -1;
  std::uint32_t slot_ = 0;
};

/// One node of a property-list tree: a dictionary, or an array whose entries are keyed by their
/// element numbers ("0", "1", ...). Every entry has a type name and, for a scalar, its value as
/// text; a "dict" or "array" entry has a child node instead.
///
/// Failed operations record an error on the owning document (`plist::error`,
/// `plist::errorMessage`) and return a neutral result; nothing here throws on its own.
/// Reading a missing entry with a typed getter first stores the getter's default.
class plistDict : public std::enable_shared_from_this<plistDict> {
public:
  /// An empty dictionary node.
  plistDict();
  plistDict(const plistDict&) = delete;
  plistDict& operator=(const plistDict&) = delete;

  // ---- Read-only views of the node's tables -------------------------------------------------
  /// Key to type name, in key order.
  class TypeTable {
  public:
    explicit TypeTable(plistDict& node) : node_(node) {}
    std::size_t Count() const;
    bool HasKey(const std::string& key) const;
    /// The type name; "" when the key has no entry.
    std::string Value(const std::string& key) const;
    /// The key at `position` (0-based) of the key order; throws OutOfBoundsException.
    std::string Key(std::size_t position) const;

  private:
    plistDict& node_;
  };
  /// Key to value text, for scalar entries.
  class ValueTable {
  public:
    explicit ValueTable(plistDict& node) : node_(node) {}
    bool HasKey(const std::string& key) const;
    /// The value text; throws KeyNotFoundException when the key has none.
    std::string Value(const std::string& key) const;

  private:
    plistDict& node_;
  };
  /// Key to search flag: whether the document's current search has returned the entry.
  class SearchTable {
  public:
    explicit SearchTable(plistDict& node) : node_(node) {}
    bool HasKey(const std::string& key) const;
    /// The flag; throws KeyNotFoundException when the key has none.
    bool Value(const std::string& key) const;

  private:
    plistDict& node_;
  };

  // ---- Fields -------------------------------------------------------------------------------
  /// Position of the key cursor, 0-based, in key order.
  std::int32_t currentIndex = 0;
  /// The key cursor has run past the last key.
  bool eof = false;
  /// Array node: position of the element appended last; after a read, the number of elements
  /// read. -1 when there is none.
  std::int32_t indexOf = -1;
  /// The entries are elements keyed by position rather than dictionary keys.
  bool isArray = false;
  /// The node's key in its parent; "root" for a document's root.
  NodeName name{*this};
  /// The node that holds this one; empty for the root.
  std::weak_ptr<plistDict> parent;
  const SearchTable searched{*this};
  const TypeTable types{*this};
  const ValueTable values{*this};

  // ---- Node model ---------------------------------------------------------------------------
  /// ":root", then ":" and the name of each node below the root down to this one.
  std::string AbsolutePath();
  /// Adds an empty array entry with its child node; false when the key is taken.
  bool AddArray(const std::string& key);
  /// Adds an empty dictionary entry with its child node.
  void AddChild(const std::string& key);
  /// True for an array node; otherwise records "<name> is not an array".
  bool CheckArray();
  /// The child node of a dict or array entry; a missing entry is added as an empty dictionary
  /// first. None when the key holds a scalar.
  Ref<plistDict> child(const std::string& key);
  /// Number of entries.
  std::int32_t count() const;
  /// The key under the cursor; "" (and the cursor at its end) past the last key.
  std::string CurrentKey();
  bool Exists(const std::string& key) const;
  /// The entry's type name; "" when there is none.
  std::string GetType(const std::string& key) const;
  /// The child node of the element at `position`, or none. Creates nothing.
  Ref<plistDict> index(std::int32_t position);
  void MoveFirst();
  void MoveLast();
  void MoveNext();
  /// Records an outcome on the owning document; shows errors when the document's `debug` is on.
  void SetError(bool flag, const std::string& message);
  /// Number of child nodes the node holds.
  std::size_t ChildNodeCount();

  // ---- Typed entries ------------------------------------------------------------------------
  bool GetBoolean(const std::string& key);
  bool GetBoolean(const std::string& key, bool defaultValue);
  Color GetColor(const std::string& key);
  Color GetColor(const std::string& key, Color defaultValue);
  std::string GetData(const std::string& key);
  std::string GetData(const std::string& key, const std::string& defaultValue);
  /// None when the entry is a container or its text is no date.
  std::optional<Date> GetDate(const std::string& key);
  std::optional<Date> GetDate(const std::string& key, const Date& defaultValue);
  double GetDouble(const std::string& key);
  double GetDouble(const std::string& key, double defaultValue);
  std::int32_t GetInteger(const std::string& key);
  std::int32_t GetInteger(const std::string& key, std::int32_t defaultValue);
  double GetReal(const std::string& key);
  double GetReal(const std::string& key, double defaultValue);
  std::string GetString(const std::string& key);
  std::string GetString(const std::string& key, const std::string& defaultValue);
  std::string GetValue(const std::string& key);
  std::string GetValue(const std::string& key, const std::string& defaultValue);

  void SetBoolean(const std::string& key, bool value);
  void SetColor(const std::string& key, Color value);
  /// Stores over an entry of any type, without a type check.
  void SetData(const std::string& key, const std::string& value);
  /// Stores nothing for none (after the type check).
  void SetDate(const std::string& key, const std::optional<Date>& value);
  void SetDouble(const std::string& key, double value);
  void SetInteger(const std::string& key, double value);
  void SetReal(const std::string& key, double value);
  void SetString(const std::string& key, const std::string& value);

  // ---- Tree edits ---------------------------------------------------------------------------
  void AppendArray();
  void AppendBoolean(bool value);
  void AppendColor(Color value);
  void AppendData(const std::string& value);
  /// Stores nothing for none (after the array check).
  void AppendDate(const std::optional<Date>& value);
  void AppendDict();
  void AppendDouble(double value);
  void AppendInteger(std::int32_t value);
  void AppendString(const std::string& value);
  /// Copies the entry under `key`, with everything below it, into `destination`.
  void Copy(const std::string& key, const Ref<plistDict>& destination);
  /// Moves the entry under `key` into `destination`.
  void Move(const std::string& key, const Ref<plistDict>& destination);
  /// Copies the entry under `key` into `destination` under `newName` (the key when empty), or
  /// appends it there when the destination is an array; then, with `removeSource` and when the
  /// copy stored something, removes the source entry.
  void Move(const std::string& key, const Ref<plistDict>& destination, bool removeSource,
            const std::string& newName);
  /// Removes an entry by key, or by position when the text is a number.
  void Remove(const std::string& which);
  void Remove(const char* which) { Remove(std::string(which)); }
  /// Removes the array element at `position`; the later elements move down by one.
  void Remove(std::int32_t position);
  void Remove(double position);
  void Rename(const std::string& oldKey, const std::string& newKey);

  // ---- Reading, writing ---------------------------------------------------------------------
  /// Sets the node up (name, kind, parent, owner) and, when `read` is true, reads its entries
  /// from `stream` up to its end tag, in any XML layout, the text of each element exactly as XML
  /// defines it. What cannot be read (an unknown tag, a container never closed, nesting past 512
  /// levels, a key or value out of place, text between elements, text that is not UTF-8 or holds
  /// control characters, an integer, real or date that is none) is kept as far as it can be and
  /// recorded on the owning document with its line.
  void Load(const Ref<TextInputStream>& stream, const std::string& name, bool isArray, plistDict* parent,
            plist* rootClass, bool read);
  /// Writes the node's entries at `level` tabs of indentation, as well-formed XML: every "&",
  /// "<" and ">" of keys and values as a reference.
  void Write(TextOutputStream& out, std::int32_t level);
  /// Appends the node's debug text at `level` to the clipboard.
  void Dump(std::int32_t level);
  /// Every "<" as "&lt;", then every ">" as "&gt;".
  std::string BracketsToCode(const std::string& text) const;
  /// Every "&lt;" as "<", then every "&gt;" as ">".
  std::string CodeToBrackets(const std::string& text) const;

  // ---- Binding entries to window controls (library store_binding) -------------------------
  // A Get whose entry is missing stores the control's current state first, then reads it back.
  // List boxes and popup menus are keyed "<Name>.<Index>"; the other controls by their Name.
  void SetCheckbox(CheckBox& box);
  void GetCheckbox(CheckBox& box);
  void SetRadio(RadioButton& radio);
  void GetRadio(RadioButton& radio);
  void SetEditField(EditField& field);
  void GetEditField(EditField& field);
  void SetStaticText(StaticText& label);
  void GetStaticText(StaticText& label);
  /// Replaces the entry by a dictionary: "default" (the selected text) and "elements" (one
  /// string per row, or one array of cell texts per row when there are several columns).
  void SetListbox(Listbox& list);
  /// Adds the stored rows after the list box's own; with `select`, the row equal to the stored
  /// "default" (the last such; with several columns, by the first column) becomes selected.
  void GetListbox(Listbox& list, bool select);
  /// SetListbox into this node when it is an array; otherwise records the error.
  void AppendListbox(Listbox& list);
  void SetPopup(PopupMenu& popup);
  void GetPopup(PopupMenu& popup, bool select);
  void AppendPopup(PopupMenu& popup);
  /// Stores list[first..last] as an array under `key`: a `first` above the upper bound starts at
  /// 0, a `last` above it stops there. A negative `first` throws OutOfBoundsException before
  /// anything is changed.
  void SetList(const std::string& key, const std::vector<std::string>& list, std::int32_t first,
               std::int32_t last);
  /// Replaces `list` by the strings stored under `key`; with a non-zero `base` they start at
  /// element 1 after an empty element 0.
  void GetList(const std::string& key, std::vector<std::string>& list, std::int32_t base);
  /// Appends list[first..last] as a new array element of this array node.
  void AppendList(const std::vector<std::string>& list, std::int32_t first, std::int32_t last);
  /// Stores the window's title ("windowName") and frame ("WindowPos": left, top, width,
  /// height) under `key`, reusing an existing entry.
  void SetWindow(const std::string& key, Window& window);
  void GetWindow(const std::string& key, Window& window);
  void AppendWindow(Window& window);

protected:
  /// 0 type mismatch (recorded), 1 the entry has this type, 2 no entry.
  std::int32_t CheckType(const std::string& key, const std::string& typeName);
  /// False (recorded) for a "dict" or "array" entry.
  bool TypeOK(const std::string& key);
  /// Two digits below 10.
  std::string MakeTwo(std::int32_t n) const;
  /// The text without its leading characters below code 32.
  std::string StripAll(const std::string& text) const;

  /// The owning document, or nullptr.
  plist* Owner() const { return rootClass ? rootClass->doc : nullptr; }

  /// The document that owns the tree; shared by every node of it.
  std::shared_ptr<DocumentLink> rootClass;

private:
  friend class plist;
  friend class NodeName;
  class Reader;  // plistDictReader.cpp
  class Writer;  // plistDictWriter.cpp

  /// Where the root element of a whole document starts, after the XML declaration, comments,
  /// DOCTYPE and the plist element's opening tag.
  struct RootStart {
    bool found = false;
    bool array = false;
    bool empty = false;     // "<dict/>" or "<array/>"
    bool inPlist = false;   // inside a "<plist>" element
    std::size_t start = 0;  // the "<" of the root's opening tag
    std::size_t body = 0;   // just after it
  };
  static RootStart FindRoot(std::string_view text);
  /// Reads the node's entries from `text` up to its end tag; the first error, or "".
  std::string readEntries(std::string_view text);
  /// Reads the root's entries from a whole document, and checks that nothing follows the root
  /// but the end of the plist element; the first error, or "".
  std::string readRoot(std::string_view text, const RootStart& start);

  /// Sets the search flag of an existing entry to false.
  void unsearched(const std::string& key);
  void BuildPath(const plistDict* ancestor);
  Ref<plistDict> makeChild(const std::string& key, bool array);
  const std::string& keyAt(std::size_t position) { return entries.KeyAt(position, isArray); }
  static std::string ColorText(Color c);
  std::string DateText(const Date& d) const;
  double readNumber(const std::string& key);
  bool store(const std::string& key, const char* typeName, std::string text);
  bool storeChecked(const std::string& key, const char* typeName, std::string text);
  Entry* startElement(const char* typeName);
  bool appendScalar(const char* typeName, std::string text);
  bool appendContainer(bool array);
  void move(const std::string& key, plistDict* destination, bool removeSource, const std::string& newName);
  bool copyEntry(const std::string& key, const std::string& type, plistDict& dest, const std::string& target);
  bool copyContainer(const std::string& key, bool array, plistDict& dest, const std::string& target);
  bool copyScalar(const std::string& key, const std::string& type, plistDict& dest,
                  const std::string& target);
  bool isWithin(const plistDict* node) const;
  void removeKey(const std::string& key);
  void removeAt(std::int32_t position);
  void shiftDown(std::int32_t position);

  /// The entries, which stand for the type, value and search-flag tables and the child nodes.
  EntryTable entries;
  /// Result of the last `AbsolutePath`.
  std::string path;
};
