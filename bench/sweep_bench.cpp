// Cost of one tick of the hiding timer (the program's own clsHider sweep, every process due),
// over the in-memory process list and over the X11 process list, next to the same decision taken
// by a shell loop over wmctrl and xprop. CPU time on every side: the sweep's own thread, and the
// shell's children. The X11 rows run on a private Xvfb with icewm and one test client holding N
// windows of N applications.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "agent/Globals.h"
#include "agent/clsHider.h"
#include "platform/Processes.h"
#include "platform/Services.h"
#include "platform/fake/FakeProcessSource.h"
#include "platform/x11/X11ProcessSource.h"
#include "tests/support/XvfbSession.h"

namespace {

// One X server for the whole run, with a client of `n` windows.
class Desktop {
public:
  static Desktop& Get() {
    static Desktop desktop;
    return desktop;
  }

  bool Prepare(int n) {
    if (n == windows_) return true;
    if (client_ > 0) XvfbSession::Stop(client_);
    client_ = session_.Spawn({ZR_TESTCLIENT, "--class", "App", "--count", std::to_string(n), "--numbered"});
    windows_ = n;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (source_->Processes().size() != static_cast<std::size_t>(n)) {
      if (std::chrono::steady_clock::now() > deadline) {
        std::fprintf(stderr, "%zu of %d applications listed\n", source_->Processes().size(), n);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Let the window manager finish with the new windows, so that nothing changes any more.
    for (int quiet = 0; quiet < 5; ++quiet) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      source_->Processes();
    }
    return true;
  }

  const std::string& Display() const { return session_.Display(); }
  const std::shared_ptr<X11ProcessSource>& Source() const { return source_; }

private:
  Desktop() : source_(std::make_shared<X11ProcessSource>(session_.DisplayName())) {}

  XvfbSession session_;
  std::shared_ptr<X11ProcessSource> source_;
  pid_t client_ = -1;
  int windows_ = 0;
};

// A process list that decides as the one it wraps, but hides nothing: every sweep finds every
// application shown and due, so each one goes the whole way through the decision.
class KeepShown : public ProcessSource {
public:
  explicit KeepShown(std::shared_ptr<ProcessSource> inner) : inner_(std::move(inner)) {}
  std::vector<ProcessKey> Processes() override { return inner_->Processes(); }
  std::string Name(ProcessKey p) override { return inner_->Name(p); }
  bool IsFrontmost(ProcessKey p) override { return inner_->IsFrontmost(p); }
  bool IsVisible(ProcessKey p) override { return inner_->IsVisible(p); }
  void Hide(ProcessKey) override { ++hidden; }
  Ref<CFObjectMBS> InformationDictionary(ProcessKey p) override { return inner_->InformationDictionary(p); }
  Bitmap Icon(ProcessKey p, int size) override { return inner_->Icon(p, size); }

  std::uint64_t hidden = 0;

private:
  std::shared_ptr<ProcessSource> inner_;
};

class Tick : public clsHider {
public:
  Tick() { SetMode(ModeOff); }
};

// Runs the hiding timer's Action over `source` with every application due at every tick.
void SweepOver(benchmark::State& state, std::shared_ptr<ProcessSource> source) {
  auto keep = std::make_shared<KeepShown>(std::move(source));
  platform::services().processes = keep;
  Globals::g_DictInterval = New<IntervalDictionary>();
  Globals::g_DictInterval->SetValue("General", 0);
  Tick tick;
  for (auto _ : state) tick.Event_Action();
  state.counters["processes"] = static_cast<double>(state.range(0));
  state.counters["hidden"] =
      benchmark::Counter(static_cast<double>(keep->hidden), benchmark::Counter::kAvgIterations);
  platform::services().processes.reset();
}

void BM_SweepFake(benchmark::State& state) {
  auto fake = std::make_shared<FakeProcessSource>();
  for (int i = 0; i < state.range(0); ++i) {
    FakeProcessSource::App app;
    app.name = "App" + std::to_string(i + 1);
    app.frontmost = i == 0;
    app.info = FakeProcessSource::Info(false, false);
    fake->Add(std::move(app));
  }
  SweepOver(state, fake);
}
BENCHMARK(BM_SweepFake)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_SweepX11(benchmark::State& state) {
  Desktop& desktop = Desktop::Get();
  if (!desktop.Prepare(static_cast<int>(state.range(0)))) {
    state.SkipWithError("test client did not come up");
    return;
  }
  SweepOver(state, desktop.Source());
}
BENCHMARK(BM_SweepX11)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// The same decision as a desktop script would take it, one xprop per window.
constexpr const char* kScript = R"(active=$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //; s/,.*//')
wmctrl -l -p -x | while read -r id desk pid cls rest; do
  name=${cls##*.}
  props=$(xprop -id "$id" WM_STATE _NET_WM_STATE _NET_WM_WINDOW_TYPE)
  front=0; [ $((id)) -eq $((active)) ] && front=1
  case "$props" in *"window state: Iconic"*|*_NET_WM_STATE_HIDDEN*) vis=0;; *) vis=1;; esac
  case "$props" in *_NET_WM_WINDOW_TYPE_DOCK*|*_NET_WM_WINDOW_TYPE_DESKTOP*) bg=1;; *) bg=0;; esac
  case "$props" in *_NET_WM_STATE_SKIP_TASKBAR*) ui=1;; *) ui=0;; esac
  echo "$name $front $vis $bg $ui"
done > /dev/null
)";

double ChildCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_SweepShellScript(benchmark::State& state) {
  if (!XvfbSession::Installed("wmctrl") || !XvfbSession::Installed("xprop")) {
    state.SkipWithError("wmctrl or xprop is not installed");
    return;
  }
  Desktop& desktop = Desktop::Get();
  if (!desktop.Prepare(static_cast<int>(state.range(0)))) {
    state.SkipWithError("test client did not come up");
    return;
  }
  const auto script =
      std::filesystem::temp_directory_path() / ("zr-sweep-" + std::to_string(getpid()) + ".sh");
  std::ofstream(script) << kScript;
  // The display goes to the script's environment only.
  const std::string command = "DISPLAY=" + desktop.Display() + " /bin/sh " + script.string();
  const double before = ChildCpuSeconds();
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("the script failed");
  // The script's CPU time (its shell, wmctrl and each xprop) is what stands beside the sweep's.
  state.counters["child_cpu_us"] =
      benchmark::Counter((ChildCpuSeconds() - before) * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["processes"] = static_cast<double>(state.range(0));
  std::filesystem::remove(script);
}
BENCHMARK(BM_SweepShellScript)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // the hiding timer is a Qt timer
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
