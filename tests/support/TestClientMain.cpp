// zr-testclient: an X client for tests and benchmarks. Opens windows as told and keeps them
// until it is killed or the X server goes away.
//
//   zr-testclient --class NAME [--count N] [--numbered] [--dock] [--desktop] [--skip-taskbar]
//                 [--icon SIZE]... [--pixmap-icon]
//
// --numbered gives the N windows the classes NAME1 ... NAMEN instead of one shared class.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/XTestClient.h"

int main(int argc, char** argv) {
  TestWindowSpec spec;
  int count = 1;
  bool numbered = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--class" && hasValue)
      spec.cls = argv[++i];
    else if (arg == "--count" && hasValue)
      count = std::atoi(argv[++i]);
    else if (arg == "--numbered")
      numbered = true;
    else if (arg == "--dock")
      spec.dock = true;
    else if (arg == "--desktop")
      spec.desktop = true;
    else if (arg == "--skip-taskbar")
      spec.skipTaskbar = true;
    else if (arg == "--icon" && hasValue)
      spec.iconSizes.push_back(std::atoi(argv[++i]));
    else if (arg == "--pixmap-icon")
      spec.pixmapIcon = true;
    else {
      std::fprintf(stderr, "zr-testclient: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  const char* display = std::getenv("DISPLAY");
  XTestClient client(display ? display : "");
  if (!client.Connected()) {
    std::fprintf(stderr, "zr-testclient: cannot connect to the X server\n");
    return 1;
  }
  const std::string base = spec.cls;
  for (int n = 1; n <= count; ++n) {
    if (numbered) spec.cls = base + std::to_string(n);
    client.Create(spec);
  }
  client.Sync();
  client.RunUntilDisconnected();
  return 0;
}
