#pragma once

#include "platform/qt/PushButton.h"
#include "platform/qt/TextArea.h"
#include "platform/qt/Window.h"

/// The end-user agreement window. Built hidden; ShowIt shows it modally until the user answers.
/// "Agree" writes the marker "VI1dOdezar" (the line "Agreed") into the support folder, so that
/// the agreement is not asked for again; "Disagree", Return and the close button decline.
class frmEULA : public Window {
public:
  /// Shows the window modally; true exactly when the user agreed and the marker was written.
  bool ShowIt();

  void Event_Open() override;

  Ref<PushButton> btnDisagree;
  Ref<PushButton> btnAgree;
  Ref<TextArea> txtEULA;

protected:
  void Layout() override;
  void CreateControls() override;

private:
  void _CreateControls0();
  void btnDisagree_Action();
  void btnAgree_Action();

  bool m_bReturn = false;
};

/// The open agreement window, or a new one, built hidden.
class frmEULA& frmEULA();
