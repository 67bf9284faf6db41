// Loading and saving property lists with the store, and the same with libplist's XML reader and
// writer, under the same conditions on both sides: each side reads the file into memory once and
// parses it, each side writes its text to a file once, and nothing else is copied.
//
// Inputs: documents of about 1, 10 and 100 MB (an array of dictionaries holding non-ASCII text,
// long strings of several lines with characters written as entities, numbers), each in the layout of three
// writers: the store itself, Python's plistlib and libplist. Two ways to run:
//   store_bench [benchmark flags]  warm: every side loads and saves again and again in this
//                                  process, the repetitions of all rows in turns, with their
//                                  medians (the 100 MB rows with --benchmark_filter=100MB)
//   store_bench --cold             cold: every load and save in a fresh process of its own, with
//                                  its time and peak resident memory; one table with the ratios
// Walk-and-remove: walking a dictionary's keys while removing every second one, 1,000 to
// 100,000 keys. Files live on a memory file system when there is one.
#include <benchmark/benchmark.h>
#include <plist/plist.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FolderItem.h"
#include "store/plist.h"
#include "store/plistDict.h"

namespace fs = std::filesystem;

namespace {
// A scratch folder, removed at exit.
struct ScratchFolder {
  ScratchFolder() {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    path = base / ("zr-store-bench-" + std::to_string(getpid()));
    fs::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

const fs::path& benchFolder() {
  static const ScratchFolder folder;
  return folder.path;
}

// About 300 bytes an item.
void fillItems(plistDict& root, int count) {
  root.SetString("title", "generated items — Grüße, ℕ ≥ 1");
  root.AddArray("items");
  Ref<plistDict> items = root.child("items");
  for (int i = 0; i < count; ++i) {
    items->AppendDict();
    Ref<plistDict> d = items->index(i);
    d->SetString("name", "item " + std::to_string(i) + " — naïve café № " + std::to_string(i % 97));
    d->SetInteger("id", i);
    d->SetString("note", "First line of a longer note, " + std::to_string(i) +
                             ", with <angle brackets> written as entities;\n\tthe second line is indented,\n"
                             "and the third says \"quoted\" things in Ελληνικά and 日本語.");
    d->SetReal("ratio", i / 7.0);
  }
}

constexpr int kItemsPerMB = 3500;

// Reads the whole file into memory with one read, as the store does.
std::string slurp(const fs::path& p) {
  std::string text(fs::file_size(p), '\0');
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot open " + p.string());
  const std::size_t got = std::fread(text.data(), 1, text.size(), f);
  std::fclose(f);
  text.resize(got);
  return text;
}

struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

PlistPtr libplistRead(const std::string& xml) {
  plist_t p = nullptr;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &p);
  if (!p) throw std::runtime_error("libplist cannot read the file");
  return PlistPtr(p);
}

// Writes libplist's text straight from its own buffer, replacing the file whole as the store does.
void libplistWrite(plist_t p, const fs::path& file) {
  char* buf = nullptr;
  uint32_t len = 0;
  plist_to_xml(p, &buf, &len);
  fs::path tmp = file;
  tmp += ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  const bool ok = f && std::fwrite(buf, 1, len, f) == len;
  if (f) std::fclose(f);
  plist_to_xml_free(buf);
  if (!ok) throw std::runtime_error("cannot write " + tmp.string());
  fs::rename(tmp, file);
}

// The input of `megabytes` in the layout of `writer` ("store", "plistlib" or "libplist"), made
// once: the store writes it, and the others read the store's file and write it again.
const fs::path& source(const std::string& writer, int megabytes) {
  static std::map<std::string, fs::path> made;
  const std::string name = writer + "-" + std::to_string(megabytes) + "MB.plist";
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  const fs::path path = benchFolder() / name;
  if (writer == "store") {
    plist doc(New<FolderItem>(path));
    fillItems(*doc.root, megabytes * kItemsPerMB);
    doc.Save();
  } else if (writer == "libplist") {
    libplistWrite(libplistRead(slurp(source("store", megabytes))).get(), path);
  } else {
    const std::string command =
        "python3 -c 'import plistlib,sys; d=plistlib.load(open(sys.argv[1],\"rb\")); "
        "plistlib.dump(d, open(sys.argv[2],\"wb\"))' '" +
        source("store", megabytes).string() + "' '" + path.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("python3 plistlib failed");
  }
  return made[name] = path;
}

// Each iteration starts with cold CPU caches, as a program that loads or saves its file once
// would; otherwise the 1 MB documents stay cached between iterations and the 10 MB ones cannot.
void evictCaches() {
  static std::vector<char> junk(128u << 20, 1);
  static char sink = 0;
  for (std::size_t i = 0; i < junk.size(); i += 64) sink = static_cast<char>(sink + ++junk[i]);
  benchmark::DoNotOptimize(sink);
}

void setBytes(benchmark::State& state, const fs::path& file) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(file)));
  state.counters["MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
}

// ---- Warm: again and again in one process -----------------------------------------------------

void StoreLoad(benchmark::State& state, const fs::path& file) {
  for (auto _ : state) {
    plist doc(New<FolderItem>(file));
    benchmark::DoNotOptimize(doc.root->count());
    state.PauseTiming();  // freeing the tree is not loading it
    doc.root = nullptr;
    evictCaches();
    state.ResumeTiming();
  }
  setBytes(state, file);
}

void LibplistLoad(benchmark::State& state, const fs::path& file) {
  for (auto _ : state) {
    PlistPtr p = libplistRead(slurp(file));
    benchmark::DoNotOptimize(p.get());
    state.PauseTiming();
    p.reset();
    evictCaches();
    state.ResumeTiming();
  }
  setBytes(state, file);
}

fs::path saveCopy(const std::string& side, const fs::path& file) {
  const fs::path copy = benchFolder() / (side + "-save-" + file.filename().string());
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
  return copy;
}

void StoreSave(benchmark::State& state, const fs::path& file) {
  plist doc(New<FolderItem>(saveCopy("store", file)));
  for (auto _ : state) {
    doc.Save();
    state.PauseTiming();
    evictCaches();
    state.ResumeTiming();
  }
  setBytes(state, file);
}

void LibplistSave(benchmark::State& state, const fs::path& file) {
  const fs::path copy = saveCopy("libplist", file);
  const PlistPtr p = libplistRead(slurp(copy));
  for (auto _ : state) {
    libplistWrite(p.get(), copy);
    state.PauseTiming();
    evictCaches();
    state.ResumeTiming();
  }
  setBytes(state, file);
}

// Walks the keys of a dictionary of `n` keys and removes every second one on the way.
void WalkAndRemove(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const fs::path file = benchFolder() / "walk.plist";
  for (auto _ : state) {
    state.PauseTiming();
    plist doc(New<FolderItem>(file));
    for (int i = 0; i < n; ++i) doc.root->SetInteger("key " + std::to_string(i), i);
    state.ResumeTiming();
    plistDict& d = *doc.root;
    d.MoveFirst();
    for (int i = 0;; ++i) {
      const std::string key = d.CurrentKey();
      if (key.empty()) break;
      if (i % 2)
        d.Remove(key);
      else
        d.MoveNext();
    }
    benchmark::DoNotOptimize(d.count());
  }
  state.counters["keys"] = n;
}

const char* const kWriters[] = {"store", "plistlib", "libplist"};
const int kSizes[] = {1, 10, 100};

void registerAll() {
  using Fn = void (*)(benchmark::State&, const fs::path&);
  const std::pair<const char*, Fn> runs[] = {{"StoreLoad", StoreLoad},
                                             {"LibplistLoad", LibplistLoad},
                                             {"StoreSave", StoreSave},
                                             {"LibplistSave", LibplistSave}};
  for (int mb : kSizes)
    for (const char* writer : kWriters)
      for (const auto& [name, fn] : runs) {
        const std::string w = writer;
        benchmark::RegisterBenchmark((std::string(name) + "/" + w + "/" + std::to_string(mb) + "MB").c_str(),
                                     [fn = fn, w, mb](benchmark::State& st) { fn(st, source(w, mb)); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5)
            ->Repetitions(3)  // a busy machine makes single runs of the large files unreliable
            ->ReportAggregatesOnly(true)
            ->ComputeStatistics(
                "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
      }
  benchmark::RegisterBenchmark("WalkAndRemove", WalkAndRemove)
      ->Arg(1000)
      ->Arg(10000)
      ->Arg(100000)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
}

// ---- Cold: one operation in a fresh process ---------------------------------------------------

double peakMB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024;
}

template <typename F>
double secondsOf(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// In the fresh process: loads `file` with `side`, for "save" then saves it, and prints the time of
// the operation and the peak resident memory. The tree is not freed: that is neither.
int runOne(const std::string& side, const std::string& op, const fs::path& file) {
  double seconds = 0;
  if (side == "store") {
    std::unique_ptr<plist> doc;
    seconds = secondsOf([&] { doc = std::make_unique<plist>(New<FolderItem>(file)); });
    if (op == "save") seconds = secondsOf([&] { doc->Save(); });
    std::printf("%.6f %.1f\n", seconds, peakMB());
  } else {
    PlistPtr p;
    seconds = secondsOf([&] { p = libplistRead(slurp(file)); });
    if (op == "save") seconds = secondsOf([&] { libplistWrite(p.get(), file); });
    std::printf("%.6f %.1f\n", seconds, peakMB());
  }
  std::fflush(stdout);
  std::_Exit(0);
}

struct Outcome {
  double seconds = 1e9, peak = 0;
};

Outcome once(const char* self, const std::string& side, const std::string& op, const fs::path& file) {
  const std::string command =
      std::string("'") + self + "' --one " + side + " " + op + " '" + file.string() + "'";
  std::FILE* out = popen(command.c_str(), "r");
  Outcome o;
  const bool read = out && std::fscanf(out, "%lf %lf", &o.seconds, &o.peak) == 2;
  if (out) pclose(out);
  if (!read) throw std::runtime_error("the measuring process failed: " + command);
  return o;
}

// The best time of `runs` fresh processes a side, and their highest peak; the two sides take
// turns, so that whatever else the machine does falls on both alike.
std::pair<Outcome, Outcome> cold(const char* self, const std::string& op, const fs::path& input, int runs) {
  Outcome best[2];
  const std::string sides[2] = {"store", "libplist"};
  for (int r = 0; r < runs; ++r)
    for (int i = 0; i < 2; ++i) {
      const fs::path file = op == "save" ? saveCopy(sides[i], input) : input;
      const Outcome o = once(self, sides[i], op, file);
      best[i].seconds = std::min(best[i].seconds, o.seconds);
      best[i].peak = std::max(best[i].peak, o.peak);
    }
  return {best[0], best[1]};
}

int coldTable(const char* self) {
  std::printf("%-9s %5s %-5s %9s %9s %7s %9s %9s  %s\n", "writer", "size", "op", "store ms", "libpl ms",
              "speed", "store MB", "libpl MB", "peak / file (store, libplist)");
  for (int mb : kSizes)
    for (const char* writer : kWriters) {
      const fs::path& file = source(writer, mb);
      const double fileMB = static_cast<double>(fs::file_size(file)) / (1 << 20);
      const int runs = mb >= 100 ? 3 : mb >= 10 ? 7 : 15;
      for (const char* op : {"load", "save"}) {
        const auto [s, l] = cold(self, op, file, runs);
        std::printf("%-9s %4dM %-5s %9.1f %9.1f %6.2fx %9.0f %9.0f  %.1fx %.1fx\n", writer, mb, op,
                    s.seconds * 1e3, l.seconds * 1e3, l.seconds / s.seconds, s.peak, l.peak, s.peak / fileMB,
                    l.peak / fileMB);
        std::fflush(stdout);
      }
    }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--one") return runOne(argv[2], argv[3], argv[4]);
  if (argc == 2 && std::string(argv[1]) == "--cold") return coldTable(argv[0]);
  // The repetitions of every row are run in turns with those of the others, so that the store's
  // and libplist's runs of a row share whatever else the machine does; each row reports its median.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
