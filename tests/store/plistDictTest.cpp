// The node itself: cursor, queries, container entries, path, recorded outcomes, and the whole
// catalogue of messages that nodes record.
#include <functional>

#include "tests/store/StoreTestSupport.h"

namespace {
// Exposes the protected checks.
struct Probe : plistDict {
  using plistDict::CheckType;
  using plistDict::MakeTwo;
  using plistDict::StripAll;
  using plistDict::TypeOK;
};
}  // namespace

using NodeTest = StoreTest;

// A default node is a dictionary with no entries and no position in a parent, which indexOf shows
// as -1.
TEST_F(NodeTest, ANewNodeIsAnEmptyDictionary) {
  plistDict n;
  EXPECT_EQ(n.count(), 0);
  EXPECT_EQ(n.indexOf, -1);
  EXPECT_FALSE(n.isArray);
  EXPECT_EQ(n.ChildNodeCount(), 0u);
  n.MoveFirst();
  EXPECT_FALSE(n.eof);
  // MoveFirst alone leaves eof false; CurrentKey is what finds no key at the cursor, returns the
  // empty string and sets eof.
  EXPECT_EQ(n.CurrentKey(), "");
  EXPECT_TRUE(n.eof);
}

TEST_F(NodeTest, TheCursorWalksTheKeysInOrderAndWrapsAtTheEnd) {
  // Keys stay in the order they were added rather than sorted, so the walk below visits c, a, b.
  for (const char* k : {"c", "a", "b"}) root->SetString(k, "x");
  root->MoveFirst();
  EXPECT_EQ(root->CurrentKey(), "c");
  root->MoveNext();
  EXPECT_EQ(root->CurrentKey(), "a");
  root->MoveNext();
  EXPECT_EQ(root->CurrentKey(), "b");
  // Stepping past the last key wraps currentIndex back to 0 and sets eof, so CurrentKey then
  // yields the first key again while eof stays true.
  root->MoveNext();
  EXPECT_TRUE(root->eof);
  EXPECT_EQ(root->currentIndex, 0);
  EXPECT_EQ(root->CurrentKey(), "c");
  EXPECT_TRUE(root->eof);
  root->MoveLast();
  EXPECT_EQ(root->CurrentKey(), "b");
  EXPECT_TRUE(root->eof);  // MoveLast leaves it alone

  // On a node with no keys MoveLast puts the cursor at -1, and both CurrentKey and GetType fall
  // back to the empty string.
  plistDict empty;
  empty.MoveLast();
  EXPECT_EQ(empty.currentIndex, -1);
  EXPECT_EQ(empty.CurrentKey(), "");
  EXPECT_EQ(empty.GetType("missing"), "");
}

TEST_F(NodeTest, ChildAddsAMissingDictionaryAndFindsExistingContainers) {
  // child on a free key adds a dictionary named after the key, whose parent is a weak reference to
  // this node; a second call finds that node instead of adding another.
  Ref<plistDict> a = root->child("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(root->GetType("a"), "dict");
  EXPECT_EQ(a->name, "a");
  EXPECT_FALSE(a->isArray);
  EXPECT_EQ(a->parent.lock().get(), root.raw());
  EXPECT_FALSE(doc->error);
  EXPECT_EQ(root->child("a"), a);
  EXPECT_EQ(root->count(), 1);
  // The key added by child is listed in searched with a false flag, which Dump later shows as
  // nosearch.
  EXPECT_TRUE(root->searched.HasKey("a"));
  EXPECT_FALSE(root->searched.Value("a"));

  EXPECT_TRUE(root->AddArray("list"));
  Ref<plistDict> list = root->child("list");
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->isArray);

  // The mismatch is recorded on the document the parent was loaded into, since the child reports
  // through that same document.
  a->SetString("leaf", "x");  // the child's errors reach the same document
  a->SetInteger("leaf", 1);
  EXPECT_EQ(doc->errorMessage, "Type Mismatch: leaf is a string");
}

TEST_F(NodeTest, ChildOfAScalarIsNoneAfterTheRefusedAdd) {
  root->SetString("s", "text");
  // child refuses a key that holds a scalar with the message AddChild gives, returns nil and
  // leaves the string as it was.
  EXPECT_TRUE(root->child("s").IsNil());
  EXPECT_EQ(doc->errorMessage, "Child exists: s already exists");
  EXPECT_EQ(root->GetType("s"), "string");
  EXPECT_EQ(root->GetString("s"), "text");
}

TEST_F(NodeTest, AddingContainersRefusesTakenKeys) {
  EXPECT_TRUE(root->AddArray("a"));
  EXPECT_FALSE(root->AddArray("a"));
  EXPECT_EQ(doc->errorMessage, "Array exists: a already exists");
  root->AddChild("a");
  EXPECT_EQ(doc->errorMessage, "Child exists: a already exists");
  root->SetString("s", "keep");
  EXPECT_FALSE(root->AddArray("s"));
  EXPECT_EQ(root->GetString("s"), "keep");
  // ChildNodeCount counts only container entries: the array a, not the string s.
  EXPECT_EQ(root->ChildNodeCount(), 1u);
}

TEST_F(NodeTest, IndexFindsElementNodesAndCreatesNothing) {
  root->AddArray("arr");
  Ref<plistDict> arr = root->child("arr");
  arr->AppendString("x");
  arr->AppendDict();
  arr->AppendString("z");
  // index returns nil both past the end and for a scalar element; only the dictionary at position
  // 1 is a node, named by its position, while count still counts all three elements.
  EXPECT_TRUE(arr->index(3).IsNil());
  EXPECT_TRUE(arr->index(0).IsNil());  // a scalar
  ASSERT_TRUE(arr->index(1));
  EXPECT_EQ(arr->index(1)->name, "1");
  EXPECT_EQ(arr->count(), 3);
}

TEST_F(NodeTest, AbsolutePathNamesTheNodesFromTheRoot) {
  Ref<plistDict> b = root->child("a")->child("b");
  EXPECT_EQ(b->AbsolutePath(), ":root:a:b");
  EXPECT_EQ(root->AbsolutePath(), ":root");
  Ref<plistDict> inner = root->child("x")->child("root")->child("y");
  // The path starts again at the nearest ancestor named root, so x is dropped from x, root, y.
  EXPECT_EQ(inner->AbsolutePath(), ":root:y");
  plistDict loose;
  loose.name = "loose";
  // A node with no parent gives just its own name after one colon.
  EXPECT_EQ(loose.AbsolutePath(), ":loose");
}

TEST_F(NodeTest, ChecksReturnTheirResultsAndRecordThroughTheDocument) {
  auto p = New<Probe>();
  // Load ties the probe to the test's document so that its checks record there.
  p->Load(nullptr, "probe", false, nullptr, doc.get(), false);
  p->SetString("s", "x");
  p->AddChild("d");
  p->SetDate("when", Date(2024, 3, 5));
  // CheckType returns 0 and records on a mismatch, 1 on a match, which clears the error flag, and
  // 2 when the key is absent.
  EXPECT_EQ(p->CheckType("s", "integer"), 0);
  EXPECT_EQ(doc->errorMessage, "Type Mismatch: s is a string");
  EXPECT_EQ(p->CheckType("s", "string"), 1);
  EXPECT_FALSE(doc->error);
  EXPECT_EQ(p->CheckType("none", "string"), 2);
  doc->error = true;
  doc->errorMessage = "earlier";
  // TypeOK accepts scalar types and absent keys without touching the earlier error or message;
  // only a container type fails and records Illegal Type.
  EXPECT_TRUE(p->TypeOK("when"));
  EXPECT_TRUE(p->TypeOK("missing"));
  EXPECT_EQ(doc->errorMessage, "earlier");
  EXPECT_FALSE(p->TypeOK("d"));
  EXPECT_EQ(doc->errorMessage, "Illegal Type: d is a dict");
  EXPECT_FALSE(p->CheckArray());
  // CheckArray names the node itself in its message.
  EXPECT_EQ(doc->errorMessage, "probe is not an array");
  // MakeTwo pads a number below 10 with a leading zero; 12 stays as it is.
  EXPECT_EQ(p->MakeTwo(7), "07");
  EXPECT_EQ(p->MakeTwo(12), "12");
  // StripAll drops tabs, line breaks and other control characters from the front only; the first
  // space stops it and the trailing tab is kept.
  EXPECT_EQ(p->StripAll("\t\t\x01 x\t"), " x\t");
  EXPECT_EQ(p->StripAll("\t\r\n"), "");
}

TEST_F(NodeTest, ANodeWithoutDocumentRecordsNothing) {
  // A node made by New and never loaded has no document, so its mismatch and its CheckArray
  // failure reach neither the error flag nor the debug messages.
  auto loose = New<plistDict>();
  loose->SetString("s", "x");
  doc->error = false;
  doc->debug = true;
  loose->SetInteger("s", 1);
  EXPECT_FALSE(loose->CheckArray());
  EXPECT_FALSE(doc->error);
  EXPECT_TRUE(messages->messages.empty());
}

TEST_F(NodeTest, NodesThatOutliveTheirDocumentRecordNothing) {
  Ref<plistDict> kept = root->child("a");
  // Once the document is gone the child still stores and returns values, and the mismatch it would
  // record goes nowhere.
  doc.reset();
  kept->SetString("s", "x");
  kept->SetInteger("s", 1);  // would record a mismatch
  EXPECT_EQ(kept->GetString("s"), "x");
}

TEST_F(NodeTest, DebugShowsEveryRecordedErrorAndNoSuccess) {
  // With debug on, each recorded failure is also sent to messages in order, while the successful
  // SetString adds nothing.
  doc->debug = true;
  root->SetString("s", "x");
  root->SetInteger("s", 1);
  root->AppendString("y");
  EXPECT_EQ(messages->messages,
            (std::vector<std::string>{"Type Mismatch: s is a string", "root is not an array"}));
}

// Every message a node records, with what triggers it.
TEST_F(NodeTest, CatalogueOfRecordedMessages) {
  // Each case names its trigger, acts on a fresh root and gives the exact message expected.
  struct Case {
    const char* name;
    std::function<void(plistDict&)> act;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"child exists",
       [](plistDict& n) {
         n.AddChild("k");
         n.AddChild("k");
       },
       "Child exists: k already exists"},
      {"child of scalar",
       [](plistDict& n) {
         n.SetString("k", "v");
         // child on a scalar key gives the same message as adding a child twice.
         n.child("k");
       },
       "Child exists: k already exists"},
      {"array exists",
       [](plistDict& n) {
         n.AddArray("k");
         n.AddArray("k");
       },
       "Array exists: k already exists"},
      {"append to dict", [](plistDict& n) { n.AppendInteger(1); }, "root is not an array"},
      {"remove position in dict", [](plistDict& n) { n.Remove(0); }, "root is not an array"},
      {"setter mismatch",
       [](plistDict& n) {
         n.SetString("k", "v");
         n.SetReal("k", 1);
       },
       "Type Mismatch: k is a string"},
      {"boolean of string",
       [](plistDict& n) {
         n.SetString("k", "v");
         n.GetBoolean("k");
       },
       "Type Mismatch: k is a string"},
      {"color of integer",
       [](plistDict& n) {
         n.SetInteger("k", 1);
         n.GetColor("k");
       },
       "Type Mismatch: k is a integer"},
      {"integer of date",
       [](plistDict& n) {
         n.SetDate("k", Date(2024, 1, 2));
         n.GetInteger("k");
       },
       "Type Mismatch: k is a date"},
      {"double of date",
       [](plistDict& n) {
         n.SetDate("k", Date(2024, 1, 2));
         n.GetDouble("k");
       },
       "Type Mismatch: k is a date"},
      {"real of date",
       [](plistDict& n) {
         n.SetDate("k", Date(2024, 1, 2));
         n.GetReal("k");
       },
       "Type Mismatch: k is a date"},
      {"integer of dict",
       [](plistDict& n) {
         n.AddChild("k");
         // Typed getters on a container report Illegal Type, while GetValue and GetString below
         // report the key as absent.
         n.GetInteger("k");
       },
       "Illegal Type: k is a dict"},
      {"date of array",
       [](plistDict& n) {
         n.AddArray("k");
         n.GetDate("k");
       },
       "Illegal Type: k is a array"},
      {"value of dict",
       [](plistDict& n) {
         n.AddChild("k");
         n.GetValue("k");
       },
       "Key k does not exist"},
      {"string of array",
       [](plistDict& n) {
         n.AddArray("k");
         n.GetString("k");
       },
       "Key k does not exist"},
      {"rename onto taken",
       [](plistDict& n) {
         n.SetString("a", "1");
         n.SetString("b", "2");
         n.Rename("a", "b");
       },
       "Key b already exists."},
      {"remove out of range",
       [](plistDict& n) {
         n.AddArray("l");
         // Remove on an empty array has no position 0 to take.
         n.child("l")->Remove(0);
       },
       "Subscript out of range"},
      {"bad date",
       [](plistDict& n) {
         n.SetString("k", "hello");
         // A string that cannot be parsed as a date is reported with its key and its text.
         n.GetDate("k");
       },
       "Could not create date object from k(hello)"},
      {"move missing", [](plistDict& n) { n.Move("nope", n.child("d")); }, "Source does not exist."},
      {"copy missing", [](plistDict& n) { n.Copy("nope", n.child("d")); }, "Source does not exist."},
      {"rename missing", [](plistDict& n) { n.Rename("nope", "other"); }, "Source does not exist."},
      {"move to none",
       [](plistDict& n) {
         n.SetString("k", "v");
         n.Move("k", nullptr);
       },
       "Destination is nil"},
      {"copy to none",
       [](plistDict& n) {
         n.SetString("k", "v");
         n.Copy("k", nullptr);
       },
       "Destination is nil"},
      {"move into itself",
       [](plistDict& n) {
         n.child("k")->SetString("x", "1");
         // The first child call adds k, so k is then moved into the node k itself.
         n.Move("k", n.child("k"));
       },
       "Cannot move k into itself"},
  };
  for (const Case& c : cases) {
    // A fresh document per case keeps an earlier error from leaking into the next check, and its
    // root is named root, which the not-an-array messages use.
    doc = std::make_unique<plist>(File(std::string(c.name) + ".plist"));
    c.act(*doc->root);
    EXPECT_TRUE(doc->error) << c.name;
    EXPECT_EQ(doc->errorMessage, c.message) << c.name;
  }
}
