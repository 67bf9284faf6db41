/*
 * Shows a std::string in a QLabel as plain text, keeping the raw text in text_. Each change to the
 * text or to Multiline re-derives what is shown from text_, so lines hidden in one-line mode
 * return when Multiline is turned on.
 */
#include "platform/qt/StaticText.h"

#include <QLabel>
#include <QPalette>

StaticText::StaticText() : Control(new QLabel) {
  // Plain format keeps the label from reading the text as markup.
  label()->setTextFormat(Qt::PlainText);
  // Filled background by default, matching transparent_ = false.
  label()->setAutoFillBackground(true);
  SetTextAlign(0);
  SetTextColor(textColor_);
}

QLabel* StaticText::label() const { return static_cast<QLabel*>(widget()); }

void StaticText::SetText(const std::string& text) {
  text_ = text;
  applyText();
}

void StaticText::applyText() {
  QString shown = QString::fromStdString(text_);
  // "\r\n" is replaced before lone "\r"; in the other order "\r\n" would become two line ends.
  // Example: "a\r\nb" becomes "a\nb", and one-line mode shows "a".
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shown.replace(QChar('\r'), QChar('\n'));
  // One line: what follows the first line end is not shown.
  if (!multiline_) shown = shown.section(QChar('\n'), 0, 0);
  label()->setText(shown);
}

void StaticText::SetMultiline(bool v) {
  multiline_ = v;
  label()->setWordWrap(v);
  applyText();
}

void StaticText::SetTextAlign(int code) {
  textAlign_ = code;
  Qt::Alignment h = Qt::AlignLeft;
  if (code == 1)
    h = Qt::AlignHCenter;
  else if (code == 2)
    h = Qt::AlignRight;
  label()->setAlignment(h | Qt::AlignTop);
}

void StaticText::SetTextColor(Color c) {
  textColor_ = c;
  QPalette p = label()->palette();
  // QLabel draws its text in the WindowText role.
  p.setColor(QPalette::WindowText, QColor(c.Red, c.Green, c.Blue));
  label()->setPalette(p);
}

void StaticText::SetSelectable(bool v) {
  selectable_ = v;
  label()->setTextInteractionFlags(v ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

void StaticText::SetTransparent(bool v) {
  transparent_ = v;
  label()->setAutoFillBackground(!v);
}
