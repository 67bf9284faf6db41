// Loading and saving property lists with the store, and the same with libplist's XML reader and
// writer (and, timed in its own process, Python's plistlib), under the same conditions on every
// side: each reads the file into memory once and parses it, each writes its text to a temporary
// file, flushes it to the disk (fsync) and renames it over the file, and nothing else is copied.
//
// Inputs: documents of about 1, 10 and 100 MB in three shapes, each in the layout of three
// writers (the store itself, Python's plistlib and libplist):
//   windows  what the program keeps: a dictionary of window positions (keys to small
//            dictionaries of four integers)
//   mixed    strings, integers, reals, dates, data, booleans and nested containers
//   items    an array of dictionaries holding long non-ASCII strings with entities
// Ways to run:
//   store_bench [benchmark flags]  warm: every side loads and saves again and again in this
//                                  process, the repetitions of all rows in turns, with their
//                                  medians (the 100 MB rows with --benchmark_filter=100MB)
//   store_bench --cold [MB]        cold: every load and save in a fresh process of its own; the
//                                  median time of each side, its spread (lowest to highest) and
//                                  the peak resident memory (only the inputs of MB when given)
//   store_bench --make FOLDER      writes the inputs in the store's layout into FOLDER
//   store_bench --count FILE       loads FILE once, with only the load counted when run under
//                                  callgrind (bench/store_callgrind.sh); --count-save: saves it
// Files live on a memory file system when there is one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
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

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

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

// ---- Shapes -------------------------------------------------------------------------------------

// About 210 bytes a window, as the program keeps them.
void fillWindows(plistDict& root, int megabytes) {
  const int count = megabytes * 4800;
  for (int i = 0; i < count; ++i) {
    Ref<plistDict> w = root.child("Window " + std::to_string(i));
    w->SetInteger("Left", 40 + i % 1200);
    w->SetInteger("Top", 30 + i % 700);
    w->SetInteger("Width", 320 + i % 900);
    w->SetInteger("Height", 200 + i % 500);
  }
}

// About 690 bytes a record, every type of value once or more, two levels of nesting.
void fillMixed(plistDict& root, int megabytes) {
  const int count = megabytes * 1500;
  root.AddArray("records");
  Ref<plistDict> records = root.child("records");
  for (int i = 0; i < count; ++i) {
    records->AppendDict();
    Ref<plistDict> r = records->index(i);
    r->SetString("name", "record " + std::to_string(i));
    r->SetInteger("id", i);
    r->SetReal("weight", i / 3.0);
    r->SetBoolean("enabled", i % 3 == 0);
    r->SetDate("changed", Date(2024, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60));
    r->SetData("blob", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
    r->AddArray("counts");
    Ref<plistDict> counts = r->child("counts");
    for (int k = 0; k < 4; ++k) counts->AppendInteger(i * 4 + k);
    Ref<plistDict> place = r->child("place");
    place->SetString("city", "Zürich");
    place->SetReal("lat", 47.37 + i * 1e-6);
    place->SetReal("lon", 8.54 - i * 1e-6);
  }
}

// About 300 bytes an item.
void fillItems(plistDict& root, int megabytes) {
  const int count = megabytes * 3500;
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

using Fill = void (*)(plistDict&, int);
const std::pair<const char*, Fill> kShapes[] = {
    {"windows", fillWindows}, {"mixed", fillMixed}, {"items", fillItems}};
const char* const kWriters[] = {"store", "plistlib", "libplist"};
const int kSizes[] = {1, 10, 100};

void makeInput(const fs::path& path, const std::string& shape, int megabytes) {
  plist doc(New<FolderItem>(path));
  for (const auto& [name, fill] : kShapes)
    if (shape == name) fill(*doc.root, megabytes);
  doc.Save();
}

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

// Writes libplist's text straight from its own buffer, replacing the file whole as the store
// does: a temporary file, flushed to the disk, renamed over the file.
void libplistWrite(plist_t p, const fs::path& file) {
  char* buf = nullptr;
  uint32_t len = 0;
  plist_to_xml(p, &buf, &len);
  fs::path tmp = file;
  tmp += ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool ok = fd >= 0 && ::write(fd, buf, len) == static_cast<ssize_t>(len) && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  plist_to_xml_free(buf);
  if (!ok) throw std::runtime_error("cannot write " + tmp.string());
  fs::rename(tmp, file);
}

// Python's plistlib in a process of its own, timing only its load (reading the file and parsing
// it) or its save (writing the text, fsync, rename) as the other sides do; prints seconds and
// peak resident MB.
const char* const kPlistlib = R"PY(
import os, plistlib, resource, sys, time
op, path = sys.argv[1], sys.argv[2]
start = time.perf_counter()
with open(path, 'rb') as f: tree = plistlib.loads(f.read())
took = time.perf_counter() - start
if op == 'save':
    start = time.perf_counter()
    with open(path + '.tmp', 'wb') as f:
        f.write(plistlib.dumps(tree)); f.flush(); os.fsync(f.fileno())
    os.rename(path + '.tmp', path)
    took = time.perf_counter() - start
print('%.6f %.1f' % (took, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
)PY";

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string plistlibCommand(const std::string& op, const fs::path& file) {
  const fs::path script = benchFolder() / "plistlib_side.py";
  if (!fs::exists(script)) {
    std::FILE* f = std::fopen(script.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + script.string());
    std::fputs(kPlistlib, f);
    std::fclose(f);
  }
  return "python3 " + quoted(script.string()) + " " + op + " " + quoted(file.string());
}

// The input of `megabytes` in `shape` and the layout of `writer`, made once: the store writes it,
// and the others read the store's file and write it again.
const fs::path& source(const std::string& shape, const std::string& writer, int megabytes) {
  static std::map<std::string, fs::path> made;
  const std::string name = shape + "-" + writer + "-" + std::to_string(megabytes) + "MB.plist";
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  const fs::path path = benchFolder() / name;
  if (writer == "store") {
    makeInput(path, shape, megabytes);
  } else if (writer == "libplist") {
    libplistWrite(libplistRead(slurp(source(shape, "store", megabytes))).get(), path);
  } else {
    fs::copy_file(source(shape, "store", megabytes), path);
    if (std::system((plistlibCommand("save", path) + " > /dev/null").c_str()) != 0)
      throw std::runtime_error("python3 plistlib failed");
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

void registerAll() {
  using Fn = void (*)(benchmark::State&, const fs::path&);
  const std::pair<const char*, Fn> runs[] = {{"StoreLoad", StoreLoad},
                                             {"LibplistLoad", LibplistLoad},
                                             {"StoreSave", StoreSave},
                                             {"LibplistSave", LibplistSave}};
  for (int mb : kSizes)
    for (const auto& [shape, fill] : kShapes)
      for (const char* writer : kWriters)
        for (const auto& [name, fn] : runs) {
          const std::string s = shape, w = writer;
          benchmark::RegisterBenchmark(
              (std::string(name) + "/" + s + "/" + w + "/" + std::to_string(mb) + "MB").c_str(),
              [fn = fn, s, w, mb](benchmark::State& st) { fn(st, source(s, w, mb)); })
              ->Unit(benchmark::kMillisecond)
              ->MinTime(0.5)
              ->Repetitions(3)  // a busy machine makes single runs of the large files unreliable
              ->ReportAggregatesOnly(true)
              ->ComputeStatistics(
                  "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
        }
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
  } else {
    PlistPtr p;
    seconds = secondsOf([&] { p = libplistRead(slurp(file)); });
    if (op == "save") seconds = secondsOf([&] { libplistWrite(p.get(), file); });
  }
  std::printf("%.6f %.1f\n", seconds, peakMB());
  std::fflush(stdout);
  std::_Exit(0);
}

struct Outcome {
  double seconds = 0, peak = 0;
};

Outcome once(const std::string& command) {
  std::FILE* out = popen(command.c_str(), "r");
  Outcome o;
  const bool read = out && std::fscanf(out, "%lf %lf", &o.seconds, &o.peak) == 2;
  if (out) pclose(out);
  if (!read) throw std::runtime_error("the measuring process failed: " + command);
  return o;
}

// The runs of one side: the median time, the lowest and highest, and the highest peak.
struct Summary {
  std::vector<double> seconds;
  double peak = 0;
  void add(const Outcome& o) {
    seconds.push_back(o.seconds);
    peak = std::max(peak, o.peak);
  }
  double median() {
    std::sort(seconds.begin(), seconds.end());
    const std::size_t n = seconds.size();
    return n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
  }
};

const char* const kSides[] = {"store", "libplist", "plistlib"};

// `runs` fresh processes a side; the sides take turns, so that whatever else the machine does
// falls on all alike.
std::vector<Summary> cold(const char* self, const std::string& op, const fs::path& input, int runs) {
  std::vector<Summary> sums(std::size(kSides));
  for (int r = 0; r < runs; ++r)
    for (std::size_t i = 0; i < std::size(kSides); ++i) {
      const std::string side = kSides[i];
      const fs::path file = op == "save" ? saveCopy(side, input) : input;
      const std::string command =
          side == "plistlib" ? plistlibCommand(op, file)
                             : quoted(self) + " --one " + side + " " + op + " " + quoted(file.string());
      sums[i].add(once(command));
    }
  return sums;
}

int coldTable(const char* self, int onlyMB) {
  std::printf("%-7s %-8s %4s %-4s", "shape", "writer", "size", "op");
  for (const char* side : kSides) std::printf(" | %-8s ms (low-high)    MB", side);
  std::printf("\n");
  for (int mb : kSizes)
    for (const auto& [shape, fill] : kShapes)
      for (const char* writer : kWriters) {
        if (onlyMB && mb != onlyMB) continue;
        const fs::path& file = source(shape, writer, mb);
        const int runs = mb >= 100 ? 3 : mb >= 10 ? 7 : 15;
        for (const char* op : {"load", "save"}) {
          std::vector<Summary> sums = cold(self, op, file, runs);
          std::printf("%-7s %-8s %3dM %-4s", shape, writer, mb, op);
          for (Summary& s : sums) {
            const double median = s.median();  // sorts the times
            std::printf(" | %8.1f (%7.1f-%7.1f) %5.0f", median * 1e3, s.seconds.front() * 1e3,
                        s.seconds.back() * 1e3, s.peak);
          }
          std::printf("\n");
          std::fflush(stdout);
        }
      }
  return 0;
}

// Writes every shape and size in the store's layout, named SHAPE-SIZE.plist.
int makeAll(const fs::path& folder) {
  fs::create_directories(folder);
  for (int mb : kSizes)
    for (const auto& [shape, fill] : kShapes)
      makeInput(folder / (std::string(shape) + "-" + std::to_string(mb) + "MB.plist"), shape, mb);
  return 0;
}

// Loads `file` (for "save", a copy of it, and then saves it), collecting only the operation
// under callgrind; prints the number of root entries.
int countOne(const std::string& op, const fs::path& file) {
  auto item = New<FolderItem>(op == "save" ? saveCopy("store", file) : file);
  if (op == "load") CALLGRIND_TOGGLE_COLLECT;
  plist doc(item);
  CALLGRIND_TOGGLE_COLLECT;
  if (op == "save") {
    doc.Save();
    CALLGRIND_TOGGLE_COLLECT;
  }
  std::printf("%d\n", doc.root->count());
  std::fflush(stdout);
  std::error_code ec;
  if (op == "save") fs::remove_all(benchFolder(), ec);  // the exit below runs no destructor
  std::_Exit(0);                                        // freeing the tree is neither
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--one") return runOne(argv[2], argv[3], argv[4]);
  if (argc >= 2 && argc <= 3 && std::string(argv[1]) == "--cold")
    return coldTable(argv[0], argc == 3 ? std::atoi(argv[2]) : 0);
  if (argc == 3 && std::string(argv[1]) == "--make") return makeAll(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--count") return countOne("load", argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--count-save") return countOne("save", argv[2]);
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
