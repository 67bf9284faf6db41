// Appending one report to the message log window when the log already holds about 1 MB and
// about 30 MB of earlier reports. The goal: both cost the same, within 2x.
// Runs on Qt's offscreen platform; the window keeps its frame in an in-memory document.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>

#include "diagnostics/winDebug.h"
#include "platform/Services.h"
#include "platform/fake/FakeServices.h"
#include "platform/qt/Window.h"
#include "positional/PositionalWindow.h"
#include "tests/support/FakeWindowPositionDocument.h"

namespace {
// A report as the diagnostics write it: a first line, "Stack:" and some frames.
const std::string kReport =
    "A NilObjectException was raised in clsHider.Methods.HideApps\nStack:\n"
    "clsHider::HideApps() (clsHider.cpp:88)\nclsHider::Event_Action() (clsHider.cpp:41)\n"
    "Timer::fire() (Timer.cpp:57)\nQObject::event(QEvent*)\nQApplication::notify(QObject*, QEvent*)\n"
    "libQt6Core.so.6+0x2e3c1a\nmain (main.cpp:79)";

void AppendToLogOf(benchmark::State& state) {
  const auto megabytes = static_cast<std::size_t>(state.range(0));
  class winDebug& log = winDebug();
  std::string earlier;
  while (earlier.size() < megabytes * 1024 * 1024)
    earlier += (earlier.empty() ? "" : "\n\n") + std::string("2024-03-05 14:07:09: ") + kReport;
  log.txtLog->SetText(earlier);
  for (auto _ : state) log.Append(kReport);
  state.counters["log MB"] = static_cast<double>(log.txtLog->Text().size()) / (1024 * 1024);
  platform::CloseAllWindows();
  QCoreApplication::sendPostedEvents();
}
BENCHMARK(AppendToLogOf)->Arg(1)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(20);
}  // namespace

int main(int argc, char** argv) {
  const auto runtime = std::filesystem::temp_directory_path() / ("zr-log-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  QApplication qt(argc, argv);
  auto& services = platform::services();
  services.clock = std::make_shared<FakeClock>();
  auto document = std::make_shared<FakeWindowPositionDocument>();
  PositionalWindow::SetDocumentSource([document] { return document; });

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PositionalWindow::SetDocumentSource(nullptr);
  services = platform::Services{};
  std::filesystem::remove_all(runtime);
  return 0;
}
