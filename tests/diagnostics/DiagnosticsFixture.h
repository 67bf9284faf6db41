/*
 * A gtest fixture for the message log tests. SetUp puts shared fake clock, clipboard, host and
 * HTTP objects into the platform services, sends positional windows to an in-memory document for
 * their stored frames, fixes the clock and builds an application object with its version fields
 * set. Tests keep the fakes as members, so they can read back what the code under test wrote to
 * the clipboard or the document. TearDown closes every window, drains events, then clears the
 * document source, whose lambda captures this fixture.
 */
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/winDebug.h"
#include "platform/Application.h"
#include "platform/Http.h"
#include "platform/fake/FakeHost.h"
#include "platform/fake/FakeHttp.h"
#include "platform/fake/FakeServices.h"
#include "platform/qt/Window.h"
#include "positional/PositionalWindow.h"
#include "tests/support/FakeWindowPositionDocument.h"
#include "tests/support/QtTestApp.h"

/// The clock at a local time.
inline std::chrono::system_clock::time_point LocalTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // A value of -1 lets mktime decide whether daylight saving applies, so the fields are read as
  // wall-clock time in the test's own zone at any season.
  tm.tm_isdst = -1;
  // mktime reads the fields as local time, so 2024-03-05 14:07:09 turns into the stamp the log
  // prints back for that same local time.
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

/// The services the diagnostics use, all fakes; an application object at version 1.2.3.4 final;
/// the message log window's frames in an in-memory document.
class DiagnosticsTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    auto& s = platform::services();
    s.clock = clock;
    s.clipboard = clipboard;
    s.host = host;
    s.http = http;
    // The lambda captures this, so TearDown must clear the source before the fixture is destroyed.
    PositionalWindow::SetDocumentSource([this] { return document; });
    // The clock is set before any window exists, so every entry made without advancing it is
    // stamped 2024-03-05 14:07:09.
    clock->now = LocalTime(2024, 3, 5, 14, 7, 9);
    app = std::make_unique<Application>();
    app->MajorVersion = 1;
    app->MinorVersion = 2;
    app->BugVersion = 3;
    app->NonReleaseVersion = 4;
    app->StageCode = 3;
  }
  void TearDown() override {
    platform::CloseAllWindows();
    // Events queued by closing run here, before the document source is cleared on the next line.
    ProcessEvents();
    PositionalWindow::SetDocumentSource(nullptr);
  }
  /// The open message log window, or nullptr.
  class winDebug* OpenLog() const {
    // Returns the first open window whose dynamic type is winDebug.
    for (const auto& w : platform::OpenWindows())
      if (auto* log = dynamic_cast<class winDebug*>(w.get())) return log;
    return nullptr;
  }
  // Returning "<no window>" turns a missing window into a readable mismatch instead of a null
  // dereference.
  std::string LogText() const { return OpenLog() ? OpenLog()->txtLog->Text() : "<no window>"; }

  // Declared first, so it is constructed before the fakes and destroyed after them and after app.
  ServicesScope services;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::shared_ptr<FakeHttp> http = std::make_shared<FakeHttp>();
  std::shared_ptr<FakeWindowPositionDocument> document = std::make_shared<FakeWindowPositionDocument>();
  std::unique_ptr<Application> app;
};
