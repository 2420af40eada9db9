/*
 * Steps that work from an island's 3D shape: one moves vertices, the others return edges to cut.
 * CSegStepSmooth has two modes that share one position vector: kRecord saves the corner positions
 * in Begin and then smooths island by island in Action, and the other mode writes the saved
 * positions back in its Begin. The recording pass must therefore come first, with polygon order
 * and corner counts unchanged in between. SimpleAngle cuts sharp folds, Box cuts where
 * neighbouring polygons face different box sides, and Gusset cuts a path between the opening and
 * the vertex of largest angle defect.
 */
#include "select/segstepsgeometric.h"

#include <array>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <string_view>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "mesh/ngeomtools_groups.h"
#include "mesh/ngeomtools_measures.h"
#include "mesh/ngeomtools_paths.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace NTZR {

namespace {

// Calls visit(corner vertex) for every polygon of the mesh in id order and
// every corner in order: the one walk both Smooth modes share.
template <class Visit>
void ForEachPolyCorner(CMultiMeshUV& mesh, Visit&& visit) {
  // A vertex is visited once per polygon corner that uses it: two quads sharing an edge give 8
  // visits for 6 vertices.
  const std::uint32_t polys = mesh.GetPolysNB();
  for (std::uint32_t p = 0; p < polys; ++p) {
    const CPolyUV& poly = mesh.GetPoly(p);
    const std::uint32_t corners = poly.GetEdgesNB();
    for (std::uint32_t c = 0; c < corners; ++c) visit(poly.GetVert(c));
  }
}

// The smoothing weight of each island vertex: the island's part of the map
// when it holds exactly one value per vertex, else 1 (a map of another kind
// or size must not be read past its end).
std::vector<double> ReadSmoothWeights(const CSubMesh& island, const CVal& params) {
  std::vector<double> weights(island.GetVertsNB(), 1.0);
  constexpr std::string_view kMapName = "Auto.Smooth.MapName";
  if (!params.Exists(kMapName)) return weights;
  const std::string name = params.GetStringByPath(kMapName);
  if (name.empty() || !island.Exists(name)) return weights;
  const std::vector<double> values = island.GetNode(name)->GetDoubles();
  if (values.size() == weights.size()) return values;
  return weights;
}

// One Jacobi round: every new position comes from the positions before it.
void SmoothOnce(CSubMesh& island, const std::vector<double>& weights, double force) {
  const std::uint32_t verts = island.GetVertsNB();
  const CMultiMeshUV& mesh = island.GetMultiMesh();
  std::vector<CVector3> moved(verts);
  for (std::uint32_t v = 0; v < verts; ++v) {
    const CVertexUV& vertex = island.GetVert(v);
    CVector3 centre(0, 0, 0);
    const std::uint32_t edges = vertex.GetEdgesNB();
    for (std::uint32_t k = 0; k < edges; ++k) {
      // GetEdgeID and GetVertID give mesh-wide ids, so these lookups go through the mesh, while v
      // and weights use the island's sub-ids.
      const CEdgeUV& edge = mesh.GetEdge(vertex.GetEdgeID(k));
      const std::uint32_t far =
          edge.GetVertID(0) == vertex.GetID() ? edge.GetVertID(1) : edge.GetVertID(0);
      centre = centre + mesh.GetVert(far).GetXYZ();
    }
    if (edges > 0) centre = centre / static_cast<double>(edges);
    // h is the share taken from the neighbours' centre: with force 0.5 and weight 1, a vertex at x
    // = 0 whose neighbours average x = 4 moves to x = 2. A weight of 0 pins the vertex.
    const double h = force * weights[v];
    moved[v] = vertex.GetXYZ() * (1.0 - h) + centre * h;
  }
  for (std::uint32_t v = 0; v < verts; ++v) island.GetVert(v).SetXYZ(moved[v]);
}

// Name is the text looked for in the entries of Auto.Box.ActiveEdges.
struct SBoxFace {
  const char* Name;
  CVector3 Direction;
};

const std::array<SBoxFace, 6>& BoxFaces() {
  static const std::array<SBoxFace, 6> faces = {{{"XP", CVector3(1, 0, 0)},
                                                 {"YP", CVector3(0, 1, 0)},
                                                 {"ZP", CVector3(0, 0, 1)},
                                                 {"XM", CVector3(-1, 0, 0)},
                                                 {"YM", CVector3(0, -1, 0)},
                                                 {"ZM", CVector3(0, 0, -1)}}};
  return faces;
}

// The strict comparison keeps the first of equal faces: a normal halfway between +X and +Y gives
// XP, and so does a zero normal.
std::uint32_t NearestBoxFace(const CVector3& normal) {
  std::uint32_t best = 0;
  double bestDot = std::numeric_limits<double>::lowest();
  for (std::uint32_t f = 0; f < BoxFaces().size(); ++f) {
    const double dot = normal.Dot(BoxFaces()[f].Direction);
    if (dot > bestDot) {
      bestDot = dot;
      best = f;
    }
  }
  return best;
}

}  // namespace

// ---- Smooth ---------------------------------------------------------------------

CSegStepSmooth::CSegStepSmooth(int mode, std::vector<CVector3>* positions)
    : CSegStep("Smooth", true), m_mode(mode), m_positions(positions) {}

// Positions are stored per polygon corner and not per vertex, so writing them back does not depend
// on vertex numbering: a vertex split in the meantime still gets its position at each corner. The
// vector belongs to the caller and must outlive the step.
void CSegStepSmooth::Begin(CMultiMeshUV& mesh, CVal& /*params*/,
                           std::unordered_set<std::uint32_t>& /*cutEdges*/) {
  if (m_mode == kRecord) {
    m_positions->clear();
    m_positions->reserve(mesh.GetPolyCornersNB());
    ForEachPolyCorner(mesh, [&](const CVertexUV& v) { m_positions->push_back(v.GetXYZ()); });
    return;
  }
  // Catches a changed corner count before the walk reads past the vector, but cannot detect
  // polygons that were merely reordered.
  if (m_positions->size() != mesh.GetPolyCornersNB())
    throw CCodeEx(__FILE__, __LINE__, __func__, "bad node 3D vector size");
  std::size_t next = 0;
  ForEachPolyCorner(mesh, [&](CVertexUV& v) { v.SetXYZ((*m_positions)[next++]); });
}

std::vector<std::uint32_t> CSegStepSmooth::Action(CSubMesh& island, CProgress& progress,
                                                  CVal& params) {
  if (m_mode != kRecord) return {};
  progress.SetValue(0.0);
  const double force = params.GetDoubleByPath("Auto.Smooth.Force");
  const int iterations = params.GetIntByPath("Auto.Smooth.Iterations");
  const std::vector<double> weights = ReadSmoothWeights(island, params);
  for (int i = 0; i < iterations; ++i) SmoothOnce(island, weights, force);
  progress.SetValue(1.0);
  return {};
}

// ---- SimpleAngle ----------------------------------------------------------------

CSegStepSimpleAngle::CSegStepSimpleAngle() : CSegStep("SimpleAngle", true) {}

std::vector<std::uint32_t> CSegStepSimpleAngle::Action(CSubMesh& island, CProgress& /*progress*/,
                                                       CVal& params) {
  // AngleMin is in degrees and the search takes radians: 60 becomes about 1.047.
  const double threshold =
      params.GetDoubleByPath("Auto.SharpEdges.AngleMin") * std::numbers::pi / 180.0;
  std::vector<std::uint32_t> sharp;
  NGeomTools::GetEdgesAboveAngle(island, sharp, threshold, true);
  // Edges marked PROPERTY_POLY_INTERIOR are dropped whatever their angle, so a fold inside a
  // non-flat polygon is not proposed.
  std::erase_if(sharp, [&](std::uint32_t e) {
    return island.GetEdge(e).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR);
  });
  return sharp;
}

// ---- Box ------------------------------------------------------------------------

CSegStepBox::CSegStepBox() : CSegStep("Box", true) {}

std::vector<std::uint32_t> CSegStepBox::Action(CSubMesh& island, CProgress& /*progress*/,
                                               CVal& params) {
  constexpr std::string_view kActive = "Auto.Box.ActiveEdges";
  const std::vector<std::string> active =
      params.Exists(kActive) ? params.GetStringsByPath(kActive) : std::vector<std::string>{};
  std::vector<std::uint32_t> faceOf(island.GetPolysNB());
  for (std::uint32_t p = 0; p < faceOf.size(); ++p)
    faceOf[p] = NearestBoxFace(island.GetPoly(p).GetNormal(true));

  std::vector<std::uint32_t> cut;
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = island.GetEdge(e);
    // Both polygon slots are read below, and a frontier edge has no second polygon to compare.
    if (edge.HasProperty(CEdgeUV::PROPERTY_FRONTIER)) continue;
    const std::uint32_t a = faceOf[island.GetPolySubID(edge.GetPolyID(0))];
    const std::uint32_t b = faceOf[island.GetPolySubID(edge.GetPolyID(1))];
    if (a == b) continue;
    // With no list, or an empty one, each change of side is cut.
    if (active.empty()) {
      cut.push_back(e);
      continue;
    }
    // An entry matches when it holds both side names in any order: XPYP and YP-XP both select the
    // edges between those two sides.
    for (const std::string& entry : active) {
      if (entry.find(BoxFaces()[a].Name) != std::string::npos &&
          entry.find(BoxFaces()[b].Name) != std::string::npos)
        cut.push_back(e);
    }
  }
  return cut;
}

// ---- Gusset ---------------------------------------------------------------------

CSegStepGusset::CSegStepGusset() : CSegStep("Gusset", true) {}

bool CSegStepGusset::IsApplicable(CSubMesh& island) { return HasQualityPending(island); }

std::vector<std::uint32_t> CSegStepGusset::Action(CSubMesh& island, CProgress& /*progress*/,
                                                  CVal& /*params*/) {
  const std::uint32_t verts = island.GetVertsNB();
  if (verts == 0) return {};
  std::uint32_t apex = 0;
  double largest = std::numeric_limits<float>::lowest();
  for (std::uint32_t v = 0; v < verts; ++v) {
    const double defect = NGeomTools::ComputeAngleDefect(island.GetVert(v), false, true);
    // The strict comparison keeps the lowest sub-id among vertices of equal defect.
    if (defect > largest) {
      largest = defect;
      apex = v;
    }
  }
  const std::span<const std::uint32_t> outline = island.GetVertsOnOpening();
  // Group 0 is the opening and group 1 the apex; searching from 1 makes paths[0] the path between
  // the apex and the opening. With a cost of 1 per edge, the cheapest path is the one with the
  // fewest edges.
  const NGeomTools::IdGroups groups = {{outline.begin(), outline.end()}, {apex}};
  const std::vector<double> costs(island.GetEdgesNB(), 1.0);
  NGeomTools::IdGroups paths;
  NGeomTools::ComputeGroupDistances(island, 1, groups, costs, paths, true, false, false);
  return paths.empty() ? std::vector<std::uint32_t>{} : paths[0];
}

}  // namespace NTZR
