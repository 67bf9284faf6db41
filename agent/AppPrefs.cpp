#include <cstdint>
#include <string_view>

#include "agent/App.h"
#include "agent/Globals.h"
#include "diagnostics/DebugGlobals.h"
#include "platform/Processes.h"
#include "platform/Text.h"
#include "platform/TextStream.h"

namespace {
constexpr const char* kIntervalFile = "com.brackwen.zimbleinterval";

// A line of blanks only names nothing: a stray one must not shift the pairs after it.
bool isBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// The number at the start of `text` as Val reads it, cut to a whole 32-bit number.
std::int32_t intervalValue(const std::string& text) { return ToInt32(Val(text)); }
}  // namespace

bool App::LoadPrefs() {
  bool result = false;
  try {
    const FolderItemRef file = SpecialFolder::Preferences()->Child(kIntervalFile);
    if (!file->Exists()) return false;
    Ref<TextInputStream> in;
    try {
      in = TextInputStream::Open(file);
    } catch (const IOException& err) {
      // Defaults saved over it at quit would lose every interval the user set.
      intervalFileUnreadable_ = true;
      TellUser(err.what());
      // A quit while the message was up leaves the report out: nothing follows a quit.
      if (platform::Quitting()) return false;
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
