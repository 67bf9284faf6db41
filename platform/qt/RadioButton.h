#pragma once
#include <functional>
#include <string>

#include "platform/qt/Control.h"

class QRadioButton;

/// A radio button. The radio buttons of one window form one group: selecting one clears the
/// others. Action is raised on the button that becomes selected, by the user or by setting Value.
class RadioButton : public Control {
public:
  RadioButton();

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Value() const;
  /// Raises Action before returning when the button became selected.
  void SetValue(bool v);

  std::function<void()> Action;

private:
  QRadioButton* radio() const;
  bool quiet_ = false;
};
