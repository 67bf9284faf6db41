/*
 * Keeps a date as calendar fields and converts them to and from a count of seconds whose day zero
 * lies kDays1904To1970 days before day zero of the day numbers below. Every setter goes through
 * SetTotalSeconds, so out-of-range months, days or times are carried into valid fields. Also
 * checks ISO time text ending in Z and parses month/day/year input.
 */
#include "platform/Date.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Services.h"

namespace {
// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long daysFromCivil(long long y, long long m, long long d) {
  // Counting the year from March puts the leap day last; year 1970, month 1, day 1 gives era 4,
  // doe 135080 and 4*146097+135080-719468 = 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(long long z, long long& y, long long& m, long long& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

// Rounds toward minus infinity: floorDiv(-1, 86400) is -1, where plain division gives 0.
long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

constexpr long long kDays1904To1970 = 24107;
}  // namespace

Date::Date() {
  const auto now = platform::clock().Now();
  *this = FromTimeT(std::chrono::system_clock::to_time_t(now));
}

Date::Date(int year, int month, int day, int hour, int minute, int second) {
  set(year, month, day, hour, minute, second);
}

Date Date::FromTimeT(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return Date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void Date::set(long long year, long long month, long long day, long long hour, long long minute,
               long long second) {
  // Normalise the month first, then let the day count carry the rest.
  const long long m0 = month - 1;
  year += floorDiv(m0, 12);
  // Month 13 gives floorDiv(12, 12) = 1, so the next year and month 1; month 0 gives -1, so the
  // previous year and month 12.
  month = m0 - floorDiv(m0, 12) * 12 + 1;
  const long long days = daysFromCivil(year, month, 1) + (day - 1);
  const long long secs = days * 86400 + hour * 3600 + minute * 60 + second;
  SetTotalSeconds(static_cast<double>(secs + kDays1904To1970 * 86400));
}

double Date::TotalSeconds() const {
  const long long days = daysFromCivil(year_, month_, day_) + kDays1904To1970;
  return static_cast<double>(days * 86400 + hour_ * 3600 + minute_ * 60 + second_);
}

void Date::SetTotalSeconds(double seconds) {
  // The cast truncates any fraction of a second toward zero.
  const long long s = static_cast<long long>(seconds) - kDays1904To1970 * 86400;
  const long long days = floorDiv(s, 86400);
  // rest stays within 0 to 86399 because days was floored: s = -1 gives days -1 and rest 86399,
  // the last second of the previous day.
  long long rest = s - days * 86400;
  long long y, m, d;
  civilFromDays(days, y, m, d);
  year_ = static_cast<int>(y);
  month_ = static_cast<int>(m);
  day_ = static_cast<int>(d);
  hour_ = static_cast<int>(rest / 3600);
  rest %= 3600;
  minute_ = static_cast<int>(rest / 60);
  second_ = static_cast<int>(rest % 60);
}

int Date::DayOfWeek() const {
  const long long days = daysFromCivil(year_, month_, day_);  // 1970-01-01 was a Thursday
  // Adding 7 keeps a negative remainder positive; day 0 gives (0+7+4)%7+1 = 5, so Sunday is 1 and
  // Saturday 7.
  return static_cast<int>(((days % 7) + 7 + 4) % 7) + 1;
}

std::string Date::SQLDate() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year_, month_, day_);
  return buf;
}

std::string Date::SQLDateTime() const {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year_, month_, day_, hour_, minute_,
                second_);
  return buf;
}

namespace {
// One field of "month/day/year": decimal digits only, which fit an int.
bool dateField(std::string_view text, int& out) {
  // At most 9 digits, so atoi's result fits an int.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  out = std::atoi(std::string(text).c_str());
  return true;
}
}  // namespace

bool IsCalendarDay(long long year, int month, int day) {
  // February allows 29 here; the last test drops it outside leap years, and a year divisible by
  // 100 but not by 400, such as 1900, is not leap.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1] &&
         (month != 2 || day != 29 || leap);
}

bool IsIsoTimeText(std::string_view s) {
  std::size_t yearDigits = 0;
  while (yearDigits < s.size() && std::isdigit(static_cast<unsigned char>(s[yearDigits]))) ++yearDigits;
  if (yearDigits < 1 || yearDigits > 4) return false;
  const std::string_view rest = s.substr(yearDigits);
  // After a year of 1 to 4 digits the text must read -MM-DDTHH:MM:SS, then an optional fraction
  // and Z; without a fraction rest holds exactly 16 characters.
  if (rest.size() < 16 || rest[0] != '-' || rest[3] != '-' || rest[6] != 'T' || rest[9] != ':' ||
      rest[12] != ':' || rest.back() != 'Z')
    return false;
  // The two digits at `at`, or -1.
  const auto field = [&rest](std::size_t at) {
    const auto digit = [&rest](std::size_t i) {
      return std::isdigit(static_cast<unsigned char>(rest[i])) != 0;
    };
    return digit(at) && digit(at + 1) ? (rest[at] - '0') * 10 + (rest[at + 1] - '0') : -1;
  };
  const int year = std::atoi(std::string(s.substr(0, yearDigits)).c_str());
  // A field holding a non-digit gives -1, which IsCalendarDay and the range tests reject; seconds
  // may reach 60.
  if (!IsCalendarDay(year, field(1), field(4))) return false;
  if (field(7) < 0 || field(7) > 23 || field(10) < 0 || field(10) > 59 || field(13) < 0 || field(13) > 60)
    return false;
  // The fraction lies between the seconds and the Z, and needs a dot and at least one digit.
  const std::string_view fraction = rest.substr(15, rest.size() - 16);
  return fraction.empty() || (fraction.size() > 1 && fraction[0] == '.' &&
                              fraction.find_first_not_of("0123456789", 1) == std::string_view::npos);
}

bool ParseDate(const std::string& text, Date& result) {
  const std::size_t a = text.find('/');
  // A third slash stays in the year field, whose digit test then fails.
  const std::size_t b = a == std::string::npos ? a : text.find('/', a + 1);
  if (b == std::string::npos) return false;
  const std::string_view t(text);
  int m = 0, d = 0, y = 0;
  if (!dateField(t.substr(0, a), m) || !dateField(t.substr(a + 1, b - a - 1), d) ||
      !dateField(t.substr(b + 1), y))
    return false;
  if (!IsCalendarDay(y, m, d)) return false;
  result = Date(y, m, d);
  return true;
}
