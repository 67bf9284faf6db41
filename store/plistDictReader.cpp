// The XML reader: a small XML tokenizer over the whole text, for property lists in any layout
// (indentation by tabs, blanks or none, several elements on a line, comments, DOCTYPE,
// processing instructions, CDATA, character and entity references). Text inside an element is
// kept as XML defines it; only the blanks between elements are layout.
//
// Nested dictionaries and arrays are read by frames on a stack, so deep input cannot exhaust the
// call stack. What the reader cannot make sense of (an unknown tag, a closing tag that closes
// nothing, a container that never closes, nesting past the depth limit, a value that is not of
// its type, a key out of place, text between elements) is kept as far as it can be and reported
// as the first such error, with its line.
//
// The tree is built through four calls of the reader: elementEntry (a new entry under the current
// key or the next element number), readScalar (its value text), openContainer and finishTop.
#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/ScalarText.h"
#include "platform/Text.h"
#include "platform/TextStream.h"
#include "store/XmlText.h"
#include "store/plist.h"
#include "store/plistDict.h"

namespace {
constexpr std::size_t kMaxDepth = 512;  // deeper containers are skipped and reported
constexpr std::size_t npos = std::string_view::npos;

bool isSpace(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' && ((1ULL << u) & (1ULL << ' ' | 1ULL << '\t' | 1ULL << '\n' | 1ULL << '\r')) != 0;
}

bool isKnownScalar(std::string_view name) {
  return name == "string" || name == "integer" || name == "real" || name == "date" || name == "data";
}

}  // namespace

class plistDict::Reader {
public:
  explicit Reader(std::string_view text, std::size_t from = 0) : text_(text), pos_(from) {}
  /// Reads the entries of `root` up to its end tag.
  void Run(plistDict& root);
  /// After Run on a whole document: what follows the root must be the end of the plist element
  /// (when `inPlist`) and nothing but blanks, comments and processing instructions.
  void CheckEnd(bool inPlist);
  static RootStart FindRoot(std::string_view text);
  /// The first error, with its line; "" when the text was read cleanly.
  const std::string& Error() const { return error_; }

private:
  struct Frame {
    plistDict* node;
    std::string key;  // the last key read (dictionaries only)
    std::int32_t nextElement = 0;
    bool keyRead = false;  // a key waits for its value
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
  void readText(std::string_view name, std::string& out, bool key);
  std::size_t endTagLength(std::string_view name) const;
  /// Moves to the next "<" before `end`; text on the way other than blanks is no part of the
  /// tree. False at the end of the text.
  bool skipBlanks(std::size_t end) {
    std::size_t i = pos_;  // the usual layout: blanks, then a tag
    while (i < text_.size() && isSpace(text_[i])) ++i;
    pos_ = i;
    return (i < text_.size() && text_[i] == '<') || skipText(end);
  }
  bool skipText(std::size_t end);
  bool skipMarkup();
  /// At "<!" or "<?", which start no element.
  bool atMarkup() const {
    return pos_ + 1 < text_.size() && (text_[pos_ + 1] == '!' || text_[pos_ + 1] == '?');
  }
  bool readTag(Tag& tag);
  void skipElement(std::string_view name);
  void fail(std::string message, std::size_t at);
  // Text that XML cannot hold becomes U+FFFD, so that what is saved is XML again.
  void keepHoldable(std::string& text, std::size_t at) {
    if (unholdable_ && replaceUnholdable(text)) fail("a character XML cannot hold in the text", at);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<Frame> frames_;
  std::string error_;
  bool unholdable_ = false;  // the text may hold what XML cannot: bytes that are no UTF-8, U+FFFE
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
  if (!atMarkup()) return false;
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
  const auto endsName = [](char c) {  // letters come after all of these
    return static_cast<unsigned char>(c) <= '>' && (isSpace(c) || c == '>' || c == '/');
  };
  while (i < text_.size() && !endsName(text_[i])) ++i;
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

// skipBlanks past the blanks, at text that is no tag.
bool plistDict::Reader::skipText(std::size_t end) {
  const std::size_t at = text_.find('<', pos_);
  const std::size_t stop = std::min(at, end);
  for (std::size_t i = pos_; i < stop && i < text_.size(); ++i)
    if (!isSpace(text_[i])) {
      fail("text between elements", i);
      break;
    }
  pos_ = at == npos ? text_.size() : at;
  return at != npos;
}

void plistDict::Reader::Run(plistDict& root) {
  if (const std::size_t bad = InvalidUtf8At(text_.substr(pos_)); bad != npos) {
    fail("text that is not UTF-8", pos_ + bad);
    unholdable_ = true;
  }
  unholdable_ = unholdable_ || mayHoldNoncharacter(text_.substr(pos_));
  push(root);
  while (!frames_.empty()) {
    if (!skipBlanks(npos)) break;
    if (atMarkup() && skipMarkup()) continue;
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

void plistDict::Reader::CheckEnd(bool inPlist) {
  bool closedPlist = false;
  while (skipBlanks(npos)) {
    if (text_.compare(pos_, 9, "<![CDATA[") != 0 && skipMarkup()) continue;
    const std::size_t at = pos_;
    Tag tag;
    // Earlier versions closed a plist element that a file beginning with its root never opened.
    if (readTag(tag) && tag.closing && tag.name == "plist" && (inPlist || !closedPlist)) {
      inPlist = false;
      closedPlist = true;
      continue;
    }
    fail(inPlist ? "a second element in <plist>" : "content after the property list", at);
    return;
  }
  if (inPlist) fail("<plist> is never closed", pos_);
}

void plistDict::Reader::push(plistDict& node) { frames_.push_back(Frame{&node, {}, 0, false}); }

void plistDict::Reader::finishTop() {
  Frame& f = frames_.back();
  if (f.keyRead) fail("a key without a value", pos_);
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
    readScalar(tag);
  }
}

// The entry that an element starts: under the current key, or the next number in an array. A
// key that comes again is read afresh; a value without a key takes the last one.
Entry& plistDict::Reader::elementEntry(Frame& f) {
  if (f.node->isArray)
    f.key = Str(f.nextElement++);
  else if (!f.keyRead)
    fail("a value without a key", pos_);
  f.keyRead = false;
  const std::size_t count = f.node->entries.Count();
  Entry& e = f.node->entries.Insert(f.key);
  if (f.node->entries.Count() == count) e = Entry{};  // a key that came again; a new entry is empty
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

void plistDict::Reader::readKey(const Tag& tag) {
  Frame& f = frames_.back();
  std::string key;
  if (!tag.empty) readText("key", key, true);
  if (f.node->isArray) {
    fail("a key inside an array", pos_);
    return;
  }
  if (f.keyRead) fail("two keys in a row", pos_);
  keepHoldable(key, pos_);
  f.key = std::move(key);
  f.keyRead = true;
}

// The length of the end tag "</name>" (blanks allowed before ">") at the reading position, or 0.
std::size_t plistDict::Reader::endTagLength(std::string_view name) const {
  std::size_t i = pos_ + 2 + name.size();
  if (i >= text_.size() || text_[pos_] != '<' || text_[pos_ + 1] != '/' ||
      !std::equal(name.begin(), name.end(), text_.begin() + static_cast<std::ptrdiff_t>(pos_ + 2)))
    return 0;
  while (i < text_.size() && isSpace(text_[i])) ++i;
  return i < text_.size() && text_[i] == '>' ? i + 1 - pos_ : 0;
}

// The text of an element up to its end tag: CDATA sections give their text, comments and
// processing instructions nothing. In a key, any other "<" is text, as earlier versions wrote
// keys without escaping them; in a value, another tag ends the value there (an error) and is read
// as if the value had been closed.
void plistDict::Reader::readText(std::string_view name, std::string& out, bool key) {
  // The usual case: plain text, then the end tag (data drops its blanks).
  if (name != "data") {
    const std::size_t start = pos_, plain = plainTextLength(text_.substr(pos_));
    pos_ += plain;
    if (const std::size_t end = endTagLength(name)) {
      out.assign(text_.substr(start, plain));
      pos_ += end;
      return;
    }
    pos_ = start;
  }
  XmlTextAppender text;
  text.dropBlanks = name == "data";
  for (;;) {
    const std::size_t next = text_.find('<', pos_);
    const std::size_t textStart = pos_;
    text.Append(out, text_.substr(pos_, next == npos ? npos : next - pos_));
    if (!text.problem.empty()) {
      fail(text.problem, textStart);
      text.problem = " ";  // reported once
    }
    if (next == npos) {
      fail("<" + std::string(name) + "> is never closed", pos_);
      pos_ = text_.size();
      return;
    }
    pos_ = next;
    if (const std::size_t end = endTagLength(name)) {
      pos_ += end;
      return;
    }
    if (text_.compare(pos_, 9, "<![CDATA[") == 0) {
      const std::size_t end = text_.find("]]>", pos_ + 9);
      text.AppendLiteral(out, text_.substr(pos_ + 9, end == npos ? npos : end - pos_ - 9));
      pos_ = end == npos ? text_.size() : end + 3;
      continue;
    }
    if (text_.compare(pos_, 4, "<!--") == 0 || text_.compare(pos_, 2, "<?") == 0) {
      skipMarkup();
      continue;
    }
    if (key) {
      out += '<';
      ++pos_;
      continue;
    }
    fail("<" + std::string(name) + "> is never closed", pos_);
    return;
  }
}

// Values are checked against their type: what other readers refuse is an error here too. Such a
// value is kept as a string, which every reader takes, or left out when it has no text, so that
// the first save writes a valid file.
void plistDict::Reader::readScalar(const Tag& tag) {
  Frame& f = frames_.back();
  Entry& e = elementEntry(f);
  e.type = tag.name;
  e.hasValue = true;
  const std::size_t start = pos_;
  if (!tag.empty) readText(tag.name, e.value, false);
  const std::string_view name = tag.name;
  // "boolean", a type of the store, is written back as <true/> or <false/>.
  const bool known = isKnownScalar(name);
  if (name == "boolean") fail("unknown tag <boolean>", start);
  if (name == "boolean" || (known && IsScalarText(name, e.value))) {
    if (name == "string") keepHoldable(e.value, start);
    return;
  }
  const bool replaced = unholdable_ && replaceUnholdable(e.value);
  const std::string type(name);
  const std::string what = !known            ? "unknown tag <" + type + ">"
                           : e.value.empty() ? "<" + type + "> without a value"
                                             : "<" + type + "> " + e.value + " is no " + type;
  if (e.value.empty()) {
    fail(what + ", left out", start);
    f.node->entries.Erase(f.key);
    if (f.node->isArray) --f.nextElement;
    return;
  }
  fail(what + ", kept as a string", start);
  if (replaced) fail("a character XML cannot hold in the text", start);
  e.type = "string";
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
    root.inPlist = plistSeen;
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

std::string plistDict::readRoot(std::string_view text, const RootStart& start) {
  Reader reader(text, start.body);
  if (!start.empty) reader.Run(*this);
  reader.CheckEnd(start.inPlist);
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
