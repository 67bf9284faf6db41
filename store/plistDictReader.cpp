// The XML reader: a small XML tokenizer over the whole text, for property lists in any layout
// (indentation by tabs, blanks or none, several elements on a line, comments, DOCTYPE,
// processing instructions, CDATA, character and entity references).
//
// Nested dictionaries and arrays are read by frames on a stack, so deep input cannot exhaust the
// call stack. What the reader cannot make sense of (an unknown tag, a closing tag that closes
// nothing, a container that never closes, nesting past the depth limit) is kept as far as it can
// be and reported as the first such error.
//
// The tree is built through four calls of the reader: elementEntry (a new entry under the current
// key or the next element number), readScalar (its value text), openContainer and finishTop.
#include <string_view>
#include <vector>

#include "platform/Text.h"
#include "platform/TextStream.h"
#include "store/XmlText.h"
#include "store/plist.h"
#include "store/plistDict.h"

namespace {
constexpr std::size_t kMaxDepth = 512;  // deeper containers are skipped and reported
constexpr std::size_t npos = std::string_view::npos;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isKnownScalar(std::string_view name) {
  return name == "string" || name == "integer" || name == "real" || name == "date" || name == "data";
}

// Line breaks inside a value are read as they always were: the characters below code 32 that
// begin a line are indentation, a carriage return ends a piece like a line end, and a value
// joined at a carriage return ends with one. Data values drop their line breaks altogether.
struct LineRule {
  bool data = false;
  bool afterLineEnd = false;  // skipping the indentation of a new line
  bool returnSeen = false;

  void append(std::string& out, std::string_view raw) {
    while (!raw.empty()) {
      if (afterLineEnd) {
        std::size_t lead = 0;
        while (lead < raw.size() && static_cast<unsigned char>(raw[lead]) < 32 && raw[lead] != '\n') ++lead;
        raw.remove_prefix(lead);
        if (raw.empty()) return;
        afterLineEnd = false;
      }
      const std::size_t at = raw.find_first_of("\r\n");
      appendDecoded(out, raw.substr(0, at));
      if (at == npos) return;
      const bool crlf = raw[at] == '\r' && at + 1 < raw.size() && raw[at + 1] == '\n';
      const bool lineEnd = raw[at] == '\n' || crlf;
      if (!data) out += lineEnd ? '\n' : '\r';
      returnSeen = returnSeen || !lineEnd;
      afterLineEnd = lineEnd;
      raw.remove_prefix(at + (crlf ? 2 : 1));
    }
  }
  void finish(std::string& out) const {
    if (!data && returnSeen && !out.empty() && out.back() != '\r' && out.back() != '\n') out += '\r';
  }
};
}  // namespace

class plistDict::Reader {
public:
  explicit Reader(std::string_view text) : text_(text) {}
  /// Reads the entries of `root` up to its end tag.
  void Run(plistDict& root);
  static RootStart FindRoot(std::string_view text);
  /// The first error, with its line; "" when the text was read cleanly.
  const std::string& Error() const { return error_; }

private:
  struct Frame {
    plistDict* node;
    std::string key;  // the last key read (dictionaries only)
    std::int32_t nextElement = 0;
  };
  struct Tag {
    std::string_view name;
    bool closing = false;
    bool empty = false;  // "<name/>"
  };

  void push(plistDict& node);
  void finishTop();
  void closing(std::string_view name);
  void element(const Tag& tag);
  Entry& elementEntry(Frame& f);
  void openContainer(const Tag& tag);
  void readScalar(const Tag& tag);
  void readKey(const Tag& tag);
  bool skipMarkup();
  bool readTag(Tag& tag);
  void skipElement(std::string_view name);
  void fail(std::string message, std::size_t at);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<Frame> frames_;
  std::string error_;
};

void plistDict::Reader::fail(std::string message, std::size_t at) {
  if (!error_.empty()) return;
  std::size_t line = 1;
  for (std::size_t i = 0; i < at && i < text_.size(); ++i) line += text_[i] == '\n';
  error_ = "line " + std::to_string(line) + ": " + message;
}

// At a "<" that opens a comment, CDATA section, declaration or processing instruction: skips it
// and returns true.
bool plistDict::Reader::skipMarkup() {
  const std::string_view rest = text_.substr(pos_);
  std::string_view end;
  if (rest.starts_with("<!--"))
    end = "-->";
  else if (rest.starts_with("<![CDATA["))
    end = "]]>";
  else if (rest.starts_with("<?"))
    end = "?>";
  else if (rest.starts_with("<!")) {
    // A DOCTYPE may hold an internal subset in brackets.
    const std::size_t bracket = rest.find('['), gt = rest.find('>');
    end = bracket < gt ? "]>" : ">";
  } else {
    return false;
  }
  const std::size_t at = text_.find(end, pos_ + 2);
  pos_ = at == npos ? text_.size() : at + end.size();
  return true;
}

// At a "<": reads a tag with its attributes; false (and the text used up) when it never ends.
bool plistDict::Reader::readTag(Tag& tag) {
  std::size_t i = pos_ + 1;
  tag.closing = i < text_.size() && text_[i] == '/';
  if (tag.closing) ++i;
  const std::size_t nameStart = i;
  while (i < text_.size() && !isSpace(text_[i]) && text_[i] != '>' && text_[i] != '/') ++i;
  tag.name = text_.substr(nameStart, i - nameStart);
  char quote = 0;
  for (; i < text_.size(); ++i) {
    const char c = text_[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      tag.empty = text_[i - 1] == '/' && i - 1 >= nameStart;
      pos_ = i + 1;
      return !tag.name.empty();
    }
  }
  fail("unfinished tag", pos_);
  pos_ = text_.size();
  return false;
}

void plistDict::Reader::Run(plistDict& root) {
  push(root);
  while (!frames_.empty()) {
    pos_ = text_.find('<', pos_);
    if (pos_ == npos) {
      pos_ = text_.size();
      break;
    }
    if (skipMarkup()) continue;
    const std::size_t at = pos_;
    Tag tag;
    if (!readTag(tag)) {
      if (pos_ < text_.size()) fail("a tag without a name", at);
      continue;
    }
    if (tag.closing)
      closing(tag.name);
    else
      element(tag);
  }
  if (!frames_.empty())
    fail("<" + std::string(frames_.back().node->isArray ? "array" : "dict") + "> is never closed", pos_);
  while (!frames_.empty()) finishTop();
}

void plistDict::Reader::push(plistDict& node) { frames_.push_back(Frame{&node, {}, 0}); }

void plistDict::Reader::finishTop() {
  Frame& f = frames_.back();
  if (f.node->isArray) f.node->indexOf = f.nextElement;
  frames_.pop_back();
}

// A closing tag ends the container it names; one that ends an outer container also ends the
// ones inside it, which never closed.
void plistDict::Reader::closing(std::string_view name) {
  const auto closes = [name](const Frame& f) { return name == (f.node->isArray ? "array" : "dict"); };
  if (closes(frames_.back())) {
    finishTop();
    return;
  }
  for (std::size_t i = frames_.size(); i-- > 0;) {
    if (!closes(frames_[i])) continue;
    fail("</" + std::string(name) + "> closes a container with open ones inside", pos_);
    while (frames_.size() > i) finishTop();
    return;
  }
  fail("</" + std::string(name) + "> closes nothing", pos_);
}

void plistDict::Reader::element(const Tag& tag) {
  const std::string_view name = tag.name;
  if (name == "key") {
    readKey(tag);
  } else if (name == "dict" || name == "array") {
    openContainer(tag);
  } else if (name == "true" || name == "false") {
    Entry& e = elementEntry(frames_.back());
    e.type = "boolean";
    e.value = name;
    e.hasValue = true;
    if (!tag.empty) skipElement(name);
  } else if (name == "plist") {
    fail("<plist> inside the document", pos_);
  } else {
    if (!isKnownScalar(name)) fail("unknown tag <" + std::string(name) + ">", pos_);
    readScalar(tag);
  }
}

// The entry that an element starts: under the current key, or the next number in an array. A
// key that comes again is read afresh.
Entry& plistDict::Reader::elementEntry(Frame& f) {
  if (f.node->isArray) f.key = Str(f.nextElement++);
  Entry& e = f.node->entries.Insert(f.key);
  e = Entry{};
  return e;
}

void plistDict::Reader::openContainer(const Tag& tag) {
  const bool array = tag.name == "array";
  Frame& f = frames_.back();
  Entry& e = elementEntry(f);
  e.type = tag.name;
  e.node = f.node->makeChild(f.key, array);
  if (tag.empty) return;
  if (frames_.size() >= kMaxDepth) {
    fail("nested deeper than " + std::to_string(kMaxDepth) + " levels", pos_);
    skipElement(tag.name);
    return;
  }
  push(*e.node);
}

// Keys are taken up to "</key>" as they stand, so that a key holding "<" (which earlier versions
// wrote without escaping) reads back the same.
void plistDict::Reader::readKey(const Tag& tag) {
  Frame& f = frames_.back();
  std::string_view key;
  if (!tag.empty) {
    const std::size_t end = text_.find("</key>", pos_);
    if (end == npos) {
      fail("<key> is never closed", pos_);
      key = text_.substr(pos_);
      pos_ = text_.size();
    } else {
      key = text_.substr(pos_, end - pos_);
      pos_ = end + 6;
    }
  }
  if (f.node->isArray) return;  // array elements have no keys
  f.key.clear();
  appendDecoded(f.key, key);
}

// The text of a scalar element up to its closing tag, with CDATA sections taken as they stand
// and comments left out. Where another element starts or another closing tag comes, the value
// ends there and the tag is read as if the value had been closed.
void plistDict::Reader::readScalar(const Tag& tag) {
  Entry& e = elementEntry(frames_.back());
  e.type = tag.name;
  e.hasValue = true;
  if (tag.empty) return;
  std::string& out = e.value;
  // The usual case: plain text and the closing tag.
  const std::size_t lt = text_.find('<', pos_);
  if (lt != npos && text_.compare(lt + 1, 1, "/") == 0 &&
      text_.compare(lt + 2, tag.name.size(), tag.name) == 0 &&
      text_.compare(lt + 2 + tag.name.size(), 1, ">") == 0) {
    const std::string_view raw = text_.substr(pos_, lt - pos_);
    if (raw.find_first_of("&\r\n") == npos) {
      out.assign(raw);
      pos_ = lt + tag.name.size() + 3;
      return;
    }
  }
  LineRule lines;
  lines.data = tag.name == "data";
  for (;;) {
    const std::size_t next = text_.find('<', pos_);
    lines.append(out, text_.substr(pos_, next == npos ? npos : next - pos_));
    if (next == npos) {
      fail("<" + std::string(tag.name) + "> is never closed", pos_);
      pos_ = text_.size();
      break;
    }
    pos_ = next;
    if (text_.compare(pos_, 9, "<![CDATA[") == 0) {
      const std::size_t end = text_.find("]]>", pos_ + 9);
      out.append(text_.substr(pos_ + 9, end == npos ? npos : end - pos_ - 9));
      pos_ = end == npos ? text_.size() : end + 3;
      continue;
    }
    if (skipMarkup()) continue;
    const std::size_t at = pos_;
    Tag inner;
    if (text_.compare(pos_, 2, "</") == 0 && readTag(inner) && inner.name == tag.name) break;
    pos_ = at;
    fail("<" + std::string(tag.name) + "> is never closed", pos_);
    break;
  }
  lines.finish(out);
}

// Skips a whole element whose opening tag has been read, with everything inside it.
void plistDict::Reader::skipElement(std::string_view name) {
  std::size_t depth = 1;
  while (depth > 0) {
    pos_ = text_.find('<', pos_);
    if (pos_ == npos) {
      pos_ = text_.size();
      fail("<" + std::string(name) + "> is never closed", pos_);
      return;
    }
    if (skipMarkup()) continue;
    Tag tag;
    if (!readTag(tag)) continue;
    if (tag.closing)
      --depth;
    else if (!tag.empty)
      ++depth;
  }
}

plistDict::RootStart plistDict::Reader::FindRoot(std::string_view text) {
  Reader r(text);
  if (text.starts_with("\xEF\xBB\xBF")) r.pos_ = 3;
  bool plistSeen = false;
  for (;;) {
    while (r.pos_ < text.size() && isSpace(text[r.pos_])) ++r.pos_;
    if (r.pos_ >= text.size() || text[r.pos_] != '<') return {};
    if (r.skipMarkup()) continue;
    RootStart root;
    root.start = r.pos_;
    Tag tag;
    if (!r.readTag(tag) || tag.closing) return {};
    if (tag.name == "plist" && !plistSeen && !tag.empty) {
      plistSeen = true;
      continue;
    }
    if (tag.name != "dict" && tag.name != "array") return {};
    root.found = true;
    root.array = tag.name == "array";
    root.empty = tag.empty;
    root.body = r.pos_;
    return root;
  }
}

// ---- plistDict operations of the reader -------------------------------------------------------

void plistDict::Load(const Ref<TextInputStream>& stream, const std::string& nodeName, bool array,
                     plistDict* parentNode, plist* owner, bool read) {
  entries.Clear();
  name = nodeName;
  isArray = array;
  parent = parentNode ? parentNode->weak_from_this() : std::weak_ptr<plistDict>();
  rootClass = owner ? owner->link_ : nullptr;
  indexOf = -1;
  if (!read) return;
  const std::string text = stream->ReadAll();
  const std::string error = readEntries(text);
  if (!error.empty() && owner) {
    owner->error = true;
    owner->errorMessage = error;
  }
}

std::string plistDict::readEntries(std::string_view text) {
  Reader reader(text);
  reader.Run(*this);
  return reader.Error();
}

plistDict::RootStart plistDict::FindRoot(std::string_view text) { return Reader::FindRoot(text); }

std::string plistDict::StripAll(const std::string& text) const {
  std::size_t lead = 0;
  while (lead < text.size() && static_cast<unsigned char>(text[lead]) < 32) ++lead;
  return text.substr(lead);
}

std::string plistDict::CodeToBrackets(const std::string& text) const {
  if (text.find('&') == std::string::npos) return text;
  return ReplaceAll(ReplaceAll(text, "&lt;", "<"), "&gt;", ">");
}
