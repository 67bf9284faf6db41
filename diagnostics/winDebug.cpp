/*
 * Builds the message log window: a text area that fills the window and two buttons held at its
 * lower right corner, with a Copy button that is enabled only while text is selected. Append is
 * the way entries get in, each stamped with the local time from Date() and separated from the one
 * before by an empty line.
 */
#include "diagnostics/winDebug.h"

#include "platform/Clipboard.h"
#include "platform/Date.h"

namespace {
const char* const kEndOfLine = "\n";

// Characters (code points) in a UTF-8 text.
int Len(const std::string& text) {
  int n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}
}  // namespace

class winDebug& winDebug() {
  return ImplicitInstance<class winDebug>();
}

void winDebug::Layout() {
  SetTitle("Zimble Rave Message Log");
  SetWidth(448);
  SetHeight(292);
  SetFrame(7);
  SetPlacement(0);
  SetVisible(true);
  SetResizeable(true);
  SetLiveResize(true);
  SetCloseButton(true);
  SetMinimizeButton(true);
  SetMaximizeButton(true);
  SetMenuBarVisible(true);
}

void winDebug::CreateControls() { _CreateControls0(); }

void winDebug::_CreateControls0() {
  btnClose = AddControl<PushButton>("btnClose");
  btnClose->SetTextUnit(2);
  btnClose->SetTextSize(12);
  // Locked to the right and bottom, both buttons keep their distance from the lower right corner
  // when the window is resized.
  btnClose->SetBounds(359, 252, 69, 20);
  btnClose->SetCaption("Close");
  btnClose->SetTextFont("System");
  btnClose->SetLockRight(true);
  btnClose->SetLockBottom(true);
  btnClose->SetEnabled(true);
  btnClose->SetDefault(false);
  btnClose->SetCancel(false);
  btnClose->SetTabIndex(0);
  btnClose->Action = [this] { btnClose_Action(); };

  btnCopy = AddControl<PushButton>("btnCopy");
  btnCopy->SetTextUnit(2);
  btnCopy->SetBounds(278, 252, 69, 20);
  btnCopy->SetCaption("Copy");
  btnCopy->SetTextFont("System");
  btnCopy->SetLockRight(true);
  btnCopy->SetLockBottom(true);
  // Starts disabled while nothing is selected; txtLog_SelChange turns it on and off.
  btnCopy->SetEnabled(false);
  btnCopy->SetDefault(false);
  btnCopy->SetCancel(false);
  btnCopy->SetTabIndex(1);
  btnCopy->Action = [this] { btnCopy_Action(); };

  txtLog = AddControl<TextArea>("txtLog");
  txtLog->SetTextUnit(2);
  txtLog->SetTextSize(10);
  txtLog->SetBounds(20, 14, 408, 226);
  txtLog->SetText("");
  txtLog->SetTextFont("Verdana");
  txtLog->SetTextColor(Color{0, 0, 0});
  txtLog->SetBackColor(Color{255, 255, 255});
  txtLog->SetLockLeft(true);
  txtLog->SetLockTop(true);
  txtLog->SetLockRight(true);
  // Locked on all four sides, the text area grows and shrinks with the window.
  txtLog->SetLockBottom(true);
  txtLog->SetReadOnly(false);
  txtLog->SetBorder(true);
  txtLog->SetScrollbarVertical(true);
  txtLog->SetScrollbarHorizontal(false);
  txtLog->SetAcceptTabs(false);
  txtLog->SetLimitText(0);
  txtLog->SetHideSelection(true);
  txtLog->SetUseFocusRing(true);
  txtLog->SetTabIndex(2);
  txtLog->SelChange = [this] { txtLog_SelChange(); };
}

void winDebug::AddMenuHandlers() {
  AddMenuHandler("EditCopy", [this] { return _EditCopy_Action(); });
}

void winDebug::btnClose_Action() { Close(); }

void winDebug::btnCopy_Action() {
  Clipboard c;
  // Copies only the selection, never the whole log.
  c.SetText(txtLog->SelText());
}

void winDebug::txtLog_SelChange() { btnCopy->SetEnabled(Len(txtLog->SelText()) > 0); }

// The window leaves the copy command to the text area.
bool winDebug::_EditCopy_Action() { return false; }

// Costs time in proportion to the entry, not to the log: a long log is never read whole.
void winDebug::Append(const std::string& text) {
  std::string entry = txtLog->HasText() ? std::string(kEndOfLine) + kEndOfLine : std::string();
  // Date() reads the clock from the services, so a test's clock decides the stamp.
  entry += Date().SQLDateTime() + ": " + text;
  txtLog->InsertAtEnd(entry);
}
