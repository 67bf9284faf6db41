/*
 * Qt versions of the message box, clipboard and URL-opening services, each overriding the methods
 * of its service interface.
 */
#pragma once
#include "platform/Clipboard.h"
#include "platform/MessageBox.h"
#include "platform/UrlOpener.h"

/// A modal QMessageBox.
class QtMessageBox : public MessageBoxService {
public:
  // Blocks until the box closes, even when another X client destroys it; the text is shown as
  // plain text, never as markup.
  void MsgBox(const std::string& text) override;
};

/// The desktop clipboard through QGuiApplication::clipboard().
class QtClipboard : public ClipboardService {
public:
  std::string Text() const override;
  void SetText(const std::string& text) override;
};

/// QDesktopServices::openUrl.
class QtUrlOpener : public UrlOpener {
public:
  void ShowURL(const std::string& url) override;
};
