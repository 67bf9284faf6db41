/*
 * Builds the fixed-size About window and fills it in two steps. The layout sets placeholder text,
 * and Event_Open replaces the version label with the running application's numbers. The icon
 * canvas repaints by compositing two cached pictures into a fresh picture.
 */
#include "agent/windows/winAbout.h"

#include "agent/Pictures.h"
#include "platform/Application.h"
#include "platform/Text.h"
#include "platform/qt/Picture.h"

class winAbout& winAbout() {
  // Gives back the same instance while the window is open, so a second About request reaches the
  // existing window.
  return ImplicitInstance<class winAbout>();
}

void winAbout::Layout() {
  SetTitle("About Zimble Rave");
  SetWidth(285);
  SetHeight(190);
  SetFrame(7);
  SetPlacement(2);
  SetResizeable(false);
  SetLiveResize(false);
  SetCloseButton(true);
  SetMinimizeButton(false);
  SetMaximizeButton(false);
  SetMenuBarVisible(true);
  SetVisible(true);
}

void winAbout::CreateControls() { _CreateControls0(); }

void winAbout::_CreateControls0() {
  cvsIcon = AddControl<Canvas>("cvsIcon");
  cvsIcon->SetBounds(110, 14, 64, 64);
  cvsIcon->SetAcceptFocus(false);
  cvsIcon->SetEraseBackground(true);
  cvsIcon->SetDoubleBuffer(false);
  cvsIcon->SetTabIndex(0);
  cvsIcon->Paint = [this](Graphics& g) { cvsIcon_Paint(g); };

  lblApp = AddControl<StaticText>("lblApp");
  lblApp->SetTextUnit(0);
  lblApp->SetBounds(92, 87, 100, 20);
  lblApp->SetText("Zimble Rave");
  lblApp->SetTextFont("System");
  lblApp->SetBold(true);
  lblApp->SetMultiline(false);
  lblApp->SetTextAlign(1);
  lblApp->SetTextColor(Color{0, 0, 0});
  lblApp->SetSelectable(false);
  lblApp->SetTransparent(false);
  lblApp->SetTabIndex(1);

  lblVersion = AddControl<StaticText>("lblVersion");
  lblVersion->SetTextUnit(0);
  lblVersion->SetBounds(67, 111, 150, 20);
  // Placeholder; Event_Open writes the real version over it.
  lblVersion->SetText("Untitled");
  lblVersion->SetTextFont("SmallSystem");
  lblVersion->SetMultiline(false);
  lblVersion->SetTextAlign(1);
  lblVersion->SetTextColor(Color{0, 0, 0});
  lblVersion->SetSelectable(false);
  lblVersion->SetTransparent(false);
  lblVersion->SetTabIndex(2);

  lblCopyright = AddControl<StaticText>("lblCopyright");
  lblCopyright->SetTextUnit(0);
  lblCopyright->SetBounds(42, 136, 200, 40);
  lblCopyright->SetText("Copyright \u00A9 2026 Brackwen.\nAll rights reserved.\nMade by Brackwen.");
  lblCopyright->SetTextFont("SmallSystem");
  lblCopyright->SetMultiline(true);
  lblCopyright->SetTextAlign(1);
  lblCopyright->SetTextColor(Color{0, 0, 0});
  lblCopyright->SetSelectable(false);
  lblCopyright->SetTransparent(false);
  lblCopyright->SetTabIndex(3);
}

void winAbout::Event_Open() {
  const Application& app = TheApplication();
  // Example: major 2, minor 1, bug 3, non-release 7 gives "Version 2.1.3 (7)".
  lblVersion->SetText("Version " + Str(app.MajorVersion) + "." + Str(app.MinorVersion) + "." +
                      Str(app.BugVersion) + " (" + Str(app.NonReleaseVersion) + ")");
}

void winAbout::cvsIcon_Paint(Graphics& g) {
  // Built afresh on every paint; only the two source pictures are kept.
  const Ref<Picture> picture = NewPicture(64, 64, 32);
  picture->GetGraphics()->DrawPicture(abouticon(), 0, 0);
  // The icon goes into the picture and abouticonmask into that picture's mask, so the mask decides
  // which icon pixels reach the canvas.
  picture->Mask(true)->GetGraphics()->DrawPicture(abouticonmask(), 0, 0);
  g.DrawPicture(picture, 0, 0);
}
