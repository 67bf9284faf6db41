// The XML writer and the debug dump: one element per line, indented with tabs, each dictionary
// entry preceded by its key line.
#include <string_view>

#include "platform/Clipboard.h"
#include "platform/Text.h"
#include "platform/TextStream.h"
#include "store/XmlText.h"
#include "store/plistDict.h"

namespace {
// Where lines go: collected in `text`, handed to `out` (when there is one) in large pieces.
struct Sink {
  // Pending lines. When out is set, flushIfFull hands them over once they reach 1u << 16 = 65536
  // bytes, and plistDict::Write sends the remainder at the end.
  std::string text;
  TextOutputStream* out = nullptr;
  // Dump sets '\r' instead and turns markers on.
  char lineEnd = '\n';
  bool markers = false;

  // Called after each entry, so a piece can pass 65536 bytes by up to that entry's text. With no
  // out it never clears.
  void flushIfFull() {
    if (out && text.size() >= (1u << 16)) {
      out->Write(text);
      text.clear();
    }
  }
};

}  // namespace

class plistDict::Writer {
public:
  /// Appends the lines of `node`'s entries; `child(node, level)` handles a child's entries.
  template <class Child>
  static void Entries(plistDict& node, std::int32_t level, Sink& sink, Child&& child) {
    // Level 2 gives two tabs; zero or negative gives none. The key line and the value's lines
    // share this indent.
    const std::string indent(level > 0 ? static_cast<std::size_t>(level) : 0, '\t');
    node.entries.ForEach(node.isArray, [&](const std::string& key, Entry& e) {
      if (!node.isArray) {
        sink.text.append(indent).append("<key>");
        appendEscaped(sink.text, key);
        sink.text.append("</key>");
        sink.text += sink.lineEnd;
        // A flag of 0 or more gives <search/>, a negative one <nosearch/>.
        if (sink.markers) line(sink, indent, node.entries.Flag(e) >= 0 ? "<search/>" : "<nosearch/>", "", "");
      }
      entry(sink, indent, level, e, child);
      sink.flushIfFull();
    });
  }

  static void Write(plistDict& node, std::int32_t level, Sink& sink) {
    // Children write into the same sink, so their lines land between the container's opening and
    // closing tags.
    Entries(node, level, sink, [&sink](plistDict& c, std::int32_t l) { Write(c, l, sink); });
  }

  // A child's text comes before its parent's, as each node adds its own text once it is done.
  static void Dump(plistDict& node, std::int32_t level, std::string& acc) {
    Sink mine;
    mine.lineEnd = '\r';
    mine.markers = true;
    Entries(node, level, mine, [&acc](plistDict& c, std::int32_t l) { Dump(c, l, acc); });
    acc += mine.text;
  }

private:
  static void line(Sink& sink, const std::string& indent, std::string_view a, std::string_view b,
                   std::string_view c) {
    sink.text.append(indent).append(a).append(b).append(c);
    sink.text += sink.lineEnd;
  }

  template <class Child>
  static void entry(Sink& sink, const std::string& indent, std::int32_t level, Entry& e, Child& child) {
    const std::string& type = e.type.str();
    if (type == "data") {
      line(sink, indent, "<data>", "", "");
      sink.text.append(indent);
      // The value line is escaped with the extra flag set and sits at the entry's own indent,
      // between the two tags.
      appendEscaped(sink.text, e.value, true);
      sink.text += sink.lineEnd;
      line(sink, indent, "</data>", "", "");
    } else if (type == "dict" || type == "array") {
      container(sink, indent, level, e, child);
    } else if (type == "boolean") {
      // Any value but exactly "true" writes <false/>.
      line(sink, indent, e.value == "true" ? "<true/>" : "<false/>", "", "");
    } else {
      // The type names the element: type integer with value 45 gives <integer>45</integer>.
      sink.text.append(indent).append("<").append(type).append(">");
      appendEscaped(sink.text, e.value);
      sink.text.append("</").append(type).append(">");
      sink.text += sink.lineEnd;
    }
  }

  template <class Child>
  static void container(Sink& sink, const std::string& indent, std::int32_t level, Entry& e, Child& child) {
    // A dict or array entry without a node writes nothing at all.
    if (!e.node) return;
    const Ref<plistDict> node = e.node;
    if (node->count() == 0) {
      line(sink, indent, "<", e.type.str(), "/>");
      return;
    }
    line(sink, indent, "<", e.type.str(), ">");
    // At level 1 the tags get one tab and the children's lines get two.
    child(*node, level + 1);
    line(sink, indent, "</", e.type.str(), ">");
  }
};

void plistDict::Write(TextOutputStream& out, std::int32_t level) {
  Sink sink;
  sink.out = &out;
  Writer::Write(*this, level, sink);
  if (!sink.text.empty()) out.Write(sink.text);
}

void plistDict::Dump(std::int32_t level) {
  std::string text;
  Writer::Dump(*this, level, text);
  Clipboard clipboard;
  // Appends to what the clipboard already holds, which lets plist::Dump put its headers before and
  // its closing tags after.
  clipboard.SetText(clipboard.Text() + text);
  clipboard.Close();
}

std::string plistDict::BracketsToCode(const std::string& text) const {
  // Only the brackets change: "a<b>" becomes "a&lt;b&gt;", and an & is left as it is.
  return ReplaceAll(ReplaceAll(text, "<", "&lt;"), ">", "&gt;");
}
