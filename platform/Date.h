#pragma once
#include <ctime>
#include <string>
#include <string_view>

/// A local date and time. A new Date holds the current local date and time (from the clock
/// service). `TotalSeconds` counts local wall-clock seconds since 1904-01-01 00:00:00.
class Date {
public:
  /// The current local date and time.
  Date();
  /// The given local date and time; fields out of range are carried into the next ones.
  Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  /// The local date and time of a moment of the system clock.
  static Date FromTimeT(std::time_t t);

  int Year() const { return year_; }
  int Month() const { return month_; }
  int Day() const { return day_; }
  int Hour() const { return hour_; }
  int Minute() const { return minute_; }
  int Second() const { return second_; }
  /// 1 Sunday ... 7 Saturday.
  int DayOfWeek() const;

  void SetYear(int v) { set(v, month_, day_, hour_, minute_, second_); }
  void SetMonth(int v) { set(year_, v, day_, hour_, minute_, second_); }
  void SetDay(int v) { set(year_, month_, v, hour_, minute_, second_); }
  void SetHour(int v) { set(year_, month_, day_, v, minute_, second_); }
  void SetMinute(int v) { set(year_, month_, day_, hour_, v, second_); }
  void SetSecond(int v) { set(year_, month_, day_, hour_, minute_, v); }

  double TotalSeconds() const;
  void SetTotalSeconds(double seconds);

  /// "YYYY-MM-DD".
  std::string SQLDate() const;
  /// "YYYY-MM-DD HH:MM:SS".
  std::string SQLDateTime() const;

  friend bool operator==(const Date& a, const Date& b) { return a.TotalSeconds() == b.TotalSeconds(); }

private:
  void set(long long year, long long month, long long day, long long hour, long long minute,
           long long second);
  int year_ = 1904, month_ = 1, day_ = 1, hour_ = 0, minute_ = 0, second_ = 0;
};

/// Whether `day` of `month` (1-12) of `year` is a day of the calendar (29 February in leap years).
bool IsCalendarDay(long long year, int month, int day);
/// Whether `text` is a time in the property lists' form "YYYY-MM-DDTHH:MM:SSZ" on a day of the
/// calendar, fractions of a second allowed; the year also with fewer than four digits, as earlier
/// writers wrote years before 1000.
bool IsIsoTimeText(std::string_view text);

/// Reads "month/day/year" (the text form the store builds; fields of decimal digits only) into
/// `result` at midnight; false when the text is not a valid date, leaving `result` alone.
bool ParseDate(const std::string& text, Date& result);
