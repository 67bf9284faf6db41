#pragma once

class QWidget;

/// Brings the shown top-level `window` to the user, as a pager would: onto the current
/// workspace when the window manager keeps it on another, then made the active window (EWMH
/// requests with source indication 2, which window managers honour where they may refuse an
/// application's own). Nothing off X11.
void BringToUser(const QWidget& window);
