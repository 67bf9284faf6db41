#pragma once
#include "platform/AddressBook.h"

/// An address book in memory: `me` is the user's own card, nil for none.
class FakeAddressBook : public AddressBook {
public:
  Ref<AddressBookContact> CurrentUser() override { return me; }
  Ref<AddressBookContact> me;
};
