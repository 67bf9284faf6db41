#pragma once
#include <cstddef>
#include <string>
#include <typeinfo>
#include <vector>

/// Call stacks as return addresses, and their entries as text.
namespace stacktrace {

/// The return addresses of the calls on the stack of whoever called Capture (its own frame
/// left out), innermost first, at most `keep` of them; `depth` counts them all.
struct Frames {
  std::vector<void*> addresses;
  std::size_t depth = 0;
};
Frames Capture(std::size_t keep);

/// One text per frame from `first` on, at most kMaxStackFrames, then "... N more frames" when
/// frames are left out. An entry is the frame's mangled symbol name where the binary knows it,
/// else `module+0xoffset` (the offset within the loaded file, never an absolute address), and
/// then " (file:line)" where the binary has its debugging information.
std::vector<std::string> Describe(const Frames& frames, std::size_t first);

/// Whether the frame at `address` runs a constructor of the class whose type is `type`.
bool IsConstructorOf(void* address, const std::type_info& type);

}  // namespace stacktrace
