#pragma once
#include <QPointer>
#include <functional>

class QWidget;

/// While it lives, `then` runs from the event loop once another X client has destroyed the X
/// window of the top-level `widget` (xdotool windowclose, a window manager's kill), as long as the
/// widget is still there. Qt does not notice such a destruction and keeps the widget as if it
/// were shown, so a modal loop on it would never end. Nothing off X11.
class DestroyedFromOutside {
public:
  DestroyedFromOutside(QWidget* widget, std::function<void()> then);
  ~DestroyedFromOutside();
  DestroyedFromOutside(const DestroyedFromOutside&) = delete;
  DestroyedFromOutside& operator=(const DestroyedFromOutside&) = delete;

private:
  class Filter;
  QPointer<QWidget> widget_;
  std::function<void()> then_;
};
