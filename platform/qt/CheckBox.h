#pragma once
#include <functional>
#include <string>

#include "platform/qt/Control.h"

class QCheckBox;

/// A check box. Action is raised whenever Value changes, by the user or by setting it.
class CheckBox : public Control {
public:
  CheckBox();

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Value() const;
  /// Raises Action before returning when the value changed.
  void SetValue(bool v);

  std::function<void()> Action;

private:
  QCheckBox* box() const;
  bool quiet_ = false;
};
