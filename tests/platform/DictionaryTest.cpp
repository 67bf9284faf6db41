/*
 * Tests Dictionary's order rules: setting an existing key keeps its place, removing and re-adding
 * a key sends it to the end, missing keys and positions throw, Lookup falls back to a default, and
 * positions stay dense after many removals.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Dictionary.h"

TEST(Dictionary, KeepsFirstInsertionOrderAndMovesReAddedKeysToTheEnd) {
  Dictionary<std::string, int> d;
  d.SetValue("b", 1);
  d.SetValue("a", 2);
  d.SetValue("c", 3);
  d.SetValue("b", 4);  // keeps its place
  EXPECT_EQ(d.Keys(), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(d.Value("b"), 4);
  d.Remove("b");
  // The key was removed first, so setting it again counts as a new insertion and goes last.
  d.SetValue("b", 5);
  EXPECT_EQ(d.Keys(), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(d.Key(2), "b");
  EXPECT_EQ(d.ValueAt(0), 2);
}

TEST(Dictionary, MissingKeysAndPositionsThrow) {
  Dictionary<std::string, int> d;
  EXPECT_THROW(d.Value("x"), KeyNotFoundException);
  EXPECT_THROW(d.Remove("x"), KeyNotFoundException);
  EXPECT_THROW(d.Key(0), OutOfBoundsException);
  EXPECT_EQ(d.Lookup("x", 7), 7);
}

TEST(Dictionary, PositionsStayRightAcrossManyRemovals) {
  Dictionary<int, int> d;
  for (int i = 0; i < 100; ++i) d.SetValue(i, i * 10);
  // This removes 0, 3, …, 99, which is 34 keys, leaving 66, and each later key's position must
  // shift down.
  for (int i = 0; i < 100; i += 3) d.Remove(i);
  std::vector<int> expected;
  for (int i = 0; i < 100; ++i)
    if (i % 3 != 0) expected.push_back(i);
  ASSERT_EQ(d.Count(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(d.Key(i), expected[i]);
    EXPECT_EQ(d.Value(expected[i]), expected[i] * 10);
  }
}
