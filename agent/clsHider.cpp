/*
 * Hides other applications on a schedule: a repeating timer ticks, and each tick switches the
 * timer off, advances a counter, walks the process list and hides every shown application that is
 * not in front and whose interval is due, then switches the timer on again. Intervals come from
 * Globals::g_DictInterval by process name, with "General" used otherwise. IsProcessVisible decides
 * which processes are ordinary applications, for hiding and for the count.
 */
#include "agent/clsHider.h"

#include "agent/Globals.h"
#include "diagnostics/DebugGlobals.h"
#include "platform/Application.h"
#include "platform/MessageBox.h"
#include "platform/Processes.h"
#include "platform/Scripting.h"
#include "platform/Services.h"
#include "platform/Text.h"

namespace {
constexpr std::int32_t kNever = 301;
constexpr std::int32_t kCycle = 301;
}  // namespace

clsHider::clsHider() {
  try {
    SetPeriod(1000);
    SetMode(ModeMultiple);
    SetEnabled(true);
  } catch (...) {
    DebugGlobals::ExceptionReport("clsHider.Methods.Constructor");
  }
}

clsHider::~clsHider() {
  try {
    SetMode(ModeOff);
  } catch (...) {
    DebugGlobals::ExceptionReport("clsHider.Methods.Destructor");
  }
}

// The timer is off while the tick runs and comes back on only when the tick ends without a quit or
// an exception.
void clsHider::Event_Action() {
  try {
    SetMode(ModeOff);
    ++m_iInternalCounter;
    HideApps();
    sayOnceWhenMinimisingIsIgnored();
    // The message waits for the user; a quit meanwhile leaves the timer off.
    if (platform::Quitting()) return;
    // The counter runs 1 to 301: the tick that used 301 resets it to 0, and the next increment
    // gives 1.
    if (m_iInternalCounter >= kCycle) m_iInternalCounter = 0;
    SetMode(ModeMultiple);
  } catch (...) {
    // The timer stays off: no further ticks.
    DebugGlobals::ExceptionReport("clsHider.Events.Action");
  }
}

// Shown at most once per hider object; with no process service the flag stays unset, so a later
// tick checks again.
void clsHider::sayOnceWhenMinimisingIsIgnored() {
  if (toldMinimisingIgnored_) return;
  const auto& processes = platform::services().processes;
  if (!processes || !processes->MinimisingIgnored()) return;
  toldMinimisingIgnored_ = true;
  MsgBox("This window manager does not minimise windows, so Zimble Rave cannot hide other applications.");
}

void clsHider::HideApps() {
  try {
    auto p = New<ProcessMBS>();
    // Without a window manager the list is empty: nothing to look at.
    if (!p->GetFirstProcess()) return;
    do {
      // The application in front is never hidden.
      if (!p->FrontProcess()) {
        const std::string name = p->Name();
        const IntervalDictionary& intervals = *Globals::g_DictInterval;
        // Example: k 30 hides at counter 30, 60 and 90, since 61 % 30 is 1; k 0 is due on every
        // tick; k 301 never, whatever the counter.
        const std::int32_t k = intervals.HasKey(name) ? intervals.Value(name) : intervals.Value("General");
        const std::int32_t c = m_iInternalCounter;
        const std::int32_t r = k != 0 ? c % k : c;
        const bool due = (r == 0 || k == 0) && k != kNever;
        if (due && p->Visible() && Globals::IsProcessVisible(p)) p->SetVisible(false);
      }
      YieldToBackgroundTasks();
    } while (p->GetNextProcess());
  } catch (...) {
    DebugGlobals::ExceptionReport("clsHider.Methods.HideApps");
  }
}

// Counts processes IsProcessVisible accepts, hidden ones and the front one included; unlike
// HideApps, exceptions pass to the caller.
std::int32_t clsHider::GetVisibleProcessCount() {
  std::int32_t count = 0;
  auto p = New<ProcessMBS>();
  if (!p->GetFirstProcess()) return 0;
  do {
    if (Globals::IsProcessVisible(p)) ++count;
    YieldToBackgroundTasks();
  } while (p->GetNextProcess());
  return count;
}

bool clsHider::MinimizeAppWindows(const std::string& name) {
  try {
    AppleScriptMBS script;
    // The name goes in as it is: one with a double quote does not compile, and the result is false.
    const std::string lines[] = {"tell application \"" + name + "\"",
                                 "   repeat with w in (get every window)",
                                 "      set miniaturized of w to true", "   end repeat", "end tell"};
    std::string text;
    // The lines are joined with carriage returns; the result is true only when the script's last
    // error is 0, and any exception gives false.
    for (const std::string& line : lines) text += (text.empty() ? "" : "\r") + line;
    script.UnicodeText = true;
    script.Compile(Utf8ToUtf16(text));
    script.Execute();
    return script.Lasterror() == 0;
  } catch (...) {
    DebugGlobals::ExceptionReport("clsHider.Methods.MinimizeAppWindows");
    return false;
  }
}

namespace Globals {
// A process without an information dictionary counts as visible; either flag present as a true
// boolean makes it not visible, and a flag of any other type is ignored.
bool IsProcessVisible(const Ref<ProcessMBS>& p) {
  const auto uiElement = NewCFStringMBS("LSUIElement");
  const auto backgroundOnly = NewCFStringMBS("LSBackgroundOnly");
  bool result = true;
  const Ref<CFObjectMBS> info = p->ProcessInformationCFDictionary();
  if (info) {
    const auto* dict = dynamic_cast<const CFDictionaryMBS*>(info.raw());
    if (!dict) throw IllegalCastException("the information dictionary is not a dictionary");
    auto counts = [&](const Ref<CFStringMBS>& key) {
      const Ref<CFObjectMBS> value = dict->Value(key);
      const auto* flag = dynamic_cast<const CFBooleanMBS*>(value.raw());
      return flag && flag->Value();
    };
    if (counts(backgroundOnly)) result = false;
    if (counts(uiElement)) result = false;
  }
  return result;
}
}  // namespace Globals
