// Tree edits that remove entries one at a time, at 1,000, 10,000 and 100,000 keys: each pattern
// must take about ten times as long for ten times the keys.
//   KeysFromBothEnds   a dictionary's keys read by position, last and first in turn, each removed
//   ArrayRemoveFirst   an array's first element removed, half of the elements (strings or dicts)
//   ArrayRemoveMiddle  an array's middle element removed, half of the elements
//   ArrayRemoveLast    an array's last element removed, half of the elements
// Run with --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>

#include <string>

#include "store/plistDict.h"

namespace {
Ref<plistDict> dictionaryOf(int n) {
  auto d = New<plistDict>();
  for (int i = 0; i < n; ++i) d->SetInteger("key " + std::to_string(i), i);
  return d;
}

Ref<plistDict> arrayOf(int n, bool dicts) {
  auto a = New<plistDict>();
  a->isArray = true;
  for (int i = 0; i < n; ++i) {
    if (dicts) {
      a->AppendDict();
      a->index(i)->SetInteger("n", i);
    } else {
      a->AppendString("element " + std::to_string(i));
    }
  }
  return a;
}

void KeysFromBothEnds(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Ref<plistDict> d = dictionaryOf(n);
    state.ResumeTiming();
    for (bool last = true; d->count() > 0; last = !last)
      d->Remove(d->types.Key(last ? static_cast<std::size_t>(d->count() - 1) : 0));
    benchmark::DoNotOptimize(d->count());
  }
  state.counters["keys"] = n;
}

// Where in the array each removal takes place.
enum class At { First, Middle, Last };

void ArrayRemove(benchmark::State& state, At at, bool dicts) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Ref<plistDict> a = arrayOf(n, dicts);
    state.ResumeTiming();
    for (int i = 0; i < n / 2; ++i) {
      const int count = a->count();
      a->Remove(at == At::First ? 0 : at == At::Middle ? count / 2 : count - 1);
    }
    benchmark::DoNotOptimize(a->count());
  }
  state.counters["keys"] = n;
}

void registerAll() {
  const auto sizes = [](benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
  };
  sizes(benchmark::RegisterBenchmark("KeysFromBothEnds", KeysFromBothEnds));
  const std::pair<const char*, At> places[] = {
      {"First", At::First}, {"Middle", At::Middle}, {"Last", At::Last}};
  for (const auto& [name, at] : places)
    for (bool dicts : {false, true})
      sizes(benchmark::RegisterBenchmark(
          (std::string("ArrayRemove") + name + (dicts ? "/dicts" : "/strings")).c_str(),
          [at = at, dicts](benchmark::State& st) { ArrayRemove(st, at, dicts); }));
}
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
