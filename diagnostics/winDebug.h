#pragma once
#include <string>

#include "platform/qt/PushButton.h"
#include "platform/qt/TextArea.h"
#include "positional/PositionalWindow.h"

/// The message log window: every exception report of the run, one entry each, which the user
/// can select, copy and close. Closing discards the log; the next report opens a new window.
class winDebug : public PositionalWindow {
public:
  /// Adds an entry for `text` at the end of the log: the local time stamp in SQL form, ": " and
  /// the text, after an empty line when the log is not empty. Replaces whatever the user had
  /// selected by an insertion point after the new entry. Does not show or raise the window.
  void Append(const std::string& text);

  Ref<PushButton> btnClose;
  Ref<PushButton> btnCopy;
  Ref<TextArea> txtLog;

protected:
  void Layout() override;
  void CreateControls() override;
  void AddMenuHandlers() override;

private:
  void _CreateControls0();
  void btnClose_Action();
  void btnCopy_Action();
  void txtLog_SelChange();
  bool _EditCopy_Action();
};

/// The open message log window, or a new one, built and shown at its stored frame.
class winDebug& winDebug();
