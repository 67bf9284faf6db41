/*
 * Supports the agent tests. A gtest global environment creates one QApplication for the whole run,
 * on the offscreen platform unless one is already set. Each AgentTest puts the fake services into
 * platform::services(), writes the accepted agreement into the scratch home, points the app at the
 * resources folder and counts the window-hook calls. Module globals are released as each fixture
 * starts and again as it ends, so no test sees another's globals.
 */
#include "tests/agent/AgentTestSupport.h"

#include <QApplication>

#include "agent/Globals.h"
#include "agent/WindowHooks.h"

namespace {
// Timers and pictures need a Qt application; the tests run it on the offscreen platform.
class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they must outlive app_.
    static int argc = 1;
    static char name[] = "agent_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

private:
  std::unique_ptr<QApplication> app_;
};
// gtest owns the environment and runs SetUp once before the first test and TearDown after the
// last.
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

AgentTest::AgentTest() {
  auto& s = platform::services();
  s.messageBox = messages;
  s.urlOpener = urls;
  s.processes = processes;
  s.statusBar = statusBar;
  s.host = host;
  s.addressBook = addressBook;
  s.exceptionReporter = reporter;
  // The agreement was accepted earlier; the agreement's own tests cover its window.
  std::filesystem::create_directories(home.data() / "Brackwen");
  WriteFileText(home.data() / "Brackwen" / "VI1dOdezar", "Agreed\n");
  app.resources = New<FolderItem>(ResourcesDir());
  Globals::ReleaseModuleGlobals();
  WindowHooks::ShowPrefs = [this] { ++prefsShown; };
  WindowHooks::ShowAbout = [this] { ++aboutShown; };
}

AgentTest::~AgentTest() {
  Globals::ReleaseModuleGlobals();
  WindowHooks::ShowPrefs = nullptr;
  WindowHooks::ShowAbout = nullptr;
}

std::vector<std::pair<std::string, int>> AgentTest::intervals() {
  std::vector<std::pair<std::string, int>> out;
  Globals::g_DictInterval->ForEach([&](const std::string& k, int v) { out.emplace_back(k, v); });
  return out;
}
