#include <gtest/gtest.h>

#include <QTimer>

#include "platform/qt/QtHttpClient.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestHttpServer.h"

TEST(QtHttpClient, FormEncodingKeepsEveryCharacter) {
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
  EXPECT_TRUE(server.requests.empty());
  ASSERT_TRUE(RunUntil([&] { return http.PendingPosts() == 0; }));
  ASSERT_EQ(server.requests.size(), 1u);
  const auto& r = server.requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/clientcrashlog.php");
  EXPECT_EQ(r.headers.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r.headers.count("cookie"), 0u);
  EXPECT_EQ(DecodeForm(r.body),
            (std::vector<std::pair<std::string, std::string>>{{"app", "zimble-rave"}, {"stack", "a\nb"}}));
}

TEST(QtHttpClient, GetReportsTheAnswerAnErrorOrATimeOut) {
  TestApp();
  TestHttpServer server;
  QtHttpClient http;
  server.SetBody("Zimble Rave\n1.2.3");
  HttpResponse ok = http.Get(server.Url() + "/version.php", 20000);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "Zimble Rave\n1.2.3");

  server.SetMode(TestHttpServer::Mode::Error500);
  HttpResponse failed = http.Get(server.Url() + "/version.php", 20000);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.status, 500);

  EXPECT_FALSE(http.Get(TestHttpServer::UnusedUrl() + "/version.php", 20000).ok);

  // The loop keeps running while the answer is awaited, and a silent server times out.
  server.SetMode(TestHttpServer::Mode::Hang);
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  HttpResponse hung = http.Get(server.Url() + "/version.php", 300);
  EXPECT_FALSE(hung.ok);
  EXPECT_GT(ticks, 0);
}
