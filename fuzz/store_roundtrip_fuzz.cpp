// libFuzzer target for the round trip of the property-list text form: whatever a document was
// read from, what it writes reads back as the same tree, so writing it again gives the same text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/TextStream.h"
#include "store/plist.h"

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}

std::string scratchFolder() {
  static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                  "/zr-roundtrip-fuzz-" + std::to_string(getpid());
  std::filesystem::create_directories(path);
  return path;
}

std::string fileText(const FolderItemRef& f) { return TextInputStream::Open(f)->ReadAll(); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (text.compare(0, 6, "bplist") == 0) return 0;  // the reader target takes the binary path
  const std::filesystem::path folder = scratchFolder();
  const FolderItemRef file = New<FolderItem>(folder / "doc.plist");
  WriteWholeFile(file, text);
  std::string first;
  {
    plist doc(file);
    doc.Save();
    first = fileText(file);
  }
  {
    plist again(file);
    again.Save();
    check(fileText(file) == first);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
