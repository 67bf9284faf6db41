#pragma once
#include <functional>
#include <string>

#include "platform/Color.h"
#include "platform/qt/Control.h"

class QPlainTextEdit;

/// A multi-line plain-text field. Positions and lengths count characters (code points), and the
/// line end in its text is "\n".
class TextArea : public Control {
public:
  TextArea();

  std::string Text() const;
  /// Replaces the whole text; the insertion point goes to the start.
  void SetText(const std::string& text);

  /// Start of the selection (the insertion point when nothing is selected).
  int SelStart() const;
  /// Places the insertion point at `v` (clamped to the text) and selects nothing.
  void SetSelStart(int v);
  int SelLength() const;
  /// Selects `v` characters from SelStart on (clamped to the text).
  void SetSelLength(int v);
  /// The selected text.
  std::string SelText() const;
  /// Replaces the selection with `text`; the insertion point then stands after it.
  void SetSelText(const std::string& text);
  /// What SetSelStart(length of the text), SetSelLength(0) and SetSelText(text) do together,
  /// whatever was selected before, in time that grows with `text` only, not with the text
  /// already there.
  void InsertAtEnd(const std::string& text);
  /// Whether the text is not empty, without reading it.
  bool HasText() const;

  bool ReadOnly() const;
  void SetReadOnly(bool v);
  /// The text area is always multi-line; kept for the layout.
  bool Multiline() const { return true; }
  bool ScrollbarVertical() const { return scrollV_; }
  void SetScrollbarVertical(bool v);
  bool ScrollbarHorizontal() const { return scrollH_; }
  void SetScrollbarHorizontal(bool v);
  /// Whether Tab is typed into the text rather than moving the focus on.
  bool AcceptTabs() const;
  void SetAcceptTabs(bool v);
  /// Whether the selection is hidden while the text area does not have the focus.
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool v);
  bool Border() const { return border_; }
  void SetBorder(bool v);
  /// Kept for the layout: the text is always plain, and the focus ring is the style's.
  bool Styled() const { return false; }
  bool UseFocusRing() const { return useFocusRing_; }
  void SetUseFocusRing(bool v) { useFocusRing_ = v; }
  /// Maximum length in characters, 0 for none. Kept for the layout; not enforced.
  int LimitText() const { return limitText_; }
  void SetLimitText(int v) { limitText_ = v; }
  Color TextColor() const { return textColor_; }
  void SetTextColor(Color c);
  Color BackColor() const { return backColor_; }
  void SetBackColor(Color c);

  /// The selection or the insertion point moved.
  std::function<void()> SelChange;
  /// The text changed.
  std::function<void()> TextChange;

private:
  QPlainTextEdit* edit() const;
  void applyPalette();
  void userMoved();
  template <class F>
  void change(F&& f);
  bool selectionMoved();

  bool scrollV_ = true, scrollH_ = false, hideSelection_ = true, border_ = true, useFocusRing_ = true;
  int limitText_ = 0;
  Color textColor_{0, 0, 0};
  Color backColor_{255, 255, 255};
  bool quiet_ = false;
  int lastStart_ = 0, lastLength_ = 0;  // in Qt's positions (UTF-16 units), cheap to read
};
