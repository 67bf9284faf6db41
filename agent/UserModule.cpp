/*
 * Reads the user's own card from the address book service and greets the user when its first
 * birthday entry falls on today's month and day.
 */
#include "agent/UserModule.h"

#include <variant>

#include "agent/modApplicationSupport.h"
#include "platform/AddressBook.h"
#include "platform/Application.h"
#include "platform/Date.h"
#include "platform/MessageBox.h"
#include "platform/Services.h"

namespace UserModule {

void BirthdayCheck() {
  const std::shared_ptr<AddressBook> book = platform::services().addressBook;
  if (!book) return;
  const Ref<AddressBookContact> me = book->CurrentUser();
  if (!me) return;

  // Only the first birthday entry counts, and only when it holds a Date; any other kind ends the
  // check quietly.
  if (me->Birthday.Count() == 0) return;
  const Date* birthday = std::get_if<Date>(&me->Birthday.Value(0));
  if (!birthday) return;

  const Date today;

  // The first name is handled the same way: first entry only, and it must be text.
  if (me->FirstName.Count() == 0) return;
  const std::string* firstName = std::get_if<std::string>(&me->FirstName.Value(0));
  if (!firstName) return;

  // Month and day only: the year of birth never matters.
  if (birthday->Month() == today.Month() && birthday->Day() == today.Day())
    MsgBox("Happy Birthday " + *firstName + "! Thank you for using " +
           TheApplication().ExecutableFile()->Name() + " on your birthday.");
}

FolderItemRef OwnCardFile() { return modApplicationSupport::UserApplicationSupport()->Child("me.vcf"); }

}  // namespace UserModule
