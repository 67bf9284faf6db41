/*
 * Tests QtHttpClient against a local TestHttpServer. It covers form encoding, posts that return at
 * once, blocking gets with a timeout and a size limit, a bounded post queue with its notices, and
 * the exact bytes sent. Networked tests call TestApp first and wait with RunUntil, since posts
 * make progress only while the event loop runs. One test launches the zr-http-probe program in a
 * private network to count its connection attempts and DNS datagrams from outside its process.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <map>
#include <memory>
#include <set>

#include "platform/BuildConfig.h"
#include "platform/qt/QtHttpClient.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestHttpServer.h"

TEST(QtHttpClient, FormEncodingKeepsEveryCharacter) {
  // Spaces become +, while +, &, =, newline and % are percent-encoded, so DecodeForm gives back
  // text that contains them unchanged.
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
  // PostForm queues the request and returns before anything reaches the server; the request
  // arrives only while RunUntil drives the loop.
  http.PostForm(server.Url() + "/clientcrashlog.php", {{"app", "zimble-rave"}, {"stack", "a\nb"}});
  EXPECT_TRUE(server.requests.empty());
  ASSERT_TRUE(RunUntil([&] { return http.PendingPosts() == 0; }));
  ASSERT_EQ(server.requests.size(), 1u);
  const auto& r = server.requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/clientcrashlog.php");
  EXPECT_EQ(r.headers.at("content-type"), "application/x-www-form-urlencoded");
  // No cookie header may be sent.
  EXPECT_EQ(r.headers.count("cookie"), 0u);
  EXPECT_EQ(DecodeForm(r.body),
            (std::vector<std::pair<std::string, std::string>>{{"app", "zimble-rave"}, {"stack", "a\nb"}}));
}

TEST(QtHttpClient, GetReportsTheAnswerAnErrorOrATimeOut) {
  TestApp();
  TestHttpServer server;
  QtHttpClient http;
  server.SetBody("Zimble Rave\n1.2.3");
  // Get blocks its caller; it takes a timeout in milliseconds and a limit on the body in bytes.
  HttpResponse ok = http.Get(server.Url() + "/version.php", 20000, 1024);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "Zimble Rave\n1.2.3");

  server.SetMode(TestHttpServer::Mode::Error500);
  HttpResponse failed = http.Get(server.Url() + "/version.php", 20000, 1024);
  EXPECT_FALSE(failed.ok);
  // A 500 answer is not ok, but its status is still reported.
  EXPECT_EQ(failed.status, 500);

  // A URL on which nothing listens fails with ok false.
  EXPECT_FALSE(http.Get(TestHttpServer::UnusedUrl() + "/version.php", 20000, 1024).ok);

  // The loop keeps running while the answer is awaited, and a silent server times out.
  server.SetMode(TestHttpServer::Mode::Hang);
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  // A 10 ms timer counts ticks during the hung Get. A nonzero count shows the loop ran while the
  // client waited, and 300 ms bounds that wait.
  timer.start(10);
  HttpResponse hung = http.Get(server.Url() + "/version.php", 300, 1024);
  EXPECT_FALSE(hung.ok);
  EXPECT_GT(ticks, 0);
}

TEST(QtHttpClient, GetReadsAnAnswerOfAnyLengthFraming) {
  TestApp();
  QtHttpClient http;
  struct Case {
    const char* name;
    std::string answer;
    bool ok;
    std::string body;
  };
  // The raw answers cover bodies framed by an announced length, by chunks and by the server
  // closing. A chunked answer cut short is not ok, and its raw bytes come back unparsed; a body
  // shorter than announced keeps what arrived.
  const std::vector<Case> cases = {
      {"announced length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab\ncd", true, "ab\ncd"},
      {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nab\n\r\n2;x=y\r\ncd\r\n0\r\n\r\n",
       true, "ab\ncd"},
      {"until the server closes", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nab\ncd", true,
       "ab\ncd"},
      {"chunks cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nab\n\r\n", false,
       "3\r\nab\n\r\n"},
      {"shorter than announced", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nab", false, "ab"},
      {"no HTTP", "SSH-2.0-OpenSSH\r\n\r\n", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case, so each raw answer is served alone.
    TestHttpServer server;
    server.SetRawAnswer(c.answer);
    const HttpResponse answer = http.Get(server.Url() + "/r", 20000, 1024);
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.body, c.body);
  }
}

TEST(QtHttpClient, AnAnswerLongerThanTheLimitIsCutOffAndNotReadOn) {
  TestApp();
  QtHttpClient http;
  TestHttpServer server;
  server.SetBody(std::string(4096, 'a'));
  // The limit is inclusive: a 4096-byte body passes a limit of 4096 but fails at 4095, and the
  // part kept never exceeds the limit.
  EXPECT_TRUE(http.Get(server.Url() + "/r", 20000, 4096).ok);
  const HttpResponse over = http.Get(server.Url() + "/r", 20000, 4095);
  EXPECT_FALSE(over.ok);
  EXPECT_LE(over.body.size(), 4095u);

  // A body announced as 4 GB and written for as long as anyone reads it.
  TestHttpServer endless(TestHttpServer::Mode::Endless);
  const HttpResponse huge = http.Get(endless.Url() + "/r", 20000, 64 * 1024);
  EXPECT_FALSE(huge.ok);
  EXPECT_LE(huge.body.size(), 64u * 1024);
  // clientLeft shows that the client closed the connection instead of reading on.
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
  // With the server hanging, kMaxPostsUnderWay posts are in flight and kMaxPostsWaiting wait in
  // the queue. Each post beyond these is dropped, with one notice per dropped post.
  const int kept = QtHttpClient::kMaxPostsUnderWay + QtHttpClient::kMaxPostsWaiting;
  EXPECT_EQ(http.PendingPosts(), kept);
  EXPECT_EQ(http.DroppedPosts(), posts - kept);
  ASSERT_EQ(notices.size(), static_cast<std::size_t>(posts - kept));
  EXPECT_NE(notices.back().find("crash report not sent"), std::string::npos) << notices.back();

  ASSERT_TRUE(RunUntil([&] { return server.requests.size() == QtHttpClient::kMaxPostsUnderWay; }));
  // Quitting gives them a short while, then says which went out unanswered and which never did.
  notices.clear();
  // FinishPosts waits 100 ms, returns false because posts remain, then clears them. It sends one
  // notice for posts sent but unanswered and one for posts never sent; here those are 4 and 16.
  EXPECT_FALSE(http.FinishPosts(100));
  EXPECT_EQ(http.PendingPosts(), 0);
  EXPECT_EQ(notices, (std::vector<std::string>{
                         "4 crash reports were sent, but the program quit before the server answered",
                         "16 crash reports were not sent: the program quit before they went out",
                     }));
}

TEST(QtHttpClient, AtQuitOnePostIsToldInTheSingular) {
  TestApp();
  TestHttpServer server(TestHttpServer::Mode::Hang);
  QtHttpClient http;
  std::vector<std::string> notices;
  http.Notice = [&](const std::string& text) { notices.push_back(text); };
  TestHttpServer answering;  // a post that was answered is no longer counted
  http.PostForm(answering.Url() + "/clientcrashlog.php", {{"n", "0"}});
  ASSERT_TRUE(RunUntil([&] { return http.PendingPosts() == 0; }));
  http.PostForm(server.Url() + "/clientcrashlog.php", {{"n", "1"}});
  ASSERT_TRUE(RunUntil([&] { return server.requests.size() == 1; }));
  http.PostForm(server.Url() + "/clientcrashlog.php", {{"n", "2"}});  // not yet connected
  // With no wait at all, one post has reached the server and one is still queued, so both notices
  // use the singular.
  EXPECT_FALSE(http.FinishPosts(0));
  EXPECT_EQ(notices, (std::vector<std::string>{
                         "1 crash report was sent, but the program quit before the server answered",
                         "1 crash report was not sent: the program quit before it went out",
                     }));
}

TEST(QtHttpClient, TheQueryIsOnePlainRequestNeverRepeated) {
  TestApp();
  QtHttpClient http;
  for (const auto mode : {TestHttpServer::Mode::Ok, TestHttpServer::Mode::Reset}) {
    SCOPED_TRACE(mode == TestHttpServer::Mode::Ok ? "answered" : "connection reset");
    TestHttpServer server(mode);
    server.SetBody("Zimble Rave\n1.2.3\n");
    // Whether the request is answered or reset, exactly one is made. The raw text pins the request
    // line and allows only the Host, User-Agent and Connection headers.
    const HttpResponse answer = http.Get(server.Url() + "/duzozararo-release.php?x=1", 20000, 1024);
    EXPECT_EQ(answer.ok, mode == TestHttpServer::Mode::Ok);
    RunUntil([] { return false; }, 300);  // time for a second request, which must not come
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].raw,
              "GET /duzozararo-release.php?x=1 HTTP/1.1\r\nHost: " + server.Url().substr(7) +
                  "\r\nUser-Agent: " + QtHttpClient::UserAgent() + "\r\nConnection: close\r\n\r\n");
  }
}

// Counted from a network of the probe's own, where nothing listens and the resolver's server is
// 127.0.0.1: a query or a post makes one connection attempt, and a site under a domain reserved
// for examples and tests gets nothing at all, not even a DNS query.
TEST(QtHttpClient, OneConnectionAttemptAndNothingAtAllForAReservedSite) {
  struct Case {
    const char* mode;
    const char* url;
    long attempts;
    bool lookedUp;
  };
  const Case cases[] = {
      {"get", "http://127.0.0.1:9/duzozararo-release.php", 1, false},
      {"post", "http://127.0.0.1:9/clientcrashlog.php", 1, false},
      {"get", "http://localhost:9/duzozararo-release.php", 1, false},
      {"get", "http://www.brackwen.example/duzozararo-release.php", 0, false},
      {"post", "http://www.brackwen.example/clientcrashlog.php", 0, false},
      {"get", "http://Updates.Brackwen.INVALID./x", 0, false},
      {"post", "http://a.b.test:8080/x", 0, false},
      {"get", "http://example/x", 0, false},
      {"get", "http://test/x", 0, false},
      // Names that only look alike are asked for; the counting sees their lookup.
      {"get", "http://www.brackwen.lan/x", 0, true},
      {"post", "http://www.counterexample/x", 0, true},
      {"get", "http://example.test.lan/x", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.url);
    // Each case runs the probe in a network of its own. When namespaces cannot be created there,
    // the case is skipped instead of failed.
    const PrivateNetworkRun run = RunInPrivateNetwork({ZR_HTTP_PROBE, c.mode, c.url});
    if (!run.failure.empty() && run.failure.find("namespace") != std::string::npos)
      GTEST_SKIP() << run.failure;
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.connectionAttempts, c.attempts);
    // Any datagram counts as a DNS lookup. Reserved names, including ones in upper case or with a
    // trailing dot, must make none.
    EXPECT_EQ(run.datagrams > 0, c.lookedUp) << run.datagrams << " datagrams";
    if (std::string(c.mode) == "get") {
      // A get always prints "no answer", since nothing listens.
      EXPECT_EQ(run.output, "no answer\n");
    }
  }
}

TEST(QtHttpClient, AQueryThatTimesOutPrintsNothing) {
  TestApp();
  TestHttpServer server(TestHttpServer::Mode::Hang);
  QtHttpClient http;
  testing::internal::CaptureStderr();
  // A 200 ms timeout against a hanging server must print nothing to stderr, both during the Get
  // and in the 200 ms that follow.
  EXPECT_FALSE(http.Get(server.Url() + "/duzozararo-release.php", 200, 1024).ok);
  RunUntil([] { return false; }, 200);  // whatever was left to be deleted later
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(QtHttpClient, PostsStartedWhileQuittingStillArrive) {
  TestApp();
  TestHttpServer server;
  auto http = std::make_unique<QtHttpClient>();
  // Reports raised while quitting (a save that failed in Close), just before the loop ends.
  QTimer::singleShot(0, [&] {
    for (int i = 0; i < 6; ++i)
      http->PostForm(server.Url() + "/clientcrashlog.php", {{"n", std::to_string(i)}});
    // The loop is told to exit right after the six posts are queued, so they are still pending
    // when exec returns.
    QCoreApplication::exit(0);
  });
  QCoreApplication::exec();
  // FinishPosts must still deliver all six after the loop has ended and return true within its 20
  // s.
  EXPECT_TRUE(http->FinishPosts(20000));
  http.reset();
  std::set<std::string> bodies;
  // A set compares the bodies without regard to the order in which they arrived.
  for (const auto& r : server.requests) bodies.insert(r.body);
  EXPECT_EQ(bodies, (std::set<std::string>{"n=0", "n=1", "n=2", "n=3", "n=4", "n=5"}));
}
