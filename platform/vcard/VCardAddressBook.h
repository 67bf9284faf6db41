#pragma once
#include <functional>
#include <string>

#include "platform/AddressBook.h"
#include "platform/FolderItem.h"

/// The user's own card read from a vCard file (versions 3.0 and 4.0, UTF-8), as a contacts
/// application exports it. The first card in the file is the user's. From it come the birthday
/// (BDAY) and the given names (the second component of N).
class VCardAddressBook : public AddressBook {
public:
  /// `locate` names the file; it is asked at each CurrentUser call, so that a failure to find
  /// the file reaches the caller there. A nil file is an address book without a card.
  explicit VCardAddressBook(std::function<FolderItemRef()> locate) : locate_(std::move(locate)) {}

  /// Nil when the file is missing or holds no card; IOException when it cannot be read.
  Ref<AddressBookContact> CurrentUser() override;

  /// The first card of a vCard text; nil when there is none.
  static Ref<AddressBookContact> ParseCard(const std::string& text);

private:
  std::function<FolderItemRef()> locate_;
};
