/*
 * Checks CIntervalSet, a set of right-open intervals of doubles, first on small tables of
 * hand-worked cases and then on random runs against a reference set. A table case passes its input
 * through MakeSet, applies the operation under test in place, and reads the result back through
 * ToIntervals as a plain vector. Comparisons are exact, with no tolerance, so the expected lists
 * also fix the order of the intervals and how far they are joined. The random test keeps a set and
 * its reference in step, so a difference shows at the step that caused it.
 */
#include "platform/intervalset.h"

#include <gtest/gtest.h>

#include <boost/icl/interval_set.hpp>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "value/cex.h"

namespace {

using NTZR::CIntervalSet;
using CIntervals = std::vector<CIntervalSet::SInterval>;

// Adds one interval at a time in the order given, so a case can test how Add depends on order.
// Empty or reversed intervals are passed on as they are.
CIntervalSet MakeSet(const CIntervals& intervals) {
  CIntervalSet set;
  for (const CIntervalSet::SInterval& interval : intervals) set.Add(interval);
  return set;
}

// Copies in iteration order without sorting or joining, so a comparison with the result also fails
// when the set holds its intervals out of order or in needless pieces.
CIntervals ToIntervals(const CIntervalSet& set) {
  CIntervals intervals;
  for (const CIntervalSet::SInterval& interval : set) intervals.push_back(interval);
  return intervals;
}

// The intervals as text, for readable failures.
std::string Describe(const CIntervals& intervals) {
  std::string text;
  for (const auto& [lower, upper] : intervals) {
    // std::to_string writes six decimals, so 1 + 1e-12 prints as 1.000000: two lists may read the
    // same in a message and still differ.
    text += "[" + std::to_string(lower) + ", " + std::to_string(upper) + ")";
  }
  return text;
}

// The order of added is part of the case, while expected is in ascending order with touching
// intervals joined.
struct SAddCase {
  const char* name;
  CIntervals added;
  CIntervals expected;
};

TEST(CIntervalSet, AddJoinsOverlappingAndTouchingIntervals) {
  // The bridging case adds [0.5, 4.5) last: it overlaps [0, 1) and [4, 5) and covers [2, 3), which
  // leaves [0, 5). The gap of 1e-12 is far wider than the spacing of doubles near 1, so it must
  // survive: joining uses no tolerance.
  const SAddCase cases[] = {
      {"nothing", {}, {}},
      {"touching joins", {{1, 3}, {3, 5}}, {{1, 5}}},
      {"touching from below joins", {{3, 5}, {1, 3}}, {{1, 5}}},
      {"overlapping joins", {{1, 4}, {2, 6}}, {{1, 6}}},
      {"inside changes nothing", {{0, 10}, {2, 3}}, {{0, 10}}},
      {"a hair apart stays apart", {{0, 1}, {1 + 1e-12, 2}}, {{0, 1}, {1 + 1e-12, 2}}},
      {"kept in ascending order", {{6, 7}, {0, 1}, {3, 4}}, {{0, 1}, {3, 4}, {6, 7}}},
      {"bridging joins three", {{0, 1}, {2, 3}, {4, 5}, {0.5, 4.5}}, {{0, 5}}},
      {"empty interval ignored", {{2, 2}, {5, 4}}, {}},
  };
  for (const SAddCase& c : cases) {
    const CIntervalSet set = MakeSet(c.added);
    EXPECT_EQ(ToIntervals(set), c.expected) << c.name << ": " << Describe(ToIntervals(set));
    EXPECT_EQ(set.IsEmpty(), c.expected.empty()) << c.name;
  }
}

// left is the set that the operation changes and right is its argument; Subtract depends on which
// is which.
struct SSetOperationCase {
  const char* name;
  CIntervals left;
  CIntervals right;
  CIntervals expected;
};

TEST(CIntervalSet, SubtractKeepsWhatIsLeft) {
  // In "one through several", [1, 7) cuts [0, 2) down to [0, 1), removes [3, 5) whole and cuts [6,
  // 8) down to [7, 8).
  const SSetOperationCase cases[] = {
      {"splits in two", {{0, 10}}, {{3, 4}}, {{0, 3}, {4, 10}}},
      {"cuts both ends", {{0, 10}}, {{-1, 2}, {8, 12}}, {{2, 8}}},
      {"touching takes nothing", {{0, 1}}, {{1, 2}, {-1, 0}}, {{0, 1}}},
      {"removes all", {{0, 1}, {2, 3}}, {{-5, 5}}, {}},
      {"one through several", {{0, 2}, {3, 5}, {6, 8}}, {{1, 7}}, {{0, 1}, {7, 8}}},
      {"from nothing", {}, {{0, 1}}, {}},
  };
  for (const SSetOperationCase& c : cases) {
    CIntervalSet set = MakeSet(c.left);
    set.Subtract(MakeSet(c.right));
    EXPECT_EQ(ToIntervals(set), c.expected) << c.name << ": " << Describe(ToIntervals(set));
  }
}

TEST(CIntervalSet, IntersectKeepsCommonPoints) {
  // Touching intervals share no point because the upper end is excluded: 1 belongs to [1, 2) but
  // not to [0, 1).
  const SSetOperationCase cases[] = {
      {"overlap", {{0, 5}}, {{3, 8}}, {{3, 5}}},
      {"touching is empty", {{0, 1}}, {{1, 2}}, {}},
      {"disjoint is empty", {{0, 1}}, {{2, 3}}, {}},
      {"with nothing", {{0, 1}}, {}, {}},
      {"several pieces", {{0, 10}}, {{-1, 1}, {4, 5}, {9, 20}}, {{0, 1}, {4, 5}, {9, 10}}},
      {"piece by piece", {{0, 2}, {4, 6}}, {{1, 5}}, {{1, 2}, {4, 5}}},
  };
  for (const SSetOperationCase& c : cases) {
    CIntervalSet set = MakeSet(c.left);
    set.Intersect(MakeSet(c.right));
    EXPECT_EQ(ToIntervals(set), c.expected) << c.name << ": " << Describe(ToIntervals(set));
    // The other way round gives the same.
    CIntervalSet swapped = MakeSet(c.right);
    swapped.Intersect(MakeSet(c.left));
    EXPECT_EQ(ToIntervals(swapped), c.expected) << c.name << " swapped";
  }
}

TEST(CIntervalSet, TextForm) {
  // Numbers carry at most six significant digits and no trailing zeros, so 1234567.5 becomes
  // 1.23457e+06. The text is therefore not an exact copy of the set.
  const std::pair<CIntervals, std::string> cases[] = {
      {{}, "{}"},
      {{{1, 3}, {6, 8.5}, {10, 13}}, "{[1,3)[6,8.5)[10,13)}"},
      {{{0, 2.99}}, "{[0,2.99)}"},
      {{{-0.25, 1234567.5}}, "{[-0.25,1.23457e+06)}"},
  };
  for (const auto& [intervals, text] : cases) EXPECT_EQ(MakeSet(intervals).ToString(), text);
}

TEST(CIntervalSet, FirstLastAndEmptiness) {
  CIntervalSet set = MakeSet({{6, 7}, {0, 1}, {3, 4}});
  EXPECT_EQ(set.GetFirst(), (CIntervalSet::SInterval{0, 1}));
  EXPECT_EQ(set.GetLast(), (CIntervalSet::SInterval{6, 7}));
  CIntervalSet::CIterator position = set.begin();
  EXPECT_EQ(position, set.begin());
  EXPECT_NE(position, set.end());
  // The postfix step returns the old position, so Upper is read from [0, 1) while position moves
  // on to [3, 4).
  EXPECT_EQ(position++->Upper, 1.0);
  EXPECT_NE(position, set.begin());
  EXPECT_EQ(*position, (CIntervalSet::SInterval{3, 4}));
  // Two steps from [3, 4) pass [6, 7) and reach the end.
  EXPECT_EQ(++ ++position, set.end());
  set.Clear();
  EXPECT_TRUE(set.IsEmpty());
  EXPECT_EQ(set.begin(), set.end());
  EXPECT_THROW(set.GetFirst(), NTZR::CCodeEx);
  EXPECT_THROW(set.GetLast(), NTZR::CCodeEx);
}

TEST(CIntervalSet, FindFirstEndingAboveGivesTheIntervalHoldingOrFollowingTheValue) {
  const CIntervalSet set = MakeSet({{0, 1}, {2, 3}, {5, 8}});
  // An interval counts when its upper end is strictly above the value. So 0.5 finds [0, 1), which
  // holds it, while 1 finds [2, 3), and 8 finds nothing.
  const std::vector<std::pair<double, CIntervals>> cases = {{-4, {{0, 1}, {2, 3}, {5, 8}}},
                                                            {0, {{0, 1}, {2, 3}, {5, 8}}},
                                                            {0.5, {{0, 1}, {2, 3}, {5, 8}}},
                                                            {1, {{2, 3}, {5, 8}}},
                                                            {1.5, {{2, 3}, {5, 8}}},
                                                            {2.999, {{2, 3}, {5, 8}}},
                                                            {3, {{5, 8}}},
                                                            {7.9, {{5, 8}}},
                                                            {8, {}},
                                                            {100, {}}};
  for (const auto& [value, expected] : cases) {
    CIntervals found;
    for (auto it = set.FindFirstEndingAbove(value); it != set.end(); ++it) found.push_back(*it);
    EXPECT_EQ(found, expected) << value;
  }
  EXPECT_EQ(CIntervalSet().FindFirstEndingAbove(0), CIntervalSet().end());
}

// Each set owns its intervals: copies and moves (also those a growing vector
// makes) leave no set sharing or losing another's.
TEST(CIntervalSet, CopiesAndMovesAreIndependent) {
  CIntervalSet original = MakeSet({{0, 1}, {2, 3}});
  CIntervalSet copy(original);
  CIntervalSet assigned;
  // Gives the target contents of its own, which the assignment must replace rather than join.
  assigned.Add({9, 10});
  assigned = original;
  // Emptying the source after both copies were made shows that neither shares its intervals.
  original.Subtract(MakeSet({{0, 5}}));
  EXPECT_TRUE(original.IsEmpty());
  EXPECT_EQ(ToIntervals(copy), (CIntervals{{0, 1}, {2, 3}}));
  EXPECT_EQ(ToIntervals(assigned), (CIntervals{{0, 1}, {2, 3}}));

  CIntervalSet moved(std::move(copy));
  EXPECT_EQ(ToIntervals(moved), (CIntervals{{0, 1}, {2, 3}}));
  CIntervalSet moveAssigned = MakeSet({{5, 6}});
  moveAssigned = std::move(moved);
  EXPECT_EQ(ToIntervals(moveAssigned), (CIntervals{{0, 1}, {2, 3}}));

  std::vector<CIntervalSet> columns;
  for (int i = 0; i < 100; ++i) {
    // No capacity is reserved, so the vector relocates its sets as it grows. The reference from
    // emplace_back is used at once, before the next growth could invalidate it.
    columns.emplace_back().Add({static_cast<double>(i), i + 0.5});
  }
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(ToIntervals(columns[static_cast<std::size_t>(i)]),
              (CIntervals{{static_cast<double>(i), i + 0.5}}));
  }
}

// Long random runs of every operation against Boost ICL's interval set, an
// independent implementation of the same joining right-open set. Ends on a
// coarse grid, so that touching, equal and nested intervals come often.
TEST(CIntervalSet, AgreesWithBoostIntervalSetOnRandomRuns) {
  using CReference = boost::icl::interval_set<double>;
  const auto toReference = [](const CIntervalSet& set) {
    CReference reference;
    for (const CIntervalSet::SInterval& interval : set) {
      reference.add(boost::icl::interval<double>::right_open(interval.Lower, interval.Upper));
    }
    return reference;
  };
  const auto intervalsOf = [](const CReference& reference) {
    CIntervals intervals;
    for (const auto& interval : reference) {
      intervals.push_back({boost::icl::lower(interval), boost::icl::upper(interval)});
    }
    return intervals;
  };
  std::mt19937 random(7);
  std::uniform_int_distribution<int> end(-20, 20);
  std::uniform_int_distribution<int> operation(0, 3);
  // Lower ends are multiples of 0.5 from -10 to 10, and lengths are multiples of 0.25 from -5 to
  // 5. Draws of 3 and 4 give [1.5, 2.5). Zero and negative lengths give empty intervals on
  // purpose. These values are exact in binary, so comparing with == is sound.
  const auto randomInterval = [&] {
    const double a = end(random) * 0.5;
    return CIntervalSet::SInterval{a, a + end(random) * 0.25};
  };
  const auto randomSet = [&] {
    CIntervalSet set;
    // The mask keeps the low three bits, which gives 0 to 7 additions even for a negative draw: -1
    // gives 7. With 0 the operand is an empty set.
    for (int k = end(random) & 7; k > 0; --k) set.Add(randomInterval());
    return set;
  };
  for (int run = 0; run < 200; ++run) {
    CIntervalSet set;
    CReference reference;
    for (int step = 0; step < 40; ++step) {
      const int kind = operation(random);
      // Two of the four kinds add, which offsets the steps that shrink the set.
      if (kind <= 1) {
        const CIntervalSet::SInterval interval = randomInterval();
        set.Add(interval);
        // Add must ignore an empty interval by itself, so the reference is left alone in that
        // case.
        if (interval.Lower < interval.Upper) {
          reference.add(boost::icl::interval<double>::right_open(interval.Lower, interval.Upper));
        }
      } else {
        const CIntervalSet other = randomSet();
        if (kind == 2) {
          set.Subtract(other);
          reference -= toReference(other);
        } else {
          set.Intersect(other);
          reference &= toReference(other);
        }
      }
      // Stops at the first difference, as later steps would start from unequal sets.
      ASSERT_EQ(ToIntervals(set), intervalsOf(reference))
          << "run " << run << " step " << step << ": " << Describe(ToIntervals(set));
      const double value = end(random) * 0.25;
      const CIntervalSet::CIterator found = set.FindFirstEndingAbove(value);
      // The closed interval [value, value] is a single point. lower_bound skips the intervals
      // wholly below it, including one whose open upper end equals value, which matches
      // FindFirstEndingAbove.
      const auto expected =
          reference.lower_bound(boost::icl::interval<double>::closed(value, value));
      ASSERT_EQ(found == set.end(), expected == reference.end()) << run << " " << step;
      if (expected != reference.end()) {
        // Comparing lower ends is enough: the contents were just found equal, and disjoint
        // intervals have distinct lower ends.
        EXPECT_EQ(found->Lower, boost::icl::lower(*expected)) << run << " " << step;
      }
    }
  }
}

}  // namespace
