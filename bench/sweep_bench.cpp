// Cost of one hiding sweep's decision over the X11 process list when nothing has changed, next
// to the same decision taken by a shell loop over wmctrl and xprop. Runs on a private Xvfb with
// icewm and one test client holding N windows of N applications.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/Dictionary.h"
#include "platform/Processes.h"
#include "platform/Services.h"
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
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{source_->FileDescriptor(), POLLIN, 0};
      poll(&p, 1, 20);
    }
    // Let the window manager finish with the new windows, so that nothing changes any more.
    for (int quiet = 0; quiet < 5; ++quiet) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      source_->Pump();
    }
    return true;
  }

  const std::string& Display() const { return session_.Display(); }

 private:
  Desktop() : source_(std::make_shared<X11ProcessSource>(session_.DisplayName())) {
    platform::services().processes = source_;
  }

  XvfbSession session_;
  std::shared_ptr<X11ProcessSource> source_;
  pid_t client_ = -1;
  int windows_ = 0;
};

// The hiding engine's decision for every process, without hiding: name, front, interval,
// visible and both markers, read through the kit's process object.
int Decide(const Dictionary<std::string, int>& intervals) {
  const Ref<CFStringMBS> uiElement = NewCFStringMBS("LSUIElement");
  const Ref<CFStringMBS> backgroundOnly = NewCFStringMBS("LSBackgroundOnly");
  int wouldHide = 0;
  ProcessMBS p;
  if (!p.GetFirstProcess()) return 0;
  do {
    if (p.FrontProcess()) continue;
    const std::string name = p.Name();
    const int k = intervals.HasKey(name) ? intervals.Value(name) : intervals.Value("General");
    if (k == 301 || !p.Visible()) continue;
    auto* info = dynamic_cast<CFDictionaryMBS*>(p.ProcessInformationCFDictionary().raw());
    bool hideable = true;
    for (const auto& key : {backgroundOnly, uiElement}) {
      auto* flag = info ? dynamic_cast<CFBooleanMBS*>(info->Value(key).raw()) : nullptr;
      if (flag && flag->Value()) hideable = false;
    }
    wouldHide += hideable;
  } while (p.GetNextProcess());
  return wouldHide;
}

void BM_SweepX11(benchmark::State& state) {
  Desktop& desktop = Desktop::Get();
  if (!desktop.Prepare(static_cast<int>(state.range(0)))) {
    state.SkipWithError("test client did not come up");
    return;
  }
  Dictionary<std::string, int> intervals;
  intervals.SetValue("General", 0);
  for (auto _ : state) benchmark::DoNotOptimize(Decide(intervals));
  state.counters["processes"] = static_cast<double>(state.range(0));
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

BENCHMARK_MAIN();
