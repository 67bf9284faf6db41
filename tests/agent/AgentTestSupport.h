#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "agent/App.h"
#include "platform/Services.h"
#include "platform/fake/FakeAddressBook.h"
#include "platform/fake/FakeExceptionReporter.h"
#include "platform/fake/FakeHost.h"
#include "platform/fake/FakeProcessSource.h"
#include "platform/fake/FakeServices.h"
#include "platform/fake/FakeStatusBar.h"
#include "tests/support/TestEnv.h"

/// One exception report, as the test's reporter recorded it.
using RecordedReport = FakeExceptionReporter::Report;

/// The application object of the tests: the interval methods are reachable and the resources
/// folder is the test's to choose.
class TestApp : public App {
public:
  using App::LoadPrefs;
  using App::SavePrefs;
  FolderItemRef ResourcesFolder() const override { return resources; }
  FolderItemRef resources;
};

/// A scratch home, fake services, empty globals and no window hooks; all undone afterwards.
class AgentTest : public ::testing::Test {
protected:
  AgentTest();
  ~AgentTest() override;

  std::filesystem::path intervalFile() const { return home.config() / "com.brackwen.zimbleinterval"; }
  /// g_DictInterval as a list of key/value pairs, in enumeration order.
  static std::vector<std::pair<std::string, int>> intervals();
  /// Every report since the fixture was set up.
  std::vector<RecordedReport>& RecordedReports() { return reporter->reports; }

  ServicesScope scope;
  TempHome home;
  std::shared_ptr<FakeMessageBox> messages = std::make_shared<FakeMessageBox>();
  std::shared_ptr<FakeUrlOpener> urls = std::make_shared<FakeUrlOpener>();
  std::shared_ptr<FakeProcessSource> processes = std::make_shared<FakeProcessSource>();
  std::shared_ptr<FakeStatusBar> statusBar = std::make_shared<FakeStatusBar>();
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::shared_ptr<FakeAddressBook> addressBook = std::make_shared<FakeAddressBook>();
  std::shared_ptr<FakeExceptionReporter> reporter = std::make_shared<FakeExceptionReporter>();
  TestApp app;
  int prefsShown = 0;
  int aboutShown = 0;
};
