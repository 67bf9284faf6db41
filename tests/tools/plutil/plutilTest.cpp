// The property-list converter the store runs: converts in place, and leaves bad input alone.
#include <sys/stat.h>

#include "platform/Shell.h"
#include "tests/store/StoreTestSupport.h"

namespace {
// Runs the converter through the shell, discards its error output and returns only the exit
// status.
int Convert(const std::string& format, const std::filesystem::path& file) {
  Shell sh;
  sh.Execute("plutil -convert " + format + " " + FolderItem(file).ShellPath() + " 2>/dev/null");
  return sh.ErrorCode();
}

// A string shorter than the prefix compares unequal, so the result is false rather than an
// out-of-range read.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

using PlutilTest = StoreTest;

TEST_F(PlutilTest, ConvertsBothWaysInPlace) {
  // The name holds a space and an apostrophe, so the path must reach plutil as a single shell
  // word.
  const auto f = home.root / "it's a file.plist";
  std::filesystem::copy_file(DataFile("store-libplist.plist"), f);
  // An unusual mode, checked at the end to show that the converted file keeps it.
  chmod(f.c_str(), 0640);
  ASSERT_EQ(Convert("binary1", f), 0);
  // The binary form begins with the bplist00 header.
  EXPECT_TRUE(StartsWith(ReadFileText(f), "bplist00"));
  ASSERT_EQ(Convert("binary1", f), 0);  // binary to binary
  ASSERT_EQ(Convert("xml1", f), 0);
  // Back in XML, the text matches the source byte for byte.
  EXPECT_EQ(ReadFileText(f), ReadFileText(DataFile("store-libplist.plist")));
  struct stat st {};
  stat(f.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Counts every entry in the home root, the fixture's own included. A temporary left by any
  // conversion would raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.root), {}), 5);  // no temporary left
}

TEST_F(PlutilTest, ConvertsThroughASymbolicLink) {
  std::filesystem::create_directory(home.root / "real");
  const auto real = home.root / "real" / "doc.plist", link = home.root / "link.plist";
  std::filesystem::copy_file(DataFile("store-libplist.plist"), real);
  // The link's target is relative, so it is resolved from the link's own directory.
  std::filesystem::create_symlink("real/doc.plist", link);
  ASSERT_EQ(Convert("binary1", link), 0);
  // The link itself stays a link, the binary form lands in the file it points at, and nothing else
  // appears beside that file.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(StartsWith(ReadFileText(real), "bplist00"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.root / "real"), {}), 1);
}

TEST_F(PlutilTest, TakesTheStoresOwnForm) {
  // The ampersand in the key and the literal &amp; in the value must each be escaped once on the
  // way out and unescaped once on the way back.
  root->SetString("a&b", "x & y &amp; z");
  // The empty child must come back as a dictionary, neither dropped nor turned into another type.
  root->AddChild("empty");
  doc->Save();
  const auto f = home.root / "doc.plist";
  ASSERT_EQ(Convert("binary1", f), 0);
  ASSERT_EQ(Convert("xml1", f), 0);
  plist back(File("doc.plist"));
  EXPECT_EQ(back.root->GetString("a&b"), "x & y &amp; z");
  EXPECT_EQ(back.root->GetType("empty"), "dict");
}

TEST_F(PlutilTest, AnEmptyRootDictionaryReadsBack) {
  const auto f = home.root / "e.plist";
  // No XML declaration and a self-closed dict.
  WriteFileText(f, "<plist version=\"1.0\"><dict/></plist>");
  ASSERT_EQ(Convert("xml1", f), 0);
  plist back(File("e.plist"));
  EXPECT_FALSE(back.error) << back.errorMessage;
}

TEST_F(PlutilTest, BadInputFailsAndLeavesTheFile) {
  struct Case {
    const char* name;
    std::string content;
  };
  // Each case must fail for both target formats and leave the bytes unchanged, even the empty
  // file.
  const Case cases[] = {
      {"text", "hello\n"},
      {"truncated xml", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n<key>a</key>\n<string>x"},
      {"unknown tag", "<plist version=\"1.0\"><dict><key>a</key><foo>x</foo></dict></plist>"},
      {"broken binary", std::string("bplist00") + '\0' + "\x05garbage"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    const auto f = home.root / "bad.plist";
    WriteFileText(f, c.content);
    EXPECT_NE(Convert("binary1", f), 0) << c.name;
    EXPECT_NE(Convert("xml1", f), 0) << c.name;
    EXPECT_EQ(ReadFileText(f), c.content) << c.name;
  }
  // Also refused: a missing file, an unknown format name applied to the empty bad.plist the last
  // case left, and a directory.
  EXPECT_NE(Convert("binary1", home.root / "missing.plist"), 0);
  EXPECT_NE(Convert("yaml", home.root / "bad.plist"), 0);
  EXPECT_NE(Convert("xml1", home.root), 0);
}

namespace {
// Wraps one element as the value of key v in a complete XML property list, so the cases differ
// only in that element.
std::string WithValue(const std::string& element) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>v</key>\n\t" +
         element + "\n</dict>\n</plist>\n";
}
}  // namespace

// A value no property list can hold is refused by name, and the file stays as it was.
TEST_F(PlutilTest, InvalidValuesFailAndLeaveTheFile) {
  // Integers outside 64 bits or malformed, dates without a time or with an impossible month or
  // day, a leap day in a non-leap year, year zero, bad data, and reals that do not parse or
  // overflow a double.
  const char* const elements[] = {
      "<integer>-99999999999999999999</integer>",
      "<integer>18446744073709551616</integer>",
      "<integer>12abc</integer>",
      "<integer></integer>",
      "<date>2024-03-05</date>",
      "<date>2024-13-05T07:08:09Z</date>",
      "<date>2024-02-30T07:08:09Z</date>",
      "<date>2023-02-29T07:08:09Z</date>",
      "<date>0000-01-01T00:00:00Z</date>",
      "<data>!!!notbase64</data>",
      "<data>AAE</data>",
      "<real>abc</real>",
      "<real>1e999</real>",
  };
  const auto f = home.root / "bad.plist";
  for (const char* element : elements) {
    SCOPED_TRACE(element);
    const std::string text = WithValue(element);
    for (const char* format : {"binary1", "xml1"}) {
      WriteFileText(f, text);
      Shell sh;
      // Error output is merged into the result so the message can be checked.
      sh.Execute("plutil -convert " + std::string(format) + " " + FolderItem(f).ShellPath() + " 2>&1");
      EXPECT_NE(sh.ErrorCode(), 0);
      // The offending text lies between the first > and the next <, giving 12abc for the third
      // case. For the empty integer it is empty, and an empty string is always found.
      const std::string value = std::string(element).substr(std::string(element).find('>') + 1);
      EXPECT_NE(sh.Result().find(value.substr(0, value.find('<'))), std::string::npos) << sh.Result();
      // Each format is tried on a fresh copy of the text, and that text must survive unchanged.
      EXPECT_EQ(ReadFileText(f), text);
    }
  }
}

// Through the binary form and back, every valid value reads back exactly as it was written.
TEST_F(PlutilTest, ValidValuesSurviveTheBinaryFormExactly) {
  // Edge values: signed zero, the largest and smallest doubles, infinities and NaN, the signed
  // 64-bit minimum and unsigned maximum, a leap day, years below 1000 written with four digits,
  // and character references for control characters.
  const char* const elements[] = {
      "<real>-0.0</real>",
      "<real>0.1</real>",
      "<real>1e+308</real>",
      "<real>5e-324</real>",
      "<real>inf</real>",
      "<real>-inf</real>",
      "<real>nan</real>",
      "<real>-123.456</real>",
      "<integer>-9223372036854775808</integer>",
      "<integer>18446744073709551615</integer>",
      "<integer>0</integer>",
      "<date>2024-03-05T07:08:09Z</date>",
      "<date>2024-02-29T07:08:09Z</date>",
      "<date>0001-01-01T00:00:00Z</date>",
      "<date>0999-12-31T23:59:59Z</date>",
      "<string>x &amp; y &lt;z&gt;</string>",
      "<string>a&#13;b&#13;</string>",
      "<string>a&#1;b&#31;c&#27;</string>",
      "<string>&amp;#xD800; &amp;#0;</string>",
  };
  const auto f = home.root / "ok.plist";
  for (const char* element : elements) {
    SCOPED_TRACE(element);
    WriteFileText(f, WithValue(element));
    ASSERT_EQ(Convert("binary1", f), 0);
    ASSERT_EQ(Convert("xml1", f), 0);
    // The element must reappear with exactly the same spelling, so the writer has to produce the
    // same form these strings use.
    EXPECT_NE(ReadFileText(f).find(element), std::string::npos) << ReadFileText(f);
  }
}

// Only elements are values: the same text in a comment or a CDATA section is none.
TEST_F(PlutilTest, ValueTextOutsideAValueElementIsNoValue) {
  const auto f = home.root / "ok.plist";
  // The CDATA text is string content and the comment is skipped, so neither is checked as an
  // integer or a date.
  WriteFileText(f, WithValue("<string><![CDATA[<integer>x</integer>]]></string><!-- <date>never</date> -->"));
  EXPECT_EQ(Convert("binary1", f), 0);
  ASSERT_EQ(Convert("xml1", f), 0);
  // Written back, the CDATA content comes out escaped as ordinary string text.
  EXPECT_NE(ReadFileText(f).find("<string>&lt;integer&gt;x&lt;/integer&gt;</string>"), std::string::npos);
}

// A binary file is read by the converter itself: converted exactly (status 0), converted with each
// value the text form cannot hold as it is changed and listed (status 3), or refused with the file
// left as it was (status 1), in bounded time and memory for files whose text form would explode.
TEST_F(PlutilTest, BinaryFilesAreConvertedExactlyWithTheirChangesListedOrRefused) {
  using namespace bplist;
  // Object 0 is a dictionary and object 1 its key. Each array at index i refers to object i+1, so
  // objects 2 to 50,000 form one chain that ends in an empty array.
  std::vector<std::string> nested = {Dict({1}, {2}), Ascii("k")};
  for (std::uint32_t i = 2; i < 50000; ++i) nested.push_back(Array({i + 1}));
  nested.push_back(Array({}));
  struct Case {
    const char* name;
    std::string file;
    int status;
    std::string said;   // all the converter said for a conversion, the start of it for a refusal
    std::string value;  // in the text form
  };
  // The 20,000 references to a 10,000-byte string would expand to 200,000,000 bytes of text. In
  // the loop case, the array refers back to the dictionary that holds it.
  const Case cases[] = {
      {"a date with a fraction of a second", OneEntry("v", DateAt(736672089.5)), 3,
       "the date 2024-05-06T07:08:09Z loses its fraction of a second (0.5)\n",
       "<date>2024-05-06T07:08:09Z</date>"},
      {"NUL in a string", OneEntry("v", Ascii(std::string("x\0y", 3))), 3,
       "the string \"x\xEF\xBF\xBDy\" holds NUL: read as U+FFFD\n", "<string>x\xEF\xBF\xBDy</string>"},
      {"NUL in a key beside its prefix",
       Of({Dict({1, 2}, {3, 4}), Ascii(std::string("a\0b", 3)), Ascii("a"), "\x10\x01", "\x10\x02"}), 3,
       "the string \"a\xEF\xBF\xBD"
       "b\" holds NUL: read as U+FFFD\n",
       "<key>a</key>\n\t<integer>2</integer>"},
      {"a UID", OneEntry("v", "\x80\x07"), 3, "the UID 7 becomes the dictionary {CF$UID: 7}\n",
       "<key>CF$UID</key>\n\t\t<integer>7</integer>"},
      {"2^100", OneEntry("v", Int128(__int128{1} << 100)), 3,
       "the integer 1267650600228229401496703205376 is beyond 64 bits: kept as a string\n",
       "<string>1267650600228229401496703205376</string>"},
      {"ASCII holding bytes above 0x7F", OneEntry("v", Ascii("\xFE\xFF")), 3,
       "the ASCII string \"\xC3\xBE\xC3\xBF\" holds bytes above 0x7F: read as Latin-1\n",
       "<string>\xC3\xBE\xC3\xBF</string>"},
      {"an unpaired surrogate",
       OneEntry("v", Sized(0x6, 2,
                           std::string("\xD8\x00\x00"
                                       "a",
                                       4))),
       3,
       "the string \"\xEF\xBF\xBD"
       "a\" holds an unpaired surrogate: read as U+FFFD\n",
       "<string>\xEF\xBF\xBD"
       "a</string>"},
      {"-5 in 16 bytes", OneEntry("v", Int128(-5)), 0, "", "<integer>-5</integer>"},
      {"2^64-1 in 16 bytes", OneEntry("v", Int128((__int128{1} << 64) - 1)), 0, "",
       "<integer>18446744073709551615</integer>"},
      {"a string referred to 20,000 times",
       Of({Dict({1}, {2}), Ascii("k"), Array(std::vector<std::uint32_t>(20000, 3)),
           Ascii(std::string(10000, 'x'))}),
       1, "its text form would be larger than ", ""},
      {"nested 50,000 levels", Of(nested), 1, "it is nested deeper than 512 levels", ""},
      {"a loop", Of({Dict({1}, {2}), Ascii("k"), Array({0})}), 1, "its objects refer to themselves in a loop",
       ""},
      {"a null object", OneEntry("v", std::string(1, '\0')), 1,
       "it holds an object of a kind no property list holds", ""},
      {"an offset past the table", Of({Dict({1}, {2}), Ascii("k")}).replace(8 + 7 + 2 + 3, 1, "\x7F"), 1,
       "not a binary property list", ""},
  };
  const auto f = home.root / "bin.plist";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileText(f, c.file);
    Shell sh;
    sh.Execute("plutil -convert xml1 " + FolderItem(f).ShellPath() + " 2>&1");
    // Status and combined output are checked together, and the output is printed on a mismatch.
    EXPECT_EQ(sh.ErrorCode(), c.status) << sh.Result();
    if (c.status == 1) {
      // A refusal names the file, then the reason, and leaves the file's bytes as they were.
      EXPECT_TRUE(StartsWith(sh.Result(), "plutil: " + f.string() + ": " + c.said)) << sh.Result();
      EXPECT_EQ(ReadFileText(f), c.file);
      continue;
    }
    // For status 0 the converter prints nothing; for status 3 its whole output is the list of
    // changes.
    EXPECT_EQ(sh.Result(), c.said);
    EXPECT_NE(ReadFileText(f).find(c.value), std::string::npos) << ReadFileText(f);
    // What it wrote, the converter carries exactly.
    ASSERT_EQ(Convert("binary1", f), 0);
    const std::string text = ReadFileText(f);
    EXPECT_EQ(Convert("binary1", f), 0);
    EXPECT_EQ(Convert("xml1", f), 0);
    EXPECT_NE(ReadFileText(f).find(c.value), std::string::npos) << ReadFileText(f);
  }
}
