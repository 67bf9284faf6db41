// The About window on real Qt widgets (offscreen).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "agent/Pictures.h"
#include "agent/windows/winAbout.h"
#include "platform/Application.h"
#include "platform/fake/FakeHost.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestEnv.h"

namespace {
namespace fs = std::filesystem;

/// An application object whose pictures come from a folder of the test's choosing.
class AboutApp : public Application {
public:
  // The pictures load from the folder the test sets here.
  FolderItemRef ResourcesFolder() const override { return resources; }
  FolderItemRef resources;
};

// Returns left, top, width and height for a single comparison.
std::vector<int> Bounds(const Control& c) { return {c.Left(), c.Top(), c.Width(), c.Height()}; }

// Counts only the open windows that are winAbout.
int AboutWindows() {
  int n = 0;
  for (const auto& w : platform::OpenWindows()) n += dynamic_cast<class winAbout*>(w.get()) ? 1 : 0;
  return n;
}

class About : public ::testing::Test {
protected:
  // The Qt test application must exist before any widget is made. Both pictures are copied into
  // the folder that the app reports as its resources.
  void SetUp() override {
    TestApp();
    platform::services().host = host;
    fs::create_directory(folder);
    for (const char* name : {"abouticon.jpg", "abouticonmask.jpg"})
      fs::copy_file(ResourcesDir() / name, folder / name);
    app.resources = New<FolderItem>(folder);
  }
  // Processing events after closing lets deferred deletions finish before the next test.
  void TearDown() override {
    platform::CloseAllWindows();
    ProcessEvents();
  }

  ServicesScope scope;
  TempHome home;
  fs::path folder = home.root / "Resources";
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  AboutApp app;
};

TEST_F(About, LayoutAsDrawn) {
  class winAbout& w = winAbout();
  EXPECT_EQ(w.Title(), "About Zimble Rave");
  EXPECT_EQ(w.Width(), 285);
  EXPECT_EQ(w.Height(), 190);
  EXPECT_FALSE(w.Resizeable());
  EXPECT_TRUE(w.CloseButton());
  EXPECT_FALSE(w.MinimizeButton());
  EXPECT_FALSE(w.MaximizeButton());
  EXPECT_TRUE(w.Visible());

  std::vector<std::string> names;
  for (const auto& c : w.Controls()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"cvsIcon", "lblApp", "lblVersion", "lblCopyright"}));
  // The controls are centred in the 285-wide window: (285-64)/2 rounds down to 110, (285-100)/2 to
  // 92, (285-150)/2 to 67 and (285-200)/2 to 42.
  EXPECT_EQ(Bounds(*w.cvsIcon), (std::vector<int>{110, 14, 64, 64}));
  EXPECT_EQ(Bounds(*w.lblApp), (std::vector<int>{92, 87, 100, 20}));
  EXPECT_EQ(Bounds(*w.lblVersion), (std::vector<int>{67, 111, 150, 20}));
  EXPECT_EQ(Bounds(*w.lblCopyright), (std::vector<int>{42, 136, 200, 40}));
  EXPECT_EQ(w.lblApp->Text(), "Zimble Rave");
  EXPECT_TRUE(w.lblApp->Bold());
  EXPECT_EQ(w.lblCopyright->TextAlign(), 1);
  // Three lines, naming the maker.
  const std::string copyright = w.lblCopyright->Text();
  EXPECT_EQ(std::count(copyright.begin(), copyright.end(), '\n'), 2);
  EXPECT_NE(copyright.find("Brackwen"), std::string::npos);
}

TEST_F(About, VersionLabel) {
  struct Case {
    int major, minor, bug, nonRelease, stage;
    std::string text;
  };
  // The label reads "Version major.minor.bug (nonRelease)" whatever the stage is.
  for (const Case& c : {Case{2, 1, 0, 45, 3, "Version 2.1.0 (45)"}, Case{1, 0, 0, 0, 0, "Version 1.0.0 (0)"},
                        Case{10, 20, 30, 4000, 2, "Version 10.20.30 (4000)"}}) {
    app.MajorVersion = c.major;
    app.MinorVersion = c.minor;
    app.BugVersion = c.bug;
    app.NonReleaseVersion = c.nonRelease;
    app.StageCode = c.stage;
    class winAbout& w = winAbout();
    EXPECT_EQ(w.lblVersion->Text(), c.text);
    // Closing the window and processing events makes the next winAbout() build a new window with
    // the current version.
    w.Close();
    ProcessEvents();
  }
}

TEST_F(About, AskingTwiceShowsOneWindowAndKeepsItsText) {
  app.NonReleaseVersion = 1;
  class winAbout& first = winAbout();
  app.NonReleaseVersion = 2;
  class winAbout& again = winAbout();
  again.Show();
  // A second request returns the same window and keeps the text it was built with, "(1)". Only
  // after the window is closed does a new one show "(2)".
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(AboutWindows(), 1);
  EXPECT_NE(again.lblVersion->Text().find("(1)"), std::string::npos);

  again.Close();
  ProcessEvents();
  EXPECT_EQ(AboutWindows(), 0);
  EXPECT_NE(winAbout().lblVersion->Text().find("(2)"), std::string::npos);
}

TEST_F(About, TheIconIsDrawnThroughItsMaskOnEveryPaint) {
  class winAbout& w = winAbout();
  const QImage first = w.cvsIcon->Snapshot();
  ASSERT_EQ(first.size(), QSize(64, 64));

  // What the icon and its mask make, composed here from the same files.
  const Ref<Picture> icon = abouticon();
  const Ref<Picture> mask = abouticonmask();
  ASSERT_FALSE(icon.IsNil());
  ASSERT_FALSE(mask.IsNil());
  int shown = 0, hidden = 0;
  // Samples every fourth pixel. Where the mask is dark the icon shows, where it is near white the
  // window background shows, and mid-grey edges are skipped.
  for (int y = 0; y < 64; y += 4) {
    for (int x = 0; x < 64; x += 4) {
      const int brightness = qGray(mask->Image().pixel(x, y));
      const QColor painted = first.pixelColor(x, y);
      if (brightness < 5) {
        EXPECT_NEAR(painted.red(), QColor(icon->Image().pixel(x, y)).red(), 5) << x << "," << y;
        ++shown;
      } else if (brightness > 250) {
        // The window's background shows through (the mask, a JPEG, is not quite white).
        EXPECT_NEAR(painted.red(), w.widget()->palette().window().color().red(), 6) << x << "," << y;
        ++hidden;
      }
    }
  }
  EXPECT_GT(shown, 0);
  EXPECT_GT(hidden, 0);

  // Repainting reads no file again: with the pictures gone it paints the same.
  fs::remove(folder / "abouticon.jpg");
  fs::remove(folder / "abouticonmask.jpg");
  w.Hide();
  w.Show();
  EXPECT_EQ(w.cvsIcon->Snapshot(), first);
}

}  // namespace
