#pragma once
#include "platform/StatusBar.h"

/// The system tray through QSystemTrayIcon: the XEmbed tray of X11 panels, or the
/// StatusNotifierItem service where the desktop offers one. Needs a QApplication.
class QtStatusBar : public StatusBarService {
 public:
  bool Available() override;
  std::unique_ptr<StatusItemBackend> CreateItem() override;
};
