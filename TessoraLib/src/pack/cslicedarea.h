#pragma once

#include <utility>
#include <vector>

#include "platform/intervalset.h"
#include "value/cbox2d.h"
#include "value/cval.h"
#include "value/cvector2.h"

namespace NTZR {

class CTransform2;

namespace NFinalPack {

// One column of a sliced area: right-open V ranges [lo, hi); adding joins
// overlapping and touching ranges, subtracting keeps what is left.
using CSlice = CIntervalSet;
using CSliceInterval = CIntervalSet::SInterval;

// [lo, hi) as a slice interval.
inline CSliceInterval MakeRightOpen(double lo, double hi) { return {lo, hi}; }

// A shape for the packer: a bag of UV segments (an island's border edges, a
// group's box...). Neither the order of the segments nor that of their two
// ends means anything; closed loops are read with the even-odd rule.
class COutline {
 public:
  using CSegment = std::pair<CVector2, CVector2>;

  // The box of all segment ends, computed on first use after a change (all
  // zero and invalid without segments).
  CBox2D GetBox() const;
  // Empties ys, then fills it, ascending, with the V where the vertical line
  // U = x crosses the segments. True when a crossing fell on a segment end
  // (the caller then moves the line, since such a crossing may be counted
  // once or twice).
  bool GetCrossings(double x, std::vector<double>& ys) const;
  // The same with only the listed segments (indices) looked at: those that
  // can reach x, for a caller that keeps track of them.
  bool GetCrossings(double x, std::vector<double>& ys, const std::vector<std::size_t>& among) const;
  // A copy with every end mapped by t; same segments in the same order.
  COutline Transformed(const CTransform2& t) const;

  void AddSegment(const CVector2& start, const CVector2& end) {
    m_segments.emplace_back(start, end);
    m_box.Clear();
  }
  // Forces GetBox to recompute (after segments were appended directly).
  void InvalidateBox() { m_box.Clear(); }
  const std::vector<CSegment>& GetSegments() const { return m_segments; }
  std::vector<CSegment>& GetSegmentsRef() {
    m_box.Clear();
    return m_segments;
  }

 private:
  mutable CBox2D m_box;
  std::vector<CSegment> m_segments;
};

// Replaces slice by the V ranges the outline occupies over the open column
// (xCentre - width / 2, xCentre + width / 2): the inside ranges, by the
// even-odd rule, of `samples` vertical scan lines at the centres of equal
// sub-columns, joined with the V range that every segment spans within the
// column. Together they cover the outline over the whole width of the
// column, not only on the scan lines (a point between two lines reaches one
// of them horizontally or meets a segment on the way). A scan line that
// meets a segment end is moved aside (by width / 100000, then alternately
// further each way); one that still finds an odd count of crossings counts
// for all it spans. Gaps between ranges narrower than width are then filled.
void SampleSlice(CSlice& slice, const COutline& outline, double xCentre, double width, int samples);

// Adds to out the V translations at which the range hull fits inside one
// free range of freeSlice: [I.lo - hull.lo, I.hi - hull.hi) for each free
// range I at least as tall as hull (one exactly as tall gives an empty range).
void FitCandidates(const CSlice& freeSlice, const CSliceInterval& hull, CSlice& out);

// A shape or a packing region cut into columns ("slices") of one width along
// U. Slice i covers U in [box.xmin + i w, box.xmin + (i + 1) w) and holds, for
// a shape, the V ranges the shape occupies and, for a region, the V ranges
// still free. Placing a shape is a search over columns for the lowest V at
// which every column of the shape fits into free ranges of the region,
// followed by carving the shape out of the region.
//
// A value node so that it can be cloned and handed around like one; it holds
// no value data of its own (type none).
//
// Threads: a region belongs to one packing run on one thread.
class CSlicedArea : public CVal {
 public:
  static constexpr double kHuge = 1.7976931348623157e308;
  static constexpr int kDefaultMaxSlices = 100000;

  // A box reduced to point (valid, zero size), slice width width, no slices.
  CSlicedArea(const CVector2& point, double width);
  CSlicedArea(const CSlicedArea& other);
  CSlicedArea& operator=(const CSlicedArea& other);
  using CVal::operator=;
  ~CSlicedArea() override;
  CVal* Clone() const override;

  // Makes this the sliced image of outline with slices width wide: int(box
  // width / width) + 1 columns, each covering the outline over its whole
  // width (see SampleSlice; 128 scan lines per column). With a non-zero
  // spacing, int(spacing / width + 1.5) columns are added, each column also
  // takes in the outline over the spacing to its left, and every range is
  // lengthened upward by spacing: two shapes built this way and packed side
  // by side without overlapping are at least spacing apart, exactly, and
  // with no spacing they may touch but not overlap. Ranges (and, with a
  // spacing, the columns' reach) are widened by a hair of 1e-12 of the
  // outline's coordinates, so that rounding as shapes are moved and scaled
  // cannot turn a touch into an overlap. Throws CCodeEx for a width that is
  // not positive and finite, a spacing that is negative or not finite, or an
  // outline (with its spacing) more than kDefaultMaxSlices slices wide; the
  // area is then unchanged.
  void Build(const COutline& outline, double width, double spacing);

  // Region: makes room on the right for shape when the columns left after
  // the occupied part get short, adding fully free columns (at most the
  // maximum slice count). A region with nothing in it first takes shape's
  // size. Returns the index of the last slice.
  int Grow(const CSlicedArea& shape, int step);
  // Region: carves shape, moved by offset, out of the free ranges; the box
  // takes in the shape's top right corner. With grow, columns are added to
  // cover the box first. A shape off the region's column edges (a locked
  // item carved where it lies) is carved into both columns that each of its
  // columns straddles; its columns left of the region are dropped.
  void Occupy(const CSlicedArea& shape, const CVector2& offset, bool grow);
  // Region: the translation at which to place shape: the lowest fit over a
  // coarse pass of every step-th column and a fine pass round the best one,
  // with a slight preference for columns on the left and a heavy penalty for
  // leaving the region's box stretched to the requested aspect (width /
  // height). step -1 picks about half the square root of the slice count.
  // Grows the region first.
  CVector2 FindPosition(const CSlicedArea& shape, double aspect, int step = -1);
  // FindPosition in two halves. PrepareSearch grows the region for shape and
  // gives the column step and the slice count the search is to see;
  // SearchPosition then searches those columns only, without changing the
  // region, so that the searches of several shapes, each prepared in turn
  // in the order FindPosition would have taken them, may run on threads of
  // their own and find what FindPosition one after another finds.
  struct SSearch {
    int Step = 1;
    int Slices = 0;
  };
  SSearch PrepareSearch(const CSlicedArea& shape, int step = -1);
  CVector2 SearchPosition(const CSlicedArea& shape, double aspect, const SSearch& search) const;
  // Region: the lowest V translation at which shape, with its slice 0 on
  // column, fits column by column (each of the shape's columns as its hull)
  // and stays above the region's floor; 1.0 when it fits nowhere.
  double LowestFit(const CSlicedArea& shape, int column) const;

  int GetMaxSlices() const { return m_maxSlices; }
  void SetMaxSlices(int maxSlices) { m_maxSlices = maxSlices; }
  double GetWidth() const { return m_width; }
  const CBox2D& GetBox() const { return m_box; }
  const std::vector<CSlice>& GetSlices() const { return m_slices; }
  int GetSlicesNB() const { return static_cast<int>(m_slices.size()); }

 private:
  // LowestFit over the first slices columns of the region, with the hulls
  // of the shape's columns (an empty range for an empty column). When
  // isTooHigh(y) holds for a height the fit has been lifted to, and the fit
  // cannot fail further up, gives that height at once: the caller has no use
  // for any fit at or above it (only defined in the source, for its callers
  // there).
  template <class TOOHIGH>
  double LowestFitWithin(const CSlicedArea& shape, const std::vector<CSliceInterval>& hulls,
                         int column, int slices, const TOOHIGH& isTooHigh) const;
  // Whether every one of count columns from first has a free range open to
  // the top, so that any shape fits somewhere in each.
  bool AreColumnsOpenToTheTop(int first, int count) const;
  // Appends free columns [box.ymin, kHuge) up to count (never removes any:
  // the free space of existing columns must survive).
  void AddFreeSlices(long long count);

  int m_maxSlices = kDefaultMaxSlices;
  double m_width = -1.0;
  CBox2D m_box;
  std::vector<CSlice> m_slices;
};

}  // namespace NFinalPack
}  // namespace NTZR
