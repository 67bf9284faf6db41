#pragma once

/// Root window property changes on Qt's own X connection. Qt asks for every one of them, so each
/// window the window manager adds to or drops from its lists wakes the program; while it shows
/// no window, the program does without them (see the source for what Qt still gets).
namespace RootPropertyEvents {
/// From now on, root property changes reach Qt only while the program shows a window (the tray
/// icon aside), has the focus or a `Needed` is alive; the work area reaches it still, at the
/// loop's next wake-up.
/// Once per process, after QApplication; nothing off X11.
void Quieten();

/// Root property changes reach Qt while one of these is alive: Qt's clipboard waits for one
/// to learn the server's time.
class Needed {
public:
  Needed();
  ~Needed();
  Needed(const Needed&) = delete;
  Needed& operator=(const Needed&) = delete;
};
}  // namespace RootPropertyEvents
