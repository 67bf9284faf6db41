/*
 * Tests UpdateCheck against a local HTTP server through the real QtHttpClient, using a fake clock
 * and a Screen that records messages and opened pages in order. UpdateCheck relies on a marker
 * file in the data folder. On a first start it writes the marker and queries nothing. An automatic
 * check queries only when the clock is at least one day from the marker's creation date, in either
 * direction, and then rewrites the marker. An answer counts only if it is a small two-line text: a
 * printable name and a dotted version number. Only a final build announces a different release,
 * and a check the user asks for also reports "up to date".
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdlib>
#include <ctime>

#include "agent/UpdateCheck.h"
#include "platform/Application.h"
#include "platform/FolderItem.h"
#include "platform/MakerSite.h"
#include "platform/Services.h"
#include "platform/fake/FakeServices.h"
#include "platform/qt/QtHttpClient.h"
#include "tests/support/TestEnv.h"

namespace {

// The maker's web site on 127.0.0.1: answers every request with `status` and `body`, or not at
// all when `silent`.
class ReleaseServer {
public:
  // Listening on port 0 lets the system pick a free loopback port. Each accepted socket is served
  // on readyRead and deleted once it disconnects.
  ReleaseServer() {
    if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen");
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Passing the socket as the context object drops this connection when the socket is
        // deleted.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }

  int status = 200;
  std::string body;
  bool silent = false;
  int delayMs = 0;                    // how long it thinks before it answers
  std::vector<std::string> requests;  // the request lines

private:
  // Collects bytes per socket until the blank line that ends the headers, records the request
  // line, then answers unless silent. A silent server leaves the connection open, so the client
  // runs into its own timeout.
  void serve(QTcpSocket* socket) {
    QByteArray& data = pending_[socket];
    data += socket->readAll();
    if (!data.contains("\r\n\r\n")) return;
    requests.push_back(data.left(data.indexOf("\r\n")).toStdString());
    pending_.remove(socket);
    if (silent) return;
    const QByteArray payload = QByteArray::fromStdString(body);
    const QByteArray answer =
        "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/plain; charset=utf-8\r\n" +
        "Content-Length: " + QByteArray::number(payload.size()) + "\r\nConnection: close\r\n\r\n" + payload;
    // The answer waits delayMs on the event loop. With the socket as context, the timer is dropped
    // if the socket goes away first.
    QTimer::singleShot(delayMs, socket, [socket, answer] {
      socket->write(answer);
      socket->disconnectFromHost();
    });
  }

  QTcpServer server_;
  // Holds the partial request bytes of each socket until its headers are complete.
  QHash<QTcpSocket*, QByteArray> pending_;
};

// Keeps the order of what the user saw: messages and opened pages.
struct Screen : MessageBoxService, UrlOpener {
  // One shared list keeps the order in which the user saw things, so a test can check that the
  // message came before the page opened.
  void MsgBox(const std::string& text) override { events.push_back("message: " + text); }
  void ShowURL(const std::string& url) override { events.push_back("open: " + url); }
  std::vector<std::string> events;
};

// Subtracts the epoch's Date seconds from the given Date. For example, a Date of 1970-01-02 00:00
// gives 86400 seconds.
std::chrono::system_clock::time_point momentOf(const Date& local) {
  // The tests run in UTC, where local seconds are the system clock's.
  const double sinceEpoch = local.TotalSeconds() - Date(1970, 1, 1).TotalSeconds();
  return std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<long long>(sinceEpoch)));
}

class UpdateCheckTest : public ::testing::Test {
protected:
  // TZ must be UTC before any Date is computed. A QCoreApplication gives Qt networking its event
  // loop, and argc/argv are static because the application object keeps referring to them.
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
    static int argc = 1;
    static char name[] = "UpdateCheckTest";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  // Installs the fakes and the real HTTP client. The server answers with the same release as the
  // application, a final 1.2.3, so by default a check finds nothing new.
  void SetUp() override {
    auto& s = platform::services();
    s.clock = clock;
    s.messageBox = screen;
    s.urlOpener = screen;
    s.http = http;
    platform::SetMakerSite(server.url());
    ReleaseQuery().timeoutMs = 5000;
    server.body = "Zimble Rave\n1.2.3\n";
    app.MajorVersion = 1, app.MinorVersion = 2, app.BugVersion = 3, app.StageCode = 3;
  }
  void TearDown() override { platform::SetMakerSite(savedSite); }
  // This member is initialised at construction, before SetUp changes the site, so TearDown can
  // restore the real one.
  const std::string savedSite = platform::MakerSite();

  FolderItemRef marker() const { return New<FolderItem>(home.data() / "Brackwen" / "ZA1xUpdateCheck"); }
  // A marker from an earlier check, with a text of its own so that renewing it shows.
  void earlierCheck() {
    std::filesystem::create_directories(home.data() / "Brackwen");
    WriteFileText(marker()->Path(), "earlier");
  }
  // Places the fake clock at the given offset from the marker's creation date.
  void clockAt(std::chrono::seconds fromLastCheck) {
    clock->now = momentOf(marker()->CreationDate()) + fromLastCheck;
  }

  ServicesScope scope;
  TempHome home;
  Application app;
  ReleaseServer server;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<Screen> screen = std::make_shared<Screen>();
  std::shared_ptr<QtHttpClient> http = std::make_shared<QtHttpClient>();
};

using std::chrono::seconds;

TEST_F(UpdateCheckTest, FirstStartCreatesTheMarkerAndAsksNothing) {
  EXPECT_FALSE(UpdateCheck(true));
  EXPECT_EQ(ReadFileText(marker()->Path()), "UpdateCheck");
  EXPECT_TRUE(server.requests.empty());
  EXPECT_TRUE(screen->events.empty());
}

TEST_F(UpdateCheckTest, AutomaticCheckIsDueOneDayAwayEitherWay) {
  struct Case {
    long long offset;
    bool due;
  } cases[] = {{86399, false}, {86400, true}, {-86399, false},
               {-86400, true}, {0, false},    {400 * 86400, true}};
  // The boundary is 86400 seconds on both sides: 86399 and -86399 are not due, while 86400, -86400
  // and 400 days are due. An offset of 0 is not due.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    earlierCheck();
    clockAt(seconds(c.offset));
    server.requests.clear();
    EXPECT_FALSE(UpdateCheck(true));
    EXPECT_EQ(server.requests.size(), c.due ? 1u : 0u);
    // The marker is renewed only when a query was made.
    EXPECT_EQ(ReadFileText(marker()->Path()), c.due ? "UpdateCheck" : "earlier");
  }
  EXPECT_TRUE(screen->events.empty());  // equal versions are not reported automatically
}

TEST_F(UpdateCheckTest, TheQueryIsAPlainGetOnTheSite) {
  EXPECT_FALSE(UpdateCheck(false));
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests[0], "GET /duzozararo-release.php HTTP/1.1");
}

TEST_F(UpdateCheckTest, AskingRightAfterACheckQueriesAndSaysUpToDate) {
  // The first call only creates the marker; the asked-for call queries even though the marker is
  // brand new.
  UpdateCheck(true);
  EXPECT_FALSE(UpdateCheck(false));
  EXPECT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(screen->events,
            std::vector<std::string>{
                "message: Your version of Zimble Rave is up to date.\nPlease check again later."});
}

TEST_F(UpdateCheckTest, ADifferentReleaseIsAnnouncedOnlyByAFinalBuild) {
  struct Case {
    std::string release;
    int stage;
    bool autoCheck;
    bool announced;
  } cases[] = {
      {"1.2.4", 3, true, true},   {"1.2.4", 3, false, true}, {"1.2", 3, true, true},
      {"0.9.0", 3, false, true},  {"1.2.4", 0, true, false}, {"1.2.4", 1, false, false},
      {"1.2.4", 2, false, false}, {"1.2.3", 3, true, false},
  };
  // The page opened after an announcement is a different path from the one that is queried.
  const std::string page = server.url() + "/duzozararo.php";
  // With stage 3, any different release announces: newer, shorter ("1.2") or older ("0.9.0").
  // Stages 0 to 2 never announce, and an equal release in an automatic check shows nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release + " stage " + std::to_string(c.stage) + (c.autoCheck ? " auto" : " asked"));
    earlierCheck();
    clockAt(seconds(86400));
    app.StageCode = c.stage;
    server.body = "Zimble Rave\n" + c.release + "\n";
    screen->events.clear();
    EXPECT_FALSE(UpdateCheck(c.autoCheck));
    const std::vector<std::string> announced = {"message: A new version of Zimble Rave is available!",
                                                "open: " + page};
    if (c.announced)
      EXPECT_EQ(screen->events, announced);
    else
      EXPECT_TRUE(screen->events.empty());
  }
}

TEST_F(UpdateCheckTest, AnAnswerWithoutNameOrReleaseShowsNothing) {
  struct Case {
    int status;
    std::string body;
  } cases[] = {{200, "\n1.0.0\n"}, {200, "Zimble Rave\n"},        {200, "Zimble Rave"},
               {200, ""},          {404, "Zimble Rave\n1.0.0\n"}, {500, ""}};
  // A missing name, a missing version line, an empty body or a non-200 status, even with a valid
  // body, each still makes exactly one request but shows nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    server.status = c.status;
    server.body = c.body;
    server.requests.clear();
    EXPECT_FALSE(UpdateCheck(false));
    EXPECT_EQ(server.requests.size(), 1u);
  }
  EXPECT_TRUE(screen->events.empty());
}

TEST_F(UpdateCheckTest, OnlyASmallTextWithANameAndAVersionNumberIsAnAnswer) {
  std::string randomBytes;
  // A fixed seed gives the same random bytes on every run.
  std::srand(7);
  for (int i = 0; i < 4096; ++i) randomBytes += static_cast<char>(std::rand() & 0xFF);
  const std::string portal =
      "<!DOCTYPE html>\n<html><head><title>Sign in to the network</title></head>\n"
      "<body><form action=\"/login\">...</form></body></html>\n";
  // Rejected answers: HTML, binary data, versions that are not plain dotted digits, any control
  // character including tab, a C1 control or bidi override, malformed or overlong UTF-8, a
  // surrogate, a stray byte after the version, a 65-character name, and a body padded with 70000
  // newlines.
  const std::string cases[] = {
      portal,
      randomBytes,
      "Zimble Rave\n" + randomBytes,
      "Zimble Rave\nlatest\n",
      "Zimble Rave\n1.2.3 (stable)\n",
      "Zimble Rave\n1..3\n",
      "Zimble Rave\n.1.2\n",
      "Zimble Rave\nv1.2.3\n",
      "Zimble\x01Rave\n1.2.3\n",
      "Zimble\tRave\n1.2.3\n",
      "Zimble \xC2\x85Rave\n1.2.3\n",      // a C1 control character
      "Zimble \xE2\x80\xAERave\n1.2.3\n",  // a right-to-left override
      "Zimble \xFF\xFERave\n1.2.3\n",      // not UTF-8
      "Zimble \xC0\xA0Rave\n1.2.3\n",      // an overlong form
      "Zimble \xED\xA0\x80Rave\n1.2.3\n",  // a UTF-16 surrogate
      "Zimble Rave\n1.2.3\n\xFF\n",
      std::string(65, 'Z') + "\n1.2.3\n",
      "Zimble Rave\n1.2.3\n" + std::string(70000, '\n'),
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(body.substr(0, 40));
    server.body = body;
    EXPECT_FALSE(UpdateCheck(false));
    EXPECT_TRUE(screen->events.empty());
    screen->events.clear();
  }
}

TEST_F(UpdateCheckTest, ANameMayBeAnyPrintableTextOfSaneLength) {
  // Accepted names include a non-ASCII letter, exactly 64 characters (one fewer than the rejected
  // 65) and CJK text.
  const std::string names[] = {
      "Zimble Rave \xC3\x89"
      "dition",
      std::string(64, 'Z'), "\xE6\x97\xA5\xE6\x9C\xAC"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    server.body = name + "\n1.2.3\n";
    screen->events.clear();
    UpdateCheck(false);
    EXPECT_EQ(screen->events, std::vector<std::string>{"message: Your version of " + name +
                                                       " is up to date.\nPlease check again later."});
  }
}

TEST_F(UpdateCheckTest, TheAnswerMayUseCarriageReturnsAndAByteOrderMark) {
  // A UTF-8 byte order mark and CRLF line ends are still accepted.
  server.body = "\xEF\xBB\xBFZimble Rave\r\n1.2.3\r\n";
  UpdateCheck(false);
  EXPECT_EQ(screen->events,
            std::vector<std::string>{
                "message: Your version of Zimble Rave is up to date.\nPlease check again later."});
}

TEST_F(UpdateCheckTest, ASiteThatDoesNotAnswerCountsAsACheckAndTheStartGoesOn) {
  server.silent = true;
  // The short timeout makes the silent server fail quickly. The failed query still renews the
  // marker and shows nothing.
  ReleaseQuery().timeoutMs = 300;
  earlierCheck();
  clockAt(seconds(86400));
  EXPECT_FALSE(UpdateCheck(true));
  EXPECT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(ReadFileText(marker()->Path()), "UpdateCheck");
  EXPECT_TRUE(screen->events.empty());
}

TEST_F(UpdateCheckTest, NoSiteAtAllShowsNothing) {
  // Nothing listens on loopback port 1, so the connection is refused.
  platform::SetMakerSite("http://127.0.0.1:1");
  EXPECT_FALSE(UpdateCheck(false));
  EXPECT_TRUE(screen->events.empty());
}

TEST_F(UpdateCheckTest, WithoutAHomeNothingIsCreatedAndTheCallerHearsOfIt) {
  // Without HOME and XDG_DATA_HOME there is no data folder. The check throws before it creates a
  // folder or sends a query.
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
  EXPECT_THROW(UpdateCheck(true), NilObjectException);
  EXPECT_FALSE(std::filesystem::exists(home.data() / "Brackwen"));
  EXPECT_TRUE(server.requests.empty());
}

TEST_F(UpdateCheckTest, AMarkerThatCannotBeWrittenIsTheCallersFailure) {
  // A file where the folder belongs makes writing the marker fail. This happens for both kinds of
  // check and before any query.
  WriteFileText(home.data() / "Brackwen", "a file where the folder belongs");
  EXPECT_THROW(UpdateCheck(true), IOException);
  EXPECT_THROW(UpdateCheck(false), IOException);
  EXPECT_TRUE(server.requests.empty());
}

}  // namespace

TEST_F(UpdateCheckTest, ACheckAskedForWhileOneWaitsForItsAnswerDoesNothing) {
  server.delayMs = 300;
  bool second = true;
  // Chosen again from the menu, which stays live while the first query waits.
  QTimer::singleShot(50, [&] { second = UpdateCheck(false); });
  EXPECT_FALSE(UpdateCheck(false));
  EXPECT_FALSE(second);
  EXPECT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(screen->events,
            std::vector<std::string>{
                "message: Your version of Zimble Rave is up to date.\nPlease check again later."});
}
