/*
 * Tests that a PositionalWindow reads its frame from a document when it opens and writes it back
 * when it closes, under the keys title plus "_TOP", "_LEFT", "_WIDTH" and "_HEIGHT". The fixture's
 * source lambda hands out whatever `document` holds at the moment, so a test can swap or clear it
 * between opening and closing. The fake document logs each get and set in `calls` and keeps values
 * in `entries`. The windows log Open (with their frame) and Close to `g_events`, so the frame the
 * subclass sees at opening can be checked.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/fake/FakeHost.h"
#include "platform/qt/QtApplicationHost.h"
#include "positional/PositionalWindow.h"
#include "tests/support/FakeWindowPositionDocument.h"
#include "tests/support/QtTestApp.h"

namespace {
using FakeDocument = FakeWindowPositionDocument;

// Shared by every window; cleared in SetUp and before each case, so it shows only the events of
// the current step.
std::vector<std::string> g_events;

// Order is top, left, width, height, matching the `openedAt` texts, e.g. "Open 10,20,100,80".
std::string FrameText(const Window& w) {
  return std::to_string(w.Top()) + "," + std::to_string(w.Left()) + "," + std::to_string(w.Width()) + "," +
         std::to_string(w.Height());
}

class winPositioned : public PositionalWindow {
protected:
  // The 100 x 80 minimum here is what a stored 5 x 5 frame grows to in the stored-frame cases.
  void Layout() override {
    SetTitle("Zimble Rave");
    SetMinWidth(100);
    SetMinHeight(80);
    SetWidth(300);
    SetHeight(200);
    SetPlacement(0);
  }
  void Event_Open() override { g_events.push_back("Open " + FrameText(*this)); }
  void Event_Close() override { g_events.push_back("Close"); }
};

/// Handles neither of the base's events, as the message log window.
class winQuiet : public PositionalWindow {
protected:
  void Layout() override {
    SetTitle("Quiet");
    SetWidth(120);
    SetHeight(90);
  }
};

class PositionalWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    g_events.clear();
    platform::services().host = std::make_shared<FakeHost>();
    // The lambda reads `document` at each call rather than capturing it, so `document = nullptr`
    // in a test is seen by later openings and closings.
    PositionalWindow::SetDocumentSource([this] { return document; });
  }
  // Windows close while the source still points at this fixture's document; only afterwards is the
  // source cleared.
  void TearDown() override {
    platform::CloseAllWindows();
    ProcessEvents();
    PositionalWindow::SetDocumentSource(nullptr);
  }
  ServicesScope services;
  std::shared_ptr<FakeDocument> document = std::make_shared<FakeDocument>();
};
}  // namespace

// No entries exist yet, so each of the four gets creates its key with 0, and the window keeps
// Layout's 300 x 200.
TEST_F(PositionalWindowTest, FirstOpeningCreatesFourZeroEntriesAndClosingStoresTheFrame) {
  auto& w = ImplicitInstance<winPositioned>();
  EXPECT_EQ(document->calls, (std::vector<std::string>{"get Zimble Rave_TOP", "get Zimble Rave_LEFT",
                                                       "get Zimble Rave_WIDTH", "get Zimble Rave_HEIGHT"}));
  EXPECT_EQ(document->entries, (std::map<std::string, std::int32_t>{{"Zimble Rave_TOP", 0},
                                                                    {"Zimble Rave_LEFT", 0},
                                                                    {"Zimble Rave_WIDTH", 0},
                                                                    {"Zimble Rave_HEIGHT", 0}}));
  EXPECT_EQ(w.Width(), 300);
  EXPECT_EQ(w.Height(), 200);
  ASSERT_EQ(g_events.size(), 1u);

  w.SetTop(30);
  w.SetLeft(50);
  w.SetWidth(350);
  document->calls.clear();
  w.Close();
  EXPECT_EQ(document->calls,
            (std::vector<std::string>{"set Zimble Rave_TOP 30", "set Zimble Rave_LEFT 50",
                                      "set Zimble Rave_WIDTH 350", "set Zimble Rave_HEIGHT 200"}));
  EXPECT_EQ(g_events.back(), "Close");
}

TEST_F(PositionalWindowTest, AStoredFrameIsAppliedOnlyWhenItsSumIsPositive) {
  struct Case {
    std::int32_t top, left, width, height;
    const char* openedAt;  // the frame the subclass's Open sees
  };
  // The sum is top + left + width + height: -300 - 200 + 421 + 50 = -29 is not positive, so
  // Layout's frame stays; INT32_MAX + 1 wraps to INT32_MIN; 10 + 20 + 5 + 5 = 40 is applied, then
  // clamped to the minimum size.
  const Case cases[] = {
      {-20, 40, 421, 176, "Open -20,40,421,176"},
      {-300, -200, 421, 50, "Open 0,0,300,200"},
      {0, 0, 0, 0, "Open 0,0,300,200"},
      {10, 20, 5, 5, "Open 10,20,100,80"},       // the minimum size still applies
      {INT32_MAX, 1, 0, 0, "Open 0,0,300,200"},  // the 32-bit sum wraps below 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.openedAt);
    g_events.clear();
    document->Store("Zimble Rave", c.top, c.left, c.width, c.height);
    auto& w = ImplicitInstance<winPositioned>();
    EXPECT_EQ(g_events, (std::vector<std::string>{c.openedAt}));
    // The entries stay as they were until the window closes.
    EXPECT_EQ(document->entries.at("Zimble Rave_LEFT"), c.left);
    w.Close();
    ProcessEvents();
  }
}

TEST_F(PositionalWindowTest, WithoutADocumentNothingIsReadOrStoredAndTheEventsStillCome) {
  auto& w = ImplicitInstance<winPositioned>();
  // The document of the window's opening is gone by its closing: it must not be written.
  const auto earlier = document;
  document = nullptr;
  earlier->calls.clear();
  w.Close();
  EXPECT_EQ(g_events, (std::vector<std::string>{"Open 0,0,300,200", "Close"}));

  g_events.clear();
  ImplicitInstance<winPositioned>().Close();
  EXPECT_EQ(g_events, (std::vector<std::string>{"Open 0,0,300,200", "Close"}));
  EXPECT_EQ(earlier->calls, std::vector<std::string>{});
}

TEST_F(PositionalWindowTest, TheTitleOfTheMomentNamesTheEntries) {
  auto& w = ImplicitInstance<winQuiet>();
  w.SetTitle("Renamed");
  // The stored keys come from "Renamed"; "Quiet_WIDTH" keeps the 0 it got when the window opened.
  w.Close();
  EXPECT_EQ(document->entries.at("Quiet_WIDTH"), 0);
  EXPECT_EQ(document->entries.at("Renamed_WIDTH"), 120);
  EXPECT_EQ(document->entries.at("Renamed_HEIGHT"), 90);
}

TEST_F(PositionalWindowTest, QuitStoresTheFramesOfOpenWindowsBeforeTheApplicationCloses) {
  class SavingApp : public Application {
  public:
    std::shared_ptr<FakeDocument> document;
    std::map<std::string, std::int32_t> saved;
    // Quit is queued for the next loop turn, after the resize. Event_Close copies the entries, so
    // 333 there proves the frame was stored before the application closed.
    void Event_Open() override {
      ImplicitInstance<winPositioned>().SetWidth(333);
      QTimer::singleShot(0, [this] { Quit(0); });
    }
    void Event_Close() override { saved = document->entries; }
  };
  auto host = std::make_shared<QtApplicationHost>();
  platform::services().host = host;
  SavingApp app;
  app.document = document;
  EXPECT_EQ(host->Run(app), 0);
  EXPECT_EQ(app.saved.at("Zimble Rave_WIDTH"), 333);
  EXPECT_EQ(app.saved.at("Zimble Rave_HEIGHT"), 200);
}
