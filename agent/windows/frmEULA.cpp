/*
 * Builds the hidden agreement window from a fixed layout and the licence text, and records the
 * user's answer. ShowIt runs the modal loop and returns m_bReturn. Only the Agree handler sets
 * m_bReturn true, and only after writing the marker file. Both buttons then hide the window so
 * ShowModal returns. Each method reports its own exceptions instead of passing them on.
 */
#include "agent/windows/frmEULA.h"

#include "agent/modApplicationSupport.h"
#include "diagnostics/DebugGlobals.h"
#include "platform/Application.h"
#include "platform/TextStream.h"

namespace {
// The licence terms, kept beside the program's pictures. Without them there is nothing to agree
// to: the failure goes to whoever asked for the window.
std::string AgreementText() {
  const auto stream = TextInputStream::Open(TheApplication().ResourcesFolder()->Child("eula.txt"));
  std::string text = stream->ReadAll();
  stream->Close();
  return text;
}
}  // namespace

class frmEULA& frmEULA() {
  // Every call while the window is open reaches the same window through ImplicitInstance.
  return ImplicitInstance<class frmEULA>();
}

void frmEULA::Layout() {
  SetTitle("End User License Agreement");
  // 588 by 347 leaves 20-point margins: the text area spans 20 + 548 + 20, and the buttons end at
  // 307 + 20, 20 above the bottom.
  SetWidth(588);
  SetHeight(347);
  SetFrame(7);
  SetPlacement(2);
  // Built hidden; only ShowIt's ShowModal makes it visible.
  SetVisible(false);
  // Resizing is allowed, but every control has its locks off, so controls keep their layout
  // positions.
  SetResizeable(true);
  SetLiveResize(false);
  SetCloseButton(true);
  SetMinimizeButton(true);
  SetMaximizeButton(true);
  SetMenuBarVisible(true);
}

void frmEULA::CreateControls() { _CreateControls0(); }

void frmEULA::_CreateControls0() {
  btnDisagree = AddControl<PushButton>("btnDisagree");
  btnDisagree->SetTextUnit(2);
  btnDisagree->SetTextSize(12);
  btnDisagree->SetBounds(216, 307, 78, 20);
  btnDisagree->SetCaption("Disagree");
  btnDisagree->SetTextFont("System");
  btnDisagree->SetLockLeft(false);
  btnDisagree->SetLockTop(false);
  btnDisagree->SetLockRight(false);
  btnDisagree->SetLockBottom(false);
  // Disagree is the default button, so Return declines rather than agrees.
  btnDisagree->SetDefault(true);
  btnDisagree->SetCancel(false);
  btnDisagree->SetTabIndex(0);
  btnDisagree->Action = [this] { btnDisagree_Action(); };

  btnAgree = AddControl<PushButton>("btnAgree");
  btnAgree->SetTextUnit(2);
  btnAgree->SetTextSize(12);
  btnAgree->SetBounds(318, 307, 75, 20);
  btnAgree->SetCaption("Agree");
  btnAgree->SetTextFont("System");
  btnAgree->SetLockLeft(false);
  btnAgree->SetLockTop(false);
  btnAgree->SetLockRight(false);
  btnAgree->SetLockBottom(false);
  btnAgree->SetDefault(false);
  btnAgree->SetCancel(false);
  btnAgree->SetTabIndex(1);
  btnAgree->Action = [this] { btnAgree_Action(); };

  txtEULA = AddControl<TextArea>("txtEULA");
  txtEULA->SetTextUnit(2);
  txtEULA->SetTextSize(12);
  txtEULA->SetBounds(20, 14, 548, 273);
  txtEULA->SetText(AgreementText());
  txtEULA->SetTextFont("System");
  txtEULA->SetTextColor(Color{0, 0, 0});
  txtEULA->SetBackColor(Color{255, 255, 255});
  txtEULA->SetLockLeft(false);
  txtEULA->SetLockTop(false);
  txtEULA->SetLockRight(false);
  txtEULA->SetLockBottom(false);
  txtEULA->SetReadOnly(true);
  txtEULA->SetBorder(true);
  txtEULA->SetScrollbarVertical(true);
  txtEULA->SetScrollbarHorizontal(false);
  txtEULA->SetUseFocusRing(false);
  txtEULA->SetHideSelection(true);
  txtEULA->SetTabIndex(2);
}

void frmEULA::Event_Open() {
  try {
    // Nothing to prepare: the window opens hidden and ShowIt shows it.
  } catch (...) {
    DebugGlobals::ExceptionReport("frmEULA.Events.Open");
  }
}

bool frmEULA::ShowIt() {
  try {
    // The user's close button ends the instance while the modal loop runs.
    const auto keep = weak_from_this().lock();
    ShowModal();
    // False unless the Agree handler finished writing the marker; the close button leaves it
    // false.
    return m_bReturn;
  } catch (...) {
    DebugGlobals::ExceptionReport("frmEULA.Methods.ShowIt");
  }
  // Reached only after an exception, which counts as declining.
  return false;
}

void frmEULA::btnDisagree_Action() {
  try {
    m_bReturn = false;
    Hide();
  } catch (...) {
    DebugGlobals::ExceptionReport("frmEULA.Controls.btnDisagree.Action");
  }
}

void frmEULA::btnAgree_Action() {
  try {
    // The marker goes in the support folder, which UserApplicationSupport creates when it is
    // missing.
    const FolderItemRef marker = modApplicationSupport::UserApplicationSupport()->Child("VI1dOdezar");
    // A leftover marker is deleted first, so Create starts from no file.
    if (marker->Exists()) marker->Delete();
    const auto stream = TextOutputStream::Create(marker);
    stream->WriteLine("Agreed");
    stream->Close();
    // Set only after the write and Close succeed; any throw above skips it, and ShowIt returns
    // false.
    m_bReturn = true;
    Hide();
  } catch (...) {
    // The window stays up: the user may try again, decline or close it.
    DebugGlobals::ExceptionReport("frmEULA.Controls.btnAgree.Action");
  }
}
