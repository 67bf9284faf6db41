/*
 * Checks QtHttpClient against a local TestHttpServer, each network test first calling TestApp().
 * PostForm only queues a form post, which is sent while RunUntil or the event loop runs, and
 * PendingPosts counts those not yet finished. Get waits for its answer while letting the loop go
 * on, and gives up on a time limit or on a body larger than its third argument. Posts to a hanging
 * server are kept in a bounded queue, each one dropped is reported through Notice, and FinishPosts
 * gives the rest a last chance when quitting.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <map>
#include <memory>
#include <set>

#include "platform/BuildConfig.h"
#include "platform/qt/QtHttpClient.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestHttpServer.h"

TEST(QtHttpClient, FormEncodingKeepsEveryCharacter) {
  // Space becomes '+', while '+', '&', '=', newline and '%' become %2B, %26, %3D, %0A and %25;
  // each byte of a non-ASCII character is escaped on its own; letters and '-' stay.
  EXPECT_EQ(QtHttpClient::FormEncode({{"app", "zimble-rave"}, {"stack", "A b+c&d=e\nF%\xC3\xA9"}}),
            "app=zimble-rave&stack=A+b%2Bc%26d%3De%0AF%25%C3%A9");
  const std::string text = "line one\nline two: x=1&y=2 + 3%";
  EXPECT_EQ(DecodeForm(QtHttpClient::FormEncode({{"stack", text}})),
            (std::vector<std::pair<std::string, std::string>>{{"stack", text}}));
}

TEST(QtHttpClient, PostSendsTheFormAndReturnsAtOnce) {
  TestApp();
  TestHttpServer server;
  QtHttpClient http;
  http.PostForm(server.Url() + "/clientcrashlog.php", {{"app", "zimble-rave"}, {"stack", "a\nb"}});
  // PostForm returns before anything is sent; the request reaches the server only while the loop
  // runs.
  EXPECT_TRUE(server.requests.empty());
  ASSERT_TRUE(RunUntil([&] { return http.PendingPosts() == 0; }));
  ASSERT_EQ(server.requests.size(), 1u);
  const auto& r = server.requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/clientcrashlog.php");
  EXPECT_EQ(r.headers.at("content-type"), "application/x-www-form-urlencoded");
  // No cookie is sent with a post.
  EXPECT_EQ(r.headers.count("cookie"), 0u);
  EXPECT_EQ(DecodeForm(r.body),
            (std::vector<std::pair<std::string, std::string>>{{"app", "zimble-rave"}, {"stack", "a\nb"}}));
}

TEST(QtHttpClient, GetReportsTheAnswerAnErrorOrATimeOut) {
  TestApp();
  TestHttpServer server;
  QtHttpClient http;
  server.SetBody("Zimble Rave\n1.2.3");
  // The second argument is the time limit and the third the largest body accepted.
  HttpResponse ok = http.Get(server.Url() + "/version.php", 20000, 1024);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "Zimble Rave\n1.2.3");

  server.SetMode(TestHttpServer::Mode::Error500);
  HttpResponse failed = http.Get(server.Url() + "/version.php", 20000, 1024);
  EXPECT_FALSE(failed.ok);
  // A failed answer still keeps its status.
  EXPECT_EQ(failed.status, 500);

  // Nothing listens at this address, so the connection itself fails.
  EXPECT_FALSE(http.Get(TestHttpServer::UnusedUrl() + "/version.php", 20000, 1024).ok);

  // The loop keeps running while the answer is awaited, and a silent server times out.
  server.SetMode(TestHttpServer::Mode::Hang);
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  // The timer ticks only if Get runs the event loop while it waits, which the tick count proves.
  timer.start(10);
  HttpResponse hung = http.Get(server.Url() + "/version.php", 300, 1024);
  EXPECT_FALSE(hung.ok);
  EXPECT_GT(ticks, 0);
}

TEST(QtHttpClient, AnAnswerLongerThanTheLimitIsCutOffAndNotReadOn) {
  TestApp();
  QtHttpClient http;
  TestHttpServer server;
  server.SetBody(std::string(4096, 'a'));
  EXPECT_TRUE(http.Get(server.Url() + "/r", 20000, 4096).ok);
  // A body of 4096 bytes fits a limit of 4096 exactly; a limit one byte smaller fails, with at
  // most 4095 bytes kept.
  const HttpResponse over = http.Get(server.Url() + "/r", 20000, 4095);
  EXPECT_FALSE(over.ok);
  EXPECT_LE(over.body.size(), 4095u);

  // A body announced as 4 GB and written for as long as anyone reads it.
  TestHttpServer endless(TestHttpServer::Mode::Endless);
  const HttpResponse huge = http.Get(endless.Url() + "/r", 20000, 64 * 1024);
  EXPECT_FALSE(huge.ok);
  EXPECT_LE(huge.body.size(), 64u * 1024);
  // The client must close the connection once past the limit rather than keep reading.
  ASSERT_TRUE(RunUntil([&] { return endless.clientLeft; }));
  // What the sockets on both sides buffer, not gigabytes.
  EXPECT_LT(endless.bodyBytesSent, 32 * 1024 * 1024);
}

TEST(QtHttpClient, APostCarriesOnlyTheFormAndAFixedAgent) {
  TestApp();
  TestHttpServer server;
  QtHttpClient http;
  http.PostForm(server.Url() + "/clientcrashlog.php", {{"app", "zimble-rave"}});
  ASSERT_TRUE(RunUntil([&] { return http.PendingPosts() == 0; }));
  ASSERT_EQ(server.requests.size(), 1u);
  const std::string agent = "Zimble Rave/" + std::to_string(ZR_MAJOR_VERSION) + "." +
                            std::to_string(ZR_MINOR_VERSION) + "." + std::to_string(ZR_BUG_VERSION);
  EXPECT_EQ(server.requests[0].headers, (std::map<std::string, std::string>{
                                            {"host", server.Url().substr(7)},
                                            {"user-agent", agent},
                                            {"content-type", "application/x-www-form-urlencoded"},
                                            {"content-length", "15"},
                                            {"connection", "close"},
                                        }));
  EXPECT_EQ(server.requests[0].body, "app=zimble-rave");
}

TEST(QtHttpClient, PostsToAHangingSiteWaitInABoundedQueueThatSaysWhatItDropped) {
  TestApp();
  TestHttpServer server(TestHttpServer::Mode::Hang);
  QtHttpClient http;
  std::vector<std::string> notices;
  http.Notice = [&](const std::string& text) { notices.push_back(text); };
  const int posts = 40;
  for (int i = 0; i < posts; ++i)
    http.PostForm(server.Url() + "/clientcrashlog.php", {{"n", std::to_string(i)}});
  // Posts beyond those under way plus those waiting are dropped, each with one notice: here 40
  // minus that sum.
  const int kept = QtHttpClient::kMaxPostsUnderWay + QtHttpClient::kMaxPostsWaiting;
  EXPECT_EQ(http.PendingPosts(), kept);
  EXPECT_EQ(http.DroppedPosts(), posts - kept);
  ASSERT_EQ(notices.size(), static_cast<std::size_t>(posts - kept));
  EXPECT_NE(notices.back().find("crash report not sent"), std::string::npos) << notices.back();

  // The server never answers, so only kMaxPostsUnderWay requests ever arrive; the rest stay
  // waiting.
  ASSERT_TRUE(RunUntil([&] { return server.requests.size() == QtHttpClient::kMaxPostsUnderWay; }));
  // Quitting gives them a short while, then says how many were left unsent.
  EXPECT_FALSE(http.FinishPosts(100));
  EXPECT_EQ(http.PendingPosts(), 0);
  EXPECT_NE(notices.back().find(std::to_string(kept) + " crash reports not sent"), std::string::npos)
      << notices.back();
}

TEST(QtHttpClient, PostsStartedWhileQuittingStillArrive) {
  TestApp();
  TestHttpServer server;
  auto http = std::make_unique<QtHttpClient>();
  // Reports raised while quitting (a save that failed in Close), just before the loop ends.
  QTimer::singleShot(0, [&] {
    for (int i = 0; i < 6; ++i)
      http->PostForm(server.Url() + "/clientcrashlog.php", {{"n", std::to_string(i)}});
    QCoreApplication::exit(0);
  });
  QCoreApplication::exec();
  // The loop has ended, yet FinishPosts must still deliver all six and report true.
  EXPECT_TRUE(http->FinishPosts(20000));
  http.reset();
  std::set<std::string> bodies;
  // Compared as a set, so the order of arrival does not matter.
  for (const auto& r : server.requests) bodies.insert(r.body);
  EXPECT_EQ(bodies, (std::set<std::string>{"n=0", "n=1", "n=2", "n=3", "n=4", "n=5"}));
}
