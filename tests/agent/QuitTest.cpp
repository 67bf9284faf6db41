// Quitting at any moment: the real application host, tray menu, HTTP client and message boxes
// (offscreen), with the maker's web site on 127.0.0.1. Whatever nested event loop runs when the
// quit comes, nothing it still uses is freed under it, and the program closes the normal way.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agent/App.h"
#include "agent/Globals.h"
#include "agent/UpdateCheck.h"
#include "agent/WindowHooks.h"
#include "agent/WindowPositionDocumentPList.h"
#include "agent/windows/InstallWindowHooks.h"
#include "diagnostics/DebugGlobals.h"
#include "platform/BuildConfig.h"
#include "platform/MakerSite.h"
#include "platform/fake/FakeAddressBook.h"
#include "platform/fake/FakeProcessSource.h"
#include "platform/fake/FakeServices.h"
#include "platform/qt/QtApplicationHost.h"
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/QtStatusBar.h"
#include "platform/qt/Window.h"
#include "positional/PositionalWindow.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestHttpServer.h"

namespace {

// The offscreen platform has no tray; this one stands in for it and otherwise is Qt's own item,
// menus and all.
class OffscreenTray : public StatusBarService {
public:
  bool Available() override { return true; }
  std::unique_ptr<StatusItemBackend> CreateItem() override {
    return std::make_unique<Item>(real_.CreateItem());
  }

private:
  class Item : public StatusItemBackend {
  public:
    explicit Item(std::unique_ptr<StatusItemBackend> real) : real_(std::move(real)) {}
    void Show() override { real_->Show(); }
    std::uintptr_t Handle() const override { return 1; }
    void SetImage(const Bitmap& image) override { real_->SetImage(image); }
    void SetHighlightMode(bool on) override { real_->SetHighlightMode(on); }
    void SetMenu(const Ref<NSMenuMBS>& menu) override { real_->SetMenu(menu); }
    void Close() override { real_->Close(); }

  private:
    std::unique_ptr<StatusItemBackend> real_;
  };
  QtStatusBar real_;
};

class QuittingApp : public App {
public:
  FolderItemRef ResourcesFolder() const override { return New<FolderItem>(ResourcesDir()); }
  void Event_Open() override {
    App::Event_Open();
    order.push_back("Open done");
    if (afterOpen) afterOpen();
  }
  void Event_Close() override {
    order.push_back("Close");
    App::Event_Close();
  }
  std::function<void()> afterOpen;
  std::vector<std::string> order;
};

// The tray's menu as the user sees it.
QMenu* TrayMenu() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* menu = qobject_cast<QMenu*>(w);
    if (!menu) continue;
    for (QAction* a : menu->actions())
      if (a->text() == "Preferences...") return menu;
  }
  return nullptr;
}

QAction* ActionOf(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

// Clicks `title` in the tray menu, or in its Help submenu, as the user would. Returns the menu
// that ran the command, as it is once the command has returned.
QPointer<QMenu> Choose(const QString& title) {
  QPointer<QMenu> menu = TrayMenu();
  if (!menu) throw std::runtime_error("no tray menu");
  if (!ActionOf(menu, title)) menu = ActionOf(menu, "Help")->menu();
  menu->popup(QPoint(40, 40));
  QAction* action = ActionOf(menu, title);
  if (!action) throw std::runtime_error("no menu item " + title.toStdString());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
  return menu;
}

class Quit : public ::testing::Test {
protected:
  Quit() {
    auto& s = platform::services();
    s.messageBox = std::make_shared<QtMessageBox>();
    s.urlOpener = urls;
    s.processes = std::make_shared<FakeProcessSource>();
    s.statusBar = std::make_shared<OffscreenTray>();
    s.http = std::make_shared<QtHttpClient>();
    s.addressBook = std::make_shared<FakeAddressBook>();
    s.host = host;
    platform::SetMakerSite(server.Url());
    // Long enough that every quit below comes while the query still waits.
    ReleaseQuery().timeoutMs = 60000;
    WriteFileText(home.config() / "com.brackwen.zimbleinterval", "General\n12\n");
    agree();
    Globals::ReleaseModuleGlobals();
  }
  ~Quit() override {
    WindowHooks::ShowPrefs = nullptr;
    WindowHooks::ShowAbout = nullptr;
    WindowHooks::AskAgreement = nullptr;
    Globals::ReleaseModuleGlobals();
    platform::ReleaseClosedWindows();
    platform::SetMakerSite(ZR_SITE_URL);
    ReleaseQuery() = ReleaseQuerySettings{};
  }

  // After `ms` on the event loop, whichever loop runs then.
  void After(int ms, std::function<void()> step) { QTimer::singleShot(ms, &steps, std::move(step)); }

  // Once `condition` holds, on whichever loop runs then.
  void When(std::function<bool()> condition, std::function<void()> step) {
    auto* timer = new QTimer(&steps);
    QObject::connect(timer, &QTimer::timeout,
                     [timer, condition = std::move(condition), step = std::move(step)] {
                       if (!condition()) return;
                       timer->deleteLater();
                       timer->stop();
                       step();
                     });
    timer->start(10);
  }

  void agree() {
    std::filesystem::create_directories(home.data() / "Brackwen");
    WriteFileText(home.data() / "Brackwen" / "VI1dOdezar", "Agreed\n");
  }
  // Quitting saved the intervals, closed every window and took the item out of the tray.
  void expectClosedTheNormalWay() {
    EXPECT_EQ(ReadFileText(home.config() / "com.brackwen.zimbleinterval"), "General\n12\n");
    EXPECT_TRUE(platform::OpenWindows().empty());
    EXPECT_TRUE(Globals::g_StatusItem.IsNil());
    EXPECT_EQ(TrayMenu(), nullptr);
  }

  // The server's sockets need the application first.
  QApplication& qt = TestApp();
  // What a test scheduled and did not come to goes with it, never into the next test's run.
  QObject steps;
  ServicesScope scope;
  TempHome home;
  TestHttpServer server{TestHttpServer::Mode::Hang};
  std::shared_ptr<FakeUrlOpener> urls = std::make_shared<FakeUrlOpener>();
  std::shared_ptr<QtApplicationHost> host = std::make_shared<QtApplicationHost>();
  QuittingApp app;
};

}  // namespace

TEST_F(Quit, WhileTheUpdateQueryWaits) {
  bool menuLivedThroughTheCommand = false;
  app.afterOpen = [&] {
    After(0, [&] {
      QPointer<QMenu> menu = Choose("Check for updates...");
      menuLivedThroughTheCommand = !menu.isNull();
    });
    // Inside the query's wait: the menu is live, and the user quits.
    When([&] { return !server.requests.empty(); }, [] { Choose("Quit Zimble Rave"); });
  };
  EXPECT_EQ(host->Run(app), 0);
  EXPECT_TRUE(menuLivedThroughTheCommand);
  EXPECT_EQ(app.order, (std::vector<std::string>{"Open done", "Close"}));
  expectClosedTheNormalWay();
}

TEST_F(Quit, WhileTheUpdateMessageIsOpen) {
  server.SetMode(TestHttpServer::Mode::Ok);
  server.SetBody("Zimble Rave\n" + std::to_string(ZR_MAJOR_VERSION) + "." + std::to_string(ZR_MINOR_VERSION) +
                 "." + std::to_string(ZR_BUG_VERSION) + "\n");
  bool menuLivedThroughTheCommand = false;
  app.afterOpen = [&] {
    After(0, [&] {
      QPointer<QMenu> menu = Choose("Check for updates...");
      menuLivedThroughTheCommand = !menu.isNull();
    });
    // The answer says "up to date" in a message box; the session ends while it is open.
    When([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
         [] { std::raise(SIGTERM); });
  };
  EXPECT_EQ(host->Run(app), 0);
  EXPECT_TRUE(menuLivedThroughTheCommand);
  EXPECT_EQ(app.order, (std::vector<std::string>{"Open done", "Close"}));
  expectClosedTheNormalWay();
}

TEST_F(Quit, WhileACrashReportIsPosted) {
  app.afterOpen = [&] {
    After(0, [&] {
      try {
        throw NilObjectException("test");
      } catch (...) {
        DebugGlobals::ExceptionReport("QuitTest");
      }
    });
    When([&] { return !server.requests.empty(); }, [] { Choose("Quit Zimble Rave"); });
  };
  EXPECT_EQ(host->Run(app), 0);
  EXPECT_EQ(server.requests.front().path, "/clientcrashlog.php");
  expectClosedTheNormalWay();
}

TEST_F(Quit, WhileTheAgreementWindowIsOpen) {
  std::filesystem::remove(home.data() / "Brackwen" / "VI1dOdezar");
  InstallWindowHooks();
  // The agreement is modal inside the start-up; the quit comes while it waits for an answer.
  bool quitWhileAsked = false;
  When([] { return QApplication::activeModalWidget() != nullptr; },
       [&] {
         quitWhileAsked = true;
         std::raise(SIGTERM);
       });
  EXPECT_EQ(host->Run(app), 0);
  EXPECT_TRUE(quitWhileAsked);
  // The start-up finished before anything was closed.
  EXPECT_EQ(app.order, (std::vector<std::string>{"Open done", "Close"}));
  EXPECT_TRUE(platform::OpenWindows().empty());
  EXPECT_TRUE(std::filesystem::exists(home.config() / "com.brackwen.duzozararo.windows"));
}

namespace {

// A final build that finds a newer release on the site: "A new version of ... is available!".
class QuitWhileTheNewVersionNoticeIsUp : public Quit {
protected:
  QuitWhileTheNewVersionNoticeIsUp() {
    server.SetMode(TestHttpServer::Mode::Ok);
    server.SetBody("Zimble Rave\n99.0.0\n");
    app.StageCode = 3;
  }
  // The notice waits for its OK; then `quit` comes.
  void WhenTheNoticeIsUp(std::function<void()> quit) {
    When([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
         std::move(quit));
  }
  std::filesystem::path intervals() const { return home.config() / "com.brackwen.zimbleinterval"; }
  std::filesystem::path positions() const { return home.config() / "com.brackwen.duzozararo.windows"; }
};

struct QuitWay {
  const char* name;
  std::function<void()> quit;
};
void PrintTo(const QuitWay& way, std::ostream* os) { *os << way.name; }

class QuitFromTheMenuCheck : public QuitWhileTheNewVersionNoticeIsUp,
                             public ::testing::WithParamInterface<QuitWay> {};

}  // namespace

// The notice from "Check for updates...": the quit ends the command there, and the program
// closes the normal way, saving both files.
TEST_P(QuitFromTheMenuCheck, OpensNoPage) {
  app.afterOpen = [&] {
    // Only the saves at quit can bring these back.
    std::filesystem::remove(intervals());
    std::filesystem::remove(positions());
    After(0, [] { Choose("Check for updates..."); });
    WhenTheNoticeIsUp(GetParam().quit);
  };
  EXPECT_EQ(host->Run(app), 0);
  EXPECT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(urls->opened, std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::exists(positions()));
  expectClosedTheNormalWay();
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitFromTheMenuCheck,
                         ::testing::Values(QuitWay{"QuitFromTheTray", [] { Choose("Quit Zimble Rave"); }},
                                           QuitWay{"SIGTERM", [] { std::raise(SIGTERM); }},
                                           QuitWay{"SIGHUP", [] { std::raise(SIGHUP); }},
                                           // How Qt ends the program when the desktop session ends.
                                           QuitWay{"SessionEnd", [] { QCoreApplication::quit(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The notice from the automatic check at start-up: the start-up ends there. The intervals were
// not read yet and are left as they are (read and saved, the blank lines would go); the window
// positions are saved.
TEST_F(QuitWhileTheNewVersionNoticeIsUp, AtStartUpOpensNoPageAndEndsTheStartUp) {
  WriteFileText(intervals(), "General\n12\n\n\n");
  std::filesystem::create_directories(home.data() / "Brackwen");
  WriteFileText(home.data() / "Brackwen" / "ZA1xUpdateCheck", "UpdateCheck");
  auto clock = std::make_shared<FakeClock>();
  clock->Advance(std::chrono::hours(48));
  platform::services().clock = clock;
  WhenTheNoticeIsUp([] { std::raise(SIGTERM); });
  EXPECT_EQ(host->Run(app), 0);
  EXPECT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(urls->opened, std::vector<std::string>{});
  EXPECT_TRUE(platform::OpenWindows().empty());
  EXPECT_TRUE(Globals::g_StatusItem.IsNil());
  EXPECT_TRUE(std::filesystem::exists(positions()));
  EXPECT_EQ(ReadFileText(intervals()), "General\n12\n\n\n");
}

// The start-up tells that the interval file cannot be read; the session ends while the message is
// up. The report that would follow does not come: the message log's position would be saved.
TEST_F(Quit, WhileTheUnreadableIntervalFileIsToldNoReportFollows) {
  UseGlobalWindowPositionDocument();
  struct Restore {
    ~Restore() { PositionalWindow::SetDocumentSource({}); }
  } restore;
  std::filesystem::remove(home.config() / "com.brackwen.zimbleinterval");
  std::filesystem::create_directory(home.config() / "com.brackwen.zimbleinterval");
  When([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
       [] { std::raise(SIGTERM); });
  EXPECT_EQ(host->Run(app), 0);
  const std::string positions = ReadFileText(home.config() / "com.brackwen.duzozararo.windows");
  EXPECT_EQ(positions.find("_TOP"), std::string::npos) << positions;
}
