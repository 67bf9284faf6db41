/*
 * Tests App::Event_Open and Event_Close and the globals they build and free, using the tray,
 * message box and host services that AgentTest records. The start-up order is checked: the
 * intervals are loaded, or the preferences window is shown when there is no file; the hiding timer
 * is made; then the tray item is shown with an image, highlight mode and menu. No tray, an item
 * the tray does not take, no settings or data folder, or a declined agreement each end in a
 * message and a single-shot quit timer, never a crash report. Close saves window positions, then
 * intervals, then removes the item, and ReleaseModuleGlobals frees the globals with the menu items
 * last.
 */
#include <sys/inotify.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "agent/Globals.h"
#include "agent/MyCocoaStatusItemMBS.h"
#include "agent/WindowHooks.h"
#include "agent/clsHider.h"
#include "agent/clsQuitter.h"
#include "tests/agent/AgentTestSupport.h"

namespace fs = std::filesystem;

namespace {
using Events = std::vector<std::string>;
using Globals::g_DictInterval;
using Globals::g_Quitter;
using Globals::g_StatusItem;
using Globals::g_Timer;

class StartUp : public AgentTest {};
}  // namespace

TEST_F(StartUp, ACompleteStartUpRunsTheStepsInOrder) {
  // What exists when the preferences window and the tray are first asked for.
  std::vector<std::pair<std::string, int>> dictWhenPrefsShown;
  bool timerBeforeTray = false;
  // The hook captures the dictionary as it stands when the window is asked for and checks that no
  // timer exists yet, which puts the preferences before the timer.
  WindowHooks::ShowPrefs = [&] {
    ++prefsShown;
    dictWhenPrefsShown = intervals();
    EXPECT_TRUE(g_Timer.IsNil());
  };
  // Available is the first tray call, so a timer present at that moment shows that the timer is
  // made before the tray item.
  statusBar->onEvent = [&](const std::string& e) {
    if (e == "Available") timerBeforeTray = !g_Timer.IsNil();
  };

  app.Event_Open();

  EXPECT_EQ(prefsShown, 1);  // no interval file yet
  EXPECT_EQ(dictWhenPrefsShown, (std::vector<std::pair<std::string, int>>{{"General", 30}}));
  EXPECT_TRUE(timerBeforeTray);
  EXPECT_EQ(g_Timer->Mode(), Timer::ModeMultiple);
  // The full event list pins the order of the tray calls, so any reordering of the start-up steps
  // fails here.
  EXPECT_EQ(statusBar->events, (Events{"Available", "CreateItem", "Show", "SetImage", "SetHighlightMode",
                                       "SetMenu", "SetMenu"}));
  EXPECT_TRUE(statusBar->shown);
  EXPECT_FALSE(statusBar->image.isNull());
  EXPECT_TRUE(statusBar->highlightMode);
  ASSERT_FALSE(statusBar->menu.IsNil());
  EXPECT_EQ(statusBar->menu->Count(), 5);
  EXPECT_TRUE(messages->messages.empty());
  EXPECT_TRUE(g_Quitter.IsNil());
  EXPECT_TRUE(RecordedReports().empty());
}

TEST_F(StartUp, IntervalsComeFromTheFileAndAnEmptyFileShowsNoPreferences) {
  WriteFileText(intervalFile(), "General\n12\nXTerm\n301\n");
  app.Event_Open();
  EXPECT_EQ(prefsShown, 0);
  EXPECT_EQ(intervals(), (std::vector<std::pair<std::string, int>>{{"General", 12}, {"XTerm", 301}}));

  // Releasing the globals lets the second Event_Open start over; an empty file still counts as
  // present, so the preferences window stays unshown.
  Globals::ReleaseModuleGlobals();
  WriteFileText(intervalFile(), "");
  app.Event_Open();
  EXPECT_EQ(prefsShown, 0);
}

TEST_F(StartUp, WithoutATrayItSaysSoAndQuitsThroughTheQuitTimer) {
  // With no tray the start-up stops after the Available query: no item is created or shown.
  statusBar->available = false;
  testing::internal::CaptureStderr();
  app.Event_Open();
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "zimble-rave: Zimble Rave cannot start: StatusItem not loaded. (no system tray on this display)\n");
  EXPECT_EQ(messages->messages, std::vector<std::string>{"StatusItem not loaded."});
  EXPECT_TRUE(app.StartFailed());
  ASSERT_FALSE(g_Quitter.IsNil());
  // The quit comes 500 ms later through a single-shot timer instead of at once, so host->quits
  // stays empty until the timer is fired by hand below.
  EXPECT_EQ(g_Quitter->Period(), 500);
  EXPECT_EQ(g_Quitter->Mode(), Timer::ModeSingle);
  EXPECT_TRUE(g_Quitter->Enabled());
  EXPECT_EQ(statusBar->events, Events{"Available"});
  EXPECT_EQ(g_Timer->Mode(), Timer::ModeMultiple);  // keeps hiding until the quit
  EXPECT_TRUE(host->quits.empty());

  g_Quitter->Fire();
  EXPECT_EQ(host->quits, std::vector<int>{0});
  // Closing after the failed start still writes the intervals, because the dictionary was loaded
  // before the tray was checked.
  app.Event_Close();
  EXPECT_EQ(ReadFileText(intervalFile()), "General\n30\n");
  EXPECT_TRUE(g_StatusItem.IsNil());
}

TEST_F(StartUp, AnItemThatDoesNotStandInTheTraySaysSoAndQuits) {
  struct Case {
    const char* name;
    std::uintptr_t handle;
    bool throws;
    bool completes;
  };
  // The item counts as placed when Handle is nonzero after Show. An exception from Show alone does
  // not fail the start-up, as the third case shows with handle 7.
  for (const Case& c : {Case{"no handle", 0, false, false}, Case{"no handle, raised", 0, true, false},
                        Case{"raised but standing", 7, true, true}}) {
    SCOPED_TRACE(c.name);
    Globals::ReleaseModuleGlobals();
    messages->messages.clear();
    statusBar->events.clear();
    statusBar->handleWhenShown = c.handle;
    statusBar->throwOnShow = c.throws;
    testing::internal::CaptureStderr();
    app.Event_Open();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              c.completes ? ""
                          : "zimble-rave: Zimble Rave cannot start: Sorry, unable to create StatusItem. (the "
                            "system tray did not take its icon in)\n");
    EXPECT_TRUE(RecordedReports().empty());  // a failure to place the item is never reported
    if (c.completes) {
      EXPECT_TRUE(messages->messages.empty());
      EXPECT_TRUE(g_Quitter.IsNil());
      EXPECT_EQ(Globals::items.size(), 8u);
    } else {
      EXPECT_EQ(messages->messages, std::vector<std::string>{"Sorry, unable to create StatusItem."});
      EXPECT_FALSE(g_Quitter.IsNil());
      // A failed placement stops right after Show: no image, highlight mode or menu is set.
      EXPECT_EQ(statusBar->events, (Events{"Available", "CreateItem", "Show"}));
    }
  }
}

TEST_F(StartUp, AnExceptionInBuildingTheMenuIsReportedAndTheProgramRunsOn) {
  // The exception from SetMenu is caught at the Open event and reported under App.Events.Open; no
  // quit timer is made, and the hiding timer already exists.
  statusBar->throwOnSetMenu = true;
  app.Event_Open();
  EXPECT_EQ(RecordedReports(), (std::vector<RecordedReport>{{"App.Events.Open", "RuntimeException"}}));
  EXPECT_TRUE(g_Quitter.IsNil());
  EXPECT_FALSE(g_Timer.IsNil());
}

TEST_F(StartUp, WithoutAFolderForTheSettingsOrTheDataNothingIsSetUpAndItSaysWhatWhereAndWhy) {
  const std::string file = (home.root / "file").string();
  const std::string neither = "neither XDG_CONFIG_HOME nor HOME is set to an absolute path";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string said;  // after "Zimble Rave cannot start: "
  };
  // Each case breaks one folder lookup. A path that is a file, or lies under a file, fails with
  // its system error text, and the message names the path and the variable it came from. When no
  // absolute variable exists, the message names the lookup order instead.
  const std::vector<Case> cases = {
      {"settings: a file", [&] { setenv("XDG_CONFIG_HOME", file.c_str(), 1); },
       "no folder for the settings: " + file + ": Not a directory (from XDG_CONFIG_HOME)"},
      {"settings: under a file", [&] { setenv("XDG_CONFIG_HOME", (file + "/cfg").c_str(), 1); },
       "no folder for the settings: " + file + "/cfg: Not a directory (from XDG_CONFIG_HOME)"},
      {"settings: cannot be made", [] { setenv("XDG_CONFIG_HOME", "/proc/x/cfg", 1); },
       "no folder for the settings: /proc/x/cfg: No such file or directory (from XDG_CONFIG_HOME)"},
      {"settings: ~/.config a file",
       [&] {
         unsetenv("XDG_CONFIG_HOME");
         fs::remove_all(home.root / ".config");
         WriteFileText(home.root / ".config", "x");
       },
       "no folder for the settings: " + (home.root / ".config").string() + ": Not a directory (from HOME)"},
      {"no HOME",
       [] {
         unsetenv("XDG_CONFIG_HOME");
         unsetenv("HOME");
       },
       "no folder for the settings: $XDG_CONFIG_HOME, else ~/.config: " + neither},
      {"relative HOME, relative XDG_CONFIG_HOME",
       [] {
         // Relative values count as unset even though they would resolve under the working folder;
         // the check that home.root/cfg does not exist confirms that nothing was made there.
         setenv("XDG_CONFIG_HOME", "cfg", 1);
         setenv("HOME", ".", 1);
       },
       "no folder for the settings: $XDG_CONFIG_HOME, else ~/.config: " + neither},
      {"data: a file", [&] { setenv("XDG_DATA_HOME", file.c_str(), 1); },
       "no folder for the data: " + file + ": Not a directory (from XDG_DATA_HOME)"},
      {"data: no HOME",
       [] {
         unsetenv("XDG_DATA_HOME");
         unsetenv("HOME");
       },
       "no folder for the data: $XDG_DATA_HOME, else ~/.local/share: neither XDG_DATA_HOME nor HOME is set "
       "to an absolute path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every pass restores all three variables and a fresh config folder before its own
    // arrangement, so one case's breakage does not reach the next.
    setenv("HOME", home.root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.config().c_str(), 1);
    setenv("XDG_DATA_HOME", home.data().c_str(), 1);
    fs::remove_all(home.config());
    fs::create_directory(home.config());
    WriteFileText(file, "x");
    c.arrange();
    const fs::path cwd = fs::current_path();
    // The working folder is moved to home.root so that a relative XDG_CONFIG_HOME, if it were
    // used, would create home.root/cfg.
    fs::current_path(home.root);
    Globals::ReleaseModuleGlobals();
    messages->messages.clear();
    statusBar->events.clear();
    // A fresh TestApp with app's resources is used on every pass, so no start-up state carries
    // over between cases.
    TestApp run;
    run.resources = app.resources;
    testing::internal::CaptureStderr();
    run.Event_Open();
    const std::string err = testing::internal::GetCapturedStderr();
    fs::current_path(cwd);
    const std::string said = "Zimble Rave cannot start: " + c.said;
    EXPECT_EQ(messages->messages, std::vector<std::string>{said});
    EXPECT_EQ(err, "zimble-rave: " + said + "\n");
    EXPECT_TRUE(RecordedReports().empty());  // no crash report, no message log window
    EXPECT_TRUE(g_DictInterval.IsNil());
    EXPECT_TRUE(g_Timer.IsNil());
    EXPECT_TRUE(statusBar->events.empty());
    EXPECT_TRUE(run.StartFailed());
    EXPECT_FALSE(g_Quitter.IsNil());
    // The blocking file keeps its content: the lookup neither removes nor overwrites it.
    EXPECT_EQ(ReadFileText(file), "x");
    EXPECT_FALSE(fs::exists(home.root / "cfg"));                         // nothing under the working folder
    EXPECT_FALSE(fs::exists(home.data() / "Brackwen/ZA1xUpdateCheck"));  // no update check either
  }
}

TEST_F(StartUp, DecliningTheAgreementQuitsHidingNothingAndSavesOnlyTheWindowPositions) {
  // Without this file Event_Open asks for the agreement, and the hook below answers no.
  std::filesystem::remove(home.data() / "Brackwen" / "VI1dOdezar");
  int asked = 0;
  WindowHooks::AskAgreement = [&] { return ++asked, false; };
  app.Event_Open();
  WindowHooks::AskAgreement = nullptr;
  EXPECT_EQ(asked, 1);
  ASSERT_FALSE(g_Quitter.IsNil());
  EXPECT_TRUE(g_DictInterval.IsNil() && g_Timer.IsNil() && g_StatusItem.IsNil());
  EXPECT_TRUE(statusBar->events.empty());
  EXPECT_EQ(prefsShown, 0);
  // Declining is not a failed start: StartFailed stays false, yet the quit timer is made and
  // nothing else is set up.
  EXPECT_FALSE(app.StartFailed());
  g_Quitter->Fire();
  EXPECT_EQ(host->quits, std::vector<int>{0});
  app.Event_Close();
  EXPECT_TRUE(app.SavedEverything());
  std::set<std::string> written;  // the user's files; the instance lock is none of them
  for (const auto& folder : {home.config(), home.data()})
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
      if (e.is_regular_file()) written.insert(std::filesystem::relative(e.path(), home.root));
  // No interval file appears because the dictionary was never made.
  EXPECT_EQ(written, (std::set<std::string>{".config/com.brackwen.duzozararo.windows",
                                            ".local/share/Brackwen/ZA1xUpdateCheck"}));
}

TEST_F(StartUp, CloseSavesPositionsThenIntervalsThenTheItemLeavesTheTray) {
  app.Event_Open();
  ASSERT_FALSE(Globals::g_MyPList.IsNil());
  g_DictInterval->SetValue("XTerm", 0);
  const auto positions = home.config() / "com.brackwen.duzozararo.windows";
  // The order of the saves as the folder saw them: each file is renamed into place whole.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(inotify_add_watch(watch, home.config().c_str(), IN_MOVED_TO), 0);
  bool bothWritten = false;
  statusBar->onEvent = [&](const std::string& e) {
    // Both files must already exist at the tray item's Close call, so both saves come before the
    // item leaves the tray.
    if (e == "Close")
      bothWritten = std::filesystem::exists(positions) && std::filesystem::exists(intervalFile());
  };
  app.Event_Close();
  EXPECT_TRUE(bothWritten);
  std::vector<std::string> renamed;
  // One read into 4096 bytes is enough for two events. Each record is a fixed header followed by
  // len bytes of name, so the loop steps by sizeof(inotify_event) + len.
  alignas(inotify_event) char events[4096];
  const ssize_t size = read(watch, events, sizeof events);
  for (ssize_t at = 0; at < size;) {
    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
    renamed.emplace_back(event->name);
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  close(watch);
  EXPECT_EQ(renamed, (std::vector<std::string>{positions.filename(), intervalFile().filename()}));
  EXPECT_TRUE(Globals::g_MyPList.IsNil());
  EXPECT_TRUE(statusBar->closed);
  EXPECT_TRUE(g_StatusItem.IsNil());
  // XTerm with 0 follows General in insertion order, so a zero interval is saved like any other.
  EXPECT_EQ(ReadFileText(intervalFile()), "General\n30\nXTerm\n0\n");
  EXPECT_EQ(ReadFileText(positions).rfind("<?xml", 0), 0u);
}

TEST_F(StartUp, CloseAfterAnIncompleteStartUpWritesNothingItHasNot) {
  // No Event_Open ran, so no dictionary or item exists: Close writes no interval file and makes no
  // tray call.
  app.Event_Close();
  EXPECT_FALSE(std::filesystem::exists(intervalFile()));
  EXPECT_TRUE(statusBar->events.empty());
}

TEST_F(StartUp, QuitGoesThroughTheQuitTimerAndALaterQuitReplacesTheEarlier) {
  Globals::HandleMenuItemSelection(3);
  ASSERT_FALSE(g_Quitter.IsNil());
  EXPECT_TRUE(host->quits.empty());
  // The weak pointer does not keep the first timer alive, so expired() shows whether the second
  // selection freed it.
  std::weak_ptr<clsQuitter> first = g_Quitter.shared();
  Globals::HandleMenuItemSelection(3);
  EXPECT_TRUE(first.expired());  // freed, so it never ticks
  g_Quitter->Fire();
  EXPECT_EQ(host->quits, std::vector<int>{0});
}

namespace {
// What still existed when the hiding timer was freed.
struct Seen {
  bool dict, quitter, item, items;
} g_seen;

// Installed as g_Timer, its destructor records which other globals are still set when the hiding
// timer is freed.
struct ReleaseProbe : clsHider {
  ~ReleaseProbe() override {
    g_seen = {!g_DictInterval.IsNil(), !g_Quitter.IsNil(), !g_StatusItem.IsNil(), !Globals::items.empty()};
  }
};
}  // namespace

TEST_F(StartUp, ModuleGlobalsAreReleasedInTheirOrder) {
  app.Event_Open();
  g_Quitter = New<clsQuitter>();
  g_Timer = New<ReleaseProbe>();
  Globals::ReleaseModuleGlobals();
  // The dictionary, quit timer and status item are already gone when the timer is freed, but the
  // menu items still exist, so they are released after it.
  EXPECT_FALSE(g_seen.dict);
  EXPECT_FALSE(g_seen.quitter);
  EXPECT_FALSE(g_seen.item);
  EXPECT_TRUE(g_seen.items);  // the menu items go last
  EXPECT_TRUE(Globals::items.empty());
  EXPECT_TRUE(g_Timer.IsNil());
}

TEST_F(StartUp, TheAppAccessorGivesTheApplicationObject) { EXPECT_EQ(&TheApp(), &app); }
