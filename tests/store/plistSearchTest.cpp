// The document's search over the values of its tree.
#include "tests/store/StoreTestSupport.h"

class SearchTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    root->SetString("first", "xaby");
    root->SetString("abKey", "nothing");
    Ref<plistDict> inner = root->child("inner");
    inner->SetString("deep", "ab");
    inner->SetInteger("n", 12);
    root->AddArray("list");
    root->child("list")->AppendString("cd and ab");
    root->SetString("last", "cdcd");
  }
  std::string Hit() const { return doc->foundKey + "=" + doc->foundValue + " (" + doc->foundType + ")"; }
};

TEST_F(SearchTest, FindAndFindNextReturnEachMatchOnceInDepthFirstKeyOrder) {
  ASSERT_TRUE(doc->Find("ab"));
  EXPECT_EQ(Hit(), "first=xaby (string)");
  EXPECT_EQ(doc->foundDict, root);
  ASSERT_TRUE(doc->FindNext("ab"));
  EXPECT_EQ(Hit(), "deep=ab (string)");
  EXPECT_EQ(doc->foundDict, root->child("inner"));
  ASSERT_TRUE(doc->FindNext("ab"));
  EXPECT_EQ(Hit(), "0=cd and ab (string)");
  EXPECT_FALSE(doc->FindNext("ab"));
  EXPECT_EQ(Hit(), "0=cd and ab (string)");  // the last hit stays

  ASSERT_TRUE(doc->FindNext("cd"));  // another text starts over
  EXPECT_EQ(Hit(), "0=cd and ab (string)");
  ASSERT_TRUE(doc->FindNext("cd"));
  EXPECT_EQ(Hit(), "last=cdcd (string)");
  EXPECT_FALSE(doc->FindNext("cd"));
}

TEST_F(SearchTest, NumbersAreSearchedAsTheirText) {
  ASSERT_TRUE(doc->Find("12"));
  EXPECT_EQ(Hit(), "n=12 (integer)");
}

TEST_F(SearchTest, NoMatchLeavesTheFoundFieldsEmpty) {
  doc->Find("ab");
  EXPECT_FALSE(doc->Find("zz"));
  EXPECT_TRUE(doc->foundDict.IsNil());
  EXPECT_EQ(Hit(), "= ()");
  EXPECT_FALSE(doc->Find("abKey"));  // keys are never matched
  EXPECT_FALSE(doc->Find("array"));  // nor containers themselves
}

TEST_F(SearchTest, ARewrittenEntryCanBeFoundAgain) {
  ASSERT_TRUE(doc->Find("ab"));
  root->SetString("first", "ab again");
  ASSERT_TRUE(doc->FindNext("ab"));
  EXPECT_EQ(Hit(), "first=ab again (string)");
}

// Every scalar of the tree is returned once, so that each flag is set, then cleared; a new search
// clears the flags of the one before it.
TEST_F(SearchTest, ClearSearchFlagsEveryScalarBelowANode) {
  const auto flags = [this] {
    std::vector<std::string> out;
    for (const Ref<plistDict>& node : {root, root->child("inner"), root->child("list")})
      for (const std::string& key : Keys(*node))
        if (node->GetType(key) != "dict" && node->GetType(key) != "array")
          out.push_back(key + "=" + (node->searched.Value(key) ? "1" : "0"));
    return out;
  };
  const std::vector<std::string> none = {"first=0", "abKey=0", "last=0", "deep=0", "n=0", "0=0"};
  ASSERT_TRUE(doc->Find(""));
  while (doc->FindNext("")) {
  }
  EXPECT_EQ(flags(), (std::vector<std::string>{"first=1", "abKey=1", "last=1", "deep=1", "n=1", "0=1"}));
  EXPECT_TRUE(doc->Find("12"));
  EXPECT_EQ(flags(), (std::vector<std::string>{"first=0", "abKey=0", "last=0", "deep=0", "n=1", "0=0"}));
  doc->ClearSearch(root);
  EXPECT_EQ(flags(), none);
  doc->Find("");
  doc->ClearSearch(root->child("inner"));  // only below the node
  EXPECT_EQ(flags(), (std::vector<std::string>{"first=1", "abKey=0", "last=0", "deep=0", "n=0", "0=0"}));
}

// Removing an element moves the later ones down; the entries already returned stay returned.
TEST_F(SearchTest, RemovalByPositionKeepsWhatTheSearchReturned) {
  Ref<plistDict> list = root->child("list");
  list->AppendString("ab two");
  list->AppendString("ab three");
  ASSERT_TRUE(doc->Find("ab"));
  while (doc->FindNext("ab")) {
  }
  list->Remove(0);
  EXPECT_FALSE(doc->FindNext("ab")) << Hit();
  EXPECT_EQ(list->count(), 2);
  EXPECT_EQ(list->GetString("0"), "ab two");
}
