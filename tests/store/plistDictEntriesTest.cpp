// Typed entries: text forms, type checks, defaults stored by getters, and what getters read.
#include <cmath>
#include <functional>

#include "platform/Text.h"
#include "tests/store/StoreTestSupport.h"

using EntriesTest = StoreTest;

// Reading a missing entry writes it: the default is stored with the matching setter, then read.
TEST_F(EntriesTest, AGetterOfAMissingKeyStoresItsDefault) {
  // Each case names the getter for failure output, reads the missing key "k" through it, checks
  // the returned default, and gives the type and stored text that the read must leave behind.
  struct Case {
    const char* getter;
    std::function<void(plistDict&)> read;
    const char* type;
    const char* text;
  };
  // The getters are tried with an explicit default and, where one is marked "()", with their
  // built-in one. For example, GetBoolean() falls back to true and stores "true", and GetColor
  // with RGB(1, 2, 255) stores the two-digit uppercase hex text "0102FF".
  const std::vector<Case> cases = {
      {"GetValue", [](plistDict& n) { EXPECT_EQ(n.GetValue("k", "v"), "v"); }, "string", "v"},
      {"GetValue()", [](plistDict& n) { EXPECT_EQ(n.GetValue("k"), ""); }, "string", ""},
      {"GetString", [](plistDict& n) { EXPECT_EQ(n.GetString("k", "s"), "s"); }, "string", "s"},
      {"GetData", [](plistDict& n) { EXPECT_EQ(n.GetData("k", "d"), "d"); }, "string", "d"},
      {"GetBoolean", [](plistDict& n) { EXPECT_FALSE(n.GetBoolean("k", false)); }, "boolean", "false"},
      {"GetBoolean()", [](plistDict& n) { EXPECT_TRUE(n.GetBoolean("k")); }, "boolean", "true"},
      {"GetInteger", [](plistDict& n) { EXPECT_EQ(n.GetInteger("k", -7), -7); }, "integer", "-7"},
      {"GetInteger()", [](plistDict& n) { EXPECT_EQ(n.GetInteger("k"), 0); }, "integer", "0"},
      {"GetDouble", [](plistDict& n) { EXPECT_EQ(n.GetDouble("k", 2.5), 2.5); }, "real", "2.5"},
      {"GetReal()", [](plistDict& n) { EXPECT_EQ(n.GetReal("k"), 0.0); }, "real", "0"},
      {"GetColor", [](plistDict& n) { EXPECT_EQ(n.GetColor("k", RGB(1, 2, 255)), RGB(1, 2, 255)); }, "string",
       "0102FF"},
      {"GetColor()", [](plistDict& n) { EXPECT_EQ(n.GetColor("k"), RGB(0, 0, 0)); }, "string", "000000"},
      {"GetDate",
       [](plistDict& n) { EXPECT_EQ(n.GetDate("k", Date(2020, 1, 2, 3, 4, 5)), Date(2020, 1, 2, 3, 4, 5)); },
       "date", "2020-01-02T03:04:05Z"},
  };
  // Every case gets its own node, so the count check below proves that exactly one entry was
  // added.
  for (const Case& c : cases) {
    auto n = New<plistDict>();
    // The node is loaded with no stream under the name "root" against the test document, so any
    // error a getter raises would show in doc->error.
    n->Load(nullptr, "root", false, nullptr, doc.get(), false);
    c.read(*n);
    EXPECT_EQ(n->count(), 1) << c.getter;
    EXPECT_EQ(n->GetType("k"), c.type) << c.getter;
    EXPECT_EQ(n->values.Value("k"), c.text) << c.getter;
    // Reading a missing key also marks it in searched, not only in values.
    EXPECT_TRUE(n->searched.HasKey("k")) << c.getter;
    EXPECT_FALSE(doc->error) << c.getter;
  }
}

// The key already exists, so its default of 7 is ignored: the stored text stays "3" and no entry
// is added.
TEST_F(EntriesTest, AGetterOfAnExistingKeyStoresNothing) {
  root->SetInteger("k", 3);
  EXPECT_EQ(root->GetInteger("k", 7), 3);
  EXPECT_EQ(root->values.Value("k"), "3");
  EXPECT_EQ(root->count(), 1);
}

TEST_F(EntriesTest, SettersWriteTheirTextForms) {
  struct Case {
    std::function<void(plistDict&)> set;
    const char* type;
    const char* text;
  };
  // SetInteger takes a double and rounds it to the nearest integer, with halves going away from
  // zero: 2.7 and 2.5 both give "3", and -0.2 gives "0" rather than "-0". Reals are written in
  // their shortest form, so 0.1 gives "0.1" and -1e300 gives "-1e+300". A color becomes uppercase
  // hex, so RGB(255, 0, 10) gives "FF000A". A string is stored as given, brackets and ampersand
  // included.
  const std::vector<Case> cases = {
      {[](plistDict& n) { n.SetInteger("k", 421.0); }, "integer", "421"},
      {[](plistDict& n) { n.SetInteger("k", -20.0); }, "integer", "-20"},
      {[](plistDict& n) { n.SetInteger("k", 2.7); }, "integer", "3"},
      {[](plistDict& n) { n.SetInteger("k", 2.5); }, "integer", "3"},
      {[](plistDict& n) { n.SetInteger("k", -0.2); }, "integer", "0"},
      {[](plistDict& n) { n.SetInteger("k", 0); }, "integer", "0"},
      {[](plistDict& n) { n.SetDouble("k", 2.5); }, "real", "2.5"},
      {[](plistDict& n) { n.SetReal("k", 0.1); }, "real", "0.1"},
      {[](plistDict& n) { n.SetReal("k", -1e300); }, "real", "-1e+300"},
      {[](plistDict& n) { n.SetBoolean("k", true); }, "boolean", "true"},
      {[](plistDict& n) { n.SetBoolean("k", false); }, "boolean", "false"},
      {[](plistDict& n) { n.SetColor("k", RGB(255, 0, 10)); }, "string", "FF000A"},
      {[](plistDict& n) { n.SetDate("k", Date(2024, 3, 5, 7, 8, 9)); }, "date", "2024-03-05T07:08:09Z"},
      {[](plistDict& n) { n.SetString("k", "a <b> & c"); }, "string", "a <b> & c"},
      {[](plistDict& n) { n.SetData("k", "AAEC"); }, "data", "AAEC"},
  };
  for (const Case& c : cases) {
    auto n = New<plistDict>();
    c.set(*n);
    EXPECT_EQ(n->GetType("k"), c.type) << c.text;
    EXPECT_EQ(n->values.Value("k"), c.text);
  }
}

// Each value written by a setter is read back through the getter of the same or another kind.
TEST_F(EntriesTest, GettersReadTheTextFormsBack) {
  root->SetInteger("i", -20.0);
  EXPECT_EQ(root->GetInteger("i"), -20);
  root->SetDouble("d", 2.5);
  EXPECT_EQ(root->GetDouble("d"), 2.5);
  // One third reads back exactly, so the real text keeps every digit a double needs.
  root->SetReal("third", 1.0 / 3);
  EXPECT_EQ(root->GetReal("third"), 1.0 / 3);
  root->SetColor("c", RGB(255, 0, 10));
  EXPECT_EQ(root->GetColor("c"), RGB(255, 0, 10));
  // A color read from a string accepts lowercase hex, so "00ff00" gives RGB(0, 255, 0).
  root->SetString("green", "00ff00");
  EXPECT_EQ(root->GetColor("green"), RGB(0, 255, 0));
  root->SetBoolean("b", true);
  EXPECT_TRUE(root->GetBoolean("b"));
  root->SetString("digits", "12abc");
  EXPECT_EQ(root->GetInteger("digits"), 12);  // any scalar text is read as a number
  // Text that does not start with a number reads as 0.
  root->SetString("word", "true");
  EXPECT_EQ(root->GetDouble("word"), 0.0);
  // GetString on an integer entry returns its stored text.
  EXPECT_EQ(root->GetString("i"), "-20");
  // A value beyond the int range is clamped when read as an integer: 1e12 gives 2147483647.
  root->SetDouble("big", 1e12);
  EXPECT_EQ(root->GetInteger("big"), 2147483647);
}

TEST_F(EntriesTest, AnEntryKeepsItsTypeUnlessDataOverwritesIt) {
  // Once "k" is a string, SetInteger reports a mismatch and leaves the old text in place.
  root->SetString("k", "text");
  root->SetInteger("k", 1.0);
  EXPECT_EQ(doc->errorMessage, "Type Mismatch: k is a string");
  EXPECT_EQ(root->values.Value("k"), "text");
  // SetData is the one setter that replaces an entry of another type, and it takes over both the
  // type and the text.
  root->SetData("k", "raw");
  EXPECT_EQ(root->GetType("k"), "data");
  EXPECT_EQ(root->values.Value("k"), "raw");

  // SetReal and SetDouble share the type "real", so switching between them raises no error and the
  // second value wins.
  root->SetReal("r", 1.5);
  root->SetDouble("r", 2.5);
  EXPECT_FALSE(doc->error);
  EXPECT_EQ(root->GetReal("r"), 2.5);
  root->SetInteger("i", 4);
  root->SetReal("i", 1.5);
  EXPECT_EQ(doc->errorMessage, "Type Mismatch: i is a integer");
  // SetDouble is checked in the same way as SetReal, so the integer entry keeps "4".
  root->SetDouble("i", 1.5);
  EXPECT_EQ(root->values.Value("i"), "4");
}

// Turning a container key into data changes its type, but the child node it held stays reachable
// and is the same object.
TEST_F(EntriesTest, SetDataOverAContainerKeepsItsChildNode) {
  Ref<plistDict> d = root->child("d");
  root->SetData("d", "x");
  EXPECT_EQ(root->GetType("d"), "data");
  EXPECT_EQ(root->child("d"), d);
}

TEST_F(EntriesTest, DatesParseTheirTextForm) {
  struct Case {
    const char* text;
    const char* expected;  // SQL form, or nullptr when it does not parse
  };
  // The "Z" and the seconds are optional, and a date without a time means midnight. 2023-02-29 is
  // rejected because 2023 has no leap day.
  const Case cases[] = {
      {"2024-03-05T07:08:09Z", "2024-03-05 07:08:09"},
      {"2024-03-05T07:08:09", "2024-03-05 07:08:09"},
      {"2024-03-05", "2024-03-05 00:00:00"},
      {"2024-03-05T07:08", "2024-03-05 07:08:00"},
      {"1999-12-31T23:59:59Z", "1999-12-31 23:59:59"},
      {"2023-02-29T00:00:00Z", nullptr},
      {"hello", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    // SetData stores the text with no date check, so the parse happens only in GetDate.
    root->SetData("k", c.text);
    const std::optional<Date> d = root->GetDate("k");
    if (c.expected) {
      ASSERT_TRUE(d) << c.text;
      EXPECT_EQ(d->SQLDateTime(), c.expected);
      EXPECT_FALSE(doc->error);
    } else {
      EXPECT_FALSE(d) << c.text;
      // When a date cannot be parsed, the error message names the key and quotes the text.
      EXPECT_EQ(doc->errorMessage, std::string("Could not create date object from k(") + c.text + ")");
    }
  }
  // A date written by SetDate compares equal when read back.
  const Date when(2024, 3, 5, 7, 8, 9);
  root->SetDate("when", when);
  EXPECT_EQ(*root->GetDate("when"), when);
}

// A number getter on a date returns -1 and reports a mismatch. On a dict it returns 0 and reports
// an illegal type. GetDate on a dict returns nothing. GetString on a dict reports that the key
// does not exist, although Exists still finds it. GetColor on a date gives black.
TEST_F(EntriesTest, GettersOnTheWrongKindOfEntry) {
  root->SetDate("date", Date(2024, 1, 1));
  EXPECT_EQ(root->GetDouble("date"), -1);
  EXPECT_EQ(doc->errorMessage, "Type Mismatch: date is a date");
  root->AddChild("dict");
  EXPECT_EQ(root->GetDouble("dict"), 0);
  EXPECT_EQ(doc->errorMessage, "Illegal Type: dict is a dict");
  EXPECT_FALSE(root->GetDate("dict"));
  EXPECT_EQ(root->GetString("dict"), "");
  EXPECT_EQ(doc->errorMessage, "Key dict does not exist");
  EXPECT_TRUE(root->Exists("dict"));
  EXPECT_EQ(root->GetColor("date"), RGB(0, 0, 0));
  EXPECT_EQ(doc->errorMessage, "Type Mismatch: date is a date");
}

// AppendString on the dict root fails. The later GetBoolean on a real boolean must not overwrite
// that message.
TEST_F(EntriesTest, GetBooleanOnABooleanLeavesAnEarlierErrorAlone) {
  root->SetBoolean("b", false);
  root->AppendString("x");
  ASSERT_TRUE(doc->error);
  EXPECT_FALSE(root->GetBoolean("b"));
  EXPECT_EQ(doc->errorMessage, "root is not an array");
}

// With no date, SetDate still checks the existing type and reports a mismatch. On a new key it
// neither raises an error nor creates the entry.
TEST_F(EntriesTest, SetDateWithNoneStoresNothingAfterItsCheck) {
  root->SetString("s", "x");
  root->SetDate("s", std::nullopt);
  EXPECT_EQ(doc->errorMessage, "Type Mismatch: s is a string");
  root->SetDate("fresh", std::nullopt);
  EXPECT_FALSE(doc->error);
  EXPECT_FALSE(root->Exists("fresh"));
}

// After the first append, indexOf is 0. Any keyed setter resets it to -1, and this happens again
// after a later append.
TEST_F(EntriesTest, SettersResetTheSearchFlagAndTheAppendIndex) {
  root->AddArray("a");
  Ref<plistDict> a = root->child("a");
  a->AppendString("x");
  EXPECT_EQ(a->indexOf, 0);
  a->SetBoolean("flag", true);
  EXPECT_EQ(a->indexOf, -1);
  a->AppendString("y");
  a->SetColor("c", RGB(1, 1, 1));
  EXPECT_EQ(a->indexOf, -1);
  // Appended elements are not recorded in searched, while keys written by a setter are.
  EXPECT_FALSE(a->searched.HasKey("0"));  // appends set no flag
  EXPECT_TRUE(a->searched.HasKey("flag"));
}

// What the setters write for values that are no finite number reads back as the same value,
// through the document's file too; an integer entry refuses them.
TEST_F(EntriesTest, NonFiniteAndSignedZeroRealsReadBack) {
  // The values are both infinities, NaN, negative zero and a large finite number. Each one is
  // saved to the document's file and read back from a fresh plist.
  const double values[] = {HUGE_VAL, -HUGE_VAL, std::nan(""), -0.0, 1e300};
  for (double v : values) {
    SCOPED_TRACE(v);
    root->SetReal("r", v);
    doc->Save();
    plist back(File("doc.plist"));
    const double read = back.root->GetReal("r");
    // NaN never equals itself, so a NaN read is checked with isnan instead of ==.
    EXPECT_EQ(std::isnan(read), std::isnan(v));
    if (!std::isnan(v)) {
      EXPECT_EQ(read, v);
    }
    // The sign bit is what tells -0.0 from 0.0, since == treats them as equal.
    EXPECT_EQ(std::signbit(read), std::signbit(v));
  }
  // An integer entry refuses non-finite values and 1e300. -0.0 is left out of this list because it
  // rounds to 0.
  for (double v : {HUGE_VAL, -HUGE_VAL, std::nan(""), 1e300}) {
    SCOPED_TRACE(v);
    // The entry is reset to 5 on each pass, so the check below shows that the refused value left
    // it alone.
    root->SetInteger("i", 5);
    root->SetInteger("i", v);
    EXPECT_TRUE(doc->error);
    // The error message includes the refused value as Str formats it.
    EXPECT_EQ(doc->errorMessage, "Out of range: i cannot hold " + Str(v));
    EXPECT_EQ(root->GetInteger("i"), 5);
  }
}
