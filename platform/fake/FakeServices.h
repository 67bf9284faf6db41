#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/UrlOpener.h"

/// A clock that stands still until a test moves it.
class FakeClock : public Clock {
public:
  std::chrono::system_clock::time_point Now() const override { return now; }
  void Advance(std::chrono::seconds s) { now += s; }
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
};

/// Records every message and answers at once.
class FakeMessageBox : public MessageBoxService {
public:
  void MsgBox(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

class FakeClipboard : public ClipboardService {
public:
  std::string Text() const override { return text; }
  void SetText(const std::string& t) override { text = t; }
  std::string text;
};

/// Records the addresses it was asked to open.
class FakeUrlOpener : public UrlOpener {
public:
  void ShowURL(const std::string& url) override { opened.push_back(url); }
  std::vector<std::string> opened;
};
