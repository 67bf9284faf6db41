#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/EntryTable.h"

namespace {
std::vector<std::string> Order(EntryTable& t, bool arrayOrder) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < t.Count(); ++i) out.push_back(t.KeyAt(i, arrayOrder));
  return out;
}
}  // namespace

TEST(EntryTable, KeepsFirstStoredOrderAcrossGrowthAndRemoval) {
  EntryTable t;
  std::vector<std::string> expected;
  for (int i = 0; i < 200; ++i) {  // past the size where lookups start using the index
    const std::string k = "k" + std::to_string(i);
    t.Insert(k).value = std::to_string(i);
    expected.push_back(k);
  }
  t.Insert("k5").value = "again";  // keeps its place
  EXPECT_EQ(Order(t, false), expected);
  for (int i = 0; i < 200; i += 2) EXPECT_TRUE(t.Erase("k" + std::to_string(i)));
  EXPECT_FALSE(t.Erase("k0"));
  t.Insert("k0");  // a removed key comes back at the end
  std::vector<std::string> after;
  for (int i = 1; i < 200; i += 2) after.push_back("k" + std::to_string(i));
  after.push_back("k0");
  EXPECT_EQ(Order(t, false), after);
  EXPECT_EQ(t.Find("k5")->value, "again");
  EXPECT_EQ(t.Find("k4"), nullptr);
  EXPECT_EQ(t.Count(), 101u);
}

TEST(EntryTable, ArrayOrderPutsElementNumbersFirstAndAscending) {
  struct Case {
    std::vector<std::string> stored;
    std::vector<std::string> arrayOrder;
  };
  const Case cases[] = {
      {{"0", "1", "2"}, {"0", "1", "2"}},
      {{"2", "0", "10", "1"}, {"0", "1", "2", "10"}},
      {{"x", "1", "0", "y"}, {"0", "1", "x", "y"}},
      {{"01", "1", "-1"}, {"1", "01", "-1"}},  // only plain decimal numbers are elements
  };
  for (const Case& c : cases) {
    EntryTable t;
    for (const auto& k : c.stored) t.Insert(k);
    EXPECT_EQ(Order(t, false), c.stored);
    EXPECT_EQ(Order(t, true), c.arrayOrder);
  }
}

TEST(EntryTable, ElementNumbers) {
  EXPECT_EQ(EntryTable::ElementNumber("0"), 0);
  EXPECT_EQ(EntryTable::ElementNumber("42"), 42);
  EXPECT_EQ(EntryTable::ElementNumber("042"), -1);
  EXPECT_EQ(EntryTable::ElementNumber(""), -1);
  EXPECT_EQ(EntryTable::ElementNumber("4a"), -1);
  EXPECT_EQ(EntryTable::ElementNumber("-1"), -1);
}
