#pragma once
#include <string>

#include "platform/Color.h"
#include "platform/qt/Control.h"

class QLabel;

/// A label. Its text is shown as plain text; "\r" and "\r\n" break lines like "\n".
class StaticText : public Control {
public:
  StaticText();

  std::string Text() const { return text_; }
  void SetText(const std::string& text);
  /// The same as Text.
  std::string Caption() const { return text_; }
  void SetCaption(const std::string& text) { SetText(text); }

  bool Multiline() const { return multiline_; }
  void SetMultiline(bool v);
  /// 0 left, 1 centred, 2 right.
  int TextAlign() const { return textAlign_; }
  void SetTextAlign(int code);
  Color TextColor() const { return textColor_; }
  void SetTextColor(Color c);
  /// Whether the user can select the text with the mouse.
  bool Selectable() const { return selectable_; }
  void SetSelectable(bool v);
  /// Whether the window shows through; otherwise the label fills its frame with the window's
  /// background.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);

private:
  QLabel* label() const;
  void applyText();
  std::string text_;
  bool multiline_ = false;
  int textAlign_ = 0;
  Color textColor_{0, 0, 0};
  bool selectable_ = false;
  bool transparent_ = false;
};
