#pragma once
#include <functional>
#include <string>

#include "platform/qt/Control.h"

class QPushButton;

/// A push button. Action is raised when the user presses it.
class PushButton : public Control {
public:
  PushButton();

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  /// The default button is pressed by Return, the cancel button by Escape, when the control
  /// that has the keyboard focus does not take the key itself.
  bool Default() const { return default_; }
  void SetDefault(bool v);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v) { cancel_ = v; }

  /// Presses the button as the user would (when it is enabled): raises Action from the loop.
  void Push();

  std::function<void()> Action;

private:
  QPushButton* button() const;
  bool default_ = false;
  bool cancel_ = false;
};
