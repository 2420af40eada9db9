#pragma once

#include <optional>
#include <vector>

#include "pack/cpackitem.h"
#include "pack/nplacement.h"
#include "value/cbox2d.h"
#include "value/cref.h"

namespace NTZR {

class CTessora;

namespace NFinalPack {

// The settings of one group packing, looked up in the task's parameters,
// then the packed group's "TopoStable.Pack", then the root group's, then the
// built-in default.
struct SGroupPackSettings {
  int ScalingMode = 0;
  // -1: none given, the slice width is then Accuracy.
  int Resolution = -1;
  double Accuracy = 0.01;
  double Spacing = 0.0;
  int MaxMutations = 1;
};

// The most slices a shape or the packing region may have: resolutions and
// accuracies that would ask for more are refused.
inline constexpr int kMaxPackSlices = 100000;

// Reads and checks the group settings. Throws CEx "Error: The parameter '...'
// ..." naming the key when "Resolution" is neither -1 nor in [1,
// kMaxPackSlices], when "Accuracy" is not a positive finite number, or when
// "SpacingSize" is negative or not finite.
SGroupPackSettings ReadGroupPackSettings(const CRef& params, const CRef& groupPack,
                                         const CRef& rootPack);

// The next placement order to try after order: seen from its last entry to
// its first, the next lexicographically greater arrangement by key (equal
// keys are never reordered among themselves as a run of their own). False,
// and order unchanged, when there is none.
bool NextMutation(std::vector<SOrderEntry>& order);

// Lays out the direct children of group (its visible islands and its child
// groups) inside target:
//   1. every unlocked item is oriented by its "Rotate.Mode" (0 none, 1 / 2
//      its narrowest hull edge along U / V after a turn by minus its first
//      edge's angle about the UV origin, 3 / 4 / 5 the world X / Y / Z axis
//      along +V) and scaled by "Scaling.Mode" (0 none, 1 UV area to 3D area,
//      2 to 5 the same times the square root of the UV-to-3D area ratio of
//      the unlocked items / all items / the locked items / the document, 6
//      times "Scaling.SpecifiedScale"), both about its UV box centre;
//   2. with "Translate" enabled in params, the locked items are carved into
//      an empty packing region anchored at target's lower left corner, the
//      unlocked ones are ordered by the area of their UV box (largest first,
//      a stable sort), and PlaceItems runs once per mutation of that order
//      (at most "MaxMutations" runs, stopping after a run of quality 0 or
//      less or when no further order exists); the best run is applied.
// layoutFit (a tile that is fitted to its box afterwards) widens the spacing
// and the width estimate for the fit. Since the fit's scale is only known
// once the layout is made, a layout whose fit would bring two items closer
// than the spacing is packed again with the spacing it needs (a few passes at
// most, predicted from the passes so far), so that after the fit (uniform or
// stretched) every two items keep at least the spacing apart. When the passes
// run out first, the best pass is kept, and the spacing it reaches is
// returned instead of the requested one.
// A group with nothing to move (no visible child, or all locked) is left
// alone before its geometry is measured.
// Improved runs (every run with "DisplayLevel" >= 1) are sent as live data
// "Mesh". A group whose "TopoStable.Pack.Stacked" is enabled is left alone:
// its islands lie on top of each other on purpose.
//
// Every setting and the target are checked before anything moves; a bad one
// throws CEx naming it (see ReadGroupPackSettings and GetRotationRange; an
// inverted or non-finite target, or one without width, is refused too).
// Should anything fail once items have started to move, every UV is put back
// before the error leaves.
//
// Runs on the library worker; a cancel ends the runs after the current one
// and the best run so far is applied.
//
// Children whose UVs cannot be packed (CPackItem::HasPackableUVs) are left
// out before anything is measured: they neither move nor block space, and
// their number is added to *skipped when given.
//
// Returns nothing when the requested "SpacingSize" is kept (or nothing was
// packed), else the smaller spacing every two items keep at least once the
// layout is fitted.
std::optional<double> PackGroup(CTessora& lib, const CRef& params, const CRef& rootGroup,
                                const CRef& group, bool layoutFit, const CBox2D& target,
                                std::size_t* skipped = nullptr);

}  // namespace NFinalPack
}  // namespace NTZR
