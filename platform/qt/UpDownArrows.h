#pragma once
#include <functional>

#include "platform/qt/Control.h"

class QToolButton;

/// A pair of small arrow buttons, one above the other. Holding an arrow down repeats its event.
class UpDownArrows : public Control {
public:
  UpDownArrows();

  /// Presses the upper (lower) arrow once, as the user would.
  void PushUp();
  void PushDown();

  std::function<void()> Up;
  std::function<void()> Down;

private:
  QToolButton* up_;
  QToolButton* down_;
};
