#pragma once
#include <QString>

/// Conversions between the framework's character positions (code points) and Qt's positions
/// (UTF-16 units).
namespace textpos {

/// The number of characters in the first `units` UTF-16 units of `text`.
inline int toChars(const QString& text, int units) {
  int chars = 0;
  for (int i = 0; i < units && i < text.size(); ++i) {
    if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) ++chars;
  }
  return chars;
}

/// The UTF-16 position of character `chars` of `text`, clamped to the text.
inline int toUnits(const QString& text, int chars) {
  if (chars <= 0) return 0;
  int seen = 0;
  for (int i = 0; i < text.size(); ++i) {
    if (text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()) continue;
    if (seen == chars) return i;
    ++seen;
  }
  return static_cast<int>(text.size());
}

/// A selection as Qt reports it, with paragraph separators turned back into "\n".
inline QString plain(QString selected) {
  selected.replace(QChar::ParagraphSeparator, QChar('\n'));
  selected.replace(QChar::LineSeparator, QChar('\n'));
  return selected;
}

}  // namespace textpos
