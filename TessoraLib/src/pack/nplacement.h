#pragma once

#include <vector>

#include "pack/cpackitem.h"
#include "value/cref.h"
#include "value/ctransform2.h"

namespace NTZR {

class CTessora;

namespace NFinalPack {

class CSlicedArea;

// One item of a placement order: its index in the item list and its sort key
// (the area of its UV bounding box).
struct SOrderEntry {
  int Index = 0;
  double Key = 0.0;
};

// The trial rotations of one item, in radians: min, min + step, ... up to
// max. step 0 means the minimum angle only.
struct SRotationRange {
  double Min = 0.0;
  double Max = 0.0;
  double Step = 0.0;
};

// The most trial angles one item may ask for; a step so small that it would
// ask for more is refused rather than left to run for hours.
inline constexpr double kMaxRotationTrials = 3600.0;

// The rotation settings of item, each looked up in params, then in the
// item's own "TopoStable.Pack", then in rootPack (any of them may be empty),
// else its default: "Rotate.Min" 0, "Rotate.Max" 360, "Rotate.Step" 0,
// degrees. Min and max are swapped when min >= max; the step is 0 when the
// item may not rotate (by its cached flag). Throws CEx naming the parameter
// when a setting is not a finite number, when the step is negative (the
// trials would never end) or when it asks for more than kMaxRotationTrials
// angles.
SRotationRange GetRotationRange(const CRef& params, const CRef& rootPack, const CPackItem& item);

// One placement run over a group's items: for each entry of order in turn,
// every trial rotation of the item's outline (its CEdgeUV::FRONTIER_MASK edges) about its box
// centre is built into a shape with the region's slice width and spacing,
// the region is asked for its position, and the rotation whose candidate
// layout box is best (covered area against box area, box aspect against
// aspect; a later angle wins ties) is carved into region. transforms is
// cleared, then receives one transform per entry (rotation, then the move;
// the identity when no angle could be tried).
//
// With "DisplayLevel" >= 2 in params, each placed island is moved at once and
// sent as live data "SubMesh" (the caller restores the UVs). Progress goes to
// the library's progress root; a cancel ends the run with quality 0 (the
// transforms made so far stay).
//
// Returns the run's quality, higher is better: covered area over the area of
// the region's box, minus 0.5 |aspect - w/h| / (w/h + aspect) of that box.
// Throws before any change: GetRotationRange's errors for any entry, the
// value tree's errors for a missing or non-numeric "AreaUV", CCodeEx for
// an entry index outside items, and CSlicedArea::Build's errors for a trial
// shape (the first entry's first) when the shapes are built ahead.
//
// Runs on the library worker; polls the library for a cancel. The shapes of
// every item's trial rotations are built first, all on all cores (unless
// there are more than some 260,000 of them: then each item's as it is
// placed, and a build error comes with that item); then an item's trial
// positions are searched on all cores and weighed in order, with the layout
// that trying them one after another gives.
double PlaceItems(CTessora& lib, const CRef& params, const CRef& rootPack, CSlicedArea& region,
                  double aspect, const std::vector<SOrderEntry>& order,
                  const std::vector<CPackItem>& items, std::vector<CTransform2>& transforms,
                  double spacing);

// The placement runs of several orders of the same entries (each a
// permutation of the first), each on its own copy of region (region itself
// is left unchanged): qualities[k] and transforms[k] are exactly what
// PlaceItems gives for orders[k], whatever the thread count. The runs go on
// all cores, one order per thread, the cores left over to the trial
// rotations. No island moves during the runs (for "DisplayLevel" >= 2 call
// PlaceItems once per order); the progress reported is the mean of the
// runs'. Throws PlaceItems' errors before any run starts.
//
// Runs on the library worker, which alone asks the library for a cancel,
// once before the runs, then as PlaceItems does, and, once its own runs are
// done, every few milliseconds until the others end (CPolledRuns); the other
// runs see the answer at the worker's next poll and end with quality 0.
std::vector<double> PlaceOrders(CTessora& lib, const CRef& params, const CRef& rootPack,
                                const CSlicedArea& region, double aspect,
                                const std::vector<std::vector<SOrderEntry>>& orders,
                                const std::vector<CPackItem>& items,
                                std::vector<std::vector<CTransform2>>& transforms, double spacing);

}  // namespace NFinalPack
}  // namespace NTZR
