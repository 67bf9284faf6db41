/*
 * Tests Date: that its fields, TotalSeconds and SQL text agree, that out-of-range fields carry
 * into the next unit, that a default Date reads the clock service, and that ParseDate accepts only
 * valid month/day/year text.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/Services.h"
#include "platform/fake/FakeServices.h"
#include "tests/support/TestEnv.h"

TEST(Date, FieldsTotalSecondsAndSqlTextAgree) {
  Date d(2024, 2, 29, 23, 59, 58);
  EXPECT_EQ(d.SQLDate(), "2024-02-29");
  EXPECT_EQ(d.SQLDateTime(), "2024-02-29 23:59:58");
  // Adding 3 s to 23:59:58 crosses both the day and the leap-year February, giving 2024-03-01
  // 00:00:01.
  d.SetTotalSeconds(d.TotalSeconds() + 3);
  EXPECT_EQ(d.SQLDateTime(), "2024-03-01 00:00:01");
  // Seconds count from 1904-01-01: from there to 1970 is 66 years with 17 leap days, 24107 days ×
  // 86400 = 2082844800.
  EXPECT_EQ(Date(1904, 1, 1).TotalSeconds(), 0.0);
  EXPECT_EQ(Date(1970, 1, 1).TotalSeconds(), 2082844800.0);
  EXPECT_EQ(Date(2026, 12, 12).DayOfWeek(), 7);  // a Saturday
}

TEST(Date, OutOfRangeFieldsCarry) {
  EXPECT_EQ(Date(2023, 13, 1).SQLDate(), "2024-01-01");
  // Day 0 means the last day of the month before.
  EXPECT_EQ(Date(2023, 3, 0).SQLDate(), "2023-02-28");
  Date d(2023, 1, 31);
  // Setting February on January 31 asks for February 31, which carries 3 days past 2023's 28-day
  // February.
  d.SetMonth(2);
  EXPECT_EQ(d.SQLDate(), "2023-03-03");
}

TEST(Date, NewDateComesFromTheClockService) {
  ServicesScope scope;
  auto clock = std::make_shared<FakeClock>();
  platform::services().clock = clock;
  const Date a;
  clock->Advance(std::chrono::seconds(86400));
  const Date b;
  EXPECT_EQ(b.TotalSeconds() - a.TotalSeconds(), 86400.0);
}

TEST(Date, ParseDateReadsMonthDayYear) {
  struct Case {
    const char* text;
    bool ok;
    const char* sql;
  };
  const Case cases[] = {
      {"2/29/2024", true, "2024-02-29"},
      {"12/1/1999", true, "1999-12-01"},
      {"2/29/2023", false, ""},
      {"13/1/2020", false, ""},
      {"1/1", false, ""},
      {"x/1/2020", false, ""},
  };
  for (const auto& c : cases) {
    // For the failing cases only the return value is checked, not what became of d.
    Date d(2000, 1, 1);
    EXPECT_EQ(ParseDate(c.text, d), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(d.SQLDate(), c.sql) << c.text;
    }
  }
}
