// The XML writer and the debug dump.
#include "tests/store/StoreTestSupport.h"

using WriterTest = StoreTest;

TEST_F(WriterTest, WritesOneElementPerLineIndentedWithTabs) {
  // Markup characters in the text must come out as entity references.
  root->SetString("title", "a <b> & c");
  root->AddArray("flags");
  root->child("flags")->AppendBoolean(true);
  root->child("flags")->AppendInteger(5);
  root->AddChild("empty");
  root->SetData("blob", "AAEC");
  // At level 1 each entry starts with one tab and array elements with two, an empty dictionary
  // collapses to a single tag, and data text sits on its own line at the same depth as its tags.
  EXPECT_EQ(Written(*root),
            "\t<key>title</key>\n"
            "\t<string>a &lt;b&gt; &amp; c</string>\n"
            "\t<key>flags</key>\n"
            "\t<array>\n"
            "\t\t<true/>\n"
            "\t\t<integer>5</integer>\n"
            "\t</array>\n"
            "\t<key>empty</key>\n"
            "\t<dict/>\n"
            "\t<key>blob</key>\n"
            "\t<data>\n"
            "\tAAEC\n"
            "\t</data>\n");
}

TEST_F(WriterTest, EdgeCasesOfTheTextForm) {
  struct Case {
    const char* name;
    // The body of the root dictionary, ending with its closing tag, which Read parses.
    const char* entries;  // read into the root
    // Tabs before each of the root's entries; nested entries get one more per level.
    int level;
    const char* written;
  };
  // Reading decodes references and writing encodes every ampersand again, so an escaped reference
  // comes back unchanged; a boolean other than true is written false, and an unknown type such as
  // uid as a string.
  const Case cases[] = {
      {"no entries", "</dict>\n", 1, ""},
      {"key escaped", "<key>a<b</key><string>x</string>\n</dict>\n", 1,
       "\t<key>a&lt;b</key>\n\t<string>x</string>\n"},
      {"empty string", "<key>s</key><string></string>\n</dict>\n", 1,
       "\t<key>s</key>\n\t<string></string>\n"},
      {"empty data", "<key>d</key>\n<data>\n</data>\n</dict>\n", 1,
       "\t<key>d</key>\n\t<data>\n\t\n\t</data>\n"},
      {"boolean other than true", "<key>b</key><boolean>maybe</boolean>\n</dict>\n", 1,
       "\t<key>b</key>\n\t<false/>\n"},
      {"unknown type as a string", "<key>u</key><uid>3</uid>\n</dict>\n", 1,
       "\t<key>u</key>\n\t<string>3</string>\n"},
      {"reference written as it is", "<key>s</key><string>&amp;lt;</string>\n</dict>\n", 1,
       "\t<key>s</key>\n\t<string>&amp;lt;</string>\n"},
      {"every ampersand as a reference",
       "<key>Tom & Jerry</key><string>R&D &amp;nbsp; &amp;#xD800;</string>\n</dict>\n", 1,
       "\t<key>Tom &amp; Jerry</key>\n\t<string>R&amp;D &amp;nbsp; &amp;#xD800;</string>\n"},
      {"blanks after a line break as they are", "<key>s</key><string>x\n\t y</string>\n</dict>\n", 1,
       "\t<key>s</key>\n\t<string>x\n\t y</string>\n"},
      {"carriage return as a reference, a control character XML cannot hold as U+FFFD",
       "<key>s</key><string>a&#13;b&#1;c</string>\n</dict>\n", 1,
       "\t<key>s</key>\n\t<string>a&#13;b\xEF\xBF\xBD"
       "c</string>\n"},
      {"level 0", "<key>d</key>\n<dict>\n<key>k</key><integer>1</integer>\n</dict>\n</dict>\n", 0,
       "<key>d</key>\n<dict>\n\t<key>k</key>\n\t<integer>1</integer>\n</dict>\n"},
      {"dict in an array", "<key>a</key>\n<array>\n<dict>\n<key>k</key><true/>\n</dict>\n</array>\n</dict>\n",
       1,
       "\t<key>a</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>k</key>\n\t\t\t<true/>\n\t\t</dict>\n\t</array>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Written(*Read(c.entries), c.level), c.written) << c.name;
}

// Only angle brackets become references; the ampersand and quotes pass through untouched.
TEST_F(WriterTest, BracketsToCodeEscapesOnlyBrackets) {
  EXPECT_EQ(root->BracketsToCode("<a href=\"x\">&</a>"), "&lt;a href=\"x\"&gt;&&lt;/a&gt;");
}

// Dump appends to the clipboard with carriage returns between lines; the contents of nested
// containers come first, one tab deeper, each container is then shown as an empty open and close
// pair, entries from the read text are marked nosearch, and the key set afterwards is marked
// search.
TEST_F(WriterTest, DumpMarksSearchFlagsAndPutsChildrenFirst) {
  clipboard->text = "before\r";
  Ref<plistDict> n = Read(
      "<key>read</key><string>r</string>\n<key>d</key>\n<dict>\n<key>k</key><integer>1</integer>\n"
      "</dict>\n<key>a</key>\n<array>\n<string>x</string>\n</array>\n</dict>\n");
  n->SetString("set", "s");
  n->Dump(1);
  EXPECT_EQ(clipboard->text,
            "before\r"
            "\t\t<key>k</key>\r\t\t<nosearch/>\r\t\t<integer>1</integer>\r"
            "\t\t<string>x</string>\r"
            "\t<key>read</key>\r\t<nosearch/>\r\t<string>r</string>\r"
            "\t<key>d</key>\r\t<nosearch/>\r\t<dict>\r\t</dict>\r"
            "\t<key>a</key>\r\t<nosearch/>\r\t<array>\r\t</array>\r"
            "\t<key>set</key>\r\t<search/>\r\t<string>s</string>\r");
}
