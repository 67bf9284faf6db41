#pragma once
#include "platform/StatusBar.h"

/// The system tray through QSystemTrayIcon: the XEmbed tray of X11 panels, or the
/// StatusNotifierItem service where the desktop offers one. Needs a QApplication. In an XEmbed
/// tray an item has a handle only once the tray has taken its icon in; showing it waits a few
/// seconds for that.
class QtStatusBar : public StatusBarService {
public:
  bool Available() override;
  std::unique_ptr<StatusItemBackend> CreateItem() override;
};
