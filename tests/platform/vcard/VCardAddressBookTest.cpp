/*
 * Tests VCardAddressBook on vCard 3.0 text. ParseCard takes the first name from the second field
 * of N and reads BDAY as a Date, or else keeps it as text. Only the first card of a file counts,
 * and text without a card gives nil. CurrentUser reads the file that its provider returns at each
 * call.
 */
#include <gtest/gtest.h>

#include "platform/vcard/VCardAddressBook.h"
#include "tests/support/TestEnv.h"

namespace {

std::string firstName(const Ref<AddressBookContact>& c) {
  if (c->FirstName.Count() == 0) return "<none>";
  return std::get<std::string>(c->FirstName.Value(0));
}

// Gives the first birthday as an SQL date when it parsed as a Date; otherwise gives it as "text "
// plus the raw string.
std::string birthday(const Ref<AddressBookContact>& c) {
  if (c->Birthday.Count() == 0) return "<none>";
  const AddressBookValue& v = c->Birthday.Value(0);
  if (const Date* d = std::get_if<Date>(&v)) return d->SQLDate();
  return "text " + std::get<std::string>(v);
}

// Wraps a body in the BEGIN, VERSION and END lines with CRLF endings.
std::string vcard(const std::string& body) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n";
}

TEST(VCardAddressBook, ReadsGivenNameAndBirthday) {
  // The cases cover lower-case names and parameters, a group prefix, and year-less dates placed in
  // 2000, so --0229 stays valid. They also cover escaped comma and semicolon kept literally, an
  // unescaped comma where only the first value counts, and invalid dates (1981-02-29, month 13)
  // kept as text. Further cases cover folded lines joined after a leading space or tab, a quoted
  // parameter holding a colon, and bare LF line ends.
  struct Case {
    std::string body, name, bday;
  } cases[] = {
      {"N:Doe;Jane;;;\r\nBDAY:1980-05-17\r\n", "Jane", "1980-05-17"},
      {"n:Doe;Jane\r\nbday;value=date:19800517\r\n", "Jane", "1980-05-17"},
      {"item1.N:Doe;Jane;;;\r\nBDAY:1980-05-17T00:00:00Z\r\n", "Jane", "1980-05-17"},
      {"N:Doe;Jane\r\nBDAY:--0229\r\n", "Jane", "2000-02-29"},
      {"N:Doe;Jane\r\nBDAY:--12-31\r\n", "Jane", "2000-12-31"},
      {"N:Doe;Jean\\, Paul\\;x;;;\r\nBDAY;VALUE=text:circa 1950\r\n", "Jean, Paul;x", "text circa 1950"},
      {"N:Doe;Ann,Marie;;;\r\n", "Ann", "<none>"},
      {"N:Doe;;;;\r\nFN:Jane Doe\r\n", "<none>", "<none>"},
      {"N:Doe\r\nBDAY:1981-02-29\r\n", "<none>", "text 1981-02-29"},
      {"N:Doe;Ja\r\n ne\r\nBDAY:1980-\r\n\t05-17\r\n", "Jane", "1980-05-17"},
      {"N;LANGUAGE=\"x:y\":Doe;Jane\r\n", "Jane", "<none>"},
      {"N:Müller;Jürgen\nBDAY:1980-13-01\n", "Jürgen", "text 1980-13-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Ref<AddressBookContact> card = VCardAddressBook::ParseCard(vcard(c.body));
    ASSERT_TRUE(card);
    EXPECT_EQ(firstName(card), c.name);
    EXPECT_EQ(birthday(card), c.bday);
  }
}

TEST(VCardAddressBook, TheFirstCardIsTheUsers) {
  const auto card =
      VCardAddressBook::ParseCard(vcard("N:Doe;Jane\r\n") + vcard("N:Roe;Rick\r\nBDAY:1970-01-01\r\n"));
  ASSERT_TRUE(card);
  EXPECT_EQ(firstName(card), "Jane");
  EXPECT_EQ(birthday(card), "<none>");
  // Empty input, and properties with no BEGIN:VCARD line, both give nil.
  EXPECT_TRUE(VCardAddressBook::ParseCard("").IsNil());
  EXPECT_TRUE(VCardAddressBook::ParseCard("N:Doe;Jane\nBDAY:1980-05-17\n").IsNil());
}

TEST(VCardAddressBook, AMissingFileHasNoCardAnUnreadableOneFails) {
  TempHome home;
  FolderItemRef file;
  // The provider captures `file` by reference, so each later assignment changes what the next
  // CurrentUser call reads.
  VCardAddressBook book([&] { return file; });
  EXPECT_TRUE(book.CurrentUser().IsNil());
  file = New<FolderItem>(home.root / "me.vcf");
  // A file that does not exist yet gives nil, not an error.
  EXPECT_TRUE(book.CurrentUser().IsNil());
  WriteFileText(home.root / "me.vcf", vcard("N:Doe;Jane\r\n"));
  EXPECT_EQ(firstName(book.CurrentUser()), "Jane");
  file = New<FolderItem>(home.root / ".config");
  // A directory in place of a file makes CurrentUser throw IOException.
  EXPECT_THROW(book.CurrentUser(), IOException);
}

}  // namespace
