/*
 * Hands message boxes, clipboard reads and writes, and URL opening to the matching service from
 * platform::services(), looking it up through platform::require on every call rather than keeping
 * it.
 */
#include "platform/Clipboard.h"
#include "platform/MessageBox.h"
#include "platform/Services.h"
#include "platform/UrlOpener.h"

void MsgBox(const std::string& text) { platform::require(platform::services().messageBox).MsgBox(text); }

std::string Clipboard::Text() const { return platform::require(platform::services().clipboard).Text(); }

void Clipboard::SetText(const std::string& text) {
  platform::require(platform::services().clipboard).SetText(text);
}

void ShowURL(const std::string& url) { platform::require(platform::services().urlOpener).ShowURL(url); }
