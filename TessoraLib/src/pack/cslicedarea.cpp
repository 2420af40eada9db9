#include "pack/cslicedarea.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "unfold/ngeomtools_segments.h"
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
// The largest leftward slope of the placement cost: 5 degrees.
constexpr double kMaxSlope = std::numbers::pi / 36.0;

// The range from the lower end of the first interval to the upper end of the
// last one.
CSliceInterval GetHull(const CSlice& slice) {
  return MakeRightOpen(boost::icl::lower(*slice.begin()), boost::icl::upper(*slice.rbegin()));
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

bool COutline::GetCrossings(double x, std::vector<double>& ys) const {
  ys.clear();
  const CBox2D box = GetBox();
  const double margin = 0.1 * box.GetSizeY();
  const CVector2 probeLow(x, box.GetYMin() - margin);
  const CVector2 probeHigh(x, box.GetYMax() + margin);
  bool degenerate = false;
  for (const CSegment& segment : m_segments) {
    // A shared end is reported without a point: NaN marks it.
    const double unset = std::numeric_limits<double>::quiet_NaN();
    CVector2 point(unset, unset);
    const int contact =
        NGeomTools::IntersectSegments2D(segment.first, segment.second, probeLow, probeHigh, point);
    if (contact < 0) continue;
    if (std::isnan(point.y)) {
      point = contact == NGeomTools::SEGMENTS_AT_A0 ? segment.first : segment.second;
    }
    ys.push_back(point.y);
    if (contact > 0) degenerate = true;
  }
  std::sort(ys.begin(), ys.end());
  return degenerate;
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

void SampleSlice(CSlice& slice, const COutline& outline, double xCentre, double width,
                 int samples) {
  slice.clear();
  const int count = std::max(samples, 1);
  const double subWidth = width / count;
  std::vector<double> ys;
  for (int i = 0; i < samples; ++i) {
    double x = xCentre - width / 2.0 + subWidth / 2.0 + i * subWidth;
    double move = width / 100000.0;
    for (int tries = 0; outline.GetCrossings(x, ys) && tries < kMaxScanLineMoves; ++tries) {
      x += move;
      move *= -2.0;
    }
    // Even-odd rule; an odd count means the line grazed the outline somewhere
    // we cannot trust, so this line adds nothing.
    if (ys.empty() || ys.size() % 2 != 0) continue;
    for (std::size_t k = 0; k + 1 < ys.size(); k += 2) slice.add(MakeRightOpen(ys[k], ys[k + 1]));
  }

  std::vector<CSliceInterval> gaps;
  for (auto it = slice.begin(); it != slice.end(); ++it) {
    auto next = std::next(it);
    if (next == slice.end()) break;
    const double hi = boost::icl::upper(*it);
    const double nextLo = boost::icl::lower(*next);
    if (nextLo - hi < width) gaps.push_back(MakeRightOpen(hi, nextLo));
  }
  for (const CSliceInterval& gap : gaps) slice.add(gap);
}

void FitCandidates(const CSlice& freeSlice, const CSliceInterval& hull, CSlice& out) {
  const double hullLo = boost::icl::lower(hull);
  const double hullHi = boost::icl::upper(hull);
  const double hullLength = hullHi - hullLo;
  for (const CSliceInterval& range : freeSlice) {
    const double lo = boost::icl::lower(range);
    const double hi = boost::icl::upper(range);
    if (hi - lo >= hullLength) out.add(MakeRightOpen(lo - hullLo, hi - hullHi));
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
  m_slices.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    SampleSlice(m_slices[static_cast<std::size_t>(i)], outline, m_box.GetXMin() + (i + 0.5) * width,
                width, kSamplesPerSlice);
  }
  if (spacing == 0.0) return;

  // Dilate upward and to the right only: of two neighbours, the lower or left
  // one carries the spacing.
  const std::vector<CSlice> beforeV = m_slices;
  for (int i = 0; i < count; ++i) {
    for (const CSliceInterval& range : beforeV[static_cast<std::size_t>(i)]) {
      m_slices[static_cast<std::size_t>(i)].add(
          MakeRightOpen(boost::icl::lower(range), boost::icl::upper(range) + spacing));
    }
  }
  m_box.YMaxRef() += spacing;

  const std::vector<CSlice> beforeU = m_slices;
  const int extra = static_cast<int>(spacing / width + 1.5);
  m_slices.resize(static_cast<std::size_t>(count + extra));
  for (int j = 0; j < count; ++j) {
    for (int d = 1; d < extra; ++d) m_slices[static_cast<std::size_t>(j + d)] += beforeU[j];
  }
  m_box.XMaxRef() += spacing;
}

void CSlicedArea::AddFreeSlices(long long count) {
  if (count <= static_cast<long long>(m_slices.size())) return;
  const std::size_t old = m_slices.size();
  m_slices.resize(static_cast<std::size_t>(count));
  const CSliceInterval free = MakeRightOpen(m_box.GetYMin(), kHuge);
  for (std::size_t i = old; i < m_slices.size(); ++i) m_slices[i].add(free);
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
  const double x0 = std::max(shape.m_box.GetXMin() + offset.x, m_box.GetXMin());
  const double w = m_width;
  if (grow) {
    const long long count =
        std::min<long long>(m_maxSlices, static_cast<long long>(m_box.GetSizeX() / w + 1.0));
    AddFreeSlices(count);
  }
  const int first = static_cast<int>((w / 2.0 + x0 - m_box.GetXMin()) / w);
  const int n = GetSlicesNB();
  for (int j = 0; first + j < n && j < shape.GetSlicesNB(); ++j) {
    CSlice moved;
    for (const CSliceInterval& range : shape.m_slices[static_cast<std::size_t>(j)]) {
      moved.add(
          MakeRightOpen(boost::icl::lower(range) + offset.y, boost::icl::upper(range) + offset.y));
    }
    m_slices[static_cast<std::size_t>(first + j)] -= moved;
  }
}

double CSlicedArea::LowestFit(const CSlicedArea& shape, int column) const {
  CSlice allowed;
  allowed.add(MakeRightOpen(m_box.GetYMin() - shape.m_box.GetYMin(), kHuge));
  const int n = GetSlicesNB();
  CSlice candidates;
  for (int j = 0; j < shape.GetSlicesNB() && column + j < n; ++j) {
    const CSlice& own = shape.m_slices[static_cast<std::size_t>(j)];
    if (own.empty()) continue;
    candidates.clear();
    FitCandidates(m_slices[static_cast<std::size_t>(column + j)], GetHull(own), candidates);
    CSlice narrowed;
    boost::icl::add_intersection(narrowed, allowed, candidates);
    allowed = std::move(narrowed);
    if (allowed.empty()) return 1.0;
  }
  if (allowed.empty()) return 1.0;
  return boost::icl::lower(*allowed.begin());
}

CVector2 CSlicedArea::FindPosition(const CSlicedArea& shape, double aspect, int step) {
  if (step == -1) {
    step = static_cast<int>(std::sqrt(static_cast<double>(GetSlicesNB())) * 0.5);
    if (step == 0) step = 1;
  }
  const int last = Grow(shape, step);
  const int n = GetSlicesNB();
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
  auto evaluate = [&](int column, double& y) {
    y = LowestFit(shape, column);
    double cost = boxW * slope * column / n + y;
    const double dx = m_box.GetXMin() + column * w - s.GetXMin();
    const double overflowU = s.GetXMax() + dx - target.GetXMax();
    const double overflowV = s.GetYMax() + y - target.GetYMax();
    if (overflowU > 0.0) cost += 1000.0 * overflowU;
    if (overflowV > 0.0) cost += 1000.0 * overflowV;
    return cost;
  };

  int best = 0;
  double bestY = 0.0;
  double bestCost = evaluate(0, bestY);
  for (int column = step; column < n - shapeSlices && column < last - shapeSlices; column += step) {
    double y = 0.0;
    const double cost = evaluate(column, y);
    if (cost < bestCost) {
      bestCost = cost;
      best = column;
      bestY = y;
    }
  }
  const int coarseBest = best;
  for (int column = std::max(coarseBest - step, 0);
       column < n - shapeSlices && column < last - shapeSlices && column < coarseBest + step;
       ++column) {
    double y = 0.0;
    const double cost = evaluate(column, y);
    if (cost < bestCost) {
      bestCost = cost;
      best = column;
      bestY = y;
    }
  }
  return {m_box.GetXMin() + best * w - s.GetXMin(), bestY};
}

}  // namespace NTZR::NFinalPack
