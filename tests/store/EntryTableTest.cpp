#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// Inserts, removals and reads by position in any mix give the order of a plain list of keys.
TEST(EntryTable, AnyMixOfEditsAndReadsKeepsTheOrder) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::srand(seed);
    EntryTable t;
    std::vector<std::string> stored;  // stored order
    for (int step = 0; step < 3000; ++step) {
      const int op = std::rand() % 10;
      if (op < 4) {
        const std::string k = std::rand() % 6 == 0 ? "x" + std::to_string(std::rand() % 50)
                                                   : std::to_string(std::rand() % (seed % 2 ? 400 : 40));
        if (!t.Find(k)) stored.push_back(k);
        t.Insert(k);
      } else if (op < 7 && !stored.empty()) {
        const std::size_t at = static_cast<std::size_t>(std::rand()) % stored.size();
        EXPECT_TRUE(t.Erase(stored[at]));
        stored.erase(stored.begin() + static_cast<std::ptrdiff_t>(at));
      } else if (!stored.empty()) {
        // Array order: elements ascending, then the other keys in stored order.
        std::vector<std::string> arrayOrder;
        for (const auto& k : stored)
          if (EntryTable::ElementNumber(k) >= 0) arrayOrder.push_back(k);
        std::sort(arrayOrder.begin(), arrayOrder.end(), [](const std::string& a, const std::string& b) {
          return EntryTable::ElementNumber(a) < EntryTable::ElementNumber(b);
        });
        for (const auto& k : stored)
          if (EntryTable::ElementNumber(k) < 0) arrayOrder.push_back(k);
        const std::size_t at = static_cast<std::size_t>(std::rand()) % stored.size();
        ASSERT_EQ(t.KeyAt(at, true), arrayOrder[at]);
        if (at + 1 < stored.size()) {
          ASSERT_EQ(t.KeyAt(at + 1, true), arrayOrder[at + 1]);
        }
        stored = arrayOrder;  // the table now holds its keys in array order
      }
      ASSERT_EQ(t.Count(), stored.size());
    }
  }
}

// Removing the key just read, then storing keys again (some into the places removed keys left at
// the end): every lookup still finds exactly the keys stored, in their order.
TEST(EntryTable, RemovingTheKeyJustReadKeepsLookupsRight) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::srand(seed);
    EntryTable t;
    std::vector<std::string> stored;
    const int keys = seed % 2 ? 300 : 30;
    for (int step = 0; step < 4000; ++step) {
      const int op = std::rand() % 10;
      if (op < 4) {
        const std::string k = (std::rand() % 4 ? "k" : "") + std::to_string(std::rand() % keys);
        if (!t.Find(k)) stored.push_back(k);
        t.Insert(k).value = k;
      } else if (op < 8 && !stored.empty()) {
        // Read near the end half of the time, so that removals free the last places.
        const std::size_t at =
            op < 6 ? static_cast<std::size_t>(std::rand()) % stored.size() : stored.size() - 1;
        const std::string k = t.KeyAt(at, false);
        ASSERT_EQ(k, stored[at]);
        EXPECT_TRUE(t.Erase(k));
        EXPECT_FALSE(t.Erase(k));
        stored.erase(stored.begin() + static_cast<std::ptrdiff_t>(at));
      } else {
        for (int i = 0; i < keys; ++i)
          for (const std::string& k : {"k" + std::to_string(i), std::to_string(i)}) {
            const Entry* e = t.Find(k);
            const bool there = std::find(stored.begin(), stored.end(), k) != stored.end();
            ASSERT_EQ(e != nullptr, there) << k;
            if (e) {
              ASSERT_EQ(e->value, k);
            }
          }
        ASSERT_EQ(Order(t, false), stored);
      }
      ASSERT_EQ(t.Count(), stored.size());
    }
  }
}

// Walking the keys while removing some of them, as a cursor over a node does.
TEST(EntryTable, WalkingWhileRemoving) {
  EntryTable t;
  for (int i = 0; i < 1000; ++i) t.Insert("k" + std::to_string(i));
  std::vector<std::string> kept;
  for (std::size_t at = 0; at < t.Count();) {
    const std::string k = t.KeyAt(at, false);
    if (std::stoi(k.substr(1)) % 3 != 0) {
      t.Erase(k);
    } else {
      kept.push_back(k);
      ++at;
    }
  }
  ASSERT_EQ(kept.size(), 334u);
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(t.KeyAt(i, false), "k" + std::to_string(3 * i));
}
