/*
 * Tests DebugGlobals' crash reporting: the report text built from the exception's class, a
 * location string and the stack, the demangling of stack entries, and what happens after
 * reporting. With the services from DiagnosticsTest the report is posted through FakeHttp and
 * appended to the message log with a time from the fake clock. An installed exception reporter
 * takes the exception in place of both. CrashUploadTest swaps in the real QtHttpClient against a
 * local TestHttpServer to check the form post sent, failing and hanging sites, and that no post is
 * sent again. Most checks read the last post's "stack" field or the log text.
 */
#include <QTimer>
#include <functional>
#include <stdexcept>

#include "diagnostics/DebugGlobals.h"
#include "platform/MakerSite.h"
#include "platform/fake/FakeExceptionReporter.h"
#include "platform/qt/QtHttpClient.h"
#include "tests/diagnostics/DiagnosticsFixture.h"
#include "tests/support/TestHttpServer.h"

namespace {
// The stack that every report in the class-name table ends with, one entry per line after
// "Stack:".
const std::vector<std::string> kThreeEntries = {"first", "second", "third"};

// Returns each exception through its base pointer, so one case table can hold every type.
template <class T>
std::shared_ptr<RuntimeException> Make() {
  auto e = std::make_shared<T>();
  e->SetStack(kThreeEntries);
  return e;
}

// A subclass with no name of its own is reported under its base class's name.
class MissingKeyException : public KeyNotFoundException {};

/// The report text as posted.
std::string Reported(const FakeHttp& http) { return http.Field(http.posts.size() - 1, "stack"); }
}  // namespace

// Outside any unnamed namespace: the loader names only exported functions.
void ZrThrowForReportTest(int) { throw NilObjectException(); }

using DebugGlobalsTest = DiagnosticsTest;

TEST_F(DebugGlobalsTest, TheFirstLineNamesTheClassAndTheLocation) {
  struct Case {
    std::function<std::shared_ptr<RuntimeException>()> make;
    const char* firstLine;
  };
  // EndException gives an empty first line, so its report starts directly with the line end before
  // "Stack:".
  const Case cases[] = {
      {Make<TypeMismatchException>, "A TypeMismatchExcption was raised in X.Events.Open"},
      {Make<NilObjectException>, "A NilObjectException was raised in X.Events.Open"},
      {Make<IllegalCastException>, "An IllegaCastException was raised in X.Events.Open"},
      {Make<OutOfBoundsException>, "An OutOfBoundsException was raised in X.Events.Open"},
      {Make<StackOverflowException>, "A StackOverflowException was raised in X.Events.Open"},
      {Make<OutOfMemoryException>, "An OutOfMemoryException was raised in X.Events.Open"},
      {Make<InvalidParentException>, "An InvalidParentException was raised in X.Events.Open"},
      {Make<KeyNotFoundException>, "A KeyNotFoundException was raised in X.Events.Open"},
      {Make<MissingKeyException>, "A KeyNotFoundException was raised in X.Events.Open"},
      {Make<ShellNotRunningException>, "A ShellNotrunningException was raised in X.Events.Open"},
      {Make<ShellNotAvailableException>, "A ShellNotAvailableException was raised in X.Events.Open"},
      {Make<UnsupportedFormatException>, "A UnsupportedFormatException was raised in X.Events.Open"},
      {Make<EndException>, ""},
      {Make<IOException>, "An unknown exception was raised in X.Events.Open"},
      {Make<RuntimeException>, "An unknown exception was raised in X.Events.Open"},
  };
  for (const auto& c : cases) {
    const auto err = c.make();
    SCOPED_TRACE(err->ClassName());
    DebugGlobals::ExceptionReport(*err, "X.Events.Open");
    EXPECT_EQ(Reported(*http), std::string(c.firstLine) + "\nStack:\nfirst\nsecond\nthird");
  }
  // Every post succeeded, so no quit was requested.
  EXPECT_TRUE(host->quits.empty());
}

// The catch blocks' way in is the same with a reporter installed: it takes the exception, and
// nothing is posted or logged.
TEST_F(DebugGlobalsTest, AnInstalledReporterTakesTheExceptionInPlaceOfTheReport) {
  auto reporter = std::make_shared<FakeExceptionReporter>();
  platform::services().exceptionReporter = reporter;
  try {
    // A standard out_of_range is reported under OutOfBoundsException, both to an installed
    // reporter and in a posted report.
    throw std::out_of_range("index");
  } catch (...) {
    DebugGlobals::ExceptionReport("clsHider.Methods.HideApps");
  }
  DebugGlobals::ExceptionReport(IOException(), "App.Methods.SavePrefs");
  EXPECT_EQ(reporter->reports,
            (std::vector<FakeExceptionReporter::Report>{{"clsHider.Methods.HideApps", "OutOfBoundsException"},
                                                        {"App.Methods.SavePrefs", "IOException"}}));
  // An installed reporter stops both the post and the message log window.
  EXPECT_TRUE(http->posts.empty());
  EXPECT_EQ(OpenLog(), nullptr);
}

TEST_F(DebugGlobalsTest, AnEmptyStackLeavesTheLineEndAfterStack) {
  NilObjectException err;
  err.SetStack({});
  DebugGlobals::ExceptionReport(err, "App.Events.Open");
  // With no entries, the text ends right after the "Stack:" line end.
  EXPECT_EQ(Reported(*http), "A NilObjectException was raised in App.Events.Open\nStack:\n");
}

TEST_F(DebugGlobalsTest, CaughtStandardExceptionsCountAsTheirNearestClass) {
  try {
    throw std::out_of_range("index");
  } catch (...) {
    DebugGlobals::ExceptionReport("clsHider.Methods.HideApps");
  }
  EXPECT_EQ(
      Reported(*http).rfind("An OutOfBoundsException was raised in clsHider.Methods.HideApps\nStack:\n", 0),
      0u);
  try {
    throw 42;
  } catch (...) {
    // A thrown int matches no known class and is reported as unknown.
    DebugGlobals::ExceptionReport("clsHider.Methods.HideApps");
  }
  EXPECT_EQ(Reported(*http).rfind("An unknown exception was raised in clsHider.Methods.HideApps\n", 0), 0u);
}

TEST_F(DebugGlobalsTest, StackEntriesAreDemangledWhereTheDemanglerAcceptsThem) {
  // CPPDemangle returns "" for anything the demangler rejects, including plain names and
  // addresses.
  EXPECT_EQ(DebugGlobals::CPPDemangle("_Z3foov"), "foo()");
  EXPECT_EQ(DebugGlobals::CPPDemangle("_ZN8clsHider8HideAppsEv"), "clsHider::HideApps()");
  EXPECT_EQ(DebugGlobals::CPPDemangle("main"), "");
  EXPECT_EQ(DebugGlobals::CPPDemangle("0x55d0c0ffee00"), "");
  EXPECT_EQ(DebugGlobals::CPPDemangle(""), "");

  NilObjectException err;
  err.SetStack({"_ZN8clsHider8HideAppsEv", "main", "0x55d0c0ffee00", "_Z"});
  // A rejected entry, even the bare "_Z", is kept as it was instead of being replaced by "".
  EXPECT_EQ(DebugGlobals::GetErrorStack(err),
            (std::vector<std::string>{"clsHider::HideApps()", "main", "0x55d0c0ffee00", "_Z"}));

  // Entries with the file and line behind the symbol.
  err.SetStack({"_ZN8clsHider8HideAppsEv (clsHider.cpp:42)", "libQt6Core.so.6+0x2fa1c", "_Z (a.cpp:1)"});
  // The text after the symbol, such as the file and line, is split off, the symbol is demangled,
  // and the text is put back. Entries with no symbol stay as they were.
  EXPECT_EQ(DebugGlobals::GetErrorStack(err),
            (std::vector<std::string>{"clsHider::HideApps() (clsHider.cpp:42)", "libQt6Core.so.6+0x2fa1c",
                                      "_Z (a.cpp:1)"}));
}

TEST_F(DebugGlobalsTest, AReportOfARealExceptionShowsItsFramesDemangled) {
  try {
    // The function is called through a try block, so the stack is captured from a real throw and
    // not set by hand.
    ZrThrowForReportTest(1);
  } catch (...) {
    DebugGlobals::ExceptionReport("App.Events.Open");
  }
  const std::string report = Reported(*http);
  // The stack starts at the function that raised, with its file and line.
  EXPECT_NE(report.find("\nStack:\nZrThrowForReportTest(int) (DebugGlobalsTest.cpp:"), std::string::npos)
      << report;
  // The mangled form of the raising function must not appear, so its frame was demangled.
  EXPECT_EQ(report.find("_Z20ZrThrowForReportTesti"), std::string::npos);
  EXPECT_EQ(report.find("\n\n"), std::string::npos) << "no entry is empty";
}

TEST_F(DebugGlobalsTest, ThePostCarriesNameVersionAndReportAndTheLogShowsTheReport) {
  struct Case {
    int stage;
    const char* version;
  };
  // Stages 0 to 3 add a suffix in brackets to the version; any other code, such as 7 or -1, gives
  // the bare version.
  const Case cases[] = {{0, "1.2.3.4(Development)"}, {1, "1.2.3.4(Alpha)"}, {2, "1.2.3.4(Beta)"},
                        {3, "1.2.3.4(Final)"},       {7, "1.2.3.4"},        {-1, "1.2.3.4"}};
  for (const auto& c : cases) {
    app->StageCode = c.stage;
    // LogMessage posts as well as logs, which is why each stage gives one post.
    DebugGlobals::LogMessage("report");
    const auto& post = http->posts.back();
    EXPECT_EQ(post.url, platform::MakerSite() + "/clientcrashlog.php");
    EXPECT_EQ(post.fields, (std::vector<std::pair<std::string, std::string>>{
                               {"app", "zimble-rave"}, {"version", c.version}, {"stack", "report"}}));
  }
  // Log entries are separated by a blank line, and each is prefixed by the clock time and ": ".
  EXPECT_EQ(LogText().find("2024-03-05 14:07:09: report\n\n2024-03-05 14:07:09: report"), 0u);
}

TEST_F(DebugGlobalsTest, TheSameFailureTwiceGivesTwoPostsAndTwoEntriesInOrder) {
  NilObjectException err;
  err.SetStack({"frame"});
  DebugGlobals::ExceptionReport(err, "clsHider.Events.Action");
  // The second entry's time is one second later, which shows the entries are in order.
  clock->Advance(std::chrono::seconds(1));
  DebugGlobals::ExceptionReport(err, "clsHider.Events.Action");
  ASSERT_EQ(http->posts.size(), 2u);
  const std::string report = "A NilObjectException was raised in clsHider.Events.Action\nStack:\nframe";
  EXPECT_EQ(LogText(), "2024-03-05 14:07:09: " + report + "\n\n2024-03-05 14:07:10: " + report);
}

TEST_F(DebugGlobalsTest, AFailedPostIsStillLoggedAndThenQuitsWithCodeZero) {
  http->fail = true;
  NilObjectException err;
  err.SetStack({"frame"});
  // The failed post still produces the log entry and is followed by an ordinary quit with code 0,
  // not an immediate one.
  DebugGlobals::ExceptionReport(err, "App.Events.Open");
  EXPECT_EQ(LogText(),
            "2024-03-05 14:07:09: A NilObjectException was raised in App.Events.Open\nStack:\nframe");
  EXPECT_EQ(host->quits, (std::vector<int>{0}));
  EXPECT_TRUE(host->immediateQuits.empty());
}

TEST_F(DebugGlobalsTest, WithoutTheApplicationsVersionNothingIsPostedOrLogged) {
  // Without an Application there is no version to send, so nothing is posted or logged, yet the
  // quit still comes.
  app.reset();
  NilObjectException err;
  DebugGlobals::ExceptionReport(err, "App.Events.Open");
  EXPECT_TRUE(http->posts.empty());
  EXPECT_EQ(OpenLog(), nullptr);
  EXPECT_EQ(host->quits, (std::vector<int>{0}));
}

/// The real HTTP client against a server on 127.0.0.1.
class CrashUploadTest : public DiagnosticsTest {
protected:
  void SetUp() override {
    DiagnosticsTest::SetUp();
    // The real client replaces the fake HTTP service after the base SetUp has installed the fakes.
    platform::services().http = client;
  }
  void TearDown() override {
    // The site address is put back, so later tests see the address saved when the fixture was
    // built.
    platform::SetMakerSite(saved);
    DiagnosticsTest::TearDown();
  }
  void Report() {
    NilObjectException err;
    err.SetStack({"first frame", "second frame"});
    DebugGlobals::ExceptionReport(err, "App.Events.Open");
  }
  const std::string expected =
      "A NilObjectException was raised in App.Events.Open\nStack:\nfirst frame\nsecond frame";
  std::shared_ptr<QtHttpClient> client = std::make_shared<QtHttpClient>();
  std::string saved = platform::MakerSite();
};

TEST_F(CrashUploadTest, EachReportArrivesOnceAsAFormPost) {
  TestHttpServer server;
  platform::SetMakerSite(server.Url());
  Report();
  Report();
  // Posts are asynchronous, so the event loop runs until the client has none pending.
  ASSERT_TRUE(RunUntil([&] { return client->PendingPosts() == 0; }));
  ASSERT_EQ(server.requests.size(), 2u);
  for (const auto& r : server.requests) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/clientcrashlog.php");
    // The body is form-encoded; DecodeForm turns it back into ordered pairs for the comparison.
    EXPECT_EQ(r.headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(DecodeForm(r.body),
              (std::vector<std::pair<std::string, std::string>>{
                  {"app", "zimble-rave"}, {"version", "1.2.3.4(Final)"}, {"stack", expected}}));
  }
  EXPECT_EQ(LogText(), "2024-03-05 14:07:09: " + expected + "\n\n2024-03-05 14:07:09: " + expected);
}

TEST_F(CrashUploadTest, AnUnreachableOrFailingSiteChangesNothingAndNothingIsRetried) {
  for (auto mode : {TestHttpServer::Mode::Error500, TestHttpServer::Mode::Ok}) {
    TestHttpServer server(mode);
    // Error500 receives the post and answers with a failure. The Ok server is passed over for an
    // unused address, so its site cannot be reached and it receives nothing.
    platform::SetMakerSite(mode == TestHttpServer::Mode::Ok ? TestHttpServer::UnusedUrl() : server.Url());
    Report();
    ASSERT_TRUE(RunUntil([&] { return client->PendingPosts() == 0; }));
    // Let the loop run on a while: no second attempt comes.
    int ticks = 0;
    // Twenty more loop passes give any retry the chance to arrive before the requests are counted.
    ASSERT_TRUE(RunUntil([&] { return ++ticks > 20; }));
    EXPECT_EQ(server.requests.size(), mode == TestHttpServer::Mode::Ok ? 0u : 1u);
  }
  EXPECT_EQ(LogText(), "2024-03-05 14:07:09: " + expected + "\n\n2024-03-05 14:07:09: " + expected);
  // Unlike a failed post on the fake client, neither real failure requested a quit.
  EXPECT_TRUE(host->quits.empty());
}

TEST_F(CrashUploadTest, AHangingSiteDoesNotHoldTheEventLoop) {
  TestHttpServer server(TestHttpServer::Mode::Hang);
  platform::SetMakerSite(server.Url());
  Report();
  // The log entry is written while the post is still waiting, so reporting does not wait for the
  // server.
  EXPECT_EQ(LogText(), "2024-03-05 14:07:09: " + expected);
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);
  // Timer ticks keep coming while the server holds the request, so the event loop stays free, and
  // the post stays pending.
  ASSERT_TRUE(RunUntil([&] { return server.requests.size() == 1 && ticks >= 10; }));
  EXPECT_EQ(client->PendingPosts(), 1);
  EXPECT_EQ(server.requests.size(), 1u);
}
