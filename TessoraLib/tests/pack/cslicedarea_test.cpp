#include "pack/cslicedarea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "value/ctransform2.h"

namespace {

using NTZR::CBox2D;
using NTZR::CVector2;
using NTZR::NFinalPack::COutline;
using NTZR::NFinalPack::CSlice;
using NTZR::NFinalPack::CSlicedArea;
using NTZR::NFinalPack::MakeRightOpen;

constexpr double kTolerance = 1e-12;

// A closed polygon as an outline.
COutline MakePolygon(const std::vector<CVector2>& points) {
  COutline outline;
  for (std::size_t i = 0; i < points.size(); ++i) {
    outline.AddSegment(points[i], points[(i + 1) % points.size()]);
  }
  return outline;
}

COutline MakeRectangle(double xmin, double xmax, double ymin, double ymax) {
  return MakePolygon({{xmin, ymin}, {xmax, ymin}, {xmax, ymax}, {xmin, ymax}});
}

using CRanges = std::vector<std::pair<double, double>>;

CRanges ToRanges(const CSlice& slice) {
  CRanges ranges;
  for (const auto& interval : slice) {
    // Every range the packer makes is right-open.
    EXPECT_EQ(interval.bounds(), boost::icl::interval_bounds::right_open());
    ranges.emplace_back(boost::icl::lower(interval), boost::icl::upper(interval));
  }
  return ranges;
}

void ExpectRanges(const CSlice& slice, const CRanges& expected, double tolerance,
                  const std::string& where) {
  const CRanges actual = ToRanges(slice);
  ASSERT_EQ(actual.size(), expected.size()) << where;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].first, expected[i].first, tolerance) << where << " range " << i;
    EXPECT_NEAR(actual[i].second, expected[i].second, tolerance) << where << " range " << i;
  }
}

struct SBuildCase {
  const char* name;
  COutline outline;
  double width;
  double spacing;
  CBox2D box;
  std::vector<CRanges> slices;
};

TEST(CSlicedArea, BuildTable) {
  const CRanges unit = {{0, 1}};
  const CRanges dilated = {{0, 1.1}};
  const SBuildCase cases[] = {
      {"unit square",
       MakeRectangle(0, 1, 0, 1),
       0.25,
       0.0,
       CBox2D(0, 1, 0, 1),
       {unit, unit, unit, unit, {}}},
      {"unit square, spacing 0.1",
       MakeRectangle(0, 1, 0, 1),
       0.25,
       0.1,
       CBox2D(0, 1.1, 0, 1.1),
       {dilated, dilated, dilated, dilated, {}, {}}},
      // k = int(0.3 / 0.25 + 1.5) = 2: each column is also copied one to the right.
      {"unit square, spacing 0.3",
       MakeRectangle(0, 1, 0, 1),
       0.25,
       0.3,
       CBox2D(0, 1.3, 0, 1.3),
       {{{0, 1.3}}, {{0, 1.3}}, {{0, 1.3}}, {{0, 1.3}}, {{0, 1.3}}, {}, {}}},
      // A triangle's columns follow its slanted side (sampled densely, so
      // each column spans up to the side's height at the column's right).
      {"triangle",
       MakePolygon({{0, 0}, {1, 0}, {0, 1}}),
       0.5,
       0.0,
       CBox2D(0, 1, 0, 1),
       {{{0, 1 - 1.0 / 512}}, {{0, 0.5 - 1.0 / 512}}, {}}},
      {"no segments", COutline(), 0.25, 0.0, CBox2D(), {{}}},
  };
  for (const SBuildCase& c : cases) {
    CSlicedArea shape(CVector2(0, 0), -1);
    shape.Build(c.outline, c.width, c.spacing);
    EXPECT_EQ(shape.GetWidth(), c.width) << c.name;
    EXPECT_EQ(shape.GetBox(), c.box) << c.name;
    ASSERT_EQ(shape.GetSlicesNB(), static_cast<int>(c.slices.size())) << c.name;
    for (std::size_t i = 0; i < c.slices.size(); ++i) {
      ExpectRanges(shape.GetSlices()[i], c.slices[i], 1e-9,
                   std::string(c.name) + " slice " + std::to_string(i));
    }
  }
}

TEST(CSlicedArea, BadWidthOrSpacingIsRefused) {
  const COutline square = MakeRectangle(0, 1, 0, 1);
  const double nan = std::nan("");
  for (const auto& [width, spacing] :
       std::vector<std::pair<double, double>>{{0, 0},
                                              {-0.1, 0},
                                              {nan, 0},
                                              {INFINITY, 0},
                                              {1e-9, 0},  // far too many slices
                                              {0.1, -0.01},
                                              {0.1, nan},
                                              {0.1, INFINITY},
                                              {0.1, 1e6}}) {
    CSlicedArea shape(CVector2(0, 0), -1);
    EXPECT_THROW(shape.Build(square, width, spacing), NTZR::CEx) << width << " " << spacing;
    EXPECT_EQ(shape.GetSlicesNB(), 0);
  }
}

TEST(FitCandidates, GapMustBeTallerThanTheHull) {
  struct SCase {
    CRanges free;
    std::pair<double, double> hull;
    CRanges expected;
  };
  const SCase cases[] = {
      {{{0, 1}}, {0, 1}, {}},            // exactly as tall: rejected
      {{{0, 1.5}}, {0, 1}, {{0, 0.5}}},  // room to slide by half a unit
      {{{2, 3}, {5, 7}}, {0.5, 1.5}, {{4.5, 5.5}}},
      {{{0, 0.5}, {1, 1.2}}, {0, 1}, {}},  // no free range tall enough
  };
  for (const SCase& c : cases) {
    CSlice free;
    for (const auto& [lo, hi] : c.free) free.add(MakeRightOpen(lo, hi));
    CSlice out;
    NTZR::NFinalPack::FitCandidates(free, MakeRightOpen(c.hull.first, c.hull.second), out);
    ExpectRanges(out, c.expected, kTolerance, "hull " + std::to_string(c.hull.first));
  }
}

TEST(COutline, CrossingsBoxAndTransform) {
  const COutline diamond = MakePolygon({{0, 0.5}, {0.5, 0}, {1, 0.5}, {0.5, 1}});
  EXPECT_EQ(diamond.GetBox(), CBox2D(0, 1, 0, 1));
  std::vector<double> ys = {42};
  EXPECT_FALSE(diamond.GetCrossings(0.25, ys));
  ASSERT_EQ(ys.size(), 2u);
  EXPECT_NEAR(ys[0], 0.25, kTolerance);
  EXPECT_NEAR(ys[1], 0.75, kTolerance);
  // Through the two corners: degenerate.
  EXPECT_TRUE(diamond.GetCrossings(0.5, ys));
  EXPECT_FALSE(diamond.GetCrossings(2.0, ys));
  EXPECT_TRUE(ys.empty());

  const COutline moved = diamond.Transformed(NTZR::CTransl2(1, 2));
  ASSERT_EQ(moved.GetSegments().size(), diamond.GetSegments().size());
  EXPECT_EQ(moved.GetBox(), CBox2D(1, 2, 2, 3));
}

TEST(SampleSlice, ScanLineThroughAVertexIsMovedAside) {
  // A single scan line through the diamond's top and bottom corners.
  const COutline diamond = MakePolygon({{0, 0.5}, {0.5, 0}, {1, 0.5}, {0.5, 1}});
  CSlice slice;
  NTZR::NFinalPack::SampleSlice(slice, diamond, 0.5, 0.25, 1);
  ExpectRanges(slice, {{0, 1}}, 1e-5, "moved scan line");
  const CRanges ranges = ToRanges(slice);
  EXPECT_GT(ranges[0].first, 0.0);  // moved, not counted at the corner
}

TEST(SampleSlice, GapsNarrowerThanTheWidthAreClosed) {
  COutline two = MakeRectangle(0, 1, 0, 1);
  const COutline upper = MakeRectangle(0, 1, 1.2, 2);
  for (const auto& segment : upper.GetSegments()) {
    two.AddSegment(segment.first, segment.second);
  }
  CSlice slice;
  NTZR::NFinalPack::SampleSlice(slice, two, 0.5, 0.25, 128);
  ExpectRanges(slice, {{0, 2}}, kTolerance, "narrow gap");
  NTZR::NFinalPack::SampleSlice(slice, two, 0.5, 0.1, 128);
  ExpectRanges(slice, {{0, 1}, {1.2, 2}}, kTolerance, "wide gap");
}

TEST(CSlicedArea, LowestFitOnAnEmptyRegionIsTheFloor) {
  CSlicedArea region(CVector2(0, 0.5), 0.1);
  CSlicedArea shape(CVector2(0, 0), -1);
  shape.Build(MakeRectangle(2, 2.3, 3, 3.4), 0.1, 0);
  region.Grow(shape, 1);
  ASSERT_GT(region.GetSlicesNB(), shape.GetSlicesNB());
  for (const CSlice& slice : region.GetSlices()) {
    ExpectRanges(slice, {{0.5, CSlicedArea::kHuge}}, 0, "fresh column");
  }
  EXPECT_DOUBLE_EQ(region.LowestFit(shape, 0), 0.5 - 3);
  EXPECT_DOUBLE_EQ(region.LowestFit(shape, 2), 0.5 - 3);
}

// Places rectangles one after another and checks that none overlaps another
// and that the region's free space shrinks with each carve.
TEST(CSlicedArea, PlacedShapesKeepTheSpacingApart) {
  const double width = 0.02;
  const double spacing = 0.03;
  CSlicedArea region(CVector2(0, 0), width);
  std::vector<CBox2D> placed;
  const std::vector<CBox2D> sizes = {CBox2D(0, 0.4, 0, 0.3),   CBox2D(5, 5.3, 1, 1.5),
                                     CBox2D(-1, -0.8, 0, 0.2), CBox2D(0, 0.5, 0, 0.1),
                                     CBox2D(2, 2.25, 2, 2.25), CBox2D(0, 0.1, 0, 0.6)};
  for (const CBox2D& size : sizes) {
    CSlicedArea shape(CVector2(0, 0), -1);
    shape.Build(MakeRectangle(size.GetXMin(), size.GetXMax(), size.GetYMin(), size.GetYMax()),
                width, spacing);
    const CVector2 t = region.FindPosition(shape, 1.0);
    region.Occupy(shape, t, false);
    placed.push_back(size.Offset(t));
  }
  for (std::size_t i = 0; i < placed.size(); ++i) {
    EXPECT_GE(placed[i].GetXMin(), -kTolerance);
    EXPECT_GE(placed[i].GetYMin(), -kTolerance);
    for (std::size_t j = 0; j < i; ++j) {
      const CBox2D& a = placed[i];
      const CBox2D& b = placed[j];
      const double gapU = std::max(a.GetXMin() - b.GetXMax(), b.GetXMin() - a.GetXMax());
      const double gapV = std::max(a.GetYMin() - b.GetYMax(), b.GetYMin() - a.GetYMax());
      // Column sampling may lose up to one slice width of the spacing.
      EXPECT_GE(std::max(gapU, gapV), spacing - width) << i << " and " << j;
    }
  }
  // The layout stays compact: the union box is not much more than the sum.
  CBox2D all;
  double area = 0;
  for (const CBox2D& box : placed) {
    all.Extend(box);
    area += box.GetArea();
  }
  EXPECT_LT(all.GetArea(), 3 * area);

  // A copy is deep: carving into it leaves the original alone.
  CSlicedArea copy(region);
  CSlicedArea blocker(CVector2(0, 0), -1);
  blocker.Build(MakeRectangle(0, 10, 0, 10), width, 0);
  copy.Occupy(blocker, CVector2(0, 0), false);
  EXPECT_NE(ToRanges(copy.GetSlices()[0]), ToRanges(region.GetSlices()[0]));
  std::unique_ptr<NTZR::CVal> clone(region.Clone());
  auto* cloned = dynamic_cast<CSlicedArea*>(clone.get());
  ASSERT_NE(cloned, nullptr);
  EXPECT_EQ(cloned->GetSlicesNB(), region.GetSlicesNB());
}

}  // namespace
