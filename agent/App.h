#pragma once
#include "platform/Application.h"

/// The application object: start-up in Open, shut-down in Close.
class App : public Application {
 public:
  /// The start-up: window positions, intervals, the hiding timer, the status item and its menu.
  void Event_Open() override;
  /// The shut-down: saves the window positions and the intervals, removes the status item.
  void Event_Close() override;

 protected:
  /// Reads the interval file into Globals::g_DictInterval. True only when the file existed and
  /// was read to its end.
  bool LoadPrefs();
  /// Replaces the interval file by the contents of Globals::g_DictInterval.
  void SavePrefs();
};

/// The running application object as an App; throws NilObjectException when there is none.
App& TheApp();
