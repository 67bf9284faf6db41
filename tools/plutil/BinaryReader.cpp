/*
 * Reads a binary property list in two passes over its objects and turns it into a libplist tree.
 * `Reader` first checks the trailer and offset table. It then walks every object reachable from
 * the top one in `size`, estimating the XML text each needs, memoised per object index, and
 * refuses loops, excess depth and text past the bound before any node is made. Only then does
 * `build` make the tree, passing scalars through libplist in a one-object file and recording each
 * altered value in `changes_`. Every failure is a thrown `Refused`, which `Read` catches and turns
 * into the `refused` message, so `tree` is set only when both passes finish.
 */
#include "tools/plutil/BinaryReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <unordered_set>

#include "platform/Text.h"

namespace {
// The fixed trailer at the end of the file. `readTrailer` takes the offset size from byte 6 and
// the reference size from byte 7, and the object count, top index and table offset as 8-byte
// big-endian values at bytes 8, 16 and 24.
constexpr std::size_t kTrailer = 32;
// Seconds from 2001-01-01 to the first and past the last second of the years 1 to 9999.
constexpr double kFirstDate = -63113904000.0, kEndDate = 252423993600.0;
constexpr std::uint64_t kXmlHeader = 256;  // the XML declaration, DOCTYPE and plist element

// Thrown from anywhere inside `Reader` and caught only in `Read`.
struct Refused {
  std::string why;
};

// A saturating sum: where a + b would wrap it gives the largest value, so comparisons with the
// bound stay right. For example, max - 1 plus 5 gives max.
std::uint64_t addCapped(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

// U+FFFD in UTF-8, for NUL and for an unpaired surrogate.
constexpr const char kReplacement[] = "\xEF\xBF\xBD";

// A value for a message on one line: at most 40 bytes of it, quoted, control characters as \xNN.
std::string quoted(const std::string& text) {
  std::size_t n = std::min<std::size_t>(text.size(), 40);
  while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::string out = "\"";
  for (const char c : text.substr(0, n)) {
    if (static_cast<unsigned char>(c) >= 0x20) {
      out += c;
      continue;
    }
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    // Only bytes below 0x20 reach here, so the high digit is always 0 or 1.
    out += digits[(c >> 4) & 0xF];
    out += digits[c & 0xF];
  }
  return out + (n < text.size() ? "...\"" : "\"");
}

std::string dateText(double seconds) {
  // Floors first, so a fraction is dropped and a negative time rounds down. It then adds the
  // seconds from 1970 to 2001 to get Unix time.
  const std::time_t t = static_cast<std::time_t>(std::floor(seconds)) + 978307200;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

class Reader {
public:
  Reader(const std::string& data, std::uint64_t bound) : d_(data), bound_(bound) {}

  BinaryReading Read() {
    BinaryReading out;
    try {
      readTrailer();
      // The sizing pass throws before `build` runs. Containers are already checked against the
      // bound inside `size`, and the XML header is added once here for the whole file.
      const Sized top = size(top_, 0);
      if (addCapped(top.bytes, kXmlHeader) > bound_) throw tooLarge();
      out.tree = build(top_);
      // Moved only on success; a refused file gives no changes.
      out.changes = std::move(changes_);
    } catch (const Refused& r) {
      out.refused = r.why;
    }
    return out;
  }

private:
  struct Object {
    unsigned kind = 0, info = 0;  // the marker's high and low nibbles
    std::size_t at = 0;           // the first byte after the marker and length
    std::uint64_t count = 0;      // bytes, characters or references
  };
  struct Sized {
    std::uint64_t bytes = 0, lines = 0;
    int height = 0;  // containers nested inside
  };

  Refused broken(const std::string& why) const { return {"not a binary property list: " + why}; }
  Refused tooLarge() const {
    return {"its text form would be larger than " + std::to_string(bound_) + " bytes"};
  }

  // A big-endian unsigned value of n bytes, with n at most 8. Callers check beforehand that the
  // bytes lie inside the data.
  std::uint64_t be(std::size_t at, std::size_t n) const {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(d_[at + i]);
    return v;
  }

  void readTrailer() {
    // At the least: the 8-byte magic, one byte of object and the trailer.
    if (d_.size() < 8 + 1 + kTrailer || d_.compare(0, 8, "bplist00") != 0) throw broken("too short");
    end_ = d_.size() - kTrailer;
    offsetSize_ = static_cast<unsigned char>(d_[end_ + 6]);
    refSize_ = static_cast<unsigned char>(d_[end_ + 7]);
    const std::uint64_t count = be(end_ + 8, 8), top = be(end_ + 16, 8), table = be(end_ + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) throw broken("bad trailer");
    // Dividing rather than multiplying keeps the check from overflowing. The table must fit
    // between its offset and the trailer, and the top index must name one of its entries.
    if (table < 9 || table >= end_ || count == 0 || count > (end_ - table) / offsetSize_ || top >= count)
      throw broken("bad offset table");
    offsets_.resize(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      offsets_[i] = be(table + i * offsetSize_, offsetSize_);
      // Each object starts after the magic and before the table. `end_` then becomes the table, so
      // no object can run into it.
      if (offsets_[i] < 8 || offsets_[i] >= table) throw broken("an object offset out of the file");
    }
    end_ = table;
    top_ = top;
    sized_.resize(count);
    state_.assign(count, 0);
    reported_.assign(count, false);
  }

  // The marker, length and place of object `index`, checked against the file's end.
  Object object(std::uint64_t index) const {
    std::size_t at = offsets_[index];
    Object o;
    // Always in range: every offset is below the table, which is `end_`.
    const auto marker = static_cast<unsigned char>(d_[at++]);
    o.kind = marker >> 4;
    o.info = marker & 0xF;
    std::uint64_t unit = 1;
    switch (o.kind) {
      case 0x0:
        // Only markers 0x08 and 0x09 pass; `build` reads them as false and true.
        if (o.info != 0x8 && o.info != 0x9)
          throw Refused{"it holds an object of a kind no property list holds"};
        return o;
      case 0x1:
        if (o.info > 4) throw broken("an integer of a bad size");
        // Integers of 1, 2, 4, 8 or 16 bytes.
        o.count = std::uint64_t{1} << o.info;
        break;
      case 0x2:
        if (o.info != 2 && o.info != 3) throw broken("a real of a bad size");
        o.count = std::uint64_t{1} << o.info;
        break;
      case 0x3:
        if (o.info != 3) throw broken("a date of a bad size");
        o.count = 8;
        break;
      case 0x8:
        // UIDs of 1 to 16 bytes.
        o.count = o.info + 1u;
        break;
      case 0x4:
      case 0x5:
      case 0x6:
      case 0xA:
      case 0xD:
        o.count = o.info;
        // A length nibble of 0xF means the count follows as an integer object: marker 0x1n, then
        // 2^n big-endian bytes.
        if (o.info == 0xF) {
          if (at >= end_) throw broken("an object runs past the end");
          const auto lengthMarker = static_cast<unsigned char>(d_[at++]);
          const std::size_t n = std::size_t{1} << (lengthMarker & 0xF);
          if ((lengthMarker >> 4) != 0x1 || n > 8 || at + n > end_) throw broken("a bad length");
          o.count = be(at, n);
          at += n;
        }
        // Bytes per counted item: 2 per UTF-16 unit, one reference per array item, and two
        // references per dictionary pair (keys, then values).
        unit = o.kind == 0x6 ? 2 : o.kind == 0xA ? refSize_ : o.kind == 0xD ? 2u * refSize_ : 1;
        break;
      default:
        throw Refused{"it holds an object of a kind no property list holds"};
    }
    // By division again, so a huge count cannot overflow. For example, an array of 3 items with
    // 2-byte references needs 6 bytes before `end_`.
    if (o.count > (end_ - at) / unit) throw broken("an object runs past the end");
    o.at = at;
    return o;
  }

  // Dictionaries keep their keys at references 0 to count-1 and their values at count to
  // 2*count-1.
  std::uint64_t ref(const Object& o, std::uint64_t i) const {
    const std::uint64_t r = be(o.at + i * refSize_, refSize_);
    if (r >= offsets_.size()) throw broken("a reference to no object");
    return r;
  }

  // The text a string object holds, as UTF-8 XML text would carry it: its length after escaping.
  std::uint64_t stringBytes(const Object& o) const {
    std::uint64_t n = 0;
    const auto escaped = [](std::uint32_t c) -> std::uint64_t {
      if (c == '&') return 5;
      if (c == '<' || c == '>') return 4;
      // As a numeric reference such as "&#13;", of at most five bytes.
      if (c < 0x20 && c != '\t' && c != '\n') return 5;
      // UTF-16 units are counted one by one, so a surrogate pair counts 6 bytes for a 4-byte
      // character. An ASCII-string byte above 0x7F counts 2, as Latin-1 gives.
      return c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    };
    if (o.kind == 0x5)
      for (std::uint64_t i = 0; i < o.count; ++i) n += escaped(static_cast<unsigned char>(d_[o.at + i]));
    else
      for (std::uint64_t i = 0; i < o.count; ++i)
        n += escaped(static_cast<std::uint32_t>(be(o.at + 2 * i, 2)));
    return n;
  }

  // The size of the object's XML text (without the indentation of its own lines, which its
  // container adds per line), memoised: shared objects count once per reference, never walked
  // twice.
  Sized size(std::uint64_t index, int depth) {
    // State 1 means the object is on the path being walked, so meeting it again is a loop.
    if (state_[index] == 1) throw Refused{"its objects refer to themselves in a loop"};
    if (state_[index] == 2) {
      // A shared object reached at a new depth is checked again with its stored height, without a
      // second walk.
      if (depth + sized_[index].height > kMaxBinaryDepth) throw deep();
      return sized_[index];
    }
    state_[index] = 1;
    const Object o = object(index);
    Sized s;
    s.lines = 1;
    switch (o.kind) {
      case 0x4: {
        // Base64 takes 4 characters per 3 bytes, rounded up. For 100 bytes: 136 characters, 136 /
        // 68 + 3 = 5 lines, and 136 + 5 + 13 = 154 bytes.
        const std::uint64_t text = (o.count + 2) / 3 * 4;
        s.lines = text / 68 + 3;
        s.bytes = text + s.lines + 13;
        break;
      }
      case 0x5:
      case 0x6:
        // 18 is "<string>" (8), "</string>" (9) and a line break; a key's tags are shorter.
        s.bytes = stringBytes(o) + 18;
        break;
      case 0x8:  // {CF$UID: n} on four lines
        s.lines = 4;
        s.bytes = 64;
        break;
      case 0xA:
      case 0xD: {
        if (depth + 1 > kMaxBinaryDepth) throw deep();
        const std::uint64_t pairs = o.kind == 0xD ? o.count : 0;
        // "<array>", "</array>" and two line breaks make 17; a dictionary's tags need 15.
        s.bytes = 17;
        s.lines = 2;
        for (std::uint64_t i = 0; i < o.count + pairs; ++i) {
          // Keys must be ASCII or UTF-16 strings; `object` only reads the marker again.
          if (i < pairs && object(ref(o, i)).kind != 0x5 && object(ref(o, i)).kind != 0x6)
            throw broken("a dictionary key that is no string");
          const Sized c = size(ref(o, i), depth + 1);
          s.bytes = addCapped(s.bytes, addCapped(c.bytes, c.lines));  // a tab more on each line
          s.lines = addCapped(s.lines, c.lines);
          s.height = std::max(s.height, c.height + 1);
          // Checked after each child, so an oversized tree stops the walk at once.
          if (s.bytes > bound_) throw tooLarge();
        }
        break;
      }
      default:
        // A flat allowance for booleans, integers, reals and dates.
        s.bytes = 48;
    }
    sized_[index] = s;
    state_[index] = 2;
    return s;
  }
  Refused deep() const { return {"it is nested deeper than " + std::to_string(kMaxBinaryDepth) + " levels"}; }

  // Once per object index, so a shared object that is referenced many times is reported once.
  void change(std::uint64_t index, const std::string& what) {
    if (reported_[index]) return;
    reported_[index] = true;
    changes_.push_back(what);
  }

  // A scalar read by libplist from a property list of that one object, so that it keeps
  // libplist's own meaning of integer sizes and signs.
  static plist_t single(const std::string& object) {
    std::string file = "bplist00" + object;
    file += '\x08';
    std::string trailer(kTrailer, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 1;
    trailer[31] = static_cast<char>(8 + object.size());
    file += trailer;
    plist_t p = nullptr;
    plist_from_bin(file.data(), static_cast<std::uint32_t>(file.size()), &p);
    return p ? p : plist_new_string("");  // never: the object was checked
  }

  std::string text(std::uint64_t index, const Object& o) {
    std::string out;
    bool nul = false, high = false, surrogate = false;
    if (o.kind == 0x5) {
      for (std::uint64_t i = 0; i < o.count; ++i) {
        const auto c = static_cast<unsigned char>(d_[o.at + i]);
        nul |= c == 0;
        high |= c >= 0x80;
        if (c == 0)
          out += kReplacement;
        else
          out += Chr(c);  // bytes above 0x7F as Latin-1
      }
    } else {
      for (std::uint64_t i = 0; i < o.count; ++i) {
        std::uint32_t c = static_cast<std::uint32_t>(be(o.at + 2 * i, 2));
        // A high surrogate followed by a low one is combined. D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < o.count) {
          const auto low = static_cast<std::uint32_t>(be(o.at + 2 * i + 2, 2));
          if (low >= 0xDC00 && low < 0xE000) {
            out += Chr(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
            ++i;
            continue;
          }
        }
        if (c >= 0xD800 && c < 0xE000) {
          surrogate = true;
          out += kReplacement;
          continue;
        }
        nul |= c == 0;
        if (c == 0)
          out += kReplacement;
        else
          out += Chr(c);
      }
    }
    // For a key the change is filed under the key's own index, so a key shared by several
    // dictionaries is told once.
    if (high) change(index, "the ASCII string " + quoted(out) + " holds bytes above 0x7F: read as Latin-1");
    if (nul) change(index, "the string " + quoted(out) + " holds NUL: read as U+FFFD");
    if (surrogate)
      change(index, "the string " + quoted(out) + " holds an unpaired surrogate: read as U+FFFD");
    return out;
  }

  plist_t integer(std::uint64_t index, const Object& o) {
    const std::string bytes = d_.substr(o.at - 1, o.count + 1);
    // Integers of up to 8 bytes, and 16-byte ones whose high half is zero, go to libplist as they
    // are.
    if (o.count < 16 || be(o.at, 8) == 0) return single(bytes);
    const std::uint64_t high = be(o.at, 8), low = be(o.at + 8, 8);
    // A high half of all ones with the low half's sign bit set is a negative value within 64 bits.
    // It is sent again as an 8-byte integer (marker 0x13) holding the low half.
    if (high == ~std::uint64_t{0} && (low >> 63) != 0) return single('\x13' + bytes.substr(9));
    // Beyond 64 bits: its decimal text.
    const bool negative = (high >> 63) != 0;
    unsigned __int128 v = (static_cast<unsigned __int128>(high) << 64) | low;
    // The two's-complement magnitude, so the digits below come out unsigned. For example, high 1
    // and low 0 gives 18446744073709551616.
    if (negative) v = ~v + 1;
    std::string digits;
    do {
      digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
      v /= 10;
    } while (v != 0);
    if (negative) digits.insert(digits.begin(), '-');
    change(index, "the integer " + digits + " is beyond 64 bits: kept as a string");
    return plist_new_string(digits.c_str());
  }

  plist_t date(std::uint64_t index, const Object& o) {
    const std::uint64_t raw = be(o.at, 8);
    double seconds = 0;
    std::memcpy(&seconds, &raw, sizeof seconds);
    // Written negated so that NaN also fails the range.
    if (!(seconds >= kFirstDate && seconds < kEndDate)) {
      char buf[32];
      const auto res = std::to_chars(buf, buf + sizeof buf, seconds);
      const std::string value(buf, res.ptr);
      change(index,
             "the date " + value + " seconds from 2001 is outside the years 1 to 9999: kept as a string");
      return plist_new_string(value.c_str());
    }
    const double whole = std::floor(seconds);
    if (whole != seconds) {
      char buf[32];
      const auto res = std::to_chars(buf, buf + sizeof buf, seconds - whole);
      change(index, "the date " + dateText(seconds) + " loses its fraction of a second (" +
                        std::string(buf, res.ptr) + ")");
    }
    // The whole seconds go back as an 8-byte date object (marker 0x33), most significant byte
    // first.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &whole, sizeof bits);
    std::string object = "\x33";
    for (int shift = 56; shift >= 0; shift -= 8) object += static_cast<char>(bits >> shift);
    return single(object);
  }

  // The tree of object `index`, which `size` has checked through.
  plist_t build(std::uint64_t index) {
    const Object o = object(index);
    switch (o.kind) {
      case 0x0:
        return plist_new_bool(o.info == 0x9);
      case 0x1:
        return integer(index, o);
      case 0x2:
        return single(d_.substr(o.at - 1, o.count + 1));
      case 0x3:
        return date(index, o);
      case 0x4:
        return plist_new_data(d_.data() + o.at, o.count);
      case 0x5:
      case 0x6:
        return plist_new_string(text(index, o).c_str());
      case 0x8: {
        const std::uint64_t uid = be(o.at, o.count);
        change(index, "the UID " + std::to_string(uid) +
                          " becomes the dictionary {CF$UID: " + std::to_string(uid) + "}");
        return plist_new_uid(uid);
      }
      case 0xA: {
        plist_t array = plist_new_array();
        for (std::uint64_t i = 0; i < o.count; ++i) plist_array_append_item(array, build(ref(o, i)));
        return array;
      }
      default: {
        plist_t dict = plist_new_dict();
        std::unordered_set<std::string> keys;
        for (std::uint64_t i = 0; i < o.count; ++i) {
          const std::uint64_t keyIndex = ref(o, i);
          const std::string key = text(keyIndex, object(keyIndex));
          // The message says the last value is kept, which `plist_dict_set_item` gives by
          // replacing the key's earlier value.
          if (!keys.insert(key).second)
            change(keyIndex,
                   "the key " + quoted(key) + " is in one dictionary twice: its last value is kept");
          plist_dict_set_item(dict, key.c_str(), build(ref(o, o.count + i)));
        }
        return dict;
      }
    }
  }

  const std::string& d_;
  const std::uint64_t bound_;
  // Set to the table's offset once the trailer is read; every object must end before it.
  std::size_t end_ = 0;  // where the objects end: the offset table
  unsigned offsetSize_ = 0, refSize_ = 0;
  std::uint64_t top_ = 0;
  std::vector<std::uint64_t> offsets_;
  std::vector<Sized> sized_;
  // With `sized_`, the memo that keeps the sizing pass linear in the number of objects.
  std::vector<unsigned char> state_;  // 0 not seen, 1 being sized, 2 sized
  std::vector<bool> reported_;
  std::vector<std::string> changes_;
};
}  // namespace

// The reader holds only a reference to `data`, so `data` must outlive the call; it is used just
// for this one call.
BinaryReading ReadBinaryPlist(const std::string& data, std::uint64_t textBound) {
  return Reader(data, textBound).Read();
}
