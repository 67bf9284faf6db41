#include "agent/App.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>

#include "agent/Globals.h"
#include "agent/MyCocoaStatusItemMBS.h"
#include "agent/Pictures.h"
#include "agent/UpdateCheck.h"
#include "agent/UserModule.h"
#include "agent/WindowHooks.h"
#include "agent/clsHider.h"
#include "agent/clsQuitter.h"
#include "agent/modApplicationSupport.h"
#include "diagnostics/DebugGlobals.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"
#include "platform/qt/Picture.h"
#include "platform/qt/Window.h"
#include "store/plist.h"

using namespace Globals;

App::App() = default;
App::~App() = default;

void App::Event_Open() {
  try {
    // Every window of the program, its message boxes too, carries the tray's picture as its icon.
    // A picture that cannot be read is told when the tray item gets it (step 7).
    try {
      if (const Ref<Picture> picture = menuextra())
        platform::SetWindowIcon(NewNSImageMBS(picture, menuextraMask())->Image());
    } catch (const RuntimeException&) {
    }

    // 0. One instance per user and display: a second would hide windows too, and the last to
    // quit would overwrite the other's intervals. It touches no file on its way out.
    if (!instance_) {
      auto lock = std::make_unique<InstanceLock>();
      if (lock->HeldElsewhere()) {
        TellUser("Zimble Rave is already running.");
        g_Quitter = New<clsQuitter>();
        return;
      }
      // Unguarded, a second start would run beside this one.
      if (!lock->Failure().empty()) return cannotStart(lock->Failure());
      instance_ = std::move(lock);
    }

    // The folders for the settings and the data, made when missing: one found unusable only at
    // quit would lose every change of the session.
    if (const std::string problem = SpecialFolder::PreferencesProblem(); !problem.empty())
      return cannotStart("no folder for the settings: " + problem);
    if (const std::string problem = SpecialFolder::ApplicationDataProblem(); !problem.empty())
      return cannotStart("no folder for the data: " + problem);

    // 1. The window-position document, before any window can open. One that cannot be read is
    // left alone: windows open where the window system puts them, and nothing is saved over it.
    const FolderItemRef positions = SpecialFolder::Preferences()->Child("com.brackwen.duzozararo.windows");
    try {
      g_MyPList = New<plist>(positions);
      // The agent's frames are keys of a dictionary: any other root is no file of the agent's. One
      // that is not read in full is told once, with where its original is kept.
      g_MyPList->RequireDictionary();
      if (g_MyPList->KeepsOriginal()) TellUser(g_MyPList->errorMessage);
    } catch (const IOException& err) {
      unreadPositions_ = positions->AbsolutePath();
      TellUser(err.what());
    }
    // A quit while a message box, window or query of the start-up was up ends the start-up there:
    // each step that shows one is followed by this check.
    if (platform::Quitting()) return;

    // 2. The automatic update check; it queries at most once a day. Its marker file is not worth
    // stopping for.
    try {
      if (g_bAutoCheckForUpdates) UpdateCheck(true);
    } catch (const IOException& err) {
      TellUser(err.what());
    }
    if (platform::Quitting()) return;

    // 3. The agreement, asked for until the user accepts it.
    if (!modApplicationSupport::UserApplicationSupport()->Child("VI1dOdezar")->Exists()) {
      // Without the window there is no acceptance.
      if (!WindowHooks::AskAgreement || !WindowHooks::AskAgreement()) {
        g_Quitter = New<clsQuitter>();
        return;
      }
    }
    if (platform::Quitting()) return;

    // 4. The intervals; "General" first, so that the file can replace it.
    g_DictInterval = New<IntervalDictionary>();
    g_DictInterval->SetValue("General", 30);
    if (!LoadPrefs() && !platform::Quitting()) WindowHooks::Show(WindowHooks::ShowPrefs);
    if (platform::Quitting()) return;

    // 5. The hiding timer starts itself.
    g_Timer = New<clsHider>();

    // 6. The status item.
    g_StatusItem = New<MyCocoaStatusItemMBS>();
    if (!g_StatusItem || !g_StatusItem->Available()) {
      cannotStart("StatusItem not loaded. (no system tray on this display)", "StatusItem not loaded.");
      return;
    }
    try {
      g_StatusItem->CreateMenu();
    } catch (...) {
      // Whether the item stands is judged by its handle below.
    }
    // Showing the item waits for the tray to take it in.
    if (platform::Quitting()) return;
    if (!g_StatusItem || g_StatusItem->Handle() == 0) {
      cannotStart("Sorry, unable to create StatusItem. (the system tray did not take its icon in)",
                  "Sorry, unable to create StatusItem.");
      return;
    }

    // 7. Picture and menu.
    Ref<Picture> picture = menuextra();
    Ref<Picture> mask = menuextraMask();
    g_StatusItem->SetImage(NewNSImageMBS(picture, mask));
    g_StatusItem->SetHighlightMode(true);
    CreateStatusMenu();

    // 8. The birthday greeting.
    UserModule::BirthdayCheck();
  } catch (...) {
    DebugGlobals::ExceptionReport("App.Events.Open");
    // Without the hiding timer or the tray item the program would run on doing nothing.
    if (!g_Timer || !g_StatusItem) {
      cannotStart(CannotStartReason(*CurrentException(), "App.Events.Open"));
    }
  }
}

void App::cannotStart(const std::string& why, const std::string& shown) {
  const std::string text = "Zimble Rave cannot start: " + why;
  std::fprintf(stderr, "zimble-rave: %s\n", text.c_str());
  MsgBox(shown.empty() ? text : shown);
  startFailed_ = true;
  g_Quitter = New<clsQuitter>();
}

namespace {
// A frame of a stack with its symbol demangled: "App::Event_Open() (App.cpp:43)".
std::string readableFrame(const std::string& frame) {
  const std::size_t space = frame.find(' ');
  const std::string symbol = frame.substr(0, space);
  int status = -1;
  char* name = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
  const std::string readable = status == 0 && name ? std::string(name) : symbol;
  std::free(name);
  return space == std::string::npos ? readable : readable + frame.substr(space);
}
}  // namespace

std::string CannotStartReason(const RuntimeException& err, const std::string& location) {
  std::string text = err.ClassName();
  if (*err.what()) text += std::string(": ") + err.what();
  text += " (in " + location;
  if (!err.Stack().empty()) text += ", at " + readableFrame(err.Stack().front());
  return text + ")";
}

void App::Event_Close() {
  savedEverything_ = true;
  // Each file is saved on its own: one that cannot be written does not keep the other back.
  if (g_MyPList) {
    try {
      g_MyPList->Save();
      // Kept in another form than the file's own (XML for a binary file) is not saved as asked.
      if (g_MyPList->error) NotSaved(g_MyPList->errorMessage);
    } catch (const RuntimeException& err) {
      NotSaved(err.what());
    } catch (...) {
      NotSaved("The window positions were not saved");
    }
    g_MyPList = nullptr;
  } else if (!unreadPositions_.empty()) {
    NotSaved(unreadPositions_ + " was not saved: it could not be read at start-up");
  }
  if (g_DictInterval) SavePrefs();
  if (g_StatusItem) {
    g_StatusItem->Close();
    g_StatusItem = nullptr;
  }
}

void App::TellUser(const std::string& text) {
  std::fprintf(stderr, "zimble-rave: %s\n", text.c_str());
  MsgBox(text);
}

void App::NotSaved(const std::string& text) {
  savedEverything_ = false;
  std::fprintf(stderr, "zimble-rave: %s\n", text.c_str());
}

App& TheApp() {
  auto* app = dynamic_cast<App*>(&TheApplication());
  if (!app) throw IllegalCastException("the application object is not an App");
  return *app;
}
