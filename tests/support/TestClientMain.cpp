// zr-testclient: an X client for tests and benchmarks. Opens windows as told and keeps them
// until it is killed or the X server goes away.
//
//   zr-testclient --class NAME [--count N] [--numbered] [--dock] [--desktop] [--skip-taskbar]
//                 [--icon SIZE]... [--pixmap-icon] [--churn RATE [--mixed]]
//   zr-testclient --own-selection NAME
//
// --numbered gives the N windows the classes NAME1 ... NAMEN instead of one shared class.
// --churn changes RATE times a second the title of one of its windows, as a busy desktop does;
// with --mixed every second change instead creates a window or destroys the one made before.
// --own-selection takes the selection NAME and does nothing more, as a tray that never embeds
// anything would (_NET_SYSTEM_TRAY_S0), and says so on stdout once it owns it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/XTestClient.h"

int main(int argc, char** argv) {
  TestWindow window;
  int count = 1;
  bool numbered = false, mixed = false;
  double churn = 0;
  std::string selection;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--class" && hasValue)
      window.cls = argv[++i];
    else if (arg == "--count" && hasValue)
      count = std::atoi(argv[++i]);
    else if (arg == "--numbered")
      numbered = true;
    else if (arg == "--dock")
      window.dock = true;
    else if (arg == "--desktop")
      window.desktop = true;
    else if (arg == "--skip-taskbar")
      window.skipTaskbar = true;
    else if (arg == "--icon" && hasValue)
      window.iconSizes.push_back(std::atoi(argv[++i]));
    else if (arg == "--pixmap-icon")
      window.pixmapIcon = true;
    else if (arg == "--churn" && hasValue)
      churn = std::atof(argv[++i]);
    else if (arg == "--mixed")
      mixed = true;
    else if (arg == "--own-selection" && hasValue)
      selection = argv[++i];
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
  if (!selection.empty()) {
    client.OwnSelection(selection);
    client.Sync();
    std::printf("owns %s\n", selection.c_str());  // the test starts the program after this
    std::fflush(stdout);
    client.RunUntilDisconnected();
    return 0;
  }
  const std::string base = window.cls;
  std::vector<std::uint32_t> windows;
  for (int n = 1; n <= count; ++n) {
    if (numbered) window.cls = base + std::to_string(n);
    windows.push_back(client.Create(window));
  }
  client.Sync();
  if (churn <= 0 || windows.empty()) {
    client.RunUntilDisconnected();
    return 0;
  }
  // A fixed schedule, so that the rate holds however long each change takes.
  const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1.0 / churn));
  auto next = std::chrono::steady_clock::now();
  std::deque<std::uint32_t> made;
  window.cls = base + "Churn";
  for (unsigned long n = 0; client.Connected(); ++n) {
    if (mixed && n % 2) {
      if (made.empty() || n % 4 == 1) {
        made.push_back(client.Create(window));
      } else {
        client.Destroy(made.front());
        made.pop_front();
      }
    } else {
      client.SetTitle(windows[n % windows.size()], "title " + std::to_string(n));
    }
    client.Sync();
    next += step;
    std::this_thread::sleep_until(next);
  }
  return 0;
}
