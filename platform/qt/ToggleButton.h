#pragma once
#include <functional>
#include <string>

#include "platform/qt/Control.h"

class QAbstractButton;

/// A button with a caption that is on or off: what CheckBox and RadioButton share.
class ToggleButton : public Control {
public:
  bool Value() const;
  /// Raises Action before returning when the change is one that raises it (see announces).
  void SetValue(bool v);

  std::function<void()> Action;

protected:
  explicit ToggleButton(QAbstractButton* button);
  /// Whether turning the button `on` (or off) raises Action.
  virtual bool announces(bool on) const = 0;
  /// Turns the button on or off.
  virtual void turn(bool on);
  QAbstractButton* button() const;

private:
  bool quiet_ = false;
};
