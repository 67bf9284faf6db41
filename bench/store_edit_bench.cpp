// Tree edits that remove entries one at a time: every pattern removes half of the entries of a
// container of 1,000, 10,000 and 100,000 entries, and must take about ten times as long for ten
// times the entries.
//   containers  strings   an array of strings
//               dicts     an array of dictionaries
//               dict      a dictionary
//               keyed     an array of strings that also holds one key that is no element number
//   patterns    First, Middle, Last   the entry at position 0, count/2, the last
//               BothEnds              the last and the first in turn
//               Spread                the entry at (i * 7919) % count
//               SpreadRead            the same after reading its key and value
//               Cursor                walking with the cursor, removing every second entry
// Two ways to run:
//   store_edit_bench [benchmark flags]          timed, five repetitions a row, with medians
//   store_edit_bench --count PATTERN/CONTAINER/N  one run, with only the removals counted
//                                               when run under callgrind (bench/store_callgrind.sh)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "store/plistDict.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

namespace {
enum class Container { Strings, Dicts, Dict, Keyed };
enum class Pattern { First, Middle, Last, BothEnds, Spread, SpreadRead, Cursor };

const std::pair<const char*, Container> kContainers[] = {{"strings", Container::Strings},
                                                         {"dicts", Container::Dicts},
                                                         {"dict", Container::Dict},
                                                         {"keyed", Container::Keyed}};
const std::pair<const char*, Pattern> kPatterns[] = {
    {"First", Pattern::First},       {"Middle", Pattern::Middle}, {"Last", Pattern::Last},
    {"BothEnds", Pattern::BothEnds}, {"Spread", Pattern::Spread}, {"SpreadRead", Pattern::SpreadRead},
    {"Cursor", Pattern::Cursor}};
const int kSizes[] = {1000, 10000, 100000};

Ref<plistDict> make(Container c, int n) {
  auto d = New<plistDict>();
  d->isArray = c != Container::Dict;
  for (int i = 0; i < n; ++i) {
    if (c == Container::Dict) {
      d->SetInteger("key " + std::to_string(i), i);
    } else if (c == Container::Dicts) {
      d->AppendDict();
      d->index(i)->SetInteger("n", i);
    } else {
      d->AppendString("element " + std::to_string(i));
    }
  }
  if (c == Container::Keyed) d->SetString("label", "not an element");
  return d;
}

// The entries that removal by position reaches: a keyed array's key stays behind its elements.
std::int32_t reachable(const plistDict& d, Container c) { return d.count() - (c == Container::Keyed); }

void removeAt(plistDict& d, Container c, std::int32_t position) {
  if (c == Container::Dict)
    d.Remove(d.types.Key(static_cast<std::size_t>(position)));
  else
    d.Remove(position);
}

// Reads the key and the value at `position` as a caller looking at the entry first would.
std::int64_t read(plistDict& d, Container c, std::int32_t position) {
  const std::string key = d.types.Key(static_cast<std::size_t>(position));
  if (c == Container::Dicts)
    return d.index(position)->GetInteger("n") + static_cast<std::int64_t>(key.size());
  if (c == Container::Dict) return d.GetInteger(key);
  return static_cast<std::int64_t>(d.values.Value(key).size() + key.size());
}

void walk(plistDict& d) {
  d.MoveFirst();
  for (int i = 0;; ++i) {
    const std::string key = d.CurrentKey();
    if (key.empty() || d.eof) break;
    if (i % 2)
      d.Remove(key);
    else
      d.MoveNext();
  }
}

// Removes half of the entries of `d`, which holds `n`.
std::int64_t run(plistDict& d, Container c, Pattern p, int n) {
  if (p == Pattern::Cursor) {
    walk(d);
    return d.count();
  }
  std::int64_t seen = 0;
  for (int i = 0; i < n / 2; ++i) {
    const std::int32_t count = reachable(d, c);
    std::int32_t at = 0;
    switch (p) {
      case Pattern::First:
        at = 0;
        break;
      case Pattern::Middle:
        at = count / 2;
        break;
      case Pattern::Last:
        at = count - 1;
        break;
      case Pattern::BothEnds:
        at = i % 2 ? 0 : count - 1;
        break;
      default:
        at = static_cast<std::int32_t>((static_cast<std::int64_t>(i) * 7919) % count);
        break;
    }
    if (p == Pattern::SpreadRead) seen += read(d, c, at);
    removeAt(d, c, at);
  }
  return seen + d.count();
}

void Remove(benchmark::State& state, Container c, Pattern p) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Ref<plistDict> d = make(c, n);
    state.ResumeTiming();
    benchmark::DoNotOptimize(run(*d, c, p, n));
    state.PauseTiming();
    d = nullptr;  // freeing the tree is no removal
    state.ResumeTiming();
  }
  state.counters["entries"] = n;
}

void registerAll() {
  for (const auto& [pname, p] : kPatterns)
    for (const auto& [cname, c] : kContainers) {
      auto* b = benchmark::RegisterBenchmark((std::string(pname) + "/" + cname).c_str(),
                                             [c = c, p = p](benchmark::State& st) { Remove(st, c, p); });
      for (int n : kSizes) b->Arg(n);
      b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
    }
}

// "Pattern/container/N": builds the container, then runs the pattern with callgrind collecting.
int countOne(const std::string& row) {
  for (const auto& [pname, p] : kPatterns)
    for (const auto& [cname, c] : kContainers)
      for (int n : kSizes)
        if (row == std::string(pname) + "/" + cname + "/" + std::to_string(n)) {
          Ref<plistDict> d = make(c, n);
          CALLGRIND_TOGGLE_COLLECT;
          const std::int64_t result = run(*d, c, p, n);
          CALLGRIND_TOGGLE_COLLECT;
          std::printf("%s %lld\n", row.c_str(), static_cast<long long>(result));
          return 0;
        }
  std::fprintf(stderr, "no such row: %s\n", row.c_str());
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--count") return countOne(argv[2]);
  if (argc == 2 && std::string(argv[1]) == "--rows") {
    for (const auto& [pname, p] : kPatterns)
      for (const auto& [cname, c] : kContainers) std::printf("%s/%s\n", pname, cname);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
