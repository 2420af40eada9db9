/*
 * Exercises the small value helpers: containers keyed by two ids, the profile scope, bit listing,
 * argument copying, text replacing, splitting, lowering and tile numbering. The text helpers are
 * run over tables of input and expected result, and the failure message prints the input so that
 * the bad row can be found. Each test builds its own objects, so the tests may run in any order.
 */
#include "value/ntools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "value/cex.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// As a signed number this would be -1 and sort below 1. Unsigned it is the largest id, which shows
// up a wrong comparison.
constexpr std::uint32_t kNoID = 0xFFFFFFFFu;

TEST(CIDPairSet, UnorderedTreatsBothOrdersAsOnePair) {
  NTZR::CIDPairSet unordered(true);
  NTZR::CIDPairSet ordered(false);
  // Both sets get the same inserts, so the constructor flag alone explains the different answers
  // below.
  for (NTZR::CIDPairSet* set : {&unordered, &ordered}) {
    set->Insert(3, 5);
    set->Insert(kNoID, 1);  // the comparison of ids is unsigned
  }
  EXPECT_TRUE(unordered.Contains(3, 5));
  EXPECT_TRUE(unordered.Contains(5, 3));
  EXPECT_TRUE(unordered.Contains(1, kNoID));
  EXPECT_TRUE(ordered.Contains(3, 5));
  EXPECT_FALSE(ordered.Contains(5, 3));
  EXPECT_FALSE(ordered.Contains(1, kNoID));
}

TEST(CIDPairSet, PairsSharingOneIdStayApart) {
  // Both halves of the 64-bit key count: no two pairs may collide.
  NTZR::CIDPairSet set(false);
  // The three pairs checked below differ from this one in the first half, the second half or both,
  // so a key that dropped or swapped a half would report one of them as present.
  set.Insert(kNoID, 0);
  EXPECT_TRUE(set.Contains(kNoID, 0));
  EXPECT_FALSE(set.Contains(0, kNoID));
  EXPECT_FALSE(set.Contains(kNoID, kNoID));
  EXPECT_FALSE(set.Contains(0, 0));
  set.Insert(kNoID, 0);  // a second insert changes nothing
  EXPECT_TRUE(set.Contains(kNoID, 0));
}

TEST(CIDPairMap, FirstInsertedValueStays) {
  NTZR::CIDPairMap map(false);
  map.Insert(1, 2, 7);
  map.Insert(1, 2, 9);
  // In an ordered map (2, 1) is an entry of its own and leaves the 7 under (1, 2) untouched.
  map.Insert(2, 1, 4);
  ASSERT_NE(map.Find(1, 2), map.End());
  EXPECT_EQ(map.Find(1, 2)->second, 7);
  EXPECT_EQ(map.Find(2, 1)->second, 4);
  EXPECT_EQ(map.Find(1, 3), map.End());
}

TEST(CIDPairMap, UnorderedFindsEitherOrderAndAllowsChanges) {
  NTZR::CIDPairMap map(true);
  map.Insert(8, 3, 1);
  map.Insert(3, 8, 2);  // the same pair: keeps 1
  auto entry = map.Find(3, 8);
  ASSERT_NE(entry, map.End());
  EXPECT_EQ(entry->second, 1);
  // The iterator gives access to the stored value itself, so the const lookup in the other order
  // must see the 5.
  entry->second = 5;
  const NTZR::CIDPairMap& constMap = map;
  ASSERT_NE(constMap.Find(8, 3), constMap.End());
  EXPECT_EQ(constMap.Find(8, 3)->second, 5);
}

TEST(CProfileScope, RecordsWhereItStandsAndTheClock) {
  // The clock is read on both sides of the construction. Its ticks are coarse and all three
  // readings may be equal, hence the inclusive comparisons.
  const std::clock_t before = std::clock();
  NTZR::CProfileScope scope("cmeshuv.cpp", 42, "Build", 2);
  const std::clock_t after = std::clock();
  // Stop gets a different line, 50, while GetLine must go on reporting 42, where the scope began.
  scope.Stop("cmeshuv.cpp", 50);
  EXPECT_EQ(scope.GetFile(), "cmeshuv.cpp");
  EXPECT_EQ(scope.GetLine(), 42);
  EXPECT_EQ(scope.GetText(), "Build");
  EXPECT_EQ(scope.GetLevel(), 2);
  EXPECT_GE(scope.GetStartClock(), before);
  EXPECT_LE(scope.GetStartClock(), after);
}

TEST(BitsToString, ListsSetBitsInIncreasingOrder) {
  std::string all;
  for (int bit = 0; bit < 32; ++bit) all += std::to_string(bit) + " ";
  // Each number is followed by a blank, the last one too: 41 is 1 + 8 + 32, so bits 0, 3 and 5
  // give "0 3 5 ".
  const struct {
    std::uint32_t mask;
    std::string text;
  } cases[] = {
      {0u, ""}, {1u, "0 "}, {41u, "0 3 5 "}, {0x80000000u, "31 "}, {0xFFFFFFFFu, all},
  };
  for (const auto& c : cases) EXPECT_EQ(NTZR::BitsToString(c.mask), c.text) << c.mask;
}

TEST(ArgvToStrings, CopiesEachArgumentInOrder) {
  char program[] = "/opt/tessora/Tessora";
  char flag[] = "-cf";
  char empty[] = "";
  char* values[] = {program, flag, empty, nullptr};
  EXPECT_THAT(NTZR::ArgvToStrings(3, values), ElementsAre("/opt/tessora/Tessora", "-cf", ""));
  EXPECT_THAT(NTZR::ArgvToStrings(0, values), IsEmpty());
  // With a negative count the null array must not be read at all.
  EXPECT_THAT(NTZR::ArgvToStrings(-1, nullptr), IsEmpty());
}

TEST(ReplaceAll, ReplacesEveryOccurrenceLeftToRight) {
  const struct {
    std::string text, from, to, expected;
  } cases[] = {
      {"line one\nline two\n", "\n", "<br>", "line one<br>line two<br>"},
      {"aa", "a", "aa", "aaaa"},  // the search resumes after the inserted text
      {"aaa", "aa", "b", "ba"},   // overlapping matches are taken from the left
      {"abcabc", "bc", "", "aa"},
      {"abc", "x", "y", "abc"},
      {"ab", "abc", "y", "ab"},
      {"", "a", "b", ""},
  };
  for (const auto& c : cases) {
    // ReplaceAll works in place, so each row edits a copy and c.text stays whole for the failure
    // message.
    std::string text = c.text;
    NTZR::ReplaceAll(text, c.from, c.to);
    EXPECT_EQ(text, c.expected) << '"' << c.text << "\" \"" << c.from << '"';
  }
}

TEST(ReplaceAll, RefusesAnEmptySearchText) {
  std::string text = "abc";
  try {
    NTZR::ReplaceAll(text, "", "");
    // FAIL leaves the test at once, so the check after the handler is reached only through the
    // exception.
    FAIL() << "an empty search text must throw";
  } catch (const NTZR::CCodeEx& error) {
    EXPECT_NE(error.GetMessage().find("ReplaceAll"), std::string::npos);
  }
  EXPECT_EQ(text, "abc");
}

TEST(Split, GivesThePiecesBetweenSeparators) {
  // A separator closes a piece and an empty rest is dropped: "a--b-" gives "a", "" and "b", with
  // nothing after the last separator.
  const struct {
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a--b-", {"a", "", "b"}}, {"", {}},         {"-", {""}},         {"--", {"", ""}},
      {"-a", {"", "a"}},         {"abc", {"abc"}}, {"a-b", {"a", "b"}}, {"a b-c", {"a b", "c"}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(NTZR::Split(c.text, '-'), ElementsAreArray(c.pieces)) << '"' << c.text << '"';
  }
}

TEST(ToLower, LowersOnlyAsciiCapitals) {
  // Every byte value: only A-Z change, whatever the process locale would do
  // with the others (Latin-1 capitals, UTF-8 lead bytes).
  std::string bytes;
  // Counting starts at 1, so position i holds byte value i + 1, which is what the failure message
  // prints.
  for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
  const std::string lowered = NTZR::ToLower(bytes);
  ASSERT_EQ(lowered.size(), bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    const char expected = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    EXPECT_EQ(lowered[i], expected) << "byte " << i + 1;
  }
  EXPECT_EQ(NTZR::ToLower("IslandGroup \xC3\x80"), "islandgroup \xC3\x80");
}

TEST(GetUDIMTileText, NumbersTilesFrom1001) {
  // The number is 1001 + u + v * columns: (3, 2) with 4 columns gives 1001 + 3 + 8 = 1012. The
  // last row reaches 3000001001, beyond a signed 32-bit int, so the sum needs a wider type.
  const struct {
    int u, v, columns;
    std::string text;
  } cases[] = {
      {0, 0, 10, "1001"}, {1, 0, 10, "1002"}, {0, 1, 10, "1011"}, {2, 3, 10, "1033"},
      {9, 9, 10, "1100"}, {0, -1, 10, "991"}, {3, 2, 4, "1012"},  {0, 300000000, 10, "3000001001"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NTZR::GetUDIMTileText(c.u, c.v, c.columns), c.text) << c.u << "," << c.v;
  }
}

}  // namespace
