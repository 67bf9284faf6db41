// The document: loading, header lines, saving, binary sources through the converter, and files
// that are missing, not property lists, or cannot be written.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <optional>

#include "platform/Shell.h"
#include "platform/Text.h"
#include "tests/store/StoreTestSupport.h"

namespace {
// The four header lines a document gets when its file is missing, in order: declaration, doctype,
// plist element and root dict. Headers() of a fresh document must equal this list, and the
// expected Dump text is built from it.
const std::vector<std::string> kDefaultHeaders = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">",
    "<plist version=\"1.0\">",
    "<dict>",
};

// True when s begins with prefix. compare(0, n, prefix) clips its count to the length of s, so a
// shorter s compares unequal instead of reading past its end. The tests use it to tell XML text
// ("<?xml") from binary ("bplist") by the first bytes of a file.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

using DocumentTest = StoreTest;

// As the expected message shows, the fixture's document is bound to doc.plist, which is absent
// here. The load flags an error but still leaves a usable empty root named "root", the default
// headers, no binary origin and no source item, and the first Save creates the file.
TEST_F(DocumentTest, AMissingFileGivesAnEmptyDocumentThatSaves) {
  EXPECT_TRUE(doc->error);
  EXPECT_EQ(doc->errorMessage, (home.root / "doc.plist").string() + " does not exist");
  EXPECT_EQ(doc->Headers(), kDefaultHeaders);
  EXPECT_EQ(root->name, "root");
  EXPECT_EQ(root->count(), 0);
  EXPECT_FALSE(doc->isBinary);
  EXPECT_TRUE(doc->org.IsNil());
  // The saved file must hold exactly this one entry between the default headers and closers, as
  // Document() lays it out.
  root->SetInteger("Prefs_TOP", 120);
  doc->Save();
  EXPECT_EQ(ReadFileText(home.root / "doc.plist"),
            Document("\t<key>Prefs_TOP</key>\n\t<integer>120</integer>\n"));
  // A second document on the same path shows that the file Save wrote loads with no error and
  // keeps the value.
  plist again(File("doc.plist"));
  EXPECT_FALSE(again.error);
  EXPECT_EQ(again.root->GetInteger("Prefs_TOP"), 120);
}

// Header lines are everything before the first entry, the comment included: here declaration,
// comment, plist and dict make four. Save writes them back as read, so the file comes out byte for
// byte the same.
TEST_F(DocumentTest, HeaderLinesAreKeptAsRead) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<plist version=\"1.0\">\n<dict>\n"
      "\t<key>a</key>\n\t<string>x</string>\n</dict>\n</plist>\n";
  WriteFileText(home.root / "h.plist", text);
  plist p(File("h.plist"));
  EXPECT_FALSE(p.error);
  EXPECT_EQ(p.Headers().size(), 4u);
  EXPECT_EQ(p.Headers()[1], "<!-- made by hand -->");
  p.Save();
  EXPECT_EQ(ReadFileText(home.root / "h.plist"), text);
}

// With no declaration and no plist element, the root dict line alone is the header list. The
// document still loads, saves and reloads its entry.
TEST_F(DocumentTest, AFileThatBeginsWithTheRootDictionary) {
  WriteFileText(home.root / "bare.plist", "<dict>\n\t<key>a</key>\n\t<string>x</string>\n</dict>\n");
  plist p(File("bare.plist"));
  EXPECT_FALSE(p.error);
  EXPECT_EQ(p.Headers(), (std::vector<std::string>{"<dict>"}));
  EXPECT_EQ(p.root->GetString("a"), "x");
  p.Save();
  plist again(File("bare.plist"));
  EXPECT_EQ(again.root->GetString("a"), "x");
}

// The first save keeps the original as NAME.bak and writes a valid document, which then reads
// back cleanly and no longer grows.
TEST_F(DocumentTest, TextThatIsNoPropertyList) {
  // name only labels the trace; text is the whole content of the file.
  struct Case {
    const char* name;
    const char* text;
  };
  // None of these texts opens a root dict: an empty file, plain lines, and closing tags with
  // nothing to close.
  const Case cases[] = {
      {"empty", ""},
      {"plain text", "hello\nworld\n"},
      {"a closing tag only", "</dict>\n</plist>\n"},
  };
  // backup is the path the error message promises, the file name with ".bak" added.
  const auto file = home.root / "x.txt", backup = home.root / "x.txt.bak";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileText(file, c.text);
    // Each case removes the previous backup, so the backup checks can only pass on a file this
    // case's first Save made.
    std::filesystem::remove(backup);
    {
      // The inner scope ends p before the file is reread, so the checks after it see only what
      // Save left on disk.
      plist p(File("x.txt"));
      EXPECT_TRUE(p.error);
      EXPECT_EQ(p.errorMessage,
                "Not a plist file: " + file.string() + "; saving keeps the original as " + backup.string());
      EXPECT_EQ(p.root->count(), 0);
      EXPECT_EQ(ReadFileText(file), c.text);  // reading changes nothing
      p.root->SetString("k", "v");
      // After an edit the error flag reads false, yet the first Save below still keeps the
      // original as the message said.
      EXPECT_FALSE(p.error);
      p.Save();
      // The first Save puts the untouched original text into the backup before the new document
      // replaces it.
      EXPECT_EQ(ReadFileText(backup), c.text);
      p.Save();
      EXPECT_EQ(ReadFileText(backup), c.text);  // one backup, of the original
    }
    // The repaired file is the default headers around the single new entry. It loads with no
    // error, and saving it again writes the same bytes, so the repair happens once.
    const std::string saved = ReadFileText(file);
    EXPECT_EQ(saved, Document("\t<key>k</key>\n\t<string>v</string>\n"));
    plist again(File("x.txt"));
    EXPECT_FALSE(again.error) << again.errorMessage;
    EXPECT_EQ(again.root->GetString("k"), "v");
    again.Save();
    EXPECT_EQ(ReadFileText(file), saved);
  }
}

// A text the reader cannot make sense of in full keeps everything read; the original is kept
// beside it before the first save.
TEST_F(DocumentTest, ReadErrorsAreRecordedAndTheOriginalKept) {
  // Builds 600 nested dicts, each the value of key k, with a string at the bottom. This goes well
  // past the reader's limit of 512 levels.
  std::string deep;
  for (int i = 0; i < 600; ++i) deep += "<dict><key>k</key>";
  deep += "<string>bottom</string>";
  for (int i = 0; i < 600; ++i) deep += "</dict>";
  // tail defaults to the closers of the root dict and plist. The unclosed case sets it empty, so
  // the inner dict and the root are never closed.
  struct Case {
    const char* name;
    std::string body;  // after the root "<dict>"
    const char* error;
    const char* after;  // a key read after the fault
    const char* tail = "</dict></plist>\n";
  };
  // Each body has a fault followed by key "after" set to true. Finding that key shows the reader
  // went on past the fault.
  const Case cases[] = {
      {"unknown tag", "<key>u</key><foo>1</foo><key>after</key><true/>",
       "line 1: unknown tag <foo>, kept as a string", "after"},
      {"unclosed container", "<key>after</key><true/><key>d</key><dict><key>x</key><string>y</string>",
       "line 1: <dict> is never closed", "after", ""},
      {"past the depth limit", "<key>deep</key>" + deep + "<key>after</key><true/>",
       "line 1: nested deeper than 512 levels", "after"},
      {"stray closing tag", "<key>a</key><string>x</string></array><key>after</key><true/>",
       "line 1: </array> closes nothing", "after"},
  };
  const auto file = home.root / "r.plist";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = "<plist version=\"1.0\"><dict>" + c.body + c.tail;
    WriteFileText(file, text);
    std::filesystem::remove(home.root / "r.plist.bak");
    plist p(File("r.plist"));
    EXPECT_TRUE(p.error);
    EXPECT_EQ(p.errorMessage,
              file.string() + ", " + c.error + "; saving keeps the original as " + file.string() + ".bak");
    // The entry after the fault is read in every case, including past the depth limit and after an
    // unknown tag kept as a string.
    EXPECT_TRUE(p.root->GetBoolean(c.after));
    p.Save();
    // The backup holds the exact original text, while the file now holds what the document saved.
    EXPECT_EQ(ReadFileText(home.root / "r.plist.bak"), text);
    plist again(File("r.plist"));
    EXPECT_TRUE(again.root->GetBoolean(c.after));
    // Only the depth case has the "deep" key; the other cases end here.
    if (!again.root->Exists("deep")) continue;
    // Everything above the limit is kept.
    int depth = 0;
    // Walks down through the k children of "deep", counting the dicts that still hold k, and stops
    // at a nil child or a dict without k. 511 levels must remain of the 600 written.
    for (Ref<plistDict> n = again.root->child("deep"); n && n->Exists("k"); n = n->child("k")) ++depth;
    EXPECT_EQ(depth, 511);
  }
}

// Input that is no valid property list: an error naming its line, and the first save keeps the
// original byte for byte.
TEST_F(DocumentTest, InvalidInputIsRecordedWithItsLineAndKept) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  const std::string tail = "</dict>\n</plist>\n";
  const auto value = [&](const std::string& element) {
    return head + "\t<key>a</key>\n\t" + element + "\n" + tail;
  };
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"a value without a key", head + "\t<key>a</key>\n\t<string>x</string>\n\t<string>y</string>\n" + tail,
       "line 6: a value without a key"},
      {"two keys in a row", head + "\t<key>a</key>\n\t<key>b</key>\n\t<string>y</string>\n" + tail,
       "line 5: two keys in a row"},
      {"a key without a value", head + "\t<key>a</key>\n" + tail, "line 5: a key without a value"},
      {"a key inside an array", value("<array>\n\t\t<key>b</key>\n\t</array>"),
       "line 6: a key inside an array"},
      {"a second root element", head + "</dict>\n<dict>\n</dict>\n</plist>\n",
       "line 5: a second element in <plist>"},
      {"content after the plist element", head + tail + "<dict/>\n",
       "line 6: content after the property list"},
      {"text between elements", head + "\t<key>a</key>\n\tstray\n\t<true/>\n" + tail,
       "line 5: text between elements"},
      {"text that is not UTF-8", value("<string>\xff\xfe</string>"), "line 5: text that is not UTF-8"},
      {"a control byte", value("<string>a\x01b</string>"), "line 5: a control character in the text"},
      {"a NUL byte",
       value(std::string("<string>y</string><key>x\0</key><string>y</string><key>x</key>", 61) + "<true/>"),
       "line 5: a control character in the text"},
      {"an integer that is none", value("<integer>12abc</integer>"),
       "line 5: <integer> 12abc is no integer, kept as a string"},
      {"a real that is none", value("<real>1.2.3</real>"),
       "line 5: <real> 1.2.3 is no real, kept as a string"},
      {"a date that is none", value("<date>yesterday</date>"),
       "line 5: <date> yesterday is no date, kept as a string"},
      {"a day the month does not have", value("<date>2024-02-30T00:00:00Z</date>"),
       "line 5: <date> 2024-02-30T00:00:00Z is no date, kept as a string"},
      {"a reference to a surrogate", value("<string>x&#xD800;</string>"),
       "line 5: a reference to a character XML cannot hold: &#xD800;"},
      {"a reference to NUL", value("<string>&#0;</string>"),
       "line 5: a reference to a character XML cannot hold: &#0;"},
      {"a reference past Unicode", value("<string>&#x110000;</string>"),
       "line 5: a reference to a character XML cannot hold: &#x110000;"},
  };
  const auto file = home.root / "v.plist", backup = home.root / "v.plist.bak";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileText(file, c.text);
    std::filesystem::remove(backup);
    // Every case loads with the error flag set and a message of the form path, line and reason,
    // followed by where the backup goes.
    plist p(File("v.plist"));
    EXPECT_TRUE(p.error);
    EXPECT_EQ(p.errorMessage,
              file.string() + ", " + c.error + "; saving keeps the original as " + backup.string());
    p.Save();
    // The first Save keeps the original in the backup byte for byte, even for bytes that are not
    // UTF-8 or are NUL.
    EXPECT_EQ(ReadFileText(backup), c.text);
    // What the first save wrote is what a second one writes.
    const std::string saved = ReadFileText(file);
    // A temporary document reloads the repaired file and saves it at once. Equal bytes show the
    // first save already wrote the stable form.
    plist(File("v.plist")).Save();
    EXPECT_EQ(ReadFileText(file), saved);
  }
}

namespace {
// Whether xmllint takes the file as well-formed XML.
bool WellFormed(const std::filesystem::path& file) {
  // --noout prints no tree and --nonet keeps xmllint from fetching the DTD over the network.
  // stderr is merged into the result, and exit code 0 means the file parsed as well-formed XML.
  Shell sh;
  sh.Execute("xmllint --noout --nonet " + FolderItem(file).ShellPath() + " 2>&1");
  return sh.ErrorCode() == 0;
}

const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
const std::string kTail = "\t<key>after</key>\n\t<true/>\n</dict>\n</plist>\n";
}  // namespace

// Input that is not valid is saved valid: the error names its line, the original is kept, the
// saved file is well-formed and its next load records nothing. A value not of its type is kept as
// its text in a string, or left out when it has no text.
TEST_F(DocumentTest, InvalidInputIsSavedValidOnce) {
  // An empty saved means the entry is left out of the saved file entirely.
  struct Case {
    const char* name;
    std::string body;   // line 4 and on, before the "after" entry
    const char* error;  // after the path
    std::string saved;  // what the saved file holds in its place
  };
  const Case cases[] = {
      {"a date that is none", "\t<key>a</key><date>2020-13-01T00:00:00Z</date>\n",
       "line 4: <date> 2020-13-01T00:00:00Z is no date, kept as a string",
       "\t<key>a</key>\n\t<string>2020-13-01T00:00:00Z</string>\n"},
      {"an integer past 64 bits", "\t<key>a</key><integer>18446744073709551616</integer>\n",
       "line 4: <integer> 18446744073709551616 is no integer, kept as a string",
       "\t<key>a</key>\n\t<string>18446744073709551616</string>\n"},
      {"a real past a double", "\t<key>a</key><real>1e999</real>\n",
       "line 4: <real> 1e999 is no real, kept as a string", "\t<key>a</key>\n\t<string>1e999</string>\n"},
      {"an unknown element", "\t<key>a</key><foo>x &amp; y</foo>\n",
       "line 4: unknown tag <foo>, kept as a string", "\t<key>a</key>\n\t<string>x &amp; y</string>\n"},
      {"data that is not base64", "\t<key>a</key>\n\t<data>\n\tQQ\n\t</data>\n",
       "line 5: <data> QQ is no data, kept as a string", "\t<key>a</key>\n\t<string>QQ</string>\n"},
      {"an empty unknown element", "\t<key>a</key><foo/>\n", "line 4: unknown tag <foo>, left out", ""},
      {"an empty date", "\t<key>a</key><date></date>\n", "line 4: <date> without a value, left out", ""},
      {"an empty integer in an array",
       "\t<key>a</key>\n\t<array>\n\t\t<integer>1</integer>\n\t\t<integer/>\n\t\t<integer>3</integer>\n\t</"
       "array>\n",
       "line 7: <integer> without a value, left out",
       "\t<key>a</key>\n\t<array>\n\t\t<integer>1</integer>\n\t\t<integer>3</integer>\n\t</array>\n"},
      {"a control character", "\t<key>a</key><string>x\x01y</string>\n",
       "line 4: a control character in the text", "\t<key>a</key>\n\t<string>x\xEF\xBF\xBDy</string>\n"},
      {"a reference to a control character", "\t<key>a</key><string>x&#1;y</string>\n",
       "line 4: a reference to a character XML cannot hold: &#1;",
       "\t<key>a</key>\n\t<string>x\xEF\xBF\xBDy</string>\n"},
      {"U+FFFE", "\t<key>a</key><string>x\xEF\xBF\xBEy</string>\n",
       "line 4: a character XML cannot hold in the text",
       "\t<key>a</key>\n\t<string>x\xEF\xBF\xBDy</string>\n"},
      {"U+FFFF in a key", "\t<key>a\xEF\xBF\xBF</key><string>x</string>\n",
       "line 4: a character XML cannot hold in the text",
       "\t<key>a\xEF\xBF\xBD</key>\n\t<string>x</string>\n"},
      {"a control character in a key", "\t<key>a\x1b</key><string>x</string>\n",
       "line 4: a control character in the text", "\t<key>a\xEF\xBF\xBD</key>\n\t<string>x</string>\n"},
      {"Latin-1 text",
       "\t<key>a</key><string>Pr\xE9"
       "f</string>\n",
       "line 4: text that is not UTF-8",
       "\t<key>a</key>\n\t<string>Pr\xEF\xBF\xBD"
       "f</string>\n"},
  };
  const auto file = home.root / "i.plist", backup = home.root / "i.plist.bak";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = kHead + c.body + kTail;
    WriteFileText(file, text);
    std::filesystem::remove(backup);
    {
      // Only the message is checked here. The scope closes p before the files are read.
      plist p(File("i.plist"));
      EXPECT_EQ(p.errorMessage,
                file.string() + ", " + c.error + "; saving keeps the original as " + backup.string());
      p.Save();
    }
    EXPECT_EQ(ReadFileText(backup), text);
    // The saved file is the same head and tail with just the case's replacement. Bad characters
    // become the three bytes EF BF BD (U+FFFD), and values of the wrong type become strings
    // holding their text.
    EXPECT_EQ(ReadFileText(file), kHead + c.saved + kTail);
    EXPECT_TRUE(WellFormed(file));
    plist again(File("i.plist"));
    // Reloading the repaired file records nothing, and the "after" entry survives the repair.
    EXPECT_FALSE(again.error) << again.errorMessage;
    EXPECT_TRUE(again.root->GetBoolean("after"));
  }
}

// The store writes UTF-8: a kept declaration of another encoding is made to say so.
TEST_F(DocumentTest, TheSavedDeclarationSaysUtf8) {
  // These encodings include a lowercase name. Each is declared in single quotes with a space
  // before "?>", to show only the encoding value is rewritten.
  for (const char* encoding : {"US-ASCII", "ISO-8859-1", "us-ascii"}) {
    SCOPED_TRACE(encoding);
    const auto file = home.root / "e.plist";
    WriteFileText(file, std::string("<?xml version=\"1.0\" encoding='") + encoding +
                            "' ?>\n<plist version=\"1.0\">\n<dict>\n\t<key>k</key>\n\t<string>x</string>\n" +
                            "</dict>\n</plist>\n");
    {
      plist p(File("e.plist"));
      EXPECT_FALSE(p.error) << p.errorMessage;
      // A value with non-ASCII UTF-8 bytes makes the encoding matter: the saved bytes are UTF-8,
      // so the declaration must say so.
      p.root->SetString("k",
                        "Pr\xC3\xA9"
                        "f\xC3\xA9rences_TOP");
      p.Save();
    }
    const std::string saved = ReadFileText(file);
    // The first saved line keeps its single quotes and its space; only the encoding name now reads
    // UTF-8.
    EXPECT_EQ(saved.substr(0, saved.find('\n')), "<?xml version=\"1.0\" encoding='UTF-8' ?>");
    EXPECT_TRUE(WellFormed(file));
    plist again(File("e.plist"));
    EXPECT_FALSE(again.error) << again.errorMessage;
    EXPECT_EQ(again.root->GetString("k"),
              "Pr\xC3\xA9"
              "f\xC3\xA9rences_TOP");
  }
  // Latin-1 text, as its declaration says, is read as such and saved as UTF-8.
  const auto file = home.root / "l.plist";
  // The one byte E9 after "Pr" is Latin-1 text. Because the declaration names that encoding, the
  // reader decodes it as é, the two UTF-8 bytes C3 A9, with no error.
  const std::string body = "<plist version=\"1.0\">\n<dict>\n\t<key>k</key>\n\t<string>Pr";
  WriteFileText(file, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + body +
                          "\xE9</string>\n</dict>\n</plist>\n");
  {
    plist p(File("l.plist"));
    EXPECT_FALSE(p.error) << p.errorMessage;
    EXPECT_EQ(p.root->GetString("k"), "Pr\xC3\xA9");
    p.Save();
  }
  // Save writes the same body with the byte turned into its UTF-8 pair, and the declaration
  // changed to UTF-8.
  EXPECT_EQ(ReadFileText(file),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body + "\xC3\xA9</string>\n</dict>\n</plist>\n");
}

// One check for value text: what the store reads without an error, the converter takes to binary,
// and what the converter refuses, the store reports with its line.
TEST_F(DocumentTest, TheReaderAndTheConverterTakeTheSameValues) {
  // These values sit at the edges of each type: past 64 bits, hex with a sign or spaces,
  // overflowing or underflowing reals, NaN, extreme and fractional dates, and base64 with and
  // without padding. No result is fixed per element; the store and the converter must agree.
  const char* const elements[] = {
      "<integer>18446744073709551616</integer>",
      "<integer>-0x10</integer>",
      "<integer>0x1F </integer>",
      "<integer> -5 </integer>",
      "<real>1e999</real>",
      "<real>NaN</real>",
      "<real>Infinity</real>",
      "<real>1e-999</real>",
      "<date>0000-01-01T00:00:00Z</date>",
      "<date>2024-05-06T07:08:09.5Z</date>",
      "<date>2024-05-06T07:08:09Z</date>",
      "<data>QQ</data>",
      "<data>QQ==</data>",
  };
  const auto file = home.root / "s.plist";
  for (const char* element : elements) {
    SCOPED_TRACE(element);
    const std::string text = kHead + "\t<key>a</key>\n\t" + element + "\n" + kTail;
    WriteFileText(file, text);
    bool stored;
    {
      plist p(File("s.plist"));
      stored = !p.error;
      if (p.error) {
        EXPECT_NE(p.errorMessage.find(", line 5: "), std::string::npos) << p.errorMessage;
      }
    }
    // The file is written again so the converter sees exactly the test text, whatever the load
    // left on disk.
    WriteFileText(file, text);
    Shell sh;
    // plutil converts the file in place. Its exit status must be zero exactly when the store read
    // the element cleanly.
    sh.Execute("plutil -convert binary1 " + FolderItem(file).ShellPath() + " 2>&1");
    EXPECT_EQ(sh.ErrorCode() == 0, stored) << sh.Result();
    if (sh.ErrorCode() != 0) {
      EXPECT_NE(sh.Result().find("on line 5"), std::string::npos) << sh.Result();
    }
  }
}

// What the store writes is well-formed XML that reads back as the same tree, without an error.
TEST_F(DocumentTest, ValidInputAndItsSaveReadWithoutError) {
  // Valid corners in one file: an escaped key, a space inside a closing tag, an empty CDATA
  // section, an escaped "]]>", a hex integer with a trailing space, an exponent real, -inf, and a
  // comment after the plist element.
  const std::string text =
      "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>a&amp;b</key "
      "><string>x\n\t<![CDATA[]]>]]&gt;"
      "</string><key>n</key><integer>0x1F "
      "</integer><key>r</key><real>-1.5E+3</real><key>i</key><real>-inf</real>"
      "<key>d</key><date>0001-01-01T00:00:00Z</date></dict></plist>\n<!-- end -->\n";
  WriteFileText(home.root / "ok.plist", text);
  plist p(File("ok.plist"));
  EXPECT_FALSE(p.error) << p.errorMessage;
  // The empty CDATA adds nothing and "&gt;" becomes ">", so the value read is "x", newline, tab,
  // "]]>".
  EXPECT_EQ(p.root->GetString("a&b"), "x\n\t]]>");
  p.Save();
  plist again(File("ok.plist"));
  EXPECT_FALSE(again.error) << again.errorMessage;
  EXPECT_EQ(again.root->GetString("a&b"), "x\n\t]]>");
  // No backup is made, because the load recorded no error.
  EXPECT_FALSE(std::filesystem::exists(home.root / "ok.plist.bak"));
}

TEST_F(DocumentTest, ADefaultFileFillsTheTreeAndStaysUnchanged) {
  const std::string defaults = Document("\t<key>General</key>\n\t<integer>30</integer>\n");
  WriteFileText(home.root / "defaults.plist", defaults);
  // The second file supplies the tree when the first is absent. Save writes to the first file, and
  // the default file stays as it was.
  plist p(File("own.plist"), File("defaults.plist"));
  EXPECT_FALSE(p.error);
  EXPECT_EQ(p.root->GetInteger("General"), 30);
  p.root->SetInteger("General", 10);
  p.Save();
  EXPECT_EQ(ReadFileText(home.root / "defaults.plist"), defaults);
  EXPECT_EQ(plist(File("own.plist")).root->GetInteger("General"), 10);

  // When both files are missing, the message names the second path, the one actually tried last.
  plist neither(File("a.plist"), File("b.plist"));
  EXPECT_EQ(neither.errorMessage, (home.root / "b.plist").string() + " does not exist");
}

TEST_F(DocumentTest, ANilFileRaisesTheNilObjectException) {
  // A default-constructed FolderItemRef is nil.
  const FolderItemRef nil;
  EXPECT_THROW(plist{nil}, NilObjectException);
  // A nil default file raises only when the own file is missing and the default would be read.
  // With the own file present, it is never used.
  EXPECT_THROW((plist{File("missing.plist"), nil}), NilObjectException);
  WriteFileText(home.root / "present.plist", Document(""));
  EXPECT_NO_THROW((plist{File("present.plist"), nil}));
}

TEST_F(DocumentTest, ABinarySourceLoadsThroughTheConverterAndSavesBackAsBinary) {
  // The temp path is the source name plus " temp " plus this process id, beside the source.
  std::filesystem::copy_file(DataFile("store-binary.plist"), home.root / "bin.plist");
  const FolderItemRef source = File("bin.plist");
  const auto temp = home.root / ("bin.plist temp " + std::to_string(getpid()));
  {
    plist p(source);
    EXPECT_FALSE(p.error) << p.errorMessage;
    EXPECT_TRUE(p.isBinary);
    // org keeps the binary source, while savePath points at the XML copy the document reads and
    // writes.
    EXPECT_EQ(p.org->Path(), source->Path());
    EXPECT_EQ(p.savePath->Path(), temp);
    EXPECT_TRUE(StartsWith(ReadFileText(temp), "<?xml"));  // the copy holds XML text
    EXPECT_EQ(p.root->GetInteger("count"), 42);
    p.root->SetInteger("count", 43);
    // Save() without an argument converts the copy back: both the copy and the source now start
    // with "bplist".
    p.Save();
    EXPECT_TRUE(StartsWith(ReadFileText(temp), "bplist"));  // Save() leaves the copy, in binary form
    EXPECT_TRUE(StartsWith(ReadFileText(source->Path()), "bplist"));
    p.root->SetString("added", "yes");
    // Save(true) also writes the source and removes the temporary copy. Cleanup afterwards must
    // not throw, even though the copy is already gone.
    p.Save(true);
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_NO_THROW(p.Cleanup());
  }
  // A fresh load of the source sees both saves: the changed count and the added key. The list from
  // the data file still has 3 elements.
  plist again(source);
  EXPECT_TRUE(again.isBinary);
  EXPECT_EQ(again.root->GetInteger("count"), 43);
  EXPECT_EQ(again.root->GetString("added"), "yes");
  EXPECT_EQ(again.root->child("list")->count(), 3);
  // Cleanup removes the copy this second load made.
  again.Cleanup();
  EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(DocumentTest, ABinaryDefaultFileIsWrittenBack) {
  std::filesystem::copy_file(DataFile("store-binary.plist"), home.root / "default.plist");
  // With the own file missing and the default file binary, the document takes the default as its
  // binary source.
  plist p(File("own.plist"), File("default.plist"));
  EXPECT_TRUE(p.isBinary);
  p.root->SetInteger("count", 7);
  // Save(true) writes the edit back into the default file and creates no own file.
  p.Save(true);
  EXPECT_FALSE(std::filesystem::exists(home.root / "own.plist"));
  EXPECT_EQ(plist(File("default.plist")).root->GetInteger("count"), 7);
}

// A binary file holding what the text form cannot keep exactly is read with the nearest values,
// told with each change, and kept byte for byte as NAME.bak by the first save; what that save
// writes the converter carries exactly, so the next load records nothing. Values the text form
// can hold exactly, whatever their size in the file, are read as they are.
TEST_F(DocumentTest, ABinaryFileNotKeptExactlyIsToldAndKeptAsBackup) {
  using namespace bplist;
  // Reads a stored fuzz corpus file through the test data folder.
  const auto finding = [](const char* name) {
    return ReadFileText(TestDataFile(std::string("../../fuzz/corpus/") + name));
  };
  // change is the text expected in the message, and empty when the file reads exactly. An empty
  // key skips the value check.
  struct Case {
    const char* name;
    std::string file;
    std::string change;  // "" when it is read exactly
    std::string key, value;
  };
  // In every changing case the message names what was altered and how, e.g. a date losing its 0.5
  // s fraction. The last two cases store integers in 16 bytes that still fit in 64 bits, so they
  // read exactly with no message.
  const Case cases[] = {
      {"a date with a fraction of a second", OneEntry("v", DateAt(736672089.5)),
       "the date 2024-05-06T07:08:09Z loses its fraction of a second (0.5)", "v", "2024-05-06T07:08:09Z"},
      {"NUL in a string", OneEntry("v", Ascii(std::string("x\0y", 3))),
       "the string \"x\xEF\xBF\xBDy\" holds NUL: read as U+FFFD", "v", "x\xEF\xBF\xBDy"},
      {"NUL in a key beside its prefix",
       Of({Dict({1, 2}, {3, 4}), Ascii(std::string("a\0b", 3)), Ascii("a"), "\x10\x01", "\x10\x02"}),
       "the string \"a\xEF\xBF\xBD"
       "b\" holds NUL: read as U+FFFD",
       "a", "2"},
      {"a UID", OneEntry("v", "\x80\x07"), "the UID 7 becomes the dictionary {CF$UID: 7}", "v", ""},
      {"2^100", OneEntry("v", Int128(__int128{1} << 100)),
       "the integer 1267650600228229401496703205376 is beyond 64 bits: kept as a string", "v",
       "1267650600228229401496703205376"},
      {"ASCII holding bytes above 0x7F", OneEntry("v", Ascii("\xFE\xFF")),
       "the ASCII string \"\xC3\xBE\xC3\xBF\" holds bytes above 0x7F: read as Latin-1", "v",
       "\xC3\xBE\xC3\xBF"},
      {"fuzz finding: a long key above 0x7F", finding("roundtrip-ascii-high-bytes-key.bplist"),
       "the ASCII string \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\xC2\x88\xC2\x87\xC2\x87...\" holds bytes above "
       "0x7F: "
       "read as Latin-1",
       "", ""},
      {"fuzz finding: ASCII above 0x7F", finding("roundtrip-ascii-high-bytes.bplist"),
       "the ASCII string \"<key>\"&#xD80\xC3\xBE\xC3\xBF\xC3\xBF\xC3\xBF"
       "c\\x0D\\x0A&#xD800;\" holds bytes above "
       "0x7F: read as Latin-1",
       "", ""},
      {"-5 in 16 bytes", OneEntry("v", Int128(-5)), "", "v", "-5"},
      {"2^64-1 in 16 bytes", OneEntry("v", Int128((__int128{1} << 64) - 1)), "", "v", "18446744073709551615"},
  };
  const auto file = home.root / "bin.plist", bak = home.root / "bin.plist.bak";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The backup of the previous case is removed, so its existence below reflects this case alone.
    std::filesystem::remove(bak);
    WriteFileText(file, c.file);
    {
      plist p(File("bin.plist"));
      if (c.change.empty()) {
        EXPECT_FALSE(p.error) << p.errorMessage;
      } else {
        EXPECT_EQ(p.errorMessage, file.string() + ", the binary property list could not be kept exactly: " +
                                      c.change + "; saving keeps the original as " + bak.string());
        // KeepsOriginal() is true whenever the load could not keep the binary exactly.
        EXPECT_TRUE(p.KeepsOriginal());
      }
      if (!c.key.empty()) {
        EXPECT_EQ(p.root->GetValue(c.key), c.value);
      }
      // Save(true) converts back to binary and removes the temporary copy.
      p.Save(true);
    }
    // A backup exists only when something changed, and it then holds the original bytes.
    EXPECT_EQ(std::filesystem::exists(bak), !c.change.empty());
    if (!c.change.empty()) {
      EXPECT_EQ(ReadFileText(bak), c.file);
    }
    EXPECT_TRUE(StartsWith(ReadFileText(file), "bplist"));
    // Two further load and save rounds must each record nothing and keep the value, so the first
    // save's output is stable.
    for (int start = 0; start < 2; ++start) {
      plist again(File("bin.plist"));
      EXPECT_FALSE(again.error) << again.errorMessage;
      if (!c.key.empty()) {
        EXPECT_EQ(again.root->GetValue(c.key), c.value);
      }
      again.Save(true);
    }
  }
}

// A binary file the converter refuses is not read at all: the load raises the error with the
// converter's reason, and the file stays as it was, with no copy and no backup beside it.
TEST_F(DocumentTest, ABinaryFileTheConverterRejectsIsNeverLost) {
  // The text begins with the binary signature, so it is sent to the converter, which refuses it as
  // too short.
  const std::string junk = std::string("bplist00") + '\0' + "\x01\x02 broken\nsecond line\n";
  const auto file = home.root / "junk.plist";
  WriteFileText(file, junk);
  try {
    plist p(File("junk.plist"));
    // Reaching this line means the constructor returned instead of throwing.
    ADD_FAILURE() << "read: " << p.errorMessage;
  } catch (const IOException& e) {
    EXPECT_EQ(e.Message, "Cannot read " + file.string() +
                             ": the binary property list could not be converted: plutil ended with status 1: "
                             "plutil: " +
                             file.string() + ": not a binary property list: too short");
  }
  // The refused file is unchanged, and the folder holds no copy or backup beside it; only folders
  // are allowed next to the file.
  EXPECT_EQ(ReadFileText(file), junk);
  for (const auto& item : std::filesystem::directory_iterator(home.root))
    EXPECT_TRUE(item.is_directory() || item.path() == file) << item.path();
}

// When the converter refuses the saved text, the XML text replaces the source: the changes
// outlive the document, and the failure names the source and the converter's reason.
TEST_F(DocumentTest, AFailedConversionBackKeepsTheChangesAsXmlText) {
  struct Case {
    const char* said;
    const char* reason;
  };
  // said is what the failing plutil prints. When it prints nothing, the reason falls back to its
  // exit status.
  const Case cases[] = {{"plutil: cannot write this", "plutil: cannot write this"},
                        {"", "plutil ended with status 1"}};
  const auto file = home.root / "bin.plist";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // overwrite_existing lets each case start again from the binary data file.
    std::filesystem::copy_file(DataFile("store-binary.plist"), file,
                               std::filesystem::copy_options::overwrite_existing);
    {
      plist p(File("bin.plist"));
      p.root->SetString("k", "v");
      // The failing plutil is set up after the load, so the load still converted normally and only
      // the save back meets the failure.
      const FailingCommand plutil(home.root / "tools", "plutil", c.said);
      p.Save(true);
      EXPECT_TRUE(p.error);
      EXPECT_EQ(p.errorMessage,
                "Cannot convert " + file.string() + " to binary: " + c.reason + "; it was saved as XML text");
    }
    // The source now holds XML text. It reloads with no error, with the edit and the original
    // count.
    EXPECT_TRUE(StartsWith(ReadFileText(file), "<?xml")) << ReadFileText(file);
    plist back(File("bin.plist"));
    EXPECT_FALSE(back.error) << back.errorMessage;
    EXPECT_EQ(back.root->GetString("k"), "v");
    EXPECT_EQ(back.root->GetInteger("count"), 42);
    // No temporary copy is left behind after the failed conversion.
    for (const auto& item : std::filesystem::directory_iterator(home.root))
      EXPECT_EQ(item.path().filename().string().find("temp"), std::string::npos) << item.path();
  }
}

// Every text survives the binary form: set as keys and values and saved to binary, then loaded
// and saved again without an edit, then read back. Control characters that XML cannot hold come
// back as U+FFFD, as no XML form carries them to the converter.
TEST_F(DocumentTest, KeysAndValuesWithMarkupSurviveTheBinaryForm) {
  // These texts cover escapes, carriage returns, leading and trailing white space, CDATA and
  // comment markup, quotes, a character outside the BMP, control characters and the empty string.
  const std::vector<std::string> texts = {
      "x & y &amp; <z>",
      "R&D",
      "&nbsp;",
      "&#xD800;",
      "&#0;",
      "&#13;",
      "a\rb",
      "a\r\nb",
      "\r",
      "x\n\ty",
      "x\n  y\n",
      "\t lead",
      "trail \t",
      "]]>",
      "<![CDATA[",
      "<!-- c -->",
      "\"'",
      "\xF0\x9F\x98\x80 astral",
      "\x01 \x1b[0m \x1f",
      "",
  };
  std::filesystem::copy_file(DataFile("store-binary.plist"), home.root / "bin.plist");
  const std::string before = ReadFileText(home.root / "bin.plist");
  {
    plist p(File("bin.plist"));
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // Each text is set both as a key, its own value, and as the value of "value i", so keys and
      // values take the same path.
      p.root->SetString(texts[i], texts[i]);
      p.root->SetString("value " + std::to_string(i), texts[i]);
    }
    p.Save(true);
    EXPECT_FALSE(p.error) << p.errorMessage;
  }
  // The file has changed and is still binary.
  EXPECT_NE(ReadFileText(home.root / "bin.plist"), before);
  EXPECT_TRUE(StartsWith(ReadFileText(home.root / "bin.plist"), "bplist"));
  // The first round saves without an edit; the second round checks that this unedited save kept
  // every text.
  for (int round = 0; round < 2; ++round) {
    plist back(File("bin.plist"));
    EXPECT_FALSE(back.error) << back.errorMessage;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(texts[i]);
      std::string expected = texts[i];
      // Of the texts, only the bytes 01, 1B and 1F change, each into the three-byte U+FFFD, in
      // keys as well as in values.
      for (const char control : {'\x01', '\x1b', '\x1f'})
        expected = ReplaceAll(expected, {&control, 1}, "\xEF\xBF\xBD");
      EXPECT_EQ(back.root->GetString(expected), expected);
      EXPECT_EQ(back.root->GetString("value " + std::to_string(i)), expected);
    }
    back.Save(true);  // unchanged
  }
}

TEST_F(DocumentTest, SavingBelowAFileRaises) {
  // A regular file stands where the document's folder should be. Loading records an error, Save
  // throws, and the blocking file keeps its text.
  WriteFileText(home.root / "file", "not a folder");
  plist p(New<FolderItem>(home.root / "file" / "doc.plist"));
  EXPECT_TRUE(p.error);
  EXPECT_THROW(p.Save(), IOException);
  EXPECT_EQ(ReadFileText(home.root / "file"), "not a folder");
}

TEST_F(DocumentTest, SavingIntoAReadOnlyFolderRaisesAndKeepsTheOldFile) {
  const std::filesystem::path locked = home.root / "locked";
  // Root writes past folder permissions, but not past a read-only mount.
  std::optional<MountedTmpfs> disk;
  // A process running as root writes past permission bits, so for root a small tmpfs is mounted at
  // the folder and later made read-only. The test is skipped if mounting fails.
  if (geteuid() == 0) {
    disk.emplace(locked, "1m");
    if (!disk->failure.empty()) GTEST_SKIP() << disk->failure;
  }
  std::filesystem::create_directories(locked);
  const std::string old = Document("\t<key>a</key>\n\t<string>old</string>\n");
  WriteFileText(locked / "doc.plist", old);
  plist q(New<FolderItem>(locked / "doc.plist"));
  q.root->SetString("a", "new");
  // The folder is locked only after the load and the edit, so only the save meets it.
  if (disk)
    ASSERT_TRUE(disk->MakeReadOnly()) << disk->failure;
  else
    chmod(locked.c_str(), 0500);
  EXPECT_THROW(q.Save(), IOException);
  // Write permission comes back before the check, so the folder can be read and later removed.
  chmod(locked.c_str(), 0700);
  EXPECT_EQ(ReadFileText(locked / "doc.plist"), old);
}

// A write that fails part way (here: the file-size limit) leaves the old file as it was.
TEST_F(DocumentTest, ASaveThatFailsPartWayKeepsTheOldFile) {
  const std::string old = Document("\t<key>a</key>\n\t<string>old</string>\n");
  WriteFileText(home.root / "doc.plist", old);
  plist p(File("doc.plist"));
  // A 100000-byte value makes the saved file far larger than the 4096-byte limit set below.
  p.root->SetString("a", std::string(100000, 'x'));
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // With SIGXFSZ ignored, passing the size limit makes the write fail with an error instead of
  // ending the process.
  const auto savedHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so the saved limits can be set back afterwards.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(p.Save(), IOException);
  // The limit and the handler are restored before the checks, so later writes in the test and the
  // fixture work normally.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, savedHandler);
  EXPECT_EQ(ReadFileText(home.root / "doc.plist"), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.root), {}), 5);  // no temporary left
}

TEST_F(DocumentTest, AFolderInPlaceOfTheFileCannotBeOpened) {
  // A folder at the file's path makes the load throw, where a missing file only records an error.
  std::filesystem::create_directory(home.root / "dir.plist");
  EXPECT_THROW(plist(File("dir.plist")), IOException);
}

TEST_F(DocumentTest, DumpPutsTheWholeDocumentOnTheClipboard) {
  // The clipboard starts with other text to show Dump replaces it entirely.
  clipboard->text = "old";
  root->SetString("a", "x");
  doc->Dump();
  std::string expected;
  for (const auto& h : kDefaultHeaders) expected += h + "\r";
  // Dump ends every line with a carriage return, and shows a <search/> line between key and value
  // that Save does not write.
  expected += "\t<key>a</key>\r\t<search/>\r\t<string>x</string>\r</dict>\r</plist>\r";
  EXPECT_EQ(clipboard->text, expected);
}

// Header lines lose the carriage returns of their line ends once, and then save unchanged.
TEST_F(DocumentTest, HeaderLinesWithCarriageReturnsSaveUnchanged) {
  // The declaration ends in CR CR LF and every other line in CR LF.
  WriteFileText(home.root / "cr.plist",
                "<?xml version=\"1.0\"?>\r\r\n<plist version=\"1.0\">\r\n<dict>\r\n"
                "\t<key>a</key>\r\n\t<string>x</string>\r\n</dict>\r\n</plist>\r\n");
  // A temporary document loads and saves the file: every carriage return is gone, in headers and
  // entries alike.
  plist(File("cr.plist")).Save();
  const std::string once = ReadFileText(home.root / "cr.plist");
  EXPECT_EQ(once,
            "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>a</key>\n\t<string>x</string>\n"
            "</dict>\n</plist>\n");
  // A second load and save leaves the bytes as the first one wrote them.
  plist(File("cr.plist")).Save();
  EXPECT_EQ(ReadFileText(home.root / "cr.plist"), once);
}
