#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "select/csegstep.h"
#include "value/cvector3.h"

namespace NTZR {

// The seam steps that cut by the island's 3D shape alone: smoothing before
// the segmenting steps, sharp edges, box faces and gussets. All run on the
// library worker, one island at a time.

// "Smooth": in record mode (1) Begin stores the XYZ of every polygon corner
// of the mesh (polygons in id order, corners in order) in the shared list and
// Action smooths each island's 3D positions ("Auto.Smooth.Force",
// "Auto.Smooth.Iterations", optional weights "Auto.Smooth.MapName"); in
// restore mode (0) Begin puts the recorded positions back and Action does
// nothing. Cuts keep the corner count, so a restore after any cuts gives
// every vertex its recorded position bit for bit. A restore with a list of
// another size throws CCodeEx "bad node 3D vector size". The list is owned
// by the pipeline builder and shared by the pair.
class CSegStepSmooth : public CSegStep {
 public:
  static constexpr int kRestore = 0;
  static constexpr int kRecord = 1;

  CSegStepSmooth(int mode, std::vector<CVector3>* positions);

  void Begin(CMultiMeshUV& mesh, CVal& params,
             std::unordered_set<std::uint32_t>& cutEdges) override;
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& progress, CVal& params) override;

 private:
  int m_mode;
  std::vector<CVector3>* m_positions;
};

// "SimpleAngle": the island's edges whose 3D dihedral angle (between the
// normals of their two triangles) is strictly above "Auto.SharpEdges.AngleMin"
// degrees, polygon diagonals excepted, in sub-id order.
class CSegStepSimpleAngle : public CSegStep {
 public:
  CSegStepSimpleAngle();
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& progress, CVal& params) override;
};

// "Box": each polygon goes to the axis direction ("XP", "YP", "ZP", "XM",
// "YM", "ZM", ties to the earlier) nearest its 3D normal; the inner edges
// between polygons of different faces are cut, or with "Auto.Box.ActiveEdges"
// only those whose two face names both occur in an entry (once per matching
// entry).
class CSegStepBox : public CSegStep {
 public:
  CSegStepBox();
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& progress, CVal& params) override;
};

// "Gusset": on islands whose quality is pending, the cheapest path (every
// edge costing 1) from the vertex of largest 3D angle defect (the first one
// on ties) to the outline: a slit that lets a cone-like point open up.
class CSegStepGusset : public CSegStep {
 public:
  CSegStepGusset();
  bool IsApplicable(CSubMesh& island) override;
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& progress, CVal& params) override;
};

}  // namespace NTZR
