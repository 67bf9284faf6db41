#pragma once
// The binary form read by plutil itself rather than by libplist, which drops or mangles some
// values without a word, follows shared objects into an unbounded text form and recurses without
// a limit.
#include <plist/plist.h>

#include <cstdint>
#include <string>
#include <vector>

/// What reading a binary property list gave.
struct BinaryReading {
  /// The tree, owned by the caller; null when the file was refused.
  plist_t tree = nullptr;
  /// Why the file was refused; empty when it was read.
  std::string refused;
  /// Each object that the text form holds otherwise than the file, and how, once per object.
  std::vector<std::string> changes;
};

/// The deepest nesting of containers that is read.
constexpr int kMaxBinaryDepth = 512;

/// Reads `data`, a whole "bplist00" file. Refuses it when it is no binary property list, holds an
/// object of a kind that no property list holds, nests deeper than kMaxBinaryDepth, refers to
/// itself in a loop, or when its XML text form would be larger than `textBound` bytes; the
/// size is found before any of the tree is made, in time and memory linear in the file.
///
/// The values that the XML text form cannot hold as they are become the nearest that it can, each
/// told in `changes`: a date loses its fraction of a second; NUL in a string or key, and an
/// unpaired UTF-16 surrogate, become U+FFFD; an ASCII string holding bytes above 0x7F (not ASCII,
/// and not valid for other readers either) is read as Latin-1; a UID becomes the dictionary
/// {CF$UID: n} that XML writers use for it; an integer beyond 64 bits and a date outside the years
/// 1 to 9999 become their text as a string; a key found twice keeps its last value.
BinaryReading ReadBinaryPlist(const std::string& data, std::uint64_t textBound);
