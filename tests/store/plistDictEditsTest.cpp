// Tree edits: appends, copy and move, rename, removal.
#include <functional>

#include "tests/store/StoreTestSupport.h"

namespace {
// The element values of an array node in key order.
std::vector<std::string> Elements(plistDict& a) {
  std::vector<std::string> out;
  // Scalar elements appear as their stored text; container elements, which have no entry in
  // `values`, appear as their type in angle brackets, such as "<dict>".
  for (const auto& k : Keys(a))
    out.push_back(a.values.HasKey(k) ? a.values.Value(k) : "<" + a.GetType(k) + ">");
  return out;
}
}  // namespace

// Fixture that adds an empty array "list" under the root, so the root starts with that one key.
class EditsTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    root->AddArray("list");
    list = root->child("list");
  }
  // The flag of element `q`: "-" none, "0" not returned, "1" returned.
  static std::string Flag(plistDict& a, int q) {
    const std::string k = std::to_string(q);
    // The searched map is keyed by element position, the same keys as the elements.
    return a.searched.HasKey(k) ? (a.searched.Value(k) ? "1" : "0") : "-";
  }
  Ref<plistDict> list;
};

// Each append on an array node stores the value under the key equal to the current element count,
// sets indexOf to that position and sets no searched flag; a colour is stored as six hex digits
// (RGB 255, 0, 10 gives "FF000A") and a date as UTC ISO text.
TEST_F(EditsTest, AppendsStoreTheNextElement) {
  struct Case {
    std::function<void(plistDict&)> append;
    const char* type;
    const char* text;
  };
  const std::vector<Case> cases = {
      {[](plistDict& a) { a.AppendString("x"); }, "string", "x"},
      {[](plistDict& a) { a.AppendBoolean(false); }, "boolean", "false"},
      {[](plistDict& a) { a.AppendInteger(-5); }, "integer", "-5"},
      {[](plistDict& a) { a.AppendDouble(2.5); }, "real", "2.5"},
      {[](plistDict& a) { a.AppendColor(RGB(255, 0, 10)); }, "string", "FF000A"},
      {[](plistDict& a) { a.AppendData("AAEC"); }, "data", "AAEC"},
      {[](plistDict& a) { a.AppendDate(Date(2024, 3, 5, 7, 8, 9)); }, "date", "2024-03-05T07:08:09Z"},
  };
  for (const Case& c : cases) {
    // A node with isArray set by hand and no parent or document is enough for the scalar appends.
    auto a = New<plistDict>();
    a->isArray = true;
    c.append(*a);
    EXPECT_EQ(a->indexOf, 0) << c.text;
    EXPECT_EQ(a->GetType("0"), c.type) << c.text;
    EXPECT_EQ(a->values.Value("0"), c.text);
    EXPECT_FALSE(a->searched.HasKey("0"));
    c.append(*a);
    EXPECT_EQ(a->indexOf, 1);
    EXPECT_EQ(Keys(*a), (std::vector<std::string>{"0", "1"}));
  }
}

TEST_F(EditsTest, ContainerAppendsMakeChildNodes) {
  list->AppendString("a");
  list->AppendString("b");
  // AppendDict and AppendArray make child nodes named by their position, with the array as their
  // parent.
  list->AppendDict();
  ASSERT_TRUE(list->index(2));
  EXPECT_EQ(list->index(2)->name, "2");
  EXPECT_FALSE(list->index(2)->isArray);
  EXPECT_EQ(list->index(2)->count(), 0);
  list->AppendArray();
  EXPECT_TRUE(list->index(3)->isArray);
  EXPECT_EQ(list->index(3)->parent.lock(), list.shared());
  // An absent date appends nothing and records no error, so the count stays at 4.
  list->AppendDate(std::nullopt);
  EXPECT_EQ(list->count(), 4);
  EXPECT_FALSE(doc->error);
}

TEST_F(EditsTest, AppendingToADictionaryStoresNothing) {
  // The root is a dictionary, so the append is refused and the root still holds only "list".
  root->AppendString("x");
  EXPECT_EQ(doc->errorMessage, "root is not an array");
  EXPECT_EQ(root->count(), 1);
}

TEST_F(EditsTest, CopyCopiesScalarsInTheWritersForm) {
  Ref<plistDict> other = root->child("other");
  root->SetInteger("a", 12);
  // Copy leaves the source in place and stores the same type and text in the destination.
  root->Copy("a", other);
  EXPECT_EQ(other->GetType("a"), "integer");
  EXPECT_EQ(other->values.Value("a"), "12");
  EXPECT_TRUE(root->Exists("a"));
  root->SetData("blob", "AB\rCD");
  root->SetReal("r", 2.50);
  root->SetDate("when", Date(2024, 3, 5, 7, 8, 9));
  root->SetBoolean("b", false);
  // Values are copied in the form the writer uses: the real 2.50 becomes "2.5", and data keeps its
  // carriage return.
  for (const char* k : {"blob", "r", "when", "b"}) root->Copy(k, other);
  EXPECT_EQ(other->values.Value("blob"), "AB\rCD");
  EXPECT_EQ(other->GetType("blob"), "data");
  EXPECT_EQ(other->values.Value("r"), "2.5");
  EXPECT_EQ(other->values.Value("when"), "2024-03-05T07:08:09Z");
  EXPECT_EQ(other->values.Value("b"), "false");
  EXPECT_FALSE(doc->error);
}

TEST_F(EditsTest, CopyCopiesAContainerWithEverythingBelowIt) {
  Ref<plistDict> src = root->child("src");
  src->SetString("title", "t");
  src->AddArray("names");
  for (const char* s : {"x", "y", "z"}) src->child("names")->AppendString(s);
  src->child("inner")->SetInteger("n", 1);
  Ref<plistDict> dest = root->child("dest");
  // A container is copied whole, keeping its key order, and the copied children have the copy as
  // their parent.
  root->Copy("src", dest);
  Ref<plistDict> copy = dest->child("src");
  ASSERT_TRUE(copy);
  EXPECT_EQ(Keys(*copy), (std::vector<std::string>{"title", "names", "inner"}));
  EXPECT_EQ(copy->GetType("names"), "array");
  EXPECT_EQ(Elements(*copy->child("names")), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(copy->child("inner")->GetInteger("n"), 1);
  EXPECT_EQ(copy->child("names")->parent.lock(), copy.shared());
  EXPECT_EQ(Keys(*src), Keys(*copy));  // the source is unchanged
  EXPECT_FALSE(doc->error);
}

TEST_F(EditsTest, CopyIntoAnArrayAddsOneElement) {
  list->AppendString("first");
  root->SetString("s", "v");
  root->child("d")->SetString("k", "v");
  // Into an array, Copy appends under the next position whatever the source key: "s" becomes
  // element "1" and the dictionary "d" element "2".
  root->Copy("s", list);
  root->Copy("d", list);
  EXPECT_EQ(Keys(*list), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(list->values.Value("1"), "v");
  ASSERT_TRUE(list->index(2));
  EXPECT_EQ(list->index(2)->GetString("k"), "v");
}

TEST_F(EditsTest, CopyOfEmptyContainersMakesEmptyContainers) {
  root->AddChild("emptyDict");
  root->AddArray("emptyList");
  Ref<plistDict> dest = root->child("dest");
  root->Copy("emptyDict", dest);
  root->Copy("emptyList", dest);
  EXPECT_EQ(dest->GetType("emptyDict"), "dict");
  EXPECT_EQ(dest->GetType("emptyList"), "array");
  EXPECT_TRUE(dest->child("emptyList")->isArray);
  EXPECT_FALSE(doc->error);
}

TEST_F(EditsTest, MoveWithANewName) {
  Ref<plistDict> other = root->child("other");
  root->SetString("a", "v");
  // Move copies the entry to the destination, under the new name when one is given, and then
  // removes it from the source.
  root->Move("a", other, true, "b");
  EXPECT_EQ(other->GetString("b"), "v");
  EXPECT_FALSE(root->Exists("a"));
  root->SetString("c", "w");
  root->Move("c", other);
  EXPECT_EQ(other->GetString("c"), "w");
  EXPECT_FALSE(root->Exists("c"));
}

TEST_F(EditsTest, MoveOrCopyWithoutDestinationOrSourceChangesNothing) {
  root->SetString("a", "v");
  // A null destination and a missing key each record a message and leave the source entry
  // untouched.
  root->Move("a", nullptr);
  EXPECT_EQ(doc->errorMessage, "Destination is nil");
  root->Move("missing", root->child("d"));
  EXPECT_EQ(doc->errorMessage, "Source does not exist.");
  EXPECT_EQ(root->GetString("a"), "v");
}

// When the copy stores nothing, the source stays where it is.
TEST_F(EditsTest, AMoveThatCopiesNothingKeepsTheSource) {
  // Each case leaves a conflicting entry "k" in the destination, so the copy half of the move
  // fails and the removal half must not run.
  struct Case {
    const char* name;
    const char* source;  // the source node's entries, as the reader takes them
    std::function<void(plistDict& dest)> setUpDestination;
    const char* message;  // what stays recorded; nullptr for a recorded success
  };
  const std::vector<Case> cases = {
      {"setter refuses", "<key>k</key><string>v</string>", [](plistDict& d) { d.SetInteger("k", 1); },
       "Type Mismatch: k is a integer"},
      {"container onto scalar", "<key>k</key>\n<dict>\n<key>x</key><string>1</string>\n</dict>",
       [](plistDict& d) { d.SetString("k", "v"); }, "Child exists: k already exists"},
  };
  for (const Case& c : cases) {
    Ref<plistDict> src = root->child(std::string("src ") + c.name);
    // The source is filled through the reader; the text ends with "</dict>" to close the
    // dictionary the reader is taken to be inside.
    src->Load(TextInputStream::FromText(std::string(c.source) + "\n</dict>\n"), src->name, false, root.raw(),
              doc.get(), true);
    Ref<plistDict> dest = root->child(std::string("dest ") + c.name);
    c.setUpDestination(*dest);
    const std::string typeBefore = src->GetType("k");
    src->Move("k", dest);
    EXPECT_TRUE(src->Exists("k")) << c.name;
    EXPECT_EQ(src->GetType("k"), typeBefore) << c.name;
    // An error stays recorded only in cases that give a message.
    EXPECT_EQ(doc->error, c.message != nullptr) << c.name;
    if (c.message) {
      EXPECT_EQ(doc->errorMessage, c.message) << c.name;
    }
  }
}

TEST_F(EditsTest, AContainerCannotMoveIntoItselfOrBelowItself) {
  Ref<plistDict> a = root->child("a");
  Ref<plistDict> below = a->child("b")->child("c");
  a->SetString("keep", "1");
  // Moving a container into a node below it, into itself, or copying it onto its own parent under
  // the same name are each refused with the same message, and nothing is moved.
  root->Move("a", below);
  EXPECT_EQ(doc->errorMessage, "Cannot move a into itself");
  root->Move("a", a);
  EXPECT_EQ(doc->errorMessage, "Cannot move a into itself");
  root->Copy("a", root);  // onto itself under the same name
  EXPECT_EQ(doc->errorMessage, "Cannot move a into itself");
  EXPECT_EQ(root->child("a"), a);
  EXPECT_EQ(Keys(*a), (std::vector<std::string>{"b", "keep"}));
  EXPECT_EQ(below->count(), 0);
  root->SetString("s", "v");
  // A scalar moved into the node that already holds it stays where it is.
  root->Move("s", root);
  EXPECT_EQ(root->GetString("s"), "v");
}

TEST_F(EditsTest, RenameMovesTheEntryToTheEndOfTheKeyOrder) {
  root->SetString("a", "1");
  root->child("sub")->SetString("x", "y");
  root->SetString("z", "2");
  // Rename removes the entry and stores it again, so it goes to the end of the key order: list,
  // sub, z, b.
  root->Rename("a", "b");
  EXPECT_EQ(Keys(*root), (std::vector<std::string>{"list", "sub", "z", "b"}));
  EXPECT_EQ(root->GetString("b"), "1");
  root->Rename("sub", "moved");
  EXPECT_EQ(root->child("moved")->GetString("x"), "y");
  EXPECT_FALSE(root->Exists("sub"));
  // Renaming onto a key that exists is refused and keeps the source; a missing source records its
  // own message.
  root->Rename("z", "b");
  EXPECT_EQ(doc->errorMessage, "Key b already exists.");
  EXPECT_EQ(root->GetString("z"), "2");
  root->Rename("nope", "c");
  EXPECT_EQ(doc->errorMessage, "Source does not exist.");
}

TEST_F(EditsTest, RenameInAnArrayMovesTheElementToTheEnd) {
  for (const char* s : {"x", "y", "z"}) list->AppendString(s);
  // In an array the new name is not kept: the element goes to the end and the keys are numbered 0
  // to 2 again, so "x" does not exist.
  list->Rename("0", "x");
  EXPECT_EQ(Elements(*list), (std::vector<std::string>{"y", "z", "x"}));
  EXPECT_EQ(Keys(*list), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_FALSE(list->Exists("x"));
}

TEST_F(EditsTest, RemoveByKey) {
  root->SetString("a", "v");
  root->child("d")->SetString("x", "y");
  root->SetInteger("n", 1);
  // This append fails on the dictionary root and records the message the last assertion reads.
  root->AppendString("fails");
  root->Remove("a");
  root->Remove("d");
  // An unknown key is passed over without recording anything.
  root->Remove("never");
  EXPECT_EQ(Keys(*root), (std::vector<std::string>{"list", "n"}));
  // The one child node left is "list".
  EXPECT_EQ(root->ChildNodeCount(), 1u);
  EXPECT_EQ(doc->errorMessage, "root is not an array");  // removal by key records nothing
}

TEST_F(EditsTest, RemoveByPositionMovesLaterElementsDown) {
  struct Case {
    std::function<void(plistDict&)> remove;
    std::vector<std::string> left;
    const char* message;
  };
  // Positions can be given as an integer, a digit string or a double (1.9 removes element 1, as
  // the cases show); positions outside 0..2 record "Subscript out of range" and remove nothing.
  const std::vector<Case> cases = {
      {[](plistDict& a) { a.Remove(1); }, {"x", "z"}, ""},
      {[](plistDict& a) { a.Remove("1"); }, {"x", "z"}, ""},
      {[](plistDict& a) { a.Remove(1.9); }, {"x", "z"}, ""},
      {[](plistDict& a) { a.Remove(0); }, {"y", "z"}, ""},
      {[](plistDict& a) { a.Remove(2); }, {"x", "y"}, ""},
      {[](plistDict& a) { a.Remove(3); }, {"x", "y", "z"}, "Subscript out of range"},
      {[](plistDict& a) { a.Remove(-1); }, {"x", "y", "z"}, "Subscript out of range"},
  };
  for (const Case& c : cases) {
    // The array is rebuilt with x, y, z for each case.
    root->Remove("list");
    root->AddArray("list");
    Ref<plistDict> a = root->child("list");
    for (const char* s : {"x", "y", "z"}) a->AppendString(s);
    c.remove(*a);
    EXPECT_EQ(Elements(*a), c.left);
    // The error flag is set exactly when the case expects a non-empty message.
    EXPECT_EQ(doc->error, *c.message != 0);
    EXPECT_EQ(doc->errorMessage, c.message);
    // The next append lands at the end, so the element count dropped with the removal.
    a->AppendString("w");
    EXPECT_EQ(Elements(*a).back(), "w");
  }
  // Removal by position on the dictionary root is refused with the not-an-array message.
  root->Remove(0);
  EXPECT_EQ(doc->errorMessage, "root is not an array");
}

// Container elements keep their nodes under their new keys; the removed element's node goes.
TEST_F(EditsTest, RemoveByPositionKeepsNodesWithTheirElements) {
  // The list is s0, a dictionary, s2, an array and a dictionary; removing place 1 drops the first
  // dictionary's node and moves every later element down by one.
  list->AppendString("s0");
  list->AppendDict();
  list->index(1)->SetString("name", "one");
  list->AppendString("s2");
  list->AppendArray();
  list->index(3)->AppendString("three");
  list->AppendDict();
  list->index(4)->SetString("name", "four");
  list->Remove(1);
  EXPECT_EQ(list->count(), 4);
  // Two child nodes remain, the array now at "2" and the dictionary now at "3", each renamed to
  // its new place.
  EXPECT_EQ(list->ChildNodeCount(), 2u);
  EXPECT_EQ(list->values.Value("1"), "s2");
  EXPECT_FALSE(list->values.HasKey("2"));
  ASSERT_TRUE(list->index(2));
  EXPECT_EQ(list->index(2)->name, "2");
  EXPECT_EQ(list->index(2)->values.Value("0"), "three");
  ASSERT_TRUE(list->index(3));
  EXPECT_EQ(list->index(3)->GetString("name"), "four");
  EXPECT_TRUE(list->index(4).IsNil());
  // At level 0 the elements are written in order without a leading tab, and the contents of
  // containers one tab deeper.
  EXPECT_EQ(Written(*list, 0),
            "<string>s0</string>\n<string>s2</string>\n<array>\n\t<string>three</string>\n</array>\n"
            "<dict>\n\t<key>name</key>\n\t<string>four</string>\n</dict>\n");
}

TEST_F(EditsTest, ArrayElementsStayInPositionOrderWhateverOrderTheyWereStored) {
  list->AppendString("a");
  // Storing under key "3" with a setter leaves place 1 empty, and the next append uses the element
  // count, 2, as its key.
  list->SetString("3", "d");  // a setter may leave a gap
  list->AppendString("b");    // under "2", the element count
  EXPECT_EQ(Keys(*list), (std::vector<std::string>{"0", "2", "3"}));
  // Keys and written output both follow numeric position order, not the order of storing.
  EXPECT_EQ(Written(*list, 0), "<string>a</string>\n<string>b</string>\n<string>d</string>\n");
}

TEST_F(EditsTest, MovingANumericKeyOutOfADictionaryKeepsTheSource) {
  root->SetString("2011", "year");
  Ref<plistDict> other = root->child("other");
  // The copy arrives in "other", but the source entry stays and the not-an-array message is
  // recorded.
  root->Move("2011", other);
  EXPECT_EQ(doc->errorMessage, "root is not an array");
  EXPECT_EQ(other->GetString("2011"), "year");
  EXPECT_TRUE(root->Exists("2011"));
}

// Removals at random places against a plain list: values and nodes move down, each node is
// named by its new place, and the search flags stay with the places; in an array of elements
// only and in one that holds another key too.
TEST_F(EditsTest, RemovalsByPositionMatchAPlainList) {
  for (const bool otherKey : {false, true}) {
    SCOPED_TRACE(otherKey);
    // The fixed seed makes the sequence of removal places the same on every run.
    std::srand(7);
    root->Remove("list");
    root->AddArray("list");
    Ref<plistDict> a = root->child("list");
    std::vector<std::string> values;
    for (int i = 0; i < 60; ++i) {
      // Every third element (i % 3 == 0) is a dictionary holding "v"; the rest are strings, so "s"
      // matches only the strings.
      values.push_back((i % 3 ? "s" : "d") + std::to_string(i));
      if (i % 3) {
        a->AppendString(values.back());
      } else {
        a->AppendDict();
        a->index(i)->SetString("v", values.back());
      }
    }
    if (otherKey) a->SetString("x", "other");
    // Find plus 14 FindNext calls return the first 15 strings in order, and the flags of every
    // place are recorded before any removal.
    doc->Find("s");  // the first 15 strings returned, the others not
    for (int i = 0; i < 14; ++i) doc->FindNext("s");
    std::vector<std::string> flags;
    for (int q = 0; q < 60; ++q) flags.push_back(Flag(*a, q));
    for (int round = 0; round < 40; ++round) {
      const int at = std::rand() % static_cast<int>(values.size());
      a->Remove(at);
      values.erase(values.begin() + at);
      // The flags belong to places, not to elements, so the model only loses its last place.
      flags.pop_back();
      for (int q = 0; q < static_cast<int>(values.size()); ++q) {
        const Ref<plistDict> node = a->index(q);
        // A dictionary element is read through its node, a string through its position key.
        ASSERT_EQ(node ? node->GetString("v") : a->GetString(std::to_string(q)), values[q]) << q;
        if (node) {
          ASSERT_EQ(node->name, std::to_string(q));
        }
        ASSERT_EQ(Flag(*a, q), flags[q]) << q;
      }
      // The count also holds "x" when that key is stored.
      ASSERT_EQ(a->count(), static_cast<int>(values.size()) + otherKey);
    }
    // Without "x" the getter gives an empty string.
    EXPECT_EQ(a->GetString("x"), otherKey ? "other" : "");
  }
}

// Appends, removals at the ends and in the middle, searches, renames of child nodes and reads in
// any mix, against a plain list that renames every later node at each removal: a node reads as
// its place however many removals came before the read, a name set by hand stays until an
// element before it goes, a removed node keeps its last number, the flag of a new place starts
// unset, and all of it stays so once another key is stored or the array is gone.
TEST_F(EditsTest, AnyMixOfArrayEditsMatchesAPlainList) {
  // One element of the model: its value, its node when it is a dictionary, and the name that node
  // should have.
  struct Element {
    std::string value;
    Ref<plistDict> node;  // dicts only
    std::string name;
  };
  // Twelve seeds, each a fresh array and a separate run of 400 random steps.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::srand(seed);
    root->Remove("list");
    root->AddArray("list");
    Ref<plistDict> a = root->child("list");
    std::vector<Element> model;
    std::vector<std::string> flags;  // by place
    std::vector<Element> removed;    // nodes still held after their removal
    bool otherKey = false, searched = false;
    const auto check = [&] {
      // check compares count, nodes, values, node names and flags for every place, then the names
      // of removed nodes still held.
      ASSERT_EQ(a->count(), static_cast<int>(model.size()) + otherKey);
      for (std::size_t q = 0; q < model.size(); ++q) {
        const Element& e = model[q];
        const Ref<plistDict> node = a->index(static_cast<int>(q));
        ASSERT_EQ(node.raw(), e.node.raw()) << q;
        ASSERT_EQ(node ? node->GetString("v") : a->GetString(std::to_string(q)), e.value) << q;
        if (node) {
          ASSERT_EQ(node->name, e.name) << q;
        }
        ASSERT_EQ(Flag(*a, static_cast<int>(q)), flags[q]) << q;
      }
      for (const Element& e : removed) ASSERT_EQ(e.node->name, e.name);
    };
    // Models one removal: every later node is renamed to its new place, about half of the removed
    // nodes are kept to check they keep their last name, and the last place's flag goes.
    const auto remove = [&](int at) {
      a->Remove(at);
      if (model[at].node && std::rand() % 2) removed.push_back(model[at]);
      model.erase(model.begin() + at);
      for (std::size_t q = static_cast<std::size_t>(at); q < model.size(); ++q)
        if (model[q].node) model[q].name = std::to_string(q);
      flags.pop_back();
    };
    for (int step = 0; step < 400; ++step) {
      // Ops 0-3 append (odd a string, even a dictionary), 4-7 remove at the first, last, middle or
      // a random place, 8 searches, 9 renames a node by hand, 10 may store another key, and 11 or
      // an ineligible 10 checks.
      const int op = std::rand() % 12;
      const int n = static_cast<int>(model.size());
      // An empty array can only be appended to.
      if (op < 4 || n == 0) {
        if (otherKey) continue;  // an append would go under the count, which counts "x" too
        const std::string value = (op % 2 ? "s" : "d") + std::to_string(step);
        if (op % 2) {
          a->AppendString(value);
          model.push_back({value, nullptr, ""});
        } else {
          a->AppendDict();
          model.push_back({value, a->index(n), std::to_string(n)});
          model.back().node->SetString("v", value);
        }
        // A new place starts with no flag.
        flags.push_back("-");
      } else if (op < 8) {
        remove(op == 4 ? 0 : op == 5 ? n - 1 : op == 6 ? n / 2 : std::rand() % n);
      } else if (op == 8) {
        // The first string not yet returned; a new search first sets every string's flag to 0.
        const bool found = searched ? doc->FindNext("s") : doc->Find("s");
        for (std::size_t q = 0; q < model.size() && !searched; ++q)
          if (!model[q].node) flags[q] = "0";
        searched = true;
        std::size_t q = 0;
        while (q < model.size() && (model[q].node || flags[q] == "1")) ++q;
        // The search succeeds exactly when some string has not yet been returned.
        ASSERT_EQ(found, q < model.size());
        if (found) flags[q] = "1";
      } else if (op == 9) {
        const int at = std::rand() % n;
        // Only dictionary elements have a node to rename; a string picked here is left alone.
        if (model[at].node) {
          model[at].name = "named " + std::to_string(step);
          model[at].node->name = model[at].name;
        }
      } else if (op == 10 && !otherKey && step > 300 && seed % 2) {
        remove(0);  // the names that follow their places are not read in between
        a->SetString("x", "other");
        otherKey = true;
      } else {
        check();
      }
      // A failed ASSERT inside a lambda only leaves that lambda, so the loop stops here instead.
      ASSERT_FALSE(HasFatalFailure());
    }
    check();
    EXPECT_EQ(Keys(*a).size(), model.size() + otherKey);
    // One more removal renames the nodes after it before the whole array goes.
    if (!model.empty()) remove(0);
    for (const Element& e : model)
      if (e.node) removed.push_back(e);
    root->Remove("list");
    // The document's found-node reference is cleared along with the local one, so the removed
    // nodes are held only by `removed`.
    doc->foundDict = nullptr;
    a = nullptr;  // the array is gone
    // Every kept node still has the name it had last.
    for (const Element& e : removed) ASSERT_EQ(e.node->name, e.name);
  }
}

// Every removal pattern of the edit benchmark, against a plain list: after each removal the keys
// in order, the values, the child nodes' names and the other key of an array are what the list
// says (removing by position renames later elements; a dictionary keeps its keys).
TEST_F(EditsTest, EveryRemovalPatternMatchesAPlainList) {
  // Strings and Dicts are arrays of strings or of dictionary nodes, Dict is a dictionary keyed k0,
  // k1 and so on, and Keyed is a string array that also holds "label" and "box".
  enum class Kind { Strings, Dicts, Dict, Keyed };
  const std::pair<const char*, Kind> kinds[] = {
      {"strings", Kind::Strings}, {"dicts", Kind::Dicts}, {"dict", Kind::Dict}, {"keyed", Kind::Keyed}};
  // The position of removal `i` among `count` elements or keys; -1 walks with the cursor.
  using Where = std::function<int(int i, int count)>;
  // Each pattern maps removal i among count entries to a place; "spread" walks by 7919, so i = 1
  // with 149 left removes place 22, and -1 selects the cursor walk.
  const std::pair<const char*, Where> patterns[] = {
      {"first", [](int, int) { return 0; }},
      {"middle", [](int, int c) { return c / 2; }},
      {"last", [](int, int c) { return c - 1; }},
      {"both ends", [](int i, int c) { return i % 2 ? 0 : c - 1; }},
      {"spread", [](int i, int c) { return i * 7919 % c; }},
      {"spread, read first", [](int i, int c) { return i * 7919 % c; }},
      {"cursor", [](int, int) { return -1; }},
  };
  // Half of the 150 entries are removed in each run.
  constexpr int n = 150;
  for (const auto& [kindName, kind] : kinds)
    for (const auto& [patternName, where] : patterns) {
      SCOPED_TRACE(std::string(kindName) + ", " + patternName);
      root->Remove("list");
      // After the removal child() gives a dictionary node, which Dict uses as it is; every other
      // kind replaces it with an array.
      Ref<plistDict> a = root->child("list");
      if (kind != Kind::Dict) {
        root->Remove("list");
        root->AddArray("list");
        a = root->child("list");
      }
      struct Item {
        std::string key, value;
        Ref<plistDict> node;
      };
      std::vector<Item> model;
      for (int i = 0; i < n; ++i) {
        const std::string v = "v" + std::to_string(i);
        if (kind == Kind::Dict) {
          a->SetString("k" + std::to_string(i), v);
        } else if (kind == Kind::Dicts) {
          a->AppendDict();
          a->index(i)->SetString("v", v);
        } else {
          a->AppendString(v);
        }
        model.push_back({kind == Kind::Dict ? "k" + std::to_string(i) : std::to_string(i), v,
                         kind == Kind::Dicts ? a->index(i) : nullptr});
      }
      // The extra keys come after every position key; "box" is a node that must keep its own name
      // through the removals.
      if (kind == Kind::Keyed) {
        a->SetString("label", "other");
        a->child("box")->SetString("v", "inner");  // a node under another key keeps its name
      }
      const auto check = [&] {
        std::vector<std::string> keys = Keys(*a), expected;
        for (std::size_t q = 0; q < model.size(); ++q)
          expected.push_back(kind == Kind::Dict ? model[q].key : std::to_string(q));
        if (kind == Kind::Keyed) {
          expected.push_back("label");
          expected.push_back("box");
        }
        ASSERT_EQ(keys, expected);
        for (std::size_t q = 0; q < model.size(); ++q) {
          const Item& e = model[q];
          if (e.node) {
            ASSERT_EQ(a->index(static_cast<int>(q)).raw(), e.node.raw()) << q;
            ASSERT_EQ(e.node->name, std::to_string(q)) << q;
            ASSERT_EQ(e.node->GetString("v"), e.value) << q;
          } else {
            ASSERT_EQ(a->GetString(expected[q]), e.value) << q;
          }
        }
        if (kind == Kind::Keyed) {
          ASSERT_EQ(a->GetString("label"), "other");
          ASSERT_EQ(a->child("box")->name, "box");
          ASSERT_EQ(a->child("box")->GetString("v"), "inner");
        }
      };
      // The cursor walk removes every second entry; removing the current key leaves the cursor on
      // the next entry, so q is not advanced then.
      if (where(0, 1) < 0) {  // every second entry, walking with the cursor
        a->MoveFirst();
        for (std::size_t i = 0, q = 0; !a->eof; ++i) {
          const std::string key = a->CurrentKey();
          // The walk ends at eof or once the model's entries are used up, so "label" and "box" are
          // never removed.
          if (a->eof || q >= model.size()) break;
          ASSERT_EQ(key, kind == Kind::Dict ? model[q].key : std::to_string(q));
          if (i % 2) {
            a->Remove(key);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(q));
          } else {
            a->MoveNext();
            ++q;
          }
        }
        check();
        continue;
      }
      for (int i = 0; i < n / 2; ++i) {
        const int at = where(i, static_cast<int>(model.size()));
        // This pattern reads the key and value at the place first, to check that a read just
        // before a removal sees the current order.
        if (std::string(patternName) == "spread, read first") {
          const std::string key = a->types.Key(static_cast<std::size_t>(at));
          ASSERT_EQ(key, kind == Kind::Dict ? model[at].key : std::to_string(at));
          if (!model[at].node) {
            ASSERT_EQ(a->values.Value(key), model[at].value);
          }
        }
        // A dictionary removes by the key at that place; the arrays remove by position.
        if (kind == Kind::Dict)
          a->Remove(a->types.Key(static_cast<std::size_t>(at)));
        else
          a->Remove(at);
        model.erase(model.begin() + at);
        // Checked every 15 removals and after the last one.
        if (i % 15 == 0 || i + 1 == n / 2) check();
        ASSERT_FALSE(HasFatalFailure());
      }
      // No removal in any run may record an error.
      EXPECT_FALSE(doc->error) << doc->errorMessage;
    }
}
