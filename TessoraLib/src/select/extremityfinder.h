#pragma once

#include <cstdint>
#include <vector>

#include "select/meshcontraction.h"

// The tips of an island, where automatic seams start: vertices whose angle
// deficit on the contracted shape (see meshcontraction.h) falls in a window,
// completed in smart mode by fallbacks for islands with fewer tips and by
// points on the symmetry plane.
//
// Reads the document's "SymPlane.Enabled" and "CreationInfo.Mode" and changes
// nothing. Threads: runs on the calling (worker) thread.

namespace NTZR {

class CSubMesh;
class CVal;

namespace CAutoTools {

// The angle deficit of vertex vertexSub under positions (one per vertex
// sub-id): 1 - (sum of the angles between consecutive edges of the vertex,
// in its edge order, closing the ring) / 2 pi. A pair with an edge outside
// the island adds no angle. 0 for a flat inner vertex, positive at a cone
// tip.
double ComputeAngleDeficit(const CSubMesh& island, const std::vector<CVector3>& positions,
                           std::uint32_t vertexSub);

// Whether deficit d lies in the window [t0, t1]; with t0 > t1 the window
// wraps (d <= t1 or d >= t0); t0 == t1 holds nothing.
bool IsInExtremityWindow(double d, double t0, double t1);

// Appends to ids (global vertex ids) the island's tips: every interior
// vertex whose deficit under contraction.Positions lies in [t0, t1], in
// sub-id order. With smart, a closed island with fewer than two tips gets its
// extreme vertices along the mean edge direction; an island with one opening
// and no tip gets its sharpest interior vertex (when the island is more than
// twice the opening's area) and then the sharpest vertex of the opening; with
// the document's symmetry plane enabled on a half-mesh extract, the two plane
// vertices farthest apart and the plane vertices nearest the tips found are
// added. Repeats are removed (first kept). contraction.Positions must hold
// one position per vertex sub-id.
void FindExtremities(const SContraction& contraction, const CSubMesh& island, double t0, double t1,
                     std::vector<std::uint32_t>& ids, bool smart);

// FindExtremities into a list of its own, then the island sub-ids of what it
// found appended to subIDs.
void FindExtremitySubIDs(const SContraction& contraction, const CSubMesh& island, double t0,
                         double t1, std::vector<std::uint32_t>& subIDs, bool smart);

// The settings of the select task's extremity search, from its
// "ExtremitiesFinder" table.
struct SExtremitySettings {
  double T0 = 0.7;
  double T1 = 1.0;
  double DivEpsilon = 1e-6;
  bool SmartSel = true;
  bool ApplyUV = false;
  int IteMax = -1;
};

// Reads the entries present in table (the "ExtremitiesFinder" table of the
// select parameters; absent entries keep their defaults) and checks them
// before anything is computed. Throws CEx naming the key for "DivEpsilon" not
// a finite number above 0, "IteMax" below -1, or "T0" / "T1" not finite.
SExtremitySettings ReadExtremitySettings(const CVal& table);

}  // namespace CAutoTools
}  // namespace NTZR
