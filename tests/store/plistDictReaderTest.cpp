// The XML reader: accepted input, what it makes of other input, and round trips with the writer.
#include <functional>

#include "tests/store/StoreTestSupport.h"

namespace {
// A node's entries as "key:type=value" (value only for scalars), children as "key:type{...}".
std::string Shape(plistDict& n) {
  // Entries appear in Keys order, separated by single spaces, and containers recurse into their
  // child nodes.
  std::string out;
  for (const auto& k : Keys(n)) {
    if (!out.empty()) out += " ";
    out += k + ":" + n.GetType(k);
    // Only scalar entries have text in values, so a container shows just its key and type before
    // the braces.
    if (n.values.HasKey(k)) out += "=" + n.values.Value(k);
    const std::string type = n.GetType(k);
    if (type == "dict" || type == "array") {
      Ref<plistDict> c = n.child(k);
      // "?" stands for a container type with no child node, which makes such a mismatch show up in
      // the compared shape.
      out += "{" + (c ? Shape(*c) : std::string("?")) + "}";
    }
  }
  return out;
}
}  // namespace

using ReaderTest = StoreTest;

TEST_F(ReaderTest, ReadsTheAcceptedForm) {
  struct Case {
    const char* name;
    const char* text;  // the root's entries, up to its end tag
    const char* shape;
  };
  // Tags the reader does not know, such as uid, become strings. The references &lt;, &gt;, &amp;
  // and decimal or hex character codes are decoded, while "&bogus;" and a bare "&" are kept as
  // they are. Data lines are joined with their blanks and carriage returns dropped. A raw CR or
  // CRLF in text becomes "\n", but a referenced &#13; stays "\r". Anything after the root's end
  // tag is ignored.
  const Case cases[] = {
      {"key and value on one line", "<key>n</key><integer>5</integer>\n</dict>\n", "n:integer=5"},
      {"tab indentation", "\t<key>s</key>\n\t<string>a b</string>\n</dict>\n", "s:string=a b"},
      {"array elements in line order",
       "<key>a</key>\n<array>\n\t<string>x</string>\n\t<true/>\n\t<integer>3</integer>\n</array>\n</dict>\n",
       "a:array{0:string=x 1:boolean=true 2:integer=3}"},
      {"empty containers",
       "<key>d</key>\n<dict/>\n<key>a</key>\n<array/>\n<key>e</key>\n<dict>\n</dict>\n</dict>\n",
       "d:dict{} a:array{} e:dict{}"},
      {"nested",
       "<key>o</key>\n<dict>\n\t<key>i</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>k</key>\n\t\t\t<false/>\n"
       "\t\t</dict>\n\t</array>\n</dict>\n</dict>\n",
       "o:dict{i:array{0:dict{k:boolean=false}}}"},
      {"empty string", "<key>s</key>\n<string></string>\n</dict>\n", "s:string="},
      {"unknown tag kept as a string", "<key>u</key>\n<uid>7</uid>\n</dict>\n", "u:string=7"},
      {"references", "<key>s</key>\n<string>&lt;b&gt; &amp; c &#65;&#x42; &bogus; & d</string>\n</dict>\n",
       "s:string=<b> & c AB &bogus; & d"},
      {"data over several lines", "<key>d</key>\n<data>\n\tAAEC\n\tAwQF\n\t</data>\n</dict>\n",
       "d:data=AAECAwQF"},
      {"empty data", "<key>d</key>\n<data>\n\t\n</data>\n</dict>\n", "d:data="},
      {"string over several lines", "<key>s</key>\n<string>one\ntwo</string>\n</dict>\n",
       "s:string=one\ntwo"},
      // Text is kept as XML defines it: blanks after a line break are text, line ends are "\n".
      {"indentation of a later line", "<key>s</key>\n<string>one\n\t\ttwo</string>\n</dict>\n",
       "s:string=one\n\t\ttwo"},
      {"carriage return", "<key>s</key>\n<string>a\rb\r\nc</string>\n</dict>\n", "s:string=a\nb\nc"},
      {"blanks before the end of a tag",
       "<key >a</key >\n<string >x</string\t>\n<key>b</key><true />\n</dict >\n",
       "a:string=x b:boolean=true"},
      {"CDATA and a comment in a key", "<key>a<![CDATA[<b>]]><!-- c -->d</key><true/>\n</dict>\n",
       "a<b>d:boolean=true"},
      {"referenced carriage return and tab", "<key>s</key>\n<string>a&#13;b&#9;</string>\n</dict>\n",
       "s:string=a\rb\t"},
      {"data with carriage returns", "<key>d</key>\n<data>\n\tAA\rEC\n\t</data>\n</dict>\n", "d:data=AAEC"},
      {"an element and the array's end tag on one line",
       "<key>a</key>\n<array>\n<string>x</string></array>\n<key>b</key>\n<true/>\n</dict>\n",
       "a:array{0:string=x} b:boolean=true"},
      {"lines after the end tag are not read",
       "<key>a</key><string>1</string>\n</dict>\n<key>b</key><string>2</string>\n", "a:string=1"},
  };
  // Read parses the text as the root's body up to its end tag. The resulting tree is compared
  // through Shape, with the case name shown on failure.
  for (const Case& c : cases) {
    Ref<plistDict> n = Read(c.text);
    EXPECT_EQ(Shape(*n), c.shape) << c.name;
  }
}

// The reader sets each node's name, its array flag and its weak parent link. It also sets indexOf
// so that later appends continue after the elements it read.
TEST_F(ReaderTest, SetsUpTheNodesItReads) {
  Ref<plistDict> n =
      Read("<key>a</key>\n<array>\n<string>x</string>\n<string>y</string>\n</array>\n</dict>\n");
  EXPECT_EQ(n->name, "root");
  // The root is a dict, so its indexOf is -1.
  EXPECT_EQ(n->indexOf, -1);
  Ref<plistDict> a = n->child("a");
  EXPECT_TRUE(a->isArray);
  EXPECT_EQ(a->name, "a");
  // The parent is a weak link, so lock() is needed to compare it with the root.
  EXPECT_EQ(a->parent.lock(), n.shared());
  EXPECT_EQ(a->indexOf, 2);  // one more than the last element's position
  // Entries that were read are not marked as searched.
  EXPECT_FALSE(n->searched.HasKey("a"));
  a->AppendString("z");
  // The append lands on key "2", right after the two elements that were read.
  EXPECT_EQ(a->values.Value("2"), "z");
  // Nodes made by the reader report their errors to the test document.
  a->SetInteger("0", 1);  // errors reach the document
  EXPECT_EQ(doc->errorMessage, "Type Mismatch: 0 is a string");
}

// Input outside the accepted form gets a clear outcome and loses nothing that can be kept.
TEST_F(ReaderTest, MakesSenseOfOtherInput) {
  struct Case {
    const char* name;
    const char* text;
    const char* shape;
  };
  // An empty-element scalar such as <string/> reads as an empty value. Containers may open and
  // close on one line, and several elements may share a line. A blank line takes no array
  // position. When a key comes twice, the later entry replaces the earlier one, including its
  // type. An unclosed value keeps its text, line break included, until the root's end tag or a
  // line with a key. Stray closing tags and lines with no element are skipped. A key whose text
  // looks like an end tag is kept as that key. Truncated input keeps everything read so far, and
  // empty input gives an empty root.
  const Case cases[] = {
      {"empty-element scalar", "<key>s</key>\n<string/>\n<key>n</key>\n<integer>1</integer>\n</dict>\n",
       "s:string= n:integer=1"},
      {"container opened and closed on one line",
       "<key>d</key>\n<dict></dict>\n<key>n</key><integer>1</integer>\n</dict>\n", "d:dict{} n:integer=1"},
      {"elements after an opening tag on one line",
       "<key>a</key>\n<array><string>x</string><string>y</string></array>\n</dict>\n",
       "a:array{0:string=x 1:string=y}"},
      {"empty line in an array takes no position",
       "<key>a</key>\n<array>\n<string>x</string>\n\n<string>y</string>\n</array>\n</dict>\n",
       "a:array{0:string=x 1:string=y}"},
      {"key that comes twice",
       "<key>k</key><string>1</string>\n<key>k</key>\n<dict>\n<key>x</key><true/>\n</dict>\n</dict>\n",
       "k:dict{x:boolean=true}"},
      {"value never closed", "<key>s</key>\n<string>abc\n</dict>\n", "s:string=abc\n"},
      {"key inside an open value", "<key>s</key>\n<string>abc\n<key>t</key><string>x</string>\n</dict>\n",
       "s:string=abc\n t:string=x"},
      {"stray closing tag", "<key>s</key><string>x</string>\n</string>\n</integer>\n</dict>\n", "s:string=x"},
      {"lines without an element", "hello\n<key>s</key><string>x</string>\n<!-- note -->\n</dict>\n",
       "s:string=x"},
      {"key ending the line", "<key></dict></key>\n<string>x</string>\n</dict>\n", "</dict>:string=x"},
      {"truncated",
       "<key>a</key>\n<dict>\n<key>b</key><integer>1</integer>\n<key>c</key>\n<array>\n<string>x</string>\n",
       "a:dict{b:integer=1 c:array{0:string=x}}"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    Ref<plistDict> n = Read(c.text);
    EXPECT_EQ(Shape(*n), c.shape) << c.name;
  }
}

TEST_F(ReaderTest, DeepNestingStopsReadingInsteadOfFailing) {
  std::string text;
  // Each level adds two lines, a key and a <dict>, giving 100000 nested dicts.
  for (int i = 0; i < 100000; ++i) text += "<key>k</key>\n<dict>\n";
  Ref<plistDict> n = Read(text);
  int depth = 0;
  // The loop walks down through "k" and counts how many levels hold the key.
  for (Ref<plistDict> p = n; p && p->Exists("k"); p = p->child("k")) ++depth;
  EXPECT_EQ(depth, 512);  // the root and 511 levels below it hold their key
  EXPECT_EQ(doc->errorMessage, "line 1024: nested deeper than 512 levels");
}

// CodeToBrackets decodes only &lt; and &gt;. "&amp;lt;" stays as it is, because &amp; is not
// decoded and no "&lt;" appears in it.
TEST_F(ReaderTest, CodeToBracketsDecodesOnlyTheBrackets) {
  EXPECT_EQ(root->CodeToBrackets("&lt;a&gt; &amp;lt; &quot;"), "<a> &amp;lt; &quot;");
  EXPECT_EQ(root->CodeToBrackets("&amp;gt;"), "&amp;gt;");
  EXPECT_EQ(root->CodeToBrackets("plain"), "plain");
}

// Written and read back, a tree keeps its keys, types, values and children, with these
// differences only.
TEST_F(ReaderTest, RoundTripWithTheWriter) {
  struct Case {
    const char* name;
    std::function<void(plistDict&)> set;
    std::string back;  // the value text read back
  };
  // Raw carriage returns in text are read as "\n", yet these values come back as "\r", so the
  // writer must keep them in a form that survives reading. The control character 0x01 comes back
  // as U+FFFD.
  const std::vector<Case> cases = {
      {"plain string", [](plistDict& n) { n.SetString("k", "hello world"); }, "hello world"},
      {"brackets", [](plistDict& n) { n.SetString("k", "<a> & b"); }, "<a> & b"},
      {"reference text", [](plistDict& n) { n.SetString("k", "&lt;x&gt;"); }, "&lt;x&gt;"},
      {"ampersand reference", [](plistDict& n) { n.SetString("k", "&amp;"); }, "&amp;"},
      {"empty string", [](plistDict& n) { n.SetString("k", ""); }, ""},
      {"line ends", [](plistDict& n) { n.SetString("k", "one\ntwo\n"); }, "one\ntwo\n"},
      {"tab after a line end, a control character XML cannot hold",
       [](plistDict& n) { n.SetString("k", "one\n\ttwo\n\n\x01"); }, "one\n\ttwo\n\n\xEF\xBF\xBD"},
      {"carriage returns", [](plistDict& n) { n.SetString("k", "a\rb\r\nc"); }, "a\rb\r\nc"},
      {"carriage return at the end", [](plistDict& n) { n.SetString("k", "a\rb\r"); }, "a\rb\r"},
      {"data with line breaks", [](plistDict& n) { n.SetData("k", "\tAA\rE\nC"); }, "\tAA\rE\nC"},
      {"empty data", [](plistDict& n) { n.SetData("k", ""); }, ""},
      {"integer", [](plistDict& n) { n.SetInteger("k", -42); }, "-42"},
      {"real", [](plistDict& n) { n.SetReal("k", 0.1); }, "0.1"},
      {"date", [](plistDict& n) { n.SetDate("k", Date(2024, 3, 5, 7, 8, 9)); }, "2024-03-05T07:08:09Z"},
      {"true", [](plistDict& n) { n.SetBoolean("k", true); }, "true"},
      {"boolean other than true",
       [](plistDict& n) {
         // This node is loaded straight from text with no document. Its boolean text is "yes"
         // rather than true, and it is written and read back as "false".
         n.Load(TextInputStream::FromText("<key>k</key><boolean>yes</boolean>\n</dict>\n"), "n", false,
                nullptr, nullptr, true);
       },
       "false"},
  };
  for (const Case& c : cases) {
    auto n = New<plistDict>();
    c.set(*n);
    // Written with the argument 1 gives only the entries, so the end tag is added before the text
    // goes to Read.
    const std::string text = Written(*n, 1) + "</dict>\n";
    Ref<plistDict> back = Read(text);
    EXPECT_EQ(Keys(*back), Keys(*n)) << c.name;
    EXPECT_EQ(back->GetType("k"), n->GetType("k")) << c.name;
    EXPECT_EQ(back->values.Value("k"), c.back) << c.name;
    // Writing the read-back tree again and reading it gives the same text, so a second round trip
    // changes nothing more.
    EXPECT_EQ(Written(*back, 1), Written(*Read(Written(*back, 1) + "</dict>\n"), 1)) << c.name << ": stable";
  }
}

// The tree covers nested arrays, a dict inside an array, empty containers and one entry of each
// scalar type. index(n) returns the nth element of an array.
TEST_F(ReaderTest, RoundTripOfAWholeTree) {
  root->SetString("title", "Zimble");
  root->SetInteger("count", 3);
  root->AddArray("flags");
  Ref<plistDict> flags = root->child("flags");
  flags->AppendBoolean(true);
  flags->AppendDict();
  flags->index(1)->SetReal("r", 1.5);
  flags->index(1)->AddArray("empty");
  flags->AppendArray();
  flags->index(2)->AppendString("deep");
  root->AddChild("empty");
  root->SetData("blob", "AAEC");
  root->SetDate("when", Date(2001, 2, 3, 4, 5, 6));
  Ref<plistDict> back = Read(Written(*root, 1) + "</dict>\n");
  // The tree is checked against the original's shape and also against a fixed string, so a change
  // in both writer and reader cannot go unnoticed.
  EXPECT_EQ(Shape(*back), Shape(*root));
  EXPECT_EQ(Shape(*back),
            "title:string=Zimble count:integer=3 flags:array{0:boolean=true 1:dict{r:real=1.5 empty:array{}} "
            "2:array{0:string=deep}} empty:dict{} blob:data=AAEC when:date=2001-02-03T04:05:06Z");
}

// Files written by other tools: libplist's XML writer (made with the project's plutil) and
// Python's plistlib.
TEST_F(ReaderTest, ReadsOtherWritersXml) {
  // Both foreign files must give this tree. In it, the escaped ampersand is decoded, the two-line
  // string keeps its line break and the data text is kept on one line.
  const std::string tree =
      "name:string=Zimble & Rave "
      "lines:string=first line\nsecond line "
      "count:integer=42 ratio:real=0.25 on:boolean=true off:boolean=false "
      "when:date=2024-03-05T07:08:09Z "
      "blob:data=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+"
      "P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYA== "
      "empty:dict{} none:array{} "
      "list:array{0:string=a 1:dict{k:string=<v>} 2:array{0:integer=-1}}";
  struct Case {
    const char* file;
    std::string shape;
  };
  const Case cases[] = {
      {"store-libplist.plist", tree},
      {"store-plistlib.plist", tree},
      {"store-plistlib-array.plist",
       "0:dict{size:array{0:integer=1 1:integer=2} title:string=one} 1:string=two & three 2:real=3.5 "
       "3:array{} 4:dict{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The files are read from the test data folder, and reading each must raise no error.
    plist p(New<FolderItem>(DataFile(c.file)));
    EXPECT_FALSE(p.error) << p.errorMessage;
    EXPECT_EQ(Shape(*p.root), c.shape);
    // Each file yields four header lines through Headers().
    EXPECT_EQ(p.Headers().size(), 4u);
  }
  plist p(New<FolderItem>(DataFile("store-plistlib.plist")));
  // The date written by plistlib parses into the expected time.
  EXPECT_EQ(p.root->GetDate("when")->SQLDateTime(), "2024-03-05 07:08:09");
}

// Every layout of the same document reads as the tree that the store's own layout gives.
TEST_F(ReaderTest, ForeignLayoutsReadAsTheCanonicalOne) {
  // The canonical form puts one element on each line, indented with tabs, with entities for the
  // ampersand and brackets and <dict/> for an empty dict.
  const std::string canonical = Document(
      "\t<key>a</key>\n\t<string>x &amp; &lt;y&gt;</string>\n"
      "\t<key>list</key>\n\t<array>\n\t\t<string>one</string>\n\t\t<integer>2</integer>\n"
      "\t\t<dict>\n\t\t\t<key>t</key>\n\t\t\t<true/>\n\t\t</dict>\n\t</array>\n"
      "\t<key>empty</key>\n\t<dict/>\n"
      "\t<key>z</key>\n\t<real>0.5</real>\n");
  const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  struct Case {
    const char* name;
    std::string text;
  };
  // The layouts differ in their indentation, line grouping, comments (including multi-line
  // comments and comments inside values), DOCTYPE, attributes, CDATA, character references, an
  // indented root and CRLF line ends.
  const Case cases[] = {
      {"spaces",
       header +
           "<dict>\n    <key>a</key>\n    <string>x &amp; &lt;y&gt;</string>\n    <key>list</key>\n"
           "    <array>\n        <string>one</string>\n        <integer>2</integer>\n        <dict>\n"
           "            <key>t</key>\n            <true/>\n        </dict>\n    </array>\n"
           "    <key>empty</key>\n    <dict/>\n    <key>z</key>\n    <real>0.5</real>\n</dict>\n</plist>\n"},
      {"no indentation",
       header + "<dict>\n<key>a</key>\n<string>x &amp; &lt;y&gt;</string>\n<key>list</key>\n<array>\n"
                "<string>one</string>\n<integer>2</integer>\n<dict>\n<key>t</key>\n<true/>\n</dict>\n"
                "</array>\n<key>empty</key>\n<dict>\n</dict>\n<key>z</key>\n<real>0.5</real>\n</dict>\n</"
                "plist>\n"},
      {"one line",
       "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>x &amp; &lt;y&gt;</string>"
       "<key>list</key><array><string>one</string><integer>2</integer><dict><key>t</key><true/></dict>"
       "</array><key>empty</key><dict></dict><key>z</key><real>0.5</real></dict></plist>"},
      {"several elements a line and a closing tag after a value",
       header + "<dict>\n\t<key>a</key><string>x &amp; "
                "&lt;y&gt;</string>\n\t<key>list</key><array><string>one</string>\n"
                "\t<integer>2</integer><dict><key>t</key><true/></dict></array>\n\t<key>empty</key><dict/>"
                "<key>z</key><real>0.5</real>\n</dict>\n</plist>\n"},
      {"comments over several lines and anywhere",
       "<!-- before\n everything -->\n" + header +
           "<!-- a\ncomment --><dict>\n<!--\n<key>a</key><string>no</string>\n-->\n"
           "\t<key>a</key><!-- between --><string>x &amp; <!-- inside "
           "-->&lt;y&gt;</string>\n\t<key>list</key>\n"
           "\t<array><!-- one\n two "
           "-->\n<string>one</string><integer>2</integer>\n<dict><key>t</key><true/></dict>\n"
           "\t</array>\n\t<key>empty</key>\n\t<dict/>\n\t<key>z</key>\n\t<real>0.5</real>\n</dict>\n</"
           "plist>\n"
           "<!-- after -->\n"},
      {"DOCTYPE, no declaration, attributes",
       "<!DOCTYPE plist SYSTEM \"file://localhost/System/Library/DTDs/PropertyList.dtd\">\n<plist version = "
       "'1.0' >\n"
       "<dict >\n<key>a</key>\n<string>x &amp; "
       "&lt;y&gt;</string>\n<key>list</key>\n<array>\n<string>one</string>\n"
       "<integer>2</integer>\n<dict>\n<key>t</key>\n<true />\n</dict>\n</array>\n<key>empty</key>\n<dict/>\n"
       "<key>z</key>\n<real>0.5</real>\n</dict>\n</plist>\n"},
      {"CDATA and character references",
       header + "<dict>\n\t<key>&#97;</key>\n\t<string><![CDATA[x & "
                "<y>]]></string>\n\t<key>list</key>\n\t<array>\n"
                "\t\t<string>&#x6F;ne</string>\n\t\t<integer>2</integer>\n\t\t<dict>\n\t\t\t<key>t</key>\n"
                "\t\t\t<true/>\n\t\t</dict>\n\t</array>\n\t<key>empty</key>\n\t<dict/>\n\t<key>z</key>\n"
                "\t<real>0.5</real>\n</dict>\n</plist>\n"},
      {"indented root",
       header + "  <dict>\n    <key>a</key>\n    <string>x &amp; &lt;y&gt;</string>\n    <key>list</key>\n"
                "    <array>\n      <string>one</string>\n      <integer>2</integer>\n"
                "      <dict><key>t</key><true/></dict>\n    </array>\n    <key>empty</key>\n"
                "    <dict/>\n    <key>z</key>\n    <real>0.5</real>\n  </dict>\n</plist>\n"},
      {"windows line ends",
       header + "<dict>\r\n\t<key>a</key>\r\n\t<string>x &amp; &lt;y&gt;</string>\r\n"
                "\t<key>list</key>\r\n\t<array>\r\n\t\t<string>one</string>\r\n\t\t<integer>2</integer>\r\n"
                "\t\t<dict>\r\n\t\t\t<key>t</key>\r\n\t\t\t<true/>\r\n\t\t</dict>\r\n\t</array>\r\n"
                "\t<key>empty</key>\r\n\t<dict/>\r\n\t<key>z</key>\r\n\t<real>0.5</real>\r\n</dict>\r\n</"
                "plist>\r\n"},
  };
  // The canonical file is read first. Its shape becomes the target for every other layout and is
  // also pinned to a fixed string.
  WriteFileText(home.root / "canonical.plist", canonical);
  plist expected(File("canonical.plist"));
  ASSERT_FALSE(expected.error) << expected.errorMessage;
  const std::string shape = Shape(*expected.root);
  EXPECT_EQ(
      shape,
      "a:string=x & <y> list:array{0:string=one 1:integer=2 2:dict{t:boolean=true}} empty:dict{} z:real=0.5");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileText(home.root / "foreign.plist", c.text);
    {
      plist p(File("foreign.plist"));
      EXPECT_FALSE(p.error) << p.errorMessage;
      EXPECT_EQ(Shape(*p.root), shape);
      p.Save();
    }
    // Saved, its entries are in the store's own layout.
    const std::string saved = ReadFileText(home.root / "foreign.plist");
    // Comparison starts at the first "\t<key>a", so the headers, which differ from one input to
    // another, are left out. If that text is missing, min turns npos into the size, and substr
    // returns an empty string instead of throwing.
    const auto body = [](const std::string& text) {
      return text.substr(std::min(text.size(), text.find("\t<key>a")));
    };
    // After saving, every foreign layout matches the canonical body byte for byte.
    EXPECT_EQ(body(saved), body(canonical));
  }
}

// A root that is an array reads and saves as an array.
TEST_F(ReaderTest, ARootArray) {
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n"
      "\t<string>a</string>\n\t<dict>\n\t\t<key>k</key>\n\t\t<integer>1</integer>\n\t</dict>\n"
      "</array>\n</plist>\n";
  WriteFileText(home.root / "array.plist", text);
  {
    plist p(File("array.plist"));
    EXPECT_FALSE(p.error) << p.errorMessage;
    // An <array> root sets isArray on the root node.
    EXPECT_TRUE(p.root->isArray);
    EXPECT_EQ(Shape(*p.root), "0:string=a 1:dict{k:integer=1}");
    // The element appended before saving must come back after reopening at position 2.
    p.root->AppendString("b");
    p.Save();
  }
  plist back(File("array.plist"));
  EXPECT_FALSE(back.error) << back.errorMessage;
  EXPECT_EQ(Shape(*back.root), "0:string=a 1:dict{k:integer=1} 2:string=b");
}
