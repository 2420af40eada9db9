#include "pack/cslicedarea.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geometry/ngeomtools_segments.h"
#include "value/cex.h"
#include "value/ctransform2.h"

namespace NTZR::NFinalPack {

namespace {

// Scan lines per column; the slice width sets the rest of the accuracy.
constexpr int kSamplesPerSlice = 128;
// A scan line that keeps meeting segment ends is moved at most this often:
// the moves double each time, so far fewer tries leave any outline behind;
// the bound only matters for degenerate widths.
constexpr int kMaxScanLineMoves = 64;
// Relative size of the hair by which ranges are lengthened against rounding.
constexpr double kRoundingMargin = 1e-12;
// The largest leftward slope of the placement cost: 5 degrees.
constexpr double kMaxSlope = std::numbers::pi / 36.0;

// The range from the lower end of the first interval to the upper end of the
// last one.
CSliceInterval GetHull(const CSlice& slice) {
  return MakeRightOpen(slice.GetFirst().Lower, slice.GetLast().Upper);
}

// Each column's hull, an empty range for an empty column.
std::vector<CSliceInterval> GetColumnHulls(const std::vector<CSlice>& slices) {
  std::vector<CSliceInterval> hulls;
  hulls.reserve(slices.size());
  for (const CSlice& slice : slices) {
    hulls.push_back(slice.IsEmpty() ? MakeRightOpen(0.0, 0.0) : GetHull(slice));
  }
  return hulls;
}

}  // namespace

// ---- COutline ----------------------------------------------------------------

CBox2D COutline::GetBox() const {
  if (!m_box.IsValid()) {
    for (const CSegment& segment : m_segments) {
      m_box.Extend(segment.first);
      m_box.Extend(segment.second);
    }
  }
  return m_box;
}

namespace {

// The crossings of the vertical line U = x with the outline's segments
// given by forEach (which calls its argument with each segment to look at),
// as COutline::GetCrossings gives them.
template <class FOREACH>
bool CollectCrossings(const CBox2D& box, double x, std::vector<double>& ys, FOREACH forEach) {
  ys.clear();
  const double margin = 0.1 * box.GetSizeY();
  const CVector2 probeLow(x, box.GetYMin() - margin);
  const CVector2 probeHigh(x, box.GetYMax() + margin);
  bool degenerate = false;
  // Far more than the rounding of the intersection's parameters: a segment
  // this far to one side of the line cannot meet it, and is passed over
  // without the intersection's divisions.
  const double aside = 1e-9 * (std::abs(x) + box.GetSizeX());
  forEach([&](const COutline::CSegment& segment) {
    if (std::max(segment.first.x, segment.second.x) < x - aside ||
        std::min(segment.first.x, segment.second.x) > x + aside) {
      return;
    }
    // A shared end is reported without a point: NaN marks it.
    const double unset = std::numeric_limits<double>::quiet_NaN();
    CVector2 point(unset, unset);
    const int contact =
        NGeomTools::IntersectSegments2D(segment.first, segment.second, probeLow, probeHigh, point);
    if (contact < 0) return;
    if (std::isnan(point.y)) {
      point = contact == NGeomTools::SEGMENTS_AT_A0 ? segment.first : segment.second;
    }
    ys.push_back(point.y);
    if (contact > 0) degenerate = true;
  });
  std::sort(ys.begin(), ys.end());
  return degenerate;
}

}  // namespace

bool COutline::GetCrossings(double x, std::vector<double>& ys) const {
  return CollectCrossings(GetBox(), x, ys, [this](auto visit) {
    for (const CSegment& segment : m_segments) visit(segment);
  });
}

bool COutline::GetCrossings(double x, std::vector<double>& ys,
                            const std::vector<std::size_t>& among) const {
  return CollectCrossings(GetBox(), x, ys, [this, &among](auto visit) {
    for (const std::size_t k : among) visit(m_segments[k]);
  });
}

COutline COutline::Transformed(const CTransform2& t) const {
  COutline result;
  result.m_segments.reserve(m_segments.size());
  for (const CSegment& segment : m_segments) {
    result.m_segments.emplace_back(t.Apply(segment.first), t.Apply(segment.second));
  }
  return result;
}

// ---- Sampling ----------------------------------------------------------------

namespace {

using CRange = std::pair<double, double>;

// One vertical scan line: where it ended up after any moves off segment ends,
// and the V ranges it found inside the outline.
struct SScanLine {
  double X = 0.0;
  std::vector<CRange> Ranges;
  // The line's place on the grid of lines (Build's lines only).
  long long Index = 0;
};

// Casts the line at x into line, its ranges' storage reused, so that
// casting many lines does not allocate for each. among: the segments that
// can reach U within reach of x, or null for all; a line moved further than
// reach looks at all of them.
void CastScanLine(const COutline& outline, double x, double firstMove, std::vector<double>& ys,
                  SScanLine& line, const std::vector<std::size_t>* among = nullptr,
                  double reach = 0.0) {
  const double start = x;
  const auto crosses = [&] {
    if (among != nullptr && std::abs(x - start) < reach) return outline.GetCrossings(x, ys, *among);
    return outline.GetCrossings(x, ys);
  };
  double move = firstMove;
  for (int tries = 0; crosses() && tries < kMaxScanLineMoves; ++tries) {
    x += move;
    move *= -2.0;
  }
  line.X = x;
  line.Ranges.clear();
  if (ys.empty()) return;
  if (ys.size() % 2 != 0) {
    // The line grazed the outline where the even-odd rule cannot be trusted
    // (an open outline, a crossing no move got rid of): take all it spans.
    line.Ranges.emplace_back(ys.front(), ys.back());
    return;
  }
  for (std::size_t k = 0; k + 1 < ys.size(); k += 2) line.Ranges.emplace_back(ys[k], ys[k + 1]);
}

// The V range of the part of segment (a, b) over the open U interval
// (lo, hi), added to ranges when that part is not empty. With the scan lines
// inside (lo, hi) this makes the column cover the whole outline over its
// width: a point of the region between two lines either reaches one of them
// horizontally without leaving the region, or meets a segment on the way.
void AddSegmentRange(const CVector2& a, const CVector2& b, double lo, double hi,
                     std::vector<CRange>& ranges) {
  const CVector2& left = a.x <= b.x ? a : b;
  const CVector2& right = a.x <= b.x ? b : a;
  if (!(right.x > lo) || !(left.x < hi)) return;
  double v0 = left.y;
  double v1 = right.y;
  if (right.x > left.x) {
    const double slope = (right.y - left.y) / (right.x - left.x);
    if (left.x < lo) v0 = left.y + slope * (lo - left.x);
    if (right.x > hi) v1 = left.y + slope * (hi - left.x);
  }
  ranges.emplace_back(std::min(v0, v1), std::max(v0, v1));
}

// The union of ranges (sorted in place), ascending, with the gaps narrower
// than gapWidth closed. Its ends are ends of the given ranges, and merging
// part of the ranges first changes nothing: a gap it closes lies within a
// gap of the whole that is narrower still.
std::vector<CRange> MergeRanges(std::vector<CRange>& ranges, double gapWidth) {
  std::sort(ranges.begin(), ranges.end());
  std::vector<CRange> merged;
  for (const CRange& range : ranges) {
    if (!(range.second > range.first)) continue;
    // Touching ranges join, as in the interval set.
    if (!merged.empty() && range.first - merged.back().second < gapWidth) {
      merged.back().second = std::max(merged.back().second, range.second);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

// Fills slice (emptied first) with MergeRanges of ranges, each range then
// lengthened upward by spacing.
void FillSlice(CSlice& slice, std::vector<CRange>& ranges, double gapWidth, double spacing) {
  slice.Clear();
  for (const CRange& range : MergeRanges(ranges, gapWidth)) {
    slice.Add(MakeRightOpen(range.first, range.second + spacing));
  }
}

// Appends to ranges the ranges of the lines strictly inside (lo, hi). With a
// spacing a column takes in the lines of several columns' widths, so a
// column's worth of lines (one block of the grid) that lies wholly inside
// gives its ranges merged once (MergeRanges, kept in mergedBlocks) rather
// than all of them to every column that sorts them again.
void CollectLineRanges(const std::deque<SScanLine>& lines, double lo, double hi, double gapWidth,
                       std::vector<std::optional<std::vector<CRange>>>& mergedBlocks,
                       std::vector<CRange>& ranges) {
  const auto inside = [lo, hi](const SScanLine& line) { return line.X > lo && line.X < hi; };
  for (std::size_t start = 0; start < lines.size();) {
    const long long block = lines[start].Index / kSamplesPerSlice;
    std::size_t end = start;
    bool allInside = true;
    while (end < lines.size() && lines[end].Index / kSamplesPerSlice == block) {
      allInside = allInside && inside(lines[end]);
      ++end;
    }
    const auto blockIndex = static_cast<std::size_t>(block);
    const bool whole = end - start == static_cast<std::size_t>(kSamplesPerSlice);
    if (allInside && whole && blockIndex < mergedBlocks.size()) {
      std::optional<std::vector<CRange>>& merged = mergedBlocks[blockIndex];
      if (!merged) {
        std::vector<CRange> all;
        for (std::size_t k = start; k < end; ++k) {
          all.insert(all.end(), lines[k].Ranges.begin(), lines[k].Ranges.end());
        }
        merged = MergeRanges(all, gapWidth);
      }
      ranges.insert(ranges.end(), merged->begin(), merged->end());
    } else {
      for (std::size_t k = start; k < end; ++k) {
        if (inside(lines[k])) {
          ranges.insert(ranges.end(), lines[k].Ranges.begin(), lines[k].Ranges.end());
        }
      }
    }
    start = end;
  }
}

}  // namespace

void SampleSlice(CSlice& slice, const COutline& outline, double xCentre, double width,
                 int samples) {
  const int count = std::max(samples, 1);
  const double subWidth = width / count;
  const double lo = xCentre - width / 2.0;
  const double hi = xCentre + width / 2.0;
  std::vector<CRange> ranges;
  std::vector<double> ys;
  SScanLine line;
  for (int i = 0; i < samples; ++i) {
    CastScanLine(outline, lo + subWidth / 2.0 + i * subWidth, width / 100000.0, ys, line);
    // A line moved out of the column says nothing about it.
    if (!(line.X > lo && line.X < hi)) continue;
    ranges.insert(ranges.end(), line.Ranges.begin(), line.Ranges.end());
  }
  for (const auto& [a, b] : outline.GetSegments()) AddSegmentRange(a, b, lo, hi, ranges);
  FillSlice(slice, ranges, width, 0.0);
}

void FitCandidates(const CSlice& freeSlice, const CSliceInterval& hull, CSlice& out) {
  const double hullLength = hull.Upper - hull.Lower;
  for (const CSliceInterval& range : freeSlice) {
    if (range.Upper - range.Lower >= hullLength) {
      out.Add(MakeRightOpen(range.Lower - hull.Lower, range.Upper - hull.Upper));
    }
  }
}

// ---- CSlicedArea -------------------------------------------------------------

CSlicedArea::CSlicedArea(const CVector2& point, double width)
    : m_width(width), m_box(point.x, point.x, point.y, point.y) {}

CSlicedArea::CSlicedArea(const CSlicedArea& other)
    : CVal(other),
      m_maxSlices(other.m_maxSlices),
      m_width(other.m_width),
      m_box(other.m_box),
      m_slices(other.m_slices) {}

CSlicedArea& CSlicedArea::operator=(const CSlicedArea& other) {
  if (this == &other) return *this;
  CVal::operator=(other);
  m_maxSlices = other.m_maxSlices;
  m_width = other.m_width;
  m_box = other.m_box;
  m_slices = other.m_slices;
  return *this;
}

CSlicedArea::~CSlicedArea() = default;

CVal* CSlicedArea::Clone() const { return new CSlicedArea(*this); }

void CSlicedArea::Build(const COutline& outline, double width, double spacing) {
  if (!(width > 0.0) || !std::isfinite(width)) {
    NTZR_THROW_CODE_EX("CSlicedArea::Build: the slice width must be positive and finite");
  }
  if (!(spacing >= 0.0) || !std::isfinite(spacing)) {
    NTZR_THROW_CODE_EX("CSlicedArea::Build: the spacing must be finite and not negative");
  }
  const CBox2D box = outline.GetBox();
  // A shape wider than any region can hold would only cost time and memory.
  const double columns = box.GetSizeX() / width + spacing / width + 2.0;
  if (!(columns <= kDefaultMaxSlices)) {
    NTZR_THROW_CODE_EX("CSlicedArea::Build: the outline is more than " +
                       std::to_string(kDefaultMaxSlices) + " slices wide");
  }
  m_width = width;
  m_box = box;
  m_slices.clear();
  const int count = static_cast<int>(m_box.GetSizeX() / width) + 1;
  // The spacing widens the shape to the right by columns that each take in
  // the shape over the spacing to their left, and lengthens every range
  // upward by the spacing.
  const int extra = spacing == 0.0 ? 0 : static_cast<int>(spacing / width + 1.5);
  m_slices.resize(static_cast<std::size_t>(count + extra));

  // Column i covers the outline over the open U interval (x_i - spacing,
  // x_i + width), x_i its left edge (with a spacing, a hair more to the left). Its scan lines are
  // those of a grid of kSamplesPerSlice lines per column, shared by the columns whose intervals
  // overlap (computed once, in order, and dropped once left behind).
  const double xmin = m_box.GetXMin();
  // Shapes placed on each other touch; moving them and scaling the layout
  // rounds their coordinates, which could turn a touch into an overlap of a
  // few units in the last place. Lengthening every range by far more than
  // that keeps touching shapes apart by a hair.
  const double rounding = kRoundingMargin * (std::abs(m_box.GetXMin()) + std::abs(m_box.GetXMax()) +
                                             std::abs(m_box.GetYMin()) + std::abs(m_box.GetYMax()));
  const double lineWidth = width / kSamplesPerSlice;
  const long long lineCount = static_cast<long long>(count) * kSamplesPerSlice;
  const auto lineX = [&](long long k) { return xmin + (static_cast<double>(k) + 0.5) * lineWidth; };

  // Segments by the first column they reach, so that each column looks at
  // the few that can touch it.
  const std::vector<COutline::CSegment>& segments = outline.GetSegments();
  std::vector<std::vector<std::size_t>> segmentsFrom(m_slices.size());
  std::vector<int> segmentLast(segments.size());
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const double left = std::min(segments[k].first.x, segments[k].second.x);
    const double right = std::max(segments[k].first.x, segments[k].second.x);
    const double first = std::floor((left - xmin) / width) - 1.0;
    const double last = std::ceil((right + spacing - xmin) / width) + 1.0;
    const int firstColumn = static_cast<int>(std::clamp(first, 0.0, count + extra - 1.0));
    segmentLast[k] = static_cast<int>(std::clamp(last, 0.0, count + extra - 1.0));
    segmentsFrom[static_cast<std::size_t>(firstColumn)].push_back(k);
  }

  std::deque<SScanLine> lines;
  // The range storage of lines left behind, for the lines cast next.
  std::vector<std::vector<CRange>> spareRanges;
  std::vector<std::optional<std::vector<CRange>>> mergedBlocks(static_cast<std::size_t>(count));
  long long nextLine = 0;
  std::vector<std::size_t> active;
  std::vector<CRange> ranges;
  std::vector<double> ys;
  for (int i = 0; i < count + extra; ++i) {
    // The same hair to the left when there is a spacing to keep (without
    // one, a side lying on a column's edge stays out of the column).
    const double lo = xmin + i * width - (spacing == 0.0 ? 0.0 : spacing + rounding);
    const double hi = xmin + (i + 1) * width;
    // The segments that reach this column or a column's width round it: the
    // only ones the lines cast here can cross (a segment reaching the next
    // column starts its list here).
    const std::vector<std::size_t>& arriving = segmentsFrom[static_cast<std::size_t>(i)];
    active.insert(active.end(), arriving.begin(), arriving.end());
    std::erase_if(active, [&](std::size_t k) { return segmentLast[k] < i; });
    // Lines move by far less than a line width off their grid positions.
    while (nextLine < lineCount && lineX(nextLine) < hi + lineWidth) {
      SScanLine& line = lines.emplace_back();
      if (!spareRanges.empty()) {
        line.Ranges = std::move(spareRanges.back());
        spareRanges.pop_back();
      }
      CastScanLine(outline, lineX(nextLine), width / 100000.0, ys, line, &active,
                   width - lineWidth);
      line.Index = nextLine;
      ++nextLine;
    }
    while (!lines.empty() && lines.front().X < lo - lineWidth) {
      spareRanges.push_back(std::move(lines.front().Ranges));
      lines.pop_front();
    }
    ranges.clear();
    CollectLineRanges(lines, lo, hi, width, mergedBlocks, ranges);
    for (const std::size_t k : active) {
      AddSegmentRange(segments[k].first, segments[k].second, lo, hi, ranges);
    }
    FillSlice(m_slices[static_cast<std::size_t>(i)], ranges, width, spacing + rounding);
  }
  if (spacing == 0.0) return;
  m_box.YMaxRef() += spacing;
  m_box.XMaxRef() += spacing;
}

void CSlicedArea::AddFreeSlices(long long count) {
  if (count <= static_cast<long long>(m_slices.size())) return;
  const std::size_t old = m_slices.size();
  m_slices.resize(static_cast<std::size_t>(count));
  const CSliceInterval free = MakeRightOpen(m_box.GetYMin(), kHuge);
  for (std::size_t i = old; i < m_slices.size(); ++i) m_slices[i].Add(free);
}

int CSlicedArea::Grow(const CSlicedArea& shape, int step) {
  if (m_box.GetMaxExtent() == 0.0) {
    m_box.Extend(m_box.GetCorner(0) + shape.m_box.GetSize());
  }
  const double w = m_width;
  const int n = GetSlicesNB();
  if (3.0 * step * w + shape.m_box.GetSizeX() + m_box.GetSizeX() >= n * w) {
    const double wanted = m_box.GetSizeX() / w + shape.GetSlicesNB() + 3.0 * step;
    const long long count = std::min<long long>(m_maxSlices, static_cast<long long>(wanted));
    AddFreeSlices(count);
  }
  return GetSlicesNB() - 1;
}

void CSlicedArea::Occupy(const CSlicedArea& shape, const CVector2& offset, bool grow) {
  m_box.Extend(std::max(shape.m_box.GetXMax() + offset.x, m_box.GetXMin()),
               std::max(shape.m_box.GetYMax() + offset.y, m_box.GetYMin()));
  const double w = m_width;
  if (grow) {
    const long long count =
        std::min<long long>(m_maxSlices, static_cast<long long>(m_box.GetSizeX() / w + 1.0));
    AddFreeSlices(count);
  }
  // The shape's column 0 in region columns. A shape placed by FindPosition
  // sits on a column edge; any other (a locked item left where it is) is
  // carved into both columns that each of its columns straddles, and its
  // columns left of the region are dropped, so that nothing of it is lost.
  const double position = (shape.m_box.GetXMin() + offset.x - m_box.GetXMin()) / w;
  const double nearest = std::round(position);
  const bool aligned = std::abs(position - nearest) <= 1e-9 * std::max(1.0, std::abs(nearest));
  const double first = aligned ? nearest : std::floor(position);
  const int straddled = aligned ? 1 : 2;
  const long long n = GetSlicesNB();
  if (!(first < static_cast<double>(n))) return;
  const long long start = static_cast<long long>(std::max(first, -1.0 * shape.GetSlicesNB() - 2.0));
  for (int j = 0; j < shape.GetSlicesNB(); ++j) {
    const CSlice& own = shape.m_slices[static_cast<std::size_t>(j)];
    if (own.IsEmpty()) continue;
    CSlice moved;
    for (const CSliceInterval& range : own) {
      moved.Add(MakeRightOpen(range.Lower + offset.y, range.Upper + offset.y));
    }
    for (int d = 0; d < straddled; ++d) {
      const long long column = start + j + d;
      if (column >= 0 && column < n) m_slices[static_cast<std::size_t>(column)].Subtract(moved);
    }
  }
}

namespace {

// The lowest V translation at or above y at which hull fits inside one free
// range of freeSlice: the lowest point at or above y of the candidates that
// FitCandidates would add, found from the first range that can still hold
// it; NaN when there is none.
double LowestCandidateAbove(const CSlice& freeSlice, const CSliceInterval& hull, double y) {
  const double hullLength = hull.Upper - hull.Lower;
  // A range ending at or below y + hull.Upper cannot give a candidate above
  // y; the start is taken a little lower so that rounding skips none.
  const double reach = y + hull.Upper;
  const double start = reach - 1e-9 * (std::abs(y) + std::abs(hull.Upper) + 1.0);
  for (auto range = freeSlice.FindFirstEndingAbove(start); range != freeSlice.end(); ++range) {
    if (!(range->Upper - range->Lower >= hullLength)) continue;
    const double lower = range->Lower - hull.Lower;
    const double upper = range->Upper - hull.Upper;
    if (lower < upper && upper > y) return std::max(lower, y);
  }
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

double CSlicedArea::LowestFit(const CSlicedArea& shape, int column) const {
  return LowestFitWithin(shape, GetColumnHulls(shape.m_slices), column, GetSlicesNB(),
                         [](double) { return false; });
}

bool CSlicedArea::AreColumnsOpenToTheTop(int first, int count) const {
  for (int c = first; c < first + count; ++c) {
    const CSlice& slice = m_slices[static_cast<std::size_t>(c)];
    if (slice.IsEmpty() || slice.GetLast().Upper < kHuge) return false;
  }
  return true;
}

template <class TOOHIGH>
double CSlicedArea::LowestFitWithin(const CSlicedArea& shape,
                                    const std::vector<CSliceInterval>& hulls, int column,
                                    int slices, const TOOHIGH& isTooHigh) const {
  // The lowest point of the floor intersected with every column's candidates
  // (FitCandidates): lifted to each column's lowest candidate, going round
  // the columns until all of them in a row hold it. Searching each column
  // from the point reached, rather than building and intersecting the
  // candidate sets, keeps a placement from walking every free range of a
  // crowded region.
  const int columns = std::min(shape.GetSlicesNB(), slices - column);
  double y = m_box.GetYMin() - shape.m_box.GetYMin();
  std::optional<bool> openToTheTop;
  for (int holding = 0, j = 0; holding < columns; j = (j + 1) % columns) {
    const CSliceInterval& hull = hulls[static_cast<std::size_t>(j)];
    ++holding;
    // An empty column of the shape (no hull) fits anywhere.
    if (!(hull.Lower < hull.Upper)) continue;
    const double fit =
        LowestCandidateAbove(m_slices[static_cast<std::size_t>(column + j)], hull, y);
    if (std::isnan(fit)) return 1.0;
    if (fit > y) {
      y = fit;
      holding = 1;
      // The fit only rises from here, unless some column turns out to hold
      // it nowhere (1.0 then), which a column open to the top never does.
      if (isTooHigh(y)) {
        if (!openToTheTop) openToTheTop = AreColumnsOpenToTheTop(column, columns);
        if (*openToTheTop) return y;
      }
    }
  }
  return y;
}

CVector2 CSlicedArea::FindPosition(const CSlicedArea& shape, double aspect, int step) {
  return SearchPosition(shape, aspect, PrepareSearch(shape, step));
}

CSlicedArea::SSearch CSlicedArea::PrepareSearch(const CSlicedArea& shape, int step) {
  if (step == -1) {
    step = static_cast<int>(std::sqrt(static_cast<double>(GetSlicesNB())) * 0.5);
    if (step == 0) step = 1;
  }
  const int last = Grow(shape, step);
  return {step, last + 1};
}

CVector2 CSlicedArea::SearchPosition(const CSlicedArea& shape, double aspect,
                                     const SSearch& search) const {
  const int step = search.Step;
  const int last = search.Slices - 1;
  const int n = search.Slices;
  const int shapeSlices = shape.GetSlicesNB();
  const double w = m_width;

  // The region's box stretched to the requested aspect.
  const double boxW = m_box.GetSizeX();
  const double boxH = m_box.GetSizeY();
  const CVector2 corner = m_box.GetCorner(0);
  CBox2D target;
  if (boxW / boxH > aspect) {
    target.Set(corner.x, corner.x + boxW, corner.y, corner.y + boxW / aspect);
  } else {
    target.Set(corner.x, corner.x + boxH * aspect, corner.y, corner.y + boxH);
  }
  const double slope = std::min(shape.m_box.GetSizeY() / boxW, kMaxSlope);

  const CBox2D& s = shape.m_box;
  const std::vector<CSliceInterval> hulls = GetColumnHulls(shape.m_slices);
  // Never falls as y rises (each step rounds monotonically), which lets a
  // column's search stop once its fit costs no less than the best so far.
  const auto costAt = [&](int column, double y) {
    double cost = boxW * slope * column / n + y;
    const double dx = m_box.GetXMin() + column * w - s.GetXMin();
    const double overflowU = s.GetXMax() + dx - target.GetXMax();
    const double overflowV = s.GetYMax() + y - target.GetYMax();
    if (overflowU > 0.0) cost += 1000.0 * overflowU;
    if (overflowV > 0.0) cost += 1000.0 * overflowV;
    return cost;
  };

  int best = 0;
  double bestY = LowestFitWithin(shape, hulls, 0, n, [](double) { return false; });
  double bestCost = costAt(0, bestY);
  const auto consider = [&](int column) {
    // A search stopped early gives a height that costs at least bestCost,
    // which loses as the full search's fit would.
    const double y = LowestFitWithin(
        shape, hulls, column, n, [&](double lifted) { return costAt(column, lifted) >= bestCost; });
    const double cost = costAt(column, y);
    if (cost < bestCost) {
      bestCost = cost;
      best = column;
      bestY = y;
    }
  };
  for (int column = step; column < n - shapeSlices && column < last - shapeSlices; column += step) {
    consider(column);
  }
  const int coarseBest = best;
  for (int column = std::max(coarseBest - step, 0);
       column < n - shapeSlices && column < last - shapeSlices && column < coarseBest + step;
       ++column) {
    consider(column);
  }
  return {m_box.GetXMin() + best * w - s.GetXMin(), bestY};
}

}  // namespace NTZR::NFinalPack
