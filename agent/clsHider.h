#pragma once
#include <cstdint>
#include <string>

#include "platform/qt/Timer.h"

/// The hiding timer: once a second it hides every shown, hideable application other than the
/// frontmost one whose interval has come due. One tick counter, running 1 to 301, serves all
/// applications.
class clsHider : public Timer {
public:
  /// Starts the timer: 1000 ms, repeating.
  clsHider();
  /// Switches the timer off.
  ~clsHider() override;

  /// One tick: the timer is off while the sweep runs, and on again afterwards.
  void Event_Action() override;

protected:
  /// The number of processes that can be hidden.
  std::int32_t GetVisibleProcessCount();
  /// One sweep over all processes.
  virtual void HideApps();
  /// Minimises every window of the application `name` by a script; true when it ran.
  bool MinimizeAppWindows(const std::string& name);

  std::int32_t m_iInternalCounter = 0;

private:
  /// Tells the user, once, when the window manager leaves the hide requests undone.
  void sayOnceWhenMinimisingIsIgnored();
  bool toldMinimisingIgnored_ = false;
};
