// zr-http-probe: one release query or one crash post through the program's HTTP client, for tests
// that count what it sends from outside its process.
//
//   zr-http-probe get|post URL
#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "platform/qt/QtHttpClient.h"

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "get" && mode != "post") {
    std::fprintf(stderr, "usage: zr-http-probe get|post URL\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  QtHttpClient http;
  if (mode == "get") {
    std::printf("%s\n", http.Get(argv[2], 3000, 1024).ok ? "answered" : "no answer");
  } else {
    http.PostForm(argv[2], {{"app", "zimble-rave"}});
    http.FinishPosts(3000);
  }
  return 0;
}
