#pragma once
#include <string>
#include <variant>
#include <vector>

#include "platform/Date.h"
#include "platform/Exceptions.h"
#include "platform/Ref.h"

/// One value of a card's property: a text or a date.
using AddressBookValue = std::variant<std::string, Date>;

/// A property of a card with its values; it may hold none.
class AddressBookData {
public:
  AddressBookData() = default;
  explicit AddressBookData(std::vector<AddressBookValue> values) : values_(std::move(values)) {}

  int Count() const { return static_cast<int>(values_.size()); }
  /// The value at `index` (0 to Count - 1); OutOfBoundsException outside that range.
  const AddressBookValue& Value(int index) const {
    if (index < 0 || index >= Count()) throw OutOfBoundsException("address book value index");
    return values_[static_cast<std::size_t>(index)];
  }
  void Append(AddressBookValue v) { values_.push_back(std::move(v)); }

private:
  std::vector<AddressBookValue> values_;
};

/// One card of the address book. Every card has both properties; either may be empty.
class AddressBookContact {
public:
  AddressBookData Birthday;
  AddressBookData FirstName;
};

/// The user's address book.
class AddressBook {
public:
  virtual ~AddressBook() = default;
  /// The user's own card; nil when the address book has none. Read failures raise IOException.
  virtual Ref<AddressBookContact> CurrentUser() = 0;
};
