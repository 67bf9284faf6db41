/*
 * Wraps a QPlainTextEdit whose public positions count code points, while Qt counts UTF-16 units;
 * the textpos helpers convert between the two. User edits reach TextChange and SelChange through
 * the widget's signals. Program changes go through change(), which sets quiet_ to mute those
 * signal handlers and then raises the events itself. selectionMoved keeps the last selection seen,
 * in Qt units, so SelChange fires only when start or length really moved, whichever path noticed
 * it.
 */
#include "platform/qt/TextArea.h"

#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/qt/TextPositions.h"

TextArea::TextArea() : Control(new QPlainTextEdit) {
  // These defaults match the header's fields: vertical bar on, horizontal bar off with wrapping,
  // and Tab moving the focus (AcceptTabs false).
  edit()->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  edit()->setTabChangesFocus(true);
  edit()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  applyPalette();
  // A single move can emit both cursorPositionChanged and selectionChanged. selectionMoved
  // collapses the pair into one SelChange.
  auto moved = [this] { userMoved(); };
  QObject::connect(edit(), &QPlainTextEdit::cursorPositionChanged, edit(), moved);
  QObject::connect(edit(), &QPlainTextEdit::selectionChanged, edit(), moved);
  QObject::connect(edit(), &QPlainTextEdit::textChanged, edit(), [this] {
    if (!quiet_) raise(TextChange, true);
  });
}

QPlainTextEdit* TextArea::edit() const { return static_cast<QPlainTextEdit*>(widget()); }

std::string TextArea::Text() const { return edit()->toPlainText().toStdString(); }

int TextArea::SelStart() const {
  const QTextCursor c = edit()->textCursor();
  // Example: the text starts with an emoji (two UTF-16 units); Qt position 2 becomes character 1.
  return textpos::toChars(edit()->toPlainText(), c.selectionStart());
}

int TextArea::SelLength() const {
  const QTextCursor c = edit()->textCursor();
  const QString text = edit()->toPlainText();
  // Both ends are converted, and the length is their difference in characters, not in units.
  return textpos::toChars(text, c.selectionEnd()) - textpos::toChars(text, c.selectionStart());
}

std::string TextArea::SelText() const {
  // Qt's selectedText uses paragraph separators for line ends; plain turns them back into "\n".
  return textpos::plain(edit()->textCursor().selectedText()).toStdString();
}

// Whether the selection or the insertion point moved since this was last asked. Compared in
// Qt's positions: turning them into characters would read the whole text.
bool TextArea::selectionMoved() {
  const QTextCursor c = edit()->textCursor();
  const int start = c.selectionStart(), length = c.selectionEnd() - c.selectionStart();
  if (start == lastStart_ && length == lastLength_) return false;
  lastStart_ = start;
  lastLength_ = length;
  return true;
}

// Runs a change made by the program: its events are raised here, before the setter returns,
// instead of from the widget's signals. `f` tells whether it changed the text.
template <class F>
void TextArea::change(F&& f) {
  quiet_ = true;
  bool textChanged = false;
  try {
    textChanged = f();
  } catch (...) {
    // quiet_ must be cleared before rethrowing. If it stayed set, every later user edit and move
    // would be ignored.
    quiet_ = false;
    throw;
  }
  quiet_ = false;
  // TextChange is raised before SelChange, each with false, where the signals pass true.
  if (textChanged) raise(TextChange, false);
  if (selectionMoved()) raise(SelChange, false);
}

void TextArea::userMoved() {
  if (quiet_) return;
  if (selectionMoved()) raise(SelChange, true);
}

void TextArea::SetText(const std::string& text) {
  change([&] {
    const QString fresh = QString::fromStdString(text);
    // The comparison is made before replacing. Setting the same text still replaces it and moves
    // the insertion point to the start, which can raise SelChange without TextChange.
    const bool differs = edit()->toPlainText() != fresh;
    edit()->setPlainText(fresh);
    return differs;
  });
}

void TextArea::SetSelStart(int v) {
  change([&] {
    const QString text = edit()->toPlainText();
    QTextCursor c = edit()->textCursor();
    // Without KeepAnchor the anchor moves too, so the selection collapses. toUnits clamps: -3
    // gives 0, and a value past the end gives the end.
    c.setPosition(textpos::toUnits(text, v));
    edit()->setTextCursor(c);
    return false;
  });
}

void TextArea::SetSelLength(int v) {
  change([&] {
    const QString text = edit()->toPlainText();
    QTextCursor c = edit()->textCursor();
    // The start is taken in characters so that v can be added in characters. Example: start 2 and
    // v 3 select characters 2 to 5; a negative v selects nothing.
    const int start = textpos::toChars(text, c.selectionStart());
    c.setPosition(textpos::toUnits(text, start));
    c.setPosition(textpos::toUnits(text, start + std::max(0, v)), QTextCursor::KeepAnchor);
    edit()->setTextCursor(c);
    return false;
  });
}

void TextArea::SetSelText(const std::string& text) {
  change([&] {
    QTextCursor c = edit()->textCursor();
    const QString inserted = QString::fromStdString(text);
    // Replacing "ab" with "ab" raises no TextChange. An empty text deletes the selection.
    const bool differs = textpos::plain(c.selectedText()) != inserted;
    c.insertText(inserted);
    // The edited copy is written back, so the widget's insertion point stands after the inserted
    // text.
    edit()->setTextCursor(c);
    return differs;
  });
}

void TextArea::InsertAtEnd(const std::string& text) {
  change([&] {
    QTextCursor c = edit()->textCursor();
    // Moves a cursor copy to the end without reading the text, so the cost depends only on the
    // inserted text.
    c.movePosition(QTextCursor::End);
    c.insertText(QString::fromStdString(text));
    edit()->setTextCursor(c);
    return !text.empty();
  });
}

// Asks the document instead of building the text with toPlainText.
bool TextArea::HasText() const { return !edit()->document()->isEmpty(); }

bool TextArea::ReadOnly() const { return edit()->isReadOnly(); }
void TextArea::SetReadOnly(bool v) { edit()->setReadOnly(v); }

void TextArea::SetScrollbarVertical(bool v) {
  scrollV_ = v;
  edit()->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TextArea::SetScrollbarHorizontal(bool v) {
  scrollH_ = v;
  edit()->setHorizontalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // With a horizontal bar, lines no longer wrap. Without one, they wrap at the widget's width so
  // none run past it.
  edit()->setLineWrapMode(v ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
}

bool TextArea::AcceptTabs() const { return !edit()->tabChangesFocus(); }
void TextArea::SetAcceptTabs(bool v) { edit()->setTabChangesFocus(!v); }

void TextArea::SetHideSelection(bool v) {
  hideSelection_ = v;
  applyPalette();
}

void TextArea::SetBorder(bool v) {
  border_ = v;
  edit()->setFrameShape(v ? QFrame::StyledPanel : QFrame::NoFrame);
}

void TextArea::SetTextColor(Color c) {
  textColor_ = c;
  applyPalette();
}

void TextArea::SetBackColor(Color c) {
  backColor_ = c;
  applyPalette();
}

void TextArea::applyPalette() {
  QPalette p = edit()->palette();
  const QColor text(textColor_.Red, textColor_.Green, textColor_.Blue);
  const QColor back(backColor_.Red, backColor_.Green, backColor_.Blue);
  // All three groups get the colours, so the text keeps them when unfocused or disabled.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::Base, back);
  }
  // The default palette, used to restore the style's inactive highlight.
  const QPalette fresh = QPalette();
  if (hideSelection_) {
    // Unfocused, the selection is drawn in the text's own colours, so it cannot be seen. The
    // active highlight is left as it is.
    p.setColor(QPalette::Inactive, QPalette::Highlight, back);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
  } else {
    p.setColor(QPalette::Inactive, QPalette::Highlight, fresh.color(QPalette::Inactive, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               fresh.color(QPalette::Inactive, QPalette::HighlightedText));
  }
  edit()->setPalette(p);
}
