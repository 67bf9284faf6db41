#include "platform/StackTrace.h"

#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <unistd.h>
#include <unwind.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/Exceptions.h"

namespace stacktrace {
namespace {

// What the binaries say about one frame.
struct FrameInfo {
  std::string symbol;  // mangled, as the symbol table holds it; "" when unknown
  std::string module;  // the file's name without its folder
  std::uintptr_t offset = 0;
  std::string file;  // without its folder; "" when unknown
  int line = 0;
};

std::string baseName(const char* path) {
  if (!path) return {};
  const std::string p(path);
  return p.substr(p.find_last_of('/') + 1);
}

// Separate debugging information only from this machine, by build ID under /usr/lib/debug:
// libdw's standard lookup may also ask a debuginfod server on the network.
int localDebugInfo(Dwfl_Module* module, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word,
                   char** debugInfoFile) {
  const unsigned char* id = nullptr;
  GElf_Addr at = 0;
  const int length = dwfl_module_build_id(module, &id, &at);
  if (length < 2) return -1;
  std::string path = "/usr/lib/debug/.build-id/";
  char hex[3];
  for (int i = 0; i < length; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", id[i]);
    path += hex;
    if (i == 0) path += '/';
  }
  path += ".debug";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) *debugInfoFile = strdup(path.c_str());
  return fd;
}

// The process's modules as libdw sees them, read once and again when a frame lies in a module
// loaded since.
class Symbolizer {
public:
  ~Symbolizer() {
    if (dwfl_) dwfl_end(dwfl_);
  }

  FrameInfo Describe(void* returnAddress) {
    FrameInfo info;
    const auto pc = reinterpret_cast<std::uintptr_t>(returnAddress);
    // The call instruction lies just before the return address.
    const Dwarf_Addr at = pc - 1;
    Dwfl_Module* module = find(at);
    if (!module) return fromLoader(returnAddress);
    Dwarf_Addr start = 0;
    info.module =
        baseName(dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr));
    info.offset = pc - start;
    if (const char* name = dwfl_module_addrname(module, at)) info.symbol = name;
    if (Dwfl_Line* line = dwfl_module_getsrc(module, at)) {
      int number = 0;
      if (const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr);
          file && number > 0) {
        info.file = baseName(file);
        info.line = number;
      }
    }
    if (info.symbol.empty()) {
      const FrameInfo loader = fromLoader(returnAddress);
      info.symbol = loader.symbol;
    }
    return info;
  }

private:
  Dwfl_Module* find(Dwarf_Addr at) {
    if (!dwfl_) report();
    Dwfl_Module* module = dwfl_ ? dwfl_addrmodule(dwfl_, at) : nullptr;
    if (!module && dwfl_) {
      report();
      module = dwfl_ ? dwfl_addrmodule(dwfl_, at) : nullptr;
    }
    return module;
  }

  void report() {
    if (dwfl_) dwfl_end(dwfl_);
    dwfl_ = dwfl_begin(&callbacks_);
    if (!dwfl_) return;
    if (dwfl_linux_proc_report(dwfl_, getpid()) != 0 || dwfl_report_end(dwfl_, nullptr, nullptr) != 0) {
      dwfl_end(dwfl_);
      dwfl_ = nullptr;
    }
  }

  // Without libdw's view: the loader's exported symbols.
  static FrameInfo fromLoader(void* returnAddress) {
    FrameInfo info;
    Dl_info dl{};
    if (dladdr(static_cast<char*>(returnAddress) - 1, &dl) == 0) return info;
    if (dl.dli_sname) info.symbol = dl.dli_sname;
    info.module = baseName(dl.dli_fname);
    info.offset =
        reinterpret_cast<std::uintptr_t>(returnAddress) - reinterpret_cast<std::uintptr_t>(dl.dli_fbase);
    return info;
  }

  char* debugInfoPath_ = nullptr;
  const Dwfl_Callbacks callbacks_{dwfl_linux_proc_find_elf, localDebugInfo, nullptr, &debugInfoPath_};
  Dwfl* dwfl_ = nullptr;
};

std::mutex g_mutex;

FrameInfo describe(void* address) {
  static Symbolizer* symbolizer = new Symbolizer;  // kept for the whole run
  const std::lock_guard lock(g_mutex);
  return symbolizer->Describe(address);
}

std::string entry(void* address) {
  const FrameInfo info = describe(address);
  std::string text = info.symbol;
  if (text.empty()) {
    char offset[32];
    std::snprintf(offset, sizeof offset, "+0x%jx", static_cast<std::uintmax_t>(info.offset));
    text = (info.module.empty() ? std::string("?") : info.module) + offset;
  }
  if (!info.file.empty()) text += " (" + info.file + ":" + std::to_string(info.line) + ")";
  return text;
}

struct Walk {
  Frames* frames;
  std::size_t keep;
  bool skippedSelf = false;
};

_Unwind_Reason_Code step(_Unwind_Context* context, void* arg) {
  auto& walk = *static_cast<Walk*>(arg);
  if (!walk.skippedSelf) {
    walk.skippedSelf = true;
    return _URC_NO_REASON;
  }
  const auto pc = _Unwind_GetIP(context);
  if (pc == 0) return _URC_END_OF_STACK;
  if (walk.frames->addresses.size() < walk.keep)
    walk.frames->addresses.push_back(reinterpret_cast<void*>(pc));
  ++walk.frames->depth;
  return _URC_NO_REASON;
}

// The start of the mangled names of `type`'s constructors: "_ZN18NilObjectException" for the
// type named "18NilObjectException", "_ZN2ns3Foo" for "N2ns3FooE".
std::string constructorPrefix(const std::type_info& type) {
  const std::string name = type.name();
  if (name.size() > 2 && name.front() == 'N' && name.back() == 'E')
    return "_Z" + name.substr(0, name.size() - 1);
  return "_ZN" + name;
}

}  // namespace

__attribute__((noinline)) Frames Capture(std::size_t keep) {
  Frames frames;
  frames.addresses.reserve(keep);
  Walk walk{&frames, keep};
  _Unwind_Backtrace(step, &walk);
  return frames;
}

bool IsConstructorOf(void* address, const std::type_info& type) {
  const std::string symbol = describe(address).symbol;
  const std::string prefix = constructorPrefix(type);
  if (symbol.compare(0, prefix.size(), prefix) != 0) return false;
  // C1 to C5 (complete, base, allocating, unified), CI1/CI2 (inherited).
  const std::string rest = symbol.substr(prefix.size());
  return rest.size() >= 2 && rest[0] == 'C' &&
         ((rest[1] >= '1' && rest[1] <= '5') ||
          (rest[1] == 'I' && rest.size() >= 3 && (rest[2] == '1' || rest[2] == '2')));
}

std::vector<std::string> Describe(const Frames& frames, std::size_t first) {
  std::vector<std::string> out;
  for (std::size_t i = first; i < frames.addresses.size() && out.size() < kMaxStackFrames; ++i)
    out.push_back(entry(frames.addresses[i]));
  const std::size_t shown = out.size() + first;
  if (frames.depth > shown) out.push_back("... " + std::to_string(frames.depth - shown) + " more frames");
  return out;
}

}  // namespace stacktrace
