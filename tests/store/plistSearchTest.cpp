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

TEST_F(SearchTest, ClearSearchFlagsEveryScalarBelowANode) {
  doc->Find("ab");
  Ref<plistDict> inner = root->child("inner");
  EXPECT_FALSE(inner->searched.HasKey("n") && inner->searched.Value("n"));
  doc->FindNext("ab");
  EXPECT_TRUE(inner->searched.Value("deep"));
  doc->ClearSearch(root);
  EXPECT_FALSE(inner->searched.Value("deep"));
  EXPECT_FALSE(root->child("list")->searched.Value("0"));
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
