#include <cstdint>

#include "agent/App.h"
#include "agent/Globals.h"
#include "diagnostics/DebugGlobals.h"
#include "platform/Text.h"
#include "platform/TextStream.h"

namespace {
constexpr const char* kIntervalFile = "com.brackwen.zimbleinterval";

// The number at the start of `text` as Val reads it, cut to a whole 32-bit number.
std::int32_t intervalValue(const std::string& text) { return ToInt32(Val(text)); }
}  // namespace

bool App::LoadPrefs() {
  bool result = false;
  try {
    const FolderItemRef file = SpecialFolder::Preferences()->Child(kIntervalFile);
    if (!file->Exists()) return false;
    auto in = TextInputStream::Open(file);
    while (!in->Eof()) {
      const std::string key = in->ReadLine();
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
    // The new text replaces the file whole on Close; a failure leaves the old file as it was.
    auto out = TextOutputStream::Create(file);
    const IntervalDictionary& intervals = *Globals::g_DictInterval;
    for (std::size_t i = 0; i < intervals.Count(); ++i) {
      const std::string key = intervals.Key(i);
      const std::int32_t value = intervals.Value(key);
      out->WriteLine(key);
      out->WriteLine(std::to_string(value));
      YieldToBackgroundTasks();
    }
    out->Close();
  } catch (...) {
    DebugGlobals::ExceptionReport("App.Methods.SavePrefs");
  }
}
