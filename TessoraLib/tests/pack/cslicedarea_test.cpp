#include "pack/cslicedarea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "geometry/ngeomtools_segments.h"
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
  for (const auto& interval : slice) ranges.emplace_back(interval.Lower, interval.Upper);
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
      // The spacing reaches into column 4 ([1, 1.25)), which takes in the
      // square over the 0.1 to its left; k = int(0.1 / 0.25 + 1.5) = 1 column
      // is added.
      {"unit square, spacing 0.1",
       MakeRectangle(0, 1, 0, 1),
       0.25,
       0.1,
       CBox2D(0, 1.1, 0, 1.1),
       {dilated, dilated, dilated, dilated, dilated, {}}},
      // k = int(0.3 / 0.25 + 1.5) = 2; column 5 ([1.25, 1.5)) lies within 0.3
      // of the square's right side.
      {"unit square, spacing 0.3",
       MakeRectangle(0, 1, 0, 1),
       0.25,
       0.3,
       CBox2D(0, 1.3, 0, 1.3),
       {{{0, 1.3}}, {{0, 1.3}}, {{0, 1.3}}, {{0, 1.3}}, {{0, 1.3}}, {{0, 1.3}}, {}}},
      // A triangle's columns cover its slanted side over their whole width,
      // up to the side's height at the column's left edge.
      {"triangle",
       MakePolygon({{0, 0}, {1, 0}, {0, 1}}),
       0.5,
       0.0,
       CBox2D(0, 1, 0, 1),
       {{{0, 1}}, {{0, 0.5}}, {}}},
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
    for (const auto& [lo, hi] : c.free) free.Add(MakeRightOpen(lo, hi));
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
  // A single scan line through the diamond's top and bottom corners. The
  // column's sides give only [0, 0.125) and [0.875, 1); the middle comes
  // from the moved line, which a line dropped at the corners would lose.
  const COutline diamond = MakePolygon({{0, 0.5}, {0.5, 0}, {1, 0.5}, {0.5, 1}});
  CSlice slice;
  NTZR::NFinalPack::SampleSlice(slice, diamond, 0.5, 0.25, 1);
  ExpectRanges(slice, {{0, 1}}, kTolerance, "moved scan line");
  NTZR::NFinalPack::SampleSlice(slice, diamond, 0.5, 0.25, 0);
  ExpectRanges(slice, {{0, 0.125}, {0.875, 1}}, kTolerance, "no scan line");
}

// A column covers the outline over its whole width, not only where its scan
// lines fall: a corner poking just past the column's edge, between the edge
// and the first scan line, still counts.
TEST(SampleSlice, CornersBetweenScanLinesAreCovered) {
  // The triangle's tip at U = 1 + 0.0005 lies in column [1, 1.25), whose
  // first scan line is at 1 + 0.25 / 256.
  const COutline arrow = MakePolygon({{0, 0}, {1.0005, 0.5}, {0, 1}});
  CSlice slice;
  NTZR::NFinalPack::SampleSlice(slice, arrow, 1.125, 0.25, 128);
  ASSERT_EQ(ToRanges(slice).size(), 1u);
  EXPECT_LE(ToRanges(slice)[0].first, 0.5);
  EXPECT_GE(ToRanges(slice)[0].second, 0.5);
  // A side lying on the column's edge is no part of it.
  NTZR::NFinalPack::SampleSlice(slice, MakeRectangle(0, 1, 0, 1), 1.125, 0.25, 128);
  EXPECT_TRUE(slice.IsEmpty());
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

// LowestFit as the intersection of every column's candidates with the
// floor, built in full: the independent form the search must agree with.
double LowestFitByIntersection(const CSlicedArea& region, const CSlicedArea& shape, int column) {
  CSlice allowed;
  allowed.Add(
      MakeRightOpen(region.GetBox().GetYMin() - shape.GetBox().GetYMin(), CSlicedArea::kHuge));
  for (int j = 0; j < shape.GetSlicesNB() && column + j < region.GetSlicesNB(); ++j) {
    const CSlice& own = shape.GetSlices()[static_cast<std::size_t>(j)];
    if (own.IsEmpty()) continue;
    CSlice candidates;
    NTZR::NFinalPack::FitCandidates(region.GetSlices()[static_cast<std::size_t>(column + j)],
                                    MakeRightOpen(own.GetFirst().Lower, own.GetLast().Upper),
                                    candidates);
    allowed.Intersect(candidates);
  }
  return allowed.IsEmpty() ? 1.0 : allowed.GetFirst().Lower;
}

// A region crowded by slanted rectangles and triangles placed one after
// another: with or without spacing, at every column, for shapes of several
// sizes, the search finds exactly the lowest point of the intersection.
TEST(CSlicedArea, LowestFitInACrowdedRegionIsTheLowestCommonCandidate) {
  for (const double spacing : {0.0, 0.013}) {
    SCOPED_TRACE("spacing " + std::to_string(spacing));
    CSlicedArea region(CVector2(0, 0), 0.02);
    std::vector<CSlicedArea> shapes;
    for (int k = 0; k < 60; ++k) {
      const double w = 0.05 + 0.37 * std::fmod(k * 0.618, 1.0);
      const double h = 0.04 + 0.29 * std::fmod(k * 0.414, 1.0);
      const COutline outline =
          k % 3 == 0 ? MakePolygon({{0, 0}, {w, 0.3 * h}, {0.2 * w, h}})
                     : MakeRectangle(0, w, 0, h).Transformed(NTZR::CRot2(0.1 * k, CVector2(0, 0)));
      CSlicedArea shape(CVector2(0, 0), -1);
      shape.Build(outline, region.GetWidth(), spacing);
      region.Occupy(shape, region.FindPosition(shape, 1.0), false);
      shapes.push_back(shape);
    }
    for (std::size_t k = 0; k < shapes.size(); k += 7) {
      const CSlicedArea& shape = shapes[k];
      for (int column = 0; column + shape.GetSlicesNB() < region.GetSlicesNB(); ++column) {
        ASSERT_EQ(region.LowestFit(shape, column), LowestFitByIntersection(region, shape, column))
            << "shape " << k << " column " << column;
      }
    }
  }
}

// Shapes prepared one after another and then searched at once on all cores
// land where FindPosition, one shape after another, puts them, and the
// region grows the same.
TEST(CSlicedArea, PreparedSearchesFindWhatFindPositionFinds) {
  CSlicedArea crowded(CVector2(0, 0), 0.02);
  std::vector<CSlicedArea> shapes;
  for (int k = 0; k < 40; ++k) {
    const double w = 0.05 + 0.31 * std::fmod(k * 0.618, 1.0);
    const double h = 0.04 + 0.23 * std::fmod(k * 0.414, 1.0);
    CSlicedArea shape(CVector2(0, 0), -1);
    shape.Build(MakeRectangle(0, w, 0, h).Transformed(NTZR::CRot2(0.2 * k, CVector2(0, 0))),
                crowded.GetWidth(), 0.01);
    if (k < 30) {
      crowded.Occupy(shape, crowded.FindPosition(shape, 1.5), false);
    } else {
      shapes.push_back(shape);
    }
  }
  CSlicedArea oneByOne(crowded);
  std::vector<CVector2> expected;
  for (const CSlicedArea& shape : shapes) expected.push_back(oneByOne.FindPosition(shape, 1.5));

  CSlicedArea prepared(crowded);
  std::vector<CSlicedArea::SSearch> searches;
  for (const CSlicedArea& shape : shapes) searches.push_back(prepared.PrepareSearch(shape));
  std::vector<CVector2> found(shapes.size());
  const int count = static_cast<int>(shapes.size());
#pragma omp parallel for
  for (int k = 0; k < count; ++k) {
    found[k] = prepared.SearchPosition(shapes[k], 1.5, searches[k]);
  }
  for (int k = 0; k < count; ++k) {
    EXPECT_EQ(found[k].x, expected[k].x) << k;
    EXPECT_EQ(found[k].y, expected[k].y) << k;
  }
  EXPECT_EQ(prepared.GetSlicesNB(), oneByOne.GetSlicesNB());
}

// The smallest distance between two closed polygons' sides, and whether a
// point of one (a side's midpoint) lies strictly inside the other.
double PolygonDistance(const std::vector<CVector2>& p, const std::vector<CVector2>& q) {
  double distance = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < p.size(); ++i) {
    for (std::size_t j = 0; j < q.size(); ++j) {
      distance = std::min(distance, NTZR::NGeomTools::SegmentDistance2D(
                                        p[i], p[(i + 1) % p.size()], q[j], q[(j + 1) % q.size()]));
    }
  }
  return distance;
}

bool HasMidpointInside(const std::vector<CVector2>& p, const std::vector<CVector2>& q) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    const CVector2& a = p[i];
    const CVector2& b = p[(i + 1) % p.size()];
    const CVector2 m((a.x + b.x) / 2, (a.y + b.y) / 2);
    bool inside = false;
    bool onSide = false;
    for (std::size_t j = 0; j < q.size(); ++j) {
      const CVector2& c = q[j];
      const CVector2& d = q[(j + 1) % q.size()];
      onSide = onSide || NTZR::NGeomTools::SegmentsTouch2D(m, m, c, d);
      if ((c.y > m.y) != (d.y > m.y) && m.x < c.x + (m.y - c.y) * (d.x - c.x) / (d.y - c.y)) {
        inside = !inside;
      }
    }
    if (inside && !onSide) return true;
  }
  return false;
}

// Places slanted and straight shapes one after another with slices wider
// and narrower than the spacing, and with none: no two shapes overlap, and
// every two keep at least the spacing apart, exactly (touching is allowed at
// zero spacing).
TEST(CSlicedArea, PlacedShapesKeepTheSpacingApart) {
  const std::vector<std::vector<CVector2>> shapes = {
      {{0, 0}, {0.4, 0}, {0.4, 0.3}, {0, 0.3}},
      {{0, 0}, {0.5, 0.05}, {0.1, 0.45}},
      {{0.25, 0}, {0.5, 0.25}, {0.25, 0.5}, {0, 0.25}},
      {{0, 0}, {0.5, 0}, {0.5, 0.1}, {0, 0.1}},
      {{0, 0}, {0.3, 0.02}, {0.28, 0.33}},
      {{0.1, 0}, {0.3, 0}, {0.4, 0.17}, {0.3, 0.34}, {0.1, 0.34}, {0, 0.17}},
      {{0, 0}, {0.1, 0}, {0.1, 0.6}, {0, 0.6}},
      {{0, 0}, {0.35, 0.2}, {0, 0.4}},
  };
  // Spacing below half a slice, between half and one, above one, and none.
  for (const auto& [width, spacing] : std::vector<std::pair<double, double>>{
           {0.1, 0.03}, {0.04, 0.03}, {0.02, 0.03}, {0.05, 0.0}, {0.013, 0.0}}) {
    CSlicedArea region(CVector2(0, 0), width);
    std::vector<std::vector<CVector2>> placed;
    for (int round = 0; round < 3; ++round) {
      for (const std::vector<CVector2>& points : shapes) {
        CSlicedArea shape(CVector2(0, 0), -1);
        shape.Build(MakePolygon(points), width, spacing);
        const CVector2 t = region.FindPosition(shape, 1.0);
        region.Occupy(shape, t, false);
        std::vector<CVector2>& moved = placed.emplace_back();
        for (const CVector2& p : points) moved.emplace_back(p.x + t.x, p.y + t.y);
      }
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        const std::string what = "width " + std::to_string(width) + " spacing " +
                                 std::to_string(spacing) + ", shapes " + std::to_string(i) +
                                 " and " + std::to_string(j);
        EXPECT_GE(PolygonDistance(placed[i], placed[j]), spacing - kTolerance) << what;
        EXPECT_FALSE(HasMidpointInside(placed[i], placed[j])) << what;
        EXPECT_FALSE(HasMidpointInside(placed[j], placed[i])) << what;
      }
    }
  }
}

// A locked shape carved where it lies, off the region's column edges and
// partly left of the region, blocks all the space it covers.
TEST(CSlicedArea, ShapeCarvedOffTheColumnsBlocksAllItCovers) {
  const double width = 0.1;
  CSlicedArea region(CVector2(0, 0), width);
  region.Grow(
      [&] {
        CSlicedArea first(CVector2(0, 0), -1);
        first.Build(MakeRectangle(0, 1, 0, 1), width, 0);
        return first;
      }(),
      1);
  CSlicedArea locked(CVector2(0, 0), -1);
  locked.Build(MakeRectangle(-0.15, 0.33, 0, 0.2), width, 0);
  region.Occupy(locked, CVector2(0, 0), true);
  // Columns 0 to 3 hold some of [0, 0.33) in U: none may be free below 0.2.
  for (int i = 0; i < 4; ++i) {
    const CRanges free = ToRanges(region.GetSlices()[static_cast<std::size_t>(i)]);
    ASSERT_FALSE(free.empty()) << i;
    EXPECT_GE(free.front().first, 0.2) << i;
  }
  EXPECT_DOUBLE_EQ(ToRanges(region.GetSlices()[4]).front().first, 0.0);
}

// Places rectangles one after another: the layout stays compact, and copies
// of the region are deep.
TEST(CSlicedArea, PlacedRectanglesStayCompactAndCopiesAreDeep) {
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
  for (const CBox2D& box : placed) {
    EXPECT_GE(box.GetXMin(), -kTolerance);
    EXPECT_GE(box.GetYMin(), -kTolerance);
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
