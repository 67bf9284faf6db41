#pragma once

#include "platform/qt/Canvas.h"
#include "platform/qt/StaticText.h"
#include "platform/qt/Window.h"

/// The About window: the product's icon, its name, the running version and the maker's
/// copyright line.
class winAbout : public Window {
public:
  Ref<Canvas> cvsIcon;
  Ref<StaticText> lblApp;
  Ref<StaticText> lblVersion;
  Ref<StaticText> lblCopyright;

  /// Fills in the version: "Version major.minor.bug (non-release)".
  void Event_Open() override;
  /// Draws the About icon through its mask; the two pictures come from the run's cache.
  void cvsIcon_Paint(Graphics& g);

protected:
  void Layout() override;
  void CreateControls() override;
  void _CreateControls0();
};

/// The open About window, or a new one, built and shown.
class winAbout& winAbout();
