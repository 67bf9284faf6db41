// Loading and saving property lists with the store, and the same with libplist's XML reader and
// writer, on generated documents of about 1 MB and 10 MB:
//   "items": one array of small dictionaries (10,000 and 100,000 of them);
//   "mixed": nested dictionaries and arrays with strings, numbers, dates, data and booleans.
// Files live on a memory file system when there is one, so the disk does not time the parsers.
#include <benchmark/benchmark.h>
#include <plist/plist.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FolderItem.h"
#include "platform/TextStream.h"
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

void fillItems(plistDict& root, int count) {
  root.SetString("title", "generated items");
  root.AddArray("items");
  Ref<plistDict> items = root.child("items");
  for (int i = 0; i < count; ++i) {
    items->AppendDict();
    Ref<plistDict> d = items->index(i);
    d->SetString("name", "item " + std::to_string(i));
    d->SetInteger("id", i);
  }
}

void fillMixed(plistDict& root, int groups) {
  for (int g = 0; g < groups; ++g) {
    Ref<plistDict> group = root.child("group " + std::to_string(g));
    group->SetString("description", "A longer text with <brackets> and more words, number " + std::to_string(g));
    group->SetReal("ratio", g / 7.0);
    group->SetDate("created", Date(2024, 1 + g % 12, 1 + g % 28, g % 24, g % 60, g % 60));
    group->SetData("blob", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v");
    group->AddArray("values");
    Ref<plistDict> values = group->child("values");
    for (int i = 0; i < 10; ++i) values->AppendInteger(g * 10 + i);
    Ref<plistDict> inner = group->child("inner");
    inner->SetBoolean("flag", g % 3 == 0);
    inner->SetString("name", "inner " + std::to_string(g));
  }
}

// The file for a shape and size, made once with the store's writer.
const fs::path& source(const std::string& shape, int n) {
  static std::map<std::string, fs::path> made;
  const std::string name = shape + "-" + std::to_string(n) + ".plist";
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  const fs::path path = benchFolder() / name;
  fs::remove(path);
  plist doc(New<FolderItem>(path));
  if (shape == "items")
    fillItems(*doc.root, n);
  else
    fillMixed(*doc.root, n);
  doc.Save();
  return made[name] = path;
}

std::string readAll(const fs::path& p) { return TextInputStream::Open(New<FolderItem>(p))->ReadAll(); }

struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

PlistPtr libplistRead(const std::string& xml) {
  plist_t p = nullptr;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &p);
  if (!p) throw std::runtime_error("libplist cannot read the generated file");
  return PlistPtr(p);
}

std::string libplistWrite(plist_t p) {
  char* buf = nullptr;
  uint32_t len = 0;
  plist_to_xml(p, &buf, &len);
  std::string out(buf, len);
  plist_to_xml_free(buf);
  return out;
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
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(file)));
  state.counters["MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
}

// ---- The store --------------------------------------------------------------------------------

void StoreLoad(benchmark::State& state, const std::string& shape, int n) {
  const fs::path& file = source(shape, n);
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

void StoreSave(benchmark::State& state, const std::string& shape, int n) {
  const fs::path& file = source(shape, n);
  const fs::path copy = benchFolder() / ("store-save-" + file.filename().string());
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
  plist doc(New<FolderItem>(copy));
  for (auto _ : state) {
    doc.Save();
    state.PauseTiming();
    evictCaches();
    state.ResumeTiming();
  }
  setBytes(state, file);
}

// ---- libplist ---------------------------------------------------------------------------------

void LibplistLoad(benchmark::State& state, const std::string& shape, int n) {
  const fs::path& file = source(shape, n);
  for (auto _ : state) {
    PlistPtr p = libplistRead(readAll(file));
    benchmark::DoNotOptimize(p.get());
    state.PauseTiming();
    p.reset();
    evictCaches();
    state.ResumeTiming();
  }
  setBytes(state, file);
}

void LibplistSave(benchmark::State& state, const std::string& shape, int n) {
  const fs::path& file = source(shape, n);
  const PlistPtr p = libplistRead(readAll(file));
  const FolderItemRef out = New<FolderItem>(benchFolder() / ("libplist-save-" + file.filename().string()));
  for (auto _ : state) {
    WriteWholeFile(out, libplistWrite(p.get()));
    state.PauseTiming();
    evictCaches();
    state.ResumeTiming();
  }
  setBytes(state, file);
}

void registerAll() {
  struct Size {
    const char* shape;
    int n;
    const char* label;
  };
  const Size sizes[] = {{"items", 10000, "items/1MB"},
                        {"items", 100000, "items/10MB"},
                        {"mixed", 1250, "mixed/1MB"},
                        {"mixed", 12500, "mixed/10MB"}};
  using Fn = void (*)(benchmark::State&, const std::string&, int);
  const std::pair<const char*, Fn> runs[] = {
      {"StoreLoad", StoreLoad}, {"LibplistLoad", LibplistLoad}, {"StoreSave", StoreSave}, {"LibplistSave", LibplistSave}};
  for (const auto& [name, fn] : runs)
    for (const Size& s : sizes) {
      const std::string shape = s.shape;
      const int n = s.n;
      benchmark::RegisterBenchmark((std::string(name) + "/" + s.label).c_str(),
                                   [fn = fn, shape, n](benchmark::State& st) { fn(st, shape, n); })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.5)
          ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    }
}
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
