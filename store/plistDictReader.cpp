// The XML reader: a line-oriented reader for the form the writer produces and the property-list
// converter writes, not a general XML parser.
//
// Each physical line is cut into pseudo-lines of one element each: before every "<" that directly
// follows a ">" (unless it opens a closing tag) and at every carriage return. A nested dictionary
// or array is read by its own frame on a stack of frames, so deep input cannot exhaust the call
// stack; the frame on top takes every pseudo-line until its end tag.
#include <string_view>
#include <vector>

#include "platform/Text.h"
#include "platform/TextStream.h"
#include "store/plist.h"
#include "store/plistDict.h"

namespace {
constexpr std::size_t kMaxDepth = 512;  // deeper input is read as if it ended there

bool isContainer(std::string_view type) { return type == "dict" || type == "array"; }

// One element's worth of a physical line; `cut` when a carriage return (or the start of the next
// element) ended it rather than the end of the physical line.
struct Piece {
  std::string_view text;
  bool cut;
};

// A carriage return between a tag's ">" and a closing tag's "</" does not separate pseudo-lines.
void dropJoiningReturns(std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\r' && i > 0 && line[i - 1] == '>' && line.compare(i + 1, 2, "</") == 0) continue;
    out += line[i];
  }
  line.swap(out);
}

// Every "&lt;" as "<", then every "&gt;" as ">".
std::string decoded(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  return ReplaceAll(ReplaceAll(text, "&lt;", "<"), "&gt;", ">");
}

// Where "</" + type starts in `text`, or npos.
std::size_t findClosing(std::string_view text, std::string_view type) {
  for (std::size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 1))
    if (text.substr(at + 2, type.size()) == type) return at;
  return std::string_view::npos;
}

// Whether `text` is exactly "</" + type + ">".
bool isClosing(std::string_view text, std::string_view type) {
  return text.size() == type.size() + 3 && text.starts_with("</") && text.ends_with('>') &&
         text.substr(2, type.size()) == type;
}

void splitLine(std::string_view line, std::vector<Piece>& pieces) {
  pieces.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\r') {
      pieces.push_back({line.substr(start, i - start), true});
      start = i + 1;
    } else if (line[i] == '<' && i > start && line[i - 1] == '>' &&
               (i + 1 >= line.size() || line[i + 1] != '/')) {
      pieces.push_back({line.substr(start, i - start), true});
      start = i;
    }
  }
  pieces.push_back({line.substr(start), false});
}
}  // namespace

class plistDict::Reader {
public:
  explicit Reader(TextInputStream& in) : in_(in) {}
  void Run(plistDict& root);

private:
  struct Frame {
    plistDict* node;
    std::string endTag;
    std::string key;      // current key (the element's number in an array)
    std::string tagText;  // text of the last tag, for the closing tag of an open value
    std::string type;     // type of the last opening tag
    std::string buffer;   // the value collected so far
    bool open = false;    // a value has begun and its closing tag has not come
    bool cutSeen = false; // the open value spans pseudo-lines cut at a carriage return
    std::int32_t nextElement = 0;
  };

  void push(plistDict& node);
  void finishTop();
  void handle(const Piece& piece);
  bool keyLine(Frame& f, std::string_view text);
  void continuation(Frame& f, const Piece& piece, std::string_view closing);
  void tag(Frame& f, const Piece& piece);
  void opening(Frame& f, const Piece& piece, std::string_view tagText, std::size_t gt);
  Entry& elementEntry(Frame& f);
  void storeValue(Frame& f, std::string text);
  void closeValue(Frame& f);

  TextInputStream& in_;
  std::vector<Frame> frames_;
  std::string line_;
  std::vector<Piece> pieces_;
  std::size_t next_ = 0;
  bool stopped_ = false;
};

void plistDict::Reader::Run(plistDict& root) {
  push(root);
  while (!frames_.empty() && !stopped_) {
    if (next_ < pieces_.size()) {
      handle(pieces_[next_++]);
      continue;
    }
    if (in_.Eof()) break;
    std::string_view text = in_.ReadLineView();
    while (!text.empty() && static_cast<unsigned char>(text.front()) < 32) text.remove_prefix(1);
    if (text.find('\r') != std::string_view::npos) {
      line_.assign(text);
      dropJoiningReturns(line_);
      text = line_;
    }
    splitLine(text, pieces_);
    next_ = 0;
  }
  while (!frames_.empty()) finishTop();
}

void plistDict::Reader::push(plistDict& node) {
  Frame f;
  f.node = &node;
  f.endTag = node.isArray ? "</array>" : "</dict>";
  frames_.push_back(std::move(f));
}

// A node ends at its end tag or with the stream; a value still open keeps what was read of it.
void plistDict::Reader::finishTop() {
  Frame& f = frames_.back();
  if (f.open) closeValue(f);
  if (f.node->isArray) f.node->indexOf = f.nextElement;
  frames_.pop_back();
}

void plistDict::Reader::handle(const Piece& piece) {
  Frame& f = frames_.back();
  const std::string_view text = piece.text;
  if (keyLine(f, text)) return;
  if (text == f.endTag) {
    finishTop();
    return;
  }
  if (f.open) {
    const std::string closing = "</" + f.tagText + ">";
    if (text != closing) {
      continuation(f, piece, closing);
      return;
    }
  }
  tag(f, piece);
}

bool plistDict::Reader::keyLine(Frame& f, std::string_view text) {
  if (!text.starts_with("<key>")) return false;
  if (f.node->isArray) return true;  // array elements have no keys
  if (f.open) closeValue(f);
  text.remove_prefix(5);
  if (text.ends_with("</key>")) text.remove_suffix(6);
  f.key.assign(text);
  return true;
}

// A further line of a value that spans lines. Pieces are joined by what separated them: a
// carriage return, or the line end. Once a value is joined at a carriage return it also ends
// with one.
void plistDict::Reader::continuation(Frame& f, const Piece& piece, std::string_view closing) {
  std::string_view text = piece.text;
  const std::size_t at = text.find(closing);
  const bool closed = at != std::string_view::npos;
  if (closed) text = text.substr(0, at);
  f.buffer += decoded(text);
  if (f.tagText != "data") {
    if (!closed) {
      f.buffer += piece.cut ? '\r' : '\n';
      f.cutSeen = f.cutSeen || piece.cut;
    } else if (f.cutSeen) {
      f.buffer += '\r';
    }
  }
  if (closed) closeValue(f);
}

void plistDict::Reader::tag(Frame& f, const Piece& piece) {
  const std::string_view text = piece.text;
  const std::size_t gt = text.find('>');
  if (gt == std::string_view::npos) return;
  std::string_view tagText = text.substr(0, gt);
  if (tagText.starts_with('<')) tagText.remove_prefix(1);
  f.tagText.assign(tagText);
  if (tagText == "false/" || tagText == "true/") {
    Entry& e = elementEntry(f);
    e.type = "boolean";
    e.value = tagText == "true/" ? "true" : "false";
    e.hasValue = true;
    f.type = "boolean";
    return;
  }
  if (tagText.starts_with('/')) {  // a closing tag only ever ends the open value
    if (f.open && (tagText.substr(1) == f.type || tagText == "/key")) closeValue(f);
    return;
  }
  if (tagText.starts_with('!') || tagText.starts_with('?')) return;  // comments, declarations
  opening(f, piece, tagText, gt);
}

void plistDict::Reader::opening(Frame& f, const Piece& piece, std::string_view tagText, std::size_t gt) {
  const bool emptyElement = tagText.ends_with('/');
  if (emptyElement) tagText.remove_suffix(1);
  f.type.assign(tagText);
  const std::string& type = f.type;
  Entry& e = elementEntry(f);
  e.type = type;
  const std::string_view rest = piece.text.substr(gt + 1);
  if (isContainer(type)) {
    const bool array = type == "array";
    plistDict* node = f.node;
    e.node = node->makeChild(f.key, array);
    plistDict& child = *e.node;
    // "<dict/>", and "<dict></dict>" on one line, are empty containers.
    if (emptyElement || isClosing(rest, type)) return;
    if (frames_.size() >= kMaxDepth) {
      stopped_ = true;
      return;
    }
    push(child);
    return;
  }
  if (emptyElement) {
    storeValue(f, "");
    return;
  }
  const std::size_t close = findClosing(rest, type);
  if (close != std::string_view::npos) {
    f.buffer.assign(rest.substr(0, close));
    storeValue(f, decoded(f.buffer));
    return;
  }
  f.open = true;
  f.cutSeen = false;
  f.buffer.clear();
  if (rest.find('>') != std::string_view::npos) return;
  f.buffer = decoded(rest);
  if (type != "data") {
    f.buffer += piece.cut ? '\r' : '\n';
    f.cutSeen = piece.cut;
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

void plistDict::Reader::storeValue(Frame& f, std::string text) {
  Entry& e = f.node->entries.Insert(f.key);
  e.value = std::move(text);
  e.hasValue = true;
}

void plistDict::Reader::closeValue(Frame& f) {
  f.open = false;
  storeValue(f, decoded(f.buffer));
  f.buffer.clear();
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
  Reader reader(*stream);
  reader.Run(*this);
}

std::string plistDict::StripAll(const std::string& text) const {
  std::size_t lead = 0;
  while (lead < text.size() && static_cast<unsigned char>(text[lead]) < 32) ++lead;
  return text.substr(lead);
}

std::string plistDict::CodeToBrackets(const std::string& text) const { return decoded(text); }
