#pragma once
#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/Exceptions.h"

class InstanceLock;

/// The application object: start-up in Open, shut-down in Close.
class App : public Application {
public:
  App();
  ~App() override;
  /// The start-up: window positions, intervals, the hiding timer, the status item and its menu.
  void Event_Open() override;
  /// The shut-down: saves the window positions and the intervals, each on its own, and removes
  /// the status item. A file that cannot be saved is reported on stderr with path and reason.
  void Event_Close() override;
  /// False when the last Close left a file unsaved; each such file was reported on stderr with
  /// its path and the reason.
  bool SavedEverything() const { return savedEverything_; }
  /// True when the start-up could not go on (no tray, or an error that left it half set up);
  /// the program then quits with a non-zero status. Declining the agreement is no failure.
  bool StartFailed() const { return startFailed_; }

protected:
  /// Reads the interval file into Globals::g_DictInterval. True only when the file existed and
  /// was read to its end. Blank lines are no names. A file that is there but cannot be read is
  /// told to the user with its path and the reason.
  bool LoadPrefs();
  /// Replaces the interval file by the contents of Globals::g_DictInterval. Blank names are left
  /// out and line ends in names become spaces, so that every key reads back as one. A file that
  /// LoadPrefs found but could not read is never replaced.
  void SavePrefs();

  /// Tells the user about a failure: a message box, and the same line on stderr.
  static void TellUser(const std::string& text);
  /// Reports on stderr a file that the shut-down left unsaved; SavedEverything turns false.
  void NotSaved(const std::string& text);

private:
  // Says on stderr "Zimble Rave cannot start: " and `why`, shows that (or `shown`, when given) in a
  // message box, and quits through the quit timer, the start-up having failed.
  void cannotStart(const std::string& why, const std::string& shown = "");

  bool savedEverything_ = true;
  bool startFailed_ = false;
  bool intervalFileUnreadable_ = false;
  // The window-position file that was there but could not be read; "" when it was read.
  std::string unreadPositions_;
  std::unique_ptr<InstanceLock> instance_;
};

/// Why the start-up cannot go on: what failed (the exception's class and message), where (the
/// handler's `location` and the frame that raised it).
std::string CannotStartReason(const RuntimeException& err, const std::string& location);

/// The running application object as an App; throws NilObjectException when there is none.
App& TheApp();
