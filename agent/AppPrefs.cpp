#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "App.h"
#include "DebugGlobals.h"
#include "Globals.h"
#include "Processes.h"
#include "TextStream.h"

namespace {
constexpr const char* kIntervalFile = "com.brackwen.zimbleinterval";

// A line of blanks only names nothing: a stray one must not shift the pairs after it.
bool isBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// Only a file that is plainly not there is missing; one that cannot even be looked at is there.
bool isMissing(const FolderItem& file) {
  struct stat st {};
  return ::lstat(file.Path().c_str(), &st) != 0 && errno == ENOENT;
}

// The number at the start of `text` (after blanks), 0 when there is none; a fraction is dropped
// and a number beyond the 32-bit range is clamped to it.
std::int32_t intervalValue(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  std::size_t end = i;
  auto digits = [&] {
    const std::size_t start = end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return end > start;
  };
  if (text[end] == '+' || text[end] == '-') ++end;
  bool any = digits();
  if (end < text.size() && text[end] == '.') {
    ++end;
    any = digits() || any;
  }
  if (!any) return 0;
  const std::size_t mantissaEnd = end;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    ++end;
    if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
    if (!digits()) end = mantissaEnd;
  }
  std::size_t from = i;
  if (text[from] == '+') ++from;  // from_chars takes no plus sign
  double value = 0;
  const auto parsed = std::from_chars(text.data() + from, text.data() + end, value);
  if (parsed.ec == std::errc::result_out_of_range) value = text[i] == '-' ? -HUGE_VAL : HUGE_VAL;
  value = std::trunc(value);
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}
}  // namespace

bool App::LoadPrefs() {
  bool result = false;
  try {
    const FolderItemRef file = SpecialFolder::Preferences()->Child(kIntervalFile);
    if (isMissing(*file)) return false;
    Ref<TextInputStream> in;
    try {
      in = TextInputStream::Open(file);
    } catch (const IOException& err) {
      // Defaults saved over it at quit would lose every interval the user set.
      intervalFileUnreadable_ = true;
      TellUser(err.what());
      throw;
    }
    while (!in->Eof()) {
      const std::string key = in->ReadLine();
      if (isBlank(key)) continue;
      // A key on the last line gets the fixed 30, not the general interval.
      const std::int32_t value = in->Eof() ? 30 : intervalValue(in->ReadLine());
      Globals::g_DictInterval->SetValue(key, value);
      YieldToBackgroundTasks();
    }
    in->Close();
    result = true;
  } catch (...) {
    DebugGlobals::ExceptionReport("App.Methods.LoadPrefs");
  }
  return result;
}

void App::SavePrefs() {
  try {
    const FolderItemRef file = SpecialFolder::Preferences()->Child(kIntervalFile);
    if (intervalFileUnreadable_) {
      NotSaved(file->AbsolutePath() + " was not saved: it could not be read at start-up");
      return;
    }
    // The new text replaces the file whole on Close; a failure leaves the old file as it was.
    auto out = TextOutputStream::Create(file);
    const IntervalDictionary& intervals = *Globals::g_DictInterval;
    for (std::size_t i = 0; i < intervals.Count(); ++i) {
      const std::string key = intervals.Key(i);
      const std::int32_t value = intervals.Value(key);
      // Every key must read back as one key line.
      if (isBlank(key)) continue;
      out->WriteLine(OneLineName(key));
      out->WriteLine(std::to_string(value));
      YieldToBackgroundTasks();
    }
    out->Close();
  } catch (const RuntimeException& err) {
    NotSaved(err.what());
    DebugGlobals::ExceptionReport("App.Methods.SavePrefs");
  } catch (...) {
    NotSaved("The intervals were not saved");
    DebugGlobals::ExceptionReport("App.Methods.SavePrefs");
  }
}
