#include "mesh/cmvector.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

template <unsigned N, class T>
std::vector<T> Contents(const NTZR::CMVector<N, T>& v) {
  std::vector<T> out;
  for (std::uint32_t i = 0; i < v.size(); ++i) out.push_back(v[i]);
  return out;
}

TEST(CMVector, SpillsPastTheInlinePartAndComesBackOnErase) {
  NTZR::CMVector<2, unsigned> ids;
  ids.Append(10);
  ids.Append(11);
  ids.Append(12);
  EXPECT_EQ(Contents(ids), (std::vector<unsigned>{10, 11, 12}));
  ids.Erase(0);
  EXPECT_EQ(Contents(ids), (std::vector<unsigned>{11, 12}));
  ids.Erase(5);  // out of range: nothing
  EXPECT_EQ(ids.size(), 2u);
  ids.Erase(1);
  EXPECT_EQ(Contents(ids), (std::vector<unsigned>{11}));
}

TEST(CMVector, ResizeFillsOnlyTheNewPositions) {
  NTZR::CMVector<4, unsigned> v;
  v.Resize(5, 7);
  EXPECT_EQ(Contents(v), (std::vector<unsigned>(5, 7)));
  v[4] = 40;
  v.Resize(8, 9);  // growth above N keeps the heap elements
  EXPECT_EQ(Contents(v), (std::vector<unsigned>{7, 7, 7, 7, 40, 9, 9, 9}));
  v.Resize(6);  // shrink that stays above N
  EXPECT_EQ(Contents(v), (std::vector<unsigned>{7, 7, 7, 7, 40, 9}));
  v[0] = 1;
  v[2] = 3;
  v.Resize(3, 99);  // back inside: heap freed, nothing filled
  EXPECT_EQ(Contents(v), (std::vector<unsigned>{1, 7, 3}));
  v.Resize(4, 5);  // inline growth fills
  EXPECT_EQ(Contents(v), (std::vector<unsigned>{1, 7, 3, 5}));
}

TEST(CMVector, CopiesMovesAndSwapsAreIndependent) {
  NTZR::CMVector<2, double> a;
  for (int i = 0; i < 5; ++i) a.Append(i * 0.5);
  NTZR::CMVector<2, double> b(a);
  b[3] = -1.0;
  EXPECT_EQ(Contents(a), (std::vector<double>{0, 0.5, 1, 1.5, 2}));
  EXPECT_EQ(Contents(b), (std::vector<double>{0, 0.5, 1, -1, 2}));

  const auto& self = a;
  a = self;  // self-assignment keeps the contents
  EXPECT_EQ(Contents(a), (std::vector<double>{0, 0.5, 1, 1.5, 2}));

  NTZR::CMVector<2, double> small;
  small.Append(9.0);
  a.Swap(small);
  EXPECT_EQ(Contents(a), (std::vector<double>{9}));
  EXPECT_EQ(Contents(small), (std::vector<double>{0, 0.5, 1, 1.5, 2}));

  NTZR::CMVector<2, double> moved(std::move(small));
  EXPECT_EQ(Contents(moved), (std::vector<double>{0, 0.5, 1, 1.5, 2}));
  EXPECT_EQ(small.size(), 0u);
  b = std::move(moved);
  EXPECT_EQ(Contents(b), (std::vector<double>{0, 0.5, 1, 1.5, 2}));
}

// The heap block grows by powers of two: appends that stay inside a block
// and those that move to the next one, then erasing back across blocks, all
// keep every element.
TEST(CMVector, LongListsKeepTheirElementsAcrossBlockChanges) {
  NTZR::CMVector<2, unsigned> ids;
  std::vector<unsigned> expected;
  for (unsigned i = 0; i < 300; ++i) {
    ids.Append(i * 7);
    expected.push_back(i * 7);
  }
  EXPECT_EQ(Contents(ids), expected);
  while (ids.size() > 1) {
    ids.Erase(ids.size() / 2);
    expected.erase(expected.begin() + expected.size() / 2);
    ASSERT_EQ(Contents(ids), expected);
  }
  ids.Resize(40, 5);
  expected.resize(40, 5);
  EXPECT_EQ(Contents(ids), expected);
  // Past a thousand elements the blocks grow by eighths of a power of two.
  for (unsigned i = 0; i < 5000; ++i) {
    ids.Append(i);
    expected.push_back(i);
  }
  EXPECT_EQ(Contents(ids), expected);
  for (unsigned cut : {3000u, 1500u, 1025u, 700u, 2u}) {
    ids.Resize(cut);
    expected.resize(cut);
    ASSERT_EQ(Contents(ids), expected);
  }
}

TEST(CMVector, AssignmentShrinksAHeapVectorToTheSourceSize) {
  NTZR::CMVector<2, unsigned> big;
  for (unsigned i = 0; i < 6; ++i) big.Append(i);
  NTZR::CMVector<2, unsigned> one;
  one.Append(42);
  big = one;
  EXPECT_EQ(Contents(big), (std::vector<unsigned>{42}));
}

// Crossing the inline size both ways moves the elements between the inline
// part and the block that takes its place; an element of the vector itself
// given to Append or Resize stays valid across the move.
TEST(CMVector, ElementsCrossTheInlineSizeBothWaysAndMayBeAppendedToThemselves) {
  NTZR::CMVector<3, std::uint32_t> ids;
  for (std::uint32_t i = 0; i < 3; ++i) ids.Append(0xFFFFFFF0u + i);
  ids.Append(ids[0]);
  EXPECT_EQ(Contents(ids),
            (std::vector<std::uint32_t>{0xFFFFFFF0u, 0xFFFFFFF1u, 0xFFFFFFF2u, 0xFFFFFFF0u}));
  ids.Resize(9, ids[2]);
  ids.Erase(0);
  ids.Resize(3);
  EXPECT_EQ(Contents(ids), (std::vector<std::uint32_t>{0xFFFFFFF1u, 0xFFFFFFF2u, 0xFFFFFFF0u}));
  NTZR::CMVector<3, std::uint32_t> copy(ids);
  copy.Append(copy[1]);
  ids = copy;
  EXPECT_EQ(Contents(ids),
            (std::vector<std::uint32_t>{0xFFFFFFF1u, 0xFFFFFFF2u, 0xFFFFFFF0u, 0xFFFFFFF2u}));
}

}  // namespace
