/*
 * Tests UserModule::BirthdayCheck, which reads the current user's card from the address book
 * service and shows a greeting when today's month and day match the card's birthday and the card
 * has a first name. The fixture puts a clock, a message box and an address book into
 * platform::services(), and each case sets the card and the time and then compares the messages
 * shown. The cases cover missing or non-date birthdays, missing names, neighbouring days, 29
 * February in leap and other years, repeated checks, no address book, a throwing address book and
 * a vCard file in the support folder.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "agent/UserModule.h"
#include "platform/Application.h"
#include "platform/Services.h"
#include "platform/fake/FakeAddressBook.h"
#include "platform/fake/FakeServices.h"
#include "platform/vcard/VCardAddressBook.h"
#include "tests/support/TestEnv.h"

namespace {

// Noon, local time, on the given day.
std::chrono::system_clock::time_point localNoon(int year, int month, int day) {
  // Setting tm_isdst to -1 lets mktime decide on daylight saving itself, and noon stays on the
  // intended calendar day whatever the hour shift.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// An empty vector leaves that field with no values, which is how the cases build a card without a
// birthday or a first name.
Ref<AddressBookContact> card(std::vector<AddressBookValue> birthday,
                             std::vector<AddressBookValue> firstName) {
  auto c = New<AddressBookContact>();
  c->Birthday = AddressBookData(std::move(birthday));
  c->FirstName = AddressBookData(std::move(firstName));
  return c;
}

class BirthdayTest : public ::testing::Test {
protected:
  // The fixture keeps shared pointers to the same services it installs, so each test can change
  // the card and the time after SetUp.
  void SetUp() override {
    platform::services().clock = clock;
    platform::services().messageBox = messages;
    platform::services().addressBook = book;
  }

  Application app;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakeMessageBox> messages = std::make_shared<FakeMessageBox>();
  std::shared_ptr<FakeAddressBook> book = std::make_shared<FakeAddressBook>();
};

const std::string kGreeting = "Happy Birthday Jane! Thank you for using zimble-rave on your birthday.";

TEST_F(BirthdayTest, GreetsOnlyOnTheDayWithAFirstName) {
  // A 29 February birthday is greeted only on 29 February: in 2023 neither 28 February nor 1 March
  // counts, and the birth year plays no part.
  struct Case {
    const char* what;
    Ref<AddressBookContact> me;
    int year, month, day;  // today
    bool greeted;
  } cases[] = {
      {"no own card", nullptr, 2024, 5, 17, false},
      {"no birthday", card({}, {std::string("Jane")}), 2024, 5, 17, false},
      {"a birthday that is no date", card({std::string("circa 1980")}, {std::string("Jane")}), 2024, 5, 17,
       false},
      {"no first name", card({Date(1980, 5, 17)}, {}), 2024, 5, 17, false},
      {"today, in another year", card({Date(1980, 5, 17)}, {std::string("Jane")}), 2024, 5, 17, true},
      {"first of two names", card({Date(1980, 5, 17)}, {std::string("Jane"), std::string("Mary")}), 2031, 5,
       17, true},
      {"a day early", card({Date(1980, 5, 17)}, {std::string("Jane")}), 2024, 5, 16, false},
      {"a day late", card({Date(1980, 5, 17)}, {std::string("Jane")}), 2024, 5, 18, false},
      {"same day, other month", card({Date(1980, 5, 17)}, {std::string("Jane")}), 2024, 6, 17, false},
      {"29 February on 29 February", card({Date(1980, 2, 29)}, {std::string("Jane")}), 2024, 2, 29, true},
      {"29 February on 28 February", card({Date(1980, 2, 29)}, {std::string("Jane")}), 2023, 2, 28, false},
      {"29 February on 1 March", card({Date(1980, 2, 29)}, {std::string("Jane")}), 2023, 3, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    book->me = c.me;
    clock->now = localNoon(c.year, c.month, c.day);
    // Messages are cleared on every pass, so each case sees only its own greeting.
    messages->messages.clear();
    UserModule::BirthdayCheck();
    EXPECT_EQ(messages->messages,
              c.greeted ? std::vector<std::string>{kGreeting} : std::vector<std::string>{});
  }
}

// No record of an earlier greeting is kept, so two checks on the same day give two messages.
TEST_F(BirthdayTest, EveryStartOnTheDayGreetsAgain) {
  book->me = card({Date(1990, 12, 31)}, {std::string("Jane")});
  clock->now = localNoon(2025, 12, 31);
  UserModule::BirthdayCheck();
  UserModule::BirthdayCheck();
  EXPECT_EQ(messages->messages, (std::vector<std::string>{kGreeting, kGreeting}));
}

TEST_F(BirthdayTest, WithoutAnAddressBookNothingHappens) {
  // With no address book service no card can be looked up, and the check returns without a
  // message.
  platform::services().addressBook = nullptr;
  UserModule::BirthdayCheck();
  EXPECT_TRUE(messages->messages.empty());
}

TEST_F(BirthdayTest, AnAddressBookThatCannotBeReadIsTheCallersFailure) {
  // The IOException thrown by CurrentUser leaves BirthdayCheck unchanged, for the caller to
  // handle.
  struct Broken : AddressBook {
    Ref<AddressBookContact> CurrentUser() override { throw IOException("unreadable"); }
  };
  platform::services().addressBook = std::make_shared<Broken>();
  EXPECT_THROW(UserModule::BirthdayCheck(), IOException);
}

TEST_F(BirthdayTest, TheOwnCardComesFromMeVcfInTheSupportFolder) {
  // ServicesScope and TempHome limit the services and home folder to this test; the address book
  // reads the file named by UserModule::OwnCardFile, me.vcf under the data folder.
  ServicesScope scope;
  TempHome home;
  platform::services().addressBook = std::make_shared<VCardAddressBook>(UserModule::OwnCardFile);
  clock->now = localNoon(2024, 2, 29);
  // With no card file yet nothing is shown; the single expected message at the end proves it.
  UserModule::BirthdayCheck();  // no card yet
  std::filesystem::create_directories(home.data() / "Brackwen");
  // BDAY 1988-02-29 matches the clock's 29 February 2024, and the greeting names Jane from this
  // card.
  WriteFileText(
      home.data() / "Brackwen" / "me.vcf",
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jane Doe\r\nN:Doe;Jane;;;\r\nBDAY:1988-02-29\r\nEND:VCARD\r\n");
  UserModule::BirthdayCheck();
  EXPECT_EQ(messages->messages, std::vector<std::string>{kGreeting});
}

}  // namespace
