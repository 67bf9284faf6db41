/*
 * Tests how App::LoadPrefs and App::SavePrefs move the global interval dictionary to and from a
 * text file of alternating name and number lines. The fixture seeds Globals::g_DictInterval with
 * General at 30, and each check compares the pairs listed by intervals() and the reports the app
 * recorded. The load cases cover missing, empty, odd-length and malformed files, line-end styles,
 * a byte-order mark and lenient number parsing. The save tests cover a round trip, names no line
 * can hold, an unreadable path, no preferences folder, and a write cut short by a file-size limit.
 */
#include <signal.h>
#include <sys/resource.h>

#include <climits>

#include "agent/Globals.h"
#include "tests/agent/AgentTestSupport.h"

namespace {
using Pairs = std::vector<std::pair<std::string, int>>;

class IntervalFile : public AgentTest {
protected:
  IntervalFile() {
    Globals::g_DictInterval = New<IntervalDictionary>();
    Globals::g_DictInterval->SetValue("General", 30);
  }
};

// One load scenario: the file text, or nullptr for no file, the value LoadPrefs must return and
// the pairs expected afterwards, in insertion order, with a replaced key keeping its place.
struct LoadCase {
  const char* name;
  const char* text;  // nullptr: no file
  bool result;
  Pairs expected;
};
}  // namespace

TEST_F(IntervalFile, LoadReadsPairsOfKeyAndNumberLines) {
  // A name with no number line after it takes 30 even when the file set General to 5. A line that
  // does not start with a number gives 0. Numbers are read from their leading part and clamped to
  // the int range, so 99999999999 becomes INT_MAX.
  const std::vector<LoadCase> cases = {
      {"missing", nullptr, false, {{"General", 30}}},
      {"empty", "", true, {{"General", 30}}},
      {"general replaced", "General\n45\n", true, {{"General", 45}}},
      {"odd number of lines", "A\n10\nB\n", true, {{"General", 30}, {"A", 10}, {"B", 30}}},
      {"odd lines, general is not used", "General\n5\nB", true, {{"General", 5}, {"B", 30}}},
      {"duplicate keys", "A\n1\nB\n2\nA\n3\n", true, {{"General", 30}, {"A", 3}, {"B", 2}}},
      {"value without number", "A\nsoon\nB\n\n", true, {{"General", 30}, {"A", 0}, {"B", 0}}},
      {"blank lines are no names",
       "General\n3\n\nA\n0\n \t\r\nB\n301\n",
       true,
       {{"General", 3}, {"A", 0}, {"B", 301}}},
      {"leading number",
       "A\n 12abc\nB\n-7\nC\n2.9\nD\n99999999999\nE\n-99999999999\nF\n+4\nG\n1e2\nH\n1e-400\nI\n&h10\n",
       true,
       {{"General", 30},
        {"A", 12},
        {"B", -7},
        {"C", 2},
        {"D", INT_MAX},
        {"E", INT_MIN},
        {"F", 4},
        {"G", 100},
        {"H", 0},
        {"I", 16}}},
      {"no line end at the end", "A\n10", true, {{"General", 30}, {"A", 10}}},
      {"carriage returns", "A\r\n10\r\n", true, {{"General", 30}, {"A", 10}}},
      {"carriage returns only", "General\r5\rA\r10\r", true, {{"General", 5}, {"A", 10}}},
      {"byte-order mark", "\xEF\xBB\xBFGeneral\r\n45\r\nA\r\n10\r\n", true, {{"General", 45}, {"A", 10}}},
      {"UTF-8 names", "Größe\n5\n", true, {{"General", 30}, {"Größe", 5}}},
  };
  // The dictionary and the file are reset on every pass, so a file left over from the previous
  // case is never read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Globals::g_DictInterval = New<IntervalDictionary>();
    Globals::g_DictInterval->SetValue("General", 30);
    std::filesystem::remove(intervalFile());
    if (c.text) WriteFileText(intervalFile(), c.text);
    EXPECT_EQ(app.LoadPrefs(), c.result);
    EXPECT_EQ(intervals(), c.expected);
  }
  EXPECT_TRUE(RecordedReports().empty());
}

TEST_F(IntervalFile, AFileThatCannotBeReadIsReportedAndGivesFalse) {
  // A directory in the file's place cannot be read as text, so LoadPrefs records an IOException
  // and returns false.
  std::filesystem::create_directory(intervalFile());
  EXPECT_FALSE(app.LoadPrefs());
  EXPECT_EQ(RecordedReports(), (std::vector<RecordedReport>{{"App.Methods.LoadPrefs", "IOException"}}));
}

TEST_F(IntervalFile, WithoutAPreferencesFolderBothMethodsReport) {
  // With neither variable set there is no folder for the file; SavePrefs returns nothing, so its
  // report is the only sign of failure.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  EXPECT_FALSE(app.LoadPrefs());
  app.SavePrefs();
  EXPECT_EQ(RecordedReports(),
            (std::vector<RecordedReport>{{"App.Methods.LoadPrefs", "NilObjectException"},
                                         {"App.Methods.SavePrefs", "NilObjectException"}}));
}

TEST_F(IntervalFile, SaveWritesEveryPairAndLoadReadsThemBack) {
  app.SavePrefs();
  EXPECT_EQ(ReadFileText(intervalFile()), "General\n30\n");

  // The values 0, -5 and INT_MAX check that sign and the whole int range survive the text form,
  // and the UTF-8 name checks that its bytes pass through unchanged.
  const Pairs all = {{"General", 0}, {"XTerm", 301}, {"firefox", -5}, {"Größe", 2147483647}};
  Globals::g_DictInterval = New<IntervalDictionary>();
  for (const auto& [k, v] : all) Globals::g_DictInterval->SetValue(k, v);
  // Names that no line can hold: a blank one is left out, line ends become spaces.
  Globals::g_DictInterval->SetValue("", 7);
  Globals::g_DictInterval->SetValue(" ", 8);
  Globals::g_DictInterval->SetValue("Two\nLines\r", 9);
  app.SavePrefs();

  Globals::g_DictInterval = New<IntervalDictionary>();
  Globals::g_DictInterval->SetValue("General", 30);
  EXPECT_TRUE(app.LoadPrefs());
  Pairs expected = all;
  // The changed name comes back last because it was saved last; the empty and single-space names
  // do not come back at all.
  expected.emplace_back("Two Lines ", 9);
  EXPECT_EQ(intervals(), expected);
  EXPECT_TRUE(RecordedReports().empty());
}

TEST_F(IntervalFile, AFailedWriteLeavesTheOldFileAsItWas) {
  const std::string old = "General\n45\n";
  WriteFileText(intervalFile(), old);
  for (int i = 0; i < 50; ++i) Globals::g_DictInterval->SetValue("Application" + std::to_string(i), i);

  // Files may grow to 64 bytes only: the new text cannot be written.
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 64;
  // SIGXFSZ is ignored while the limit holds, because its default action would end the test
  // process once a write passes 64 bytes; ignored, the write fails with an error instead.
  auto* previous = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  app.SavePrefs();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);

  EXPECT_EQ(RecordedReports(), (std::vector<RecordedReport>{{"App.Methods.SavePrefs", "IOException"}}));
  // The old text is still whole, and the count below shows no other file was left in the folder.
  EXPECT_EQ(ReadFileText(intervalFile()), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.config()), {}), 1);  // no temp left
}
