#pragma once
#include <functional>
#include <string>

#include "platform/qt/Control.h"

class QLineEdit;

/// A one-line text field. TextChange is raised whenever the text changes, by the user or by
/// setting Text.
class EditField : public Control {
public:
  EditField();

  std::string Text() const;
  /// Raises TextChange before returning when the text changed.
  void SetText(const std::string& text);

  std::function<void()> TextChange;

private:
  QLineEdit* edit() const;
  bool quiet_ = false;
};
