#include "select/csegsteprewelder.h"

#include <cmath>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "geometry/ngeomtools_fitting.h"
#include "geometry/ngeomtools_segments.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "mesh/cvertexuv.h"
#include "mesh/elementid.h"
#include "mesh/islanduvws.h"
#include "mesh/ngeomtools_groups.h"
#include "select/autoseamutilities.h"
#include "select/cutweldcarryingmaps.h"
#include "value/cex.h"
#include "value/cval.h"
#include "value/cvector2.h"
#include "value/cvector3.h"
#include "value/primtypes.h"

namespace NTZR {

namespace {

constexpr char kThreshold[] = "Auto.ReWeld.Threshold";
constexpr char kPolyMax[] = "Auto.ReWeld.PolyMax";

CVector2 UVOf(const CMultiMeshUV& mesh, std::uint32_t vert) {
  return mesh.GetVert(vert).GetUVW().GetXY();
}

double Distance(const CVector2& a, const CVector2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The island holding edge (global id), -1 for none.
std::int32_t IslandOfEdge(const CMultiMeshUV& mesh, std::uint32_t edge) {
  const std::vector<SDoubleSubID>& pairs = mesh.GetEdgeGlobIDToDoubleSubID();
  return edge < pairs.size() ? pairs[edge].IslandID : -1;
}

// The UV points of island's outline, in walking order.
std::vector<CVector2> OutlineOf(const CSubMesh& island) {
  std::vector<CVector2> outline;
  for (const std::uint32_t v : island.GetVertsOnOpening()) {
    outline.push_back(island.GetVert(v).GetUVW().GetXY());
  }
  return outline;
}

// Perimeter of the closed polygon over its number of points; 0 for none.
double MeanSegmentLength(const std::vector<CVector2>& outline) {
  if (outline.empty()) return 0.0;
  double perimeter = 0.0;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    perimeter += Distance(outline[i], outline[(i + 1) % outline.size()]);
  }
  return perimeter / static_cast<double>(outline.size());
}

// Which islands may take part in a weld: flat ones bounded by one outline
// (only those can be laid against a neighbour), with at most
// "Auto.ReWeld.PolyMax" polygons. Taken once per pass: trying a weld moves
// an island only by a similarity, and puts it back.
std::vector<bool> FindWeldableIslands(CMultiMeshUV& mesh, const CVal& params) {
  const bool limited = params.Exists(kPolyMax);
  // Compared as unsigned: a negative limit is no limit.
  const auto polyMax = limited ? static_cast<std::uint32_t>(params.GetIntByPath(kPolyMax)) : 0u;
  std::vector<bool> weldable(mesh.GetIslandsNB());
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const CSubMesh& island = mesh.GetIsland(i);
    weldable[i] = !(limited && island.GetPolysNB() > polyMax) && island.IsFlatW() &&
                  !CAutoTools::HasSeveralBoundaryLoops(island);
  }
  return weldable;
}

double ChainLengthUV(const CMultiMeshUV& mesh, const std::vector<std::uint32_t>& chain) {
  double length = 0.0;
  for (const std::uint32_t e : chain) length += mesh.GetEdge(e).GetLengthUV();
  return length;
}

// The islands by their number of frontier edges, fewest first, equal counts
// in index order.
std::multimap<std::uint32_t, std::uint32_t> OrderByFrontier(CMultiMeshUV& mesh) {
  std::multimap<std::uint32_t, std::uint32_t> order;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const std::uint32_t frontier =
        mesh.GetIsland(i).CountWithProperty(PRIMTYPE_EDGE, CEdgeUV::PROPERTY_FRONTIER);
    order.emplace(frontier, i);
  }
  return order;
}

// The best weld of one island: the neighbour, the island's edge that seeds
// the chain, and the chain with its length in UV.
struct SWeld {
  std::uint32_t Other = kNoID;
  std::uint32_t Edge = kNoID;
  double Score = 0.0;
  std::vector<std::uint32_t> Chain;
};

// Tries every cut between island h and a neighbour that is still free; the
// island's UVs are put back after each try. Neighbours that can never be
// welded are marked visited.
SWeld FindBestWeld(CMultiMeshUV& mesh, std::uint32_t h, double threshold,
                   const std::vector<bool>& weldable, std::vector<bool>& visited) {
  SWeld best;
  CSubMesh& island = mesh.GetIsland(h);
  for (std::uint32_t sub = 0; sub < island.GetEdgesNB(); ++sub) {
    const CEdgeUV& edge = island.GetEdge(sub);
    if (!edge.HasProperty(CEdgeUV::PROPERTY_FRONTIER)) continue;
    const std::uint32_t twin = edge.GetSisterEdgeID();
    if (twin == kNoID) continue;
    const std::int32_t o = IslandOfEdge(mesh, twin);
    if (o < 0 || static_cast<std::uint32_t>(o) == h || visited[static_cast<std::size_t>(o)]) {
      continue;
    }
    if (!weldable[static_cast<std::size_t>(o)]) {
      visited[static_cast<std::size_t>(o)] = true;
      continue;
    }
    CSubMesh& other = mesh.GetIsland(static_cast<std::uint32_t>(o));
    const std::vector<CVector3> saved = SaveUVWs(island);
    if (CSegStepReWelder::CanWeld(mesh, other, island, twin, edge.GetID(), threshold * 0.5)) {
      std::vector<std::uint32_t> chain =
          CSegStepReWelder::CollectWeldChain(mesh, other, island, edge.GetID(), threshold);
      const double score = ChainLengthUV(mesh, chain);
      // Strictly longer: a chain of length 0 never wins, and the first of
      // equals stays.
      if (score > best.Score) {
        best = SWeld{static_cast<std::uint32_t>(o), edge.GetID(), score, std::move(chain)};
      }
    }
    RestoreUVWs(island, saved);
  }
  return best;
}

// The pipeline's cut edges to weld in this pass; they leave cutEdges. The
// islands of each weld are left laid against each other.
std::vector<std::uint32_t> ChooseWelds(CMultiMeshUV& mesh, const CVal& params,
                                       std::unordered_set<std::uint32_t>& cutEdges) {
  const double threshold = params.GetDoubleByPath(kThreshold);
  const std::vector<bool> weldable = FindWeldableIslands(mesh, params);

  std::vector<bool> visited(mesh.GetIslandsNB(), false);
  std::vector<std::uint32_t> welds;
  for (const auto& [frontier, h] : OrderByFrontier(mesh)) {
    if (visited[h]) continue;
    if (!weldable[h]) {
      visited[h] = true;
      continue;
    }
    const SWeld best = FindBestWeld(mesh, h, threshold, weldable, visited);
    if (best.Chain.empty()) continue;
    CSubMesh& island = mesh.GetIsland(h);
    CSubMesh& other = mesh.GetIsland(best.Other);
    CSegStepReWelder::CanWeld(mesh, other, island, mesh.GetEdge(best.Edge).GetSisterEdgeID(),
                              best.Edge, 0.0);
    visited[best.Other] = true;
    visited[h] = true;
    for (const std::uint32_t e : best.Chain) {
      if (cutEdges.erase(e) > 0) welds.push_back(e);
    }
  }
  return welds;
}

}  // namespace

CSegStepReWelder::CSegStepReWelder(int limit) : CSegStep("ReWelder", true), m_limit(limit) {}

CSegStepReWelder::~CSegStepReWelder() = default;

void CSegStepReWelder::CheckParams(const CVal& params) {
  const double threshold = params.GetDoubleByPath(kThreshold);
  if (!std::isfinite(threshold) || threshold <= 0.0) {
    throw CEx(
        "Select: \"Auto.ReWeld.Threshold\" must be a finite number above 0; nothing was "
        "selected");
  }
  if (params.Exists(kPolyMax)) params.GetIntByPath(kPolyMax);
}

void CSegStepReWelder::Begin(CMultiMeshUV& mesh, CVal& params,
                             std::unordered_set<std::uint32_t>& cutEdges) {
  CheckParams(params);
  GetParentOfType<CTessora>(mesh).GetState().Step = GetRunCount();
  const std::vector<std::uint32_t> welds = ChooseWelds(mesh, params, cutEdges);
  if (welds.empty()) {
    // NextStep moves on after this pass.
    SetRunCount(m_limit);
    return;
  }
  // Welding renumbers edges; polygons and their side order survive it.
  const std::vector<std::uint32_t> corners = NGeomTools::EdgesToPolyCorners(mesh, cutEdges);
  CutOrWeldCarryingMaps(mesh, welds, false, true);
  cutEdges.clear();
  for (const std::uint32_t e : NGeomTools::PolyCornersToEdges(mesh, corners)) cutEdges.insert(e);
}

std::vector<std::uint32_t> CSegStepReWelder::Action(CSubMesh& /*island*/, CProgress& /*progress*/,
                                                    CVal& /*params*/) {
  return {};
}

int CSegStepReWelder::NextStep(int current) {
  return GetRunCount() > m_limit ? current + 1 : current;
}

bool CSegStepReWelder::CanWeld(CMultiMeshUV& mesh, CSubMesh& other, CSubMesh& island,
                               std::uint32_t twin, std::uint32_t edge, double margin) {
  const CEdgeUV& twinEdge = mesh.GetEdge(twin);
  const CVector2 p0 = UVOf(mesh, twinEdge.GetOrigID());
  const CVector2 p1 = UVOf(mesh, twinEdge.GetDestID());
  // The left normal of the twin, pointing into the other island.
  CVector2 side(-(p1.y - p0.y), p1.x - p0.x);
  side.Normalize();

  // The two ends of the cut meet end to end, as the two sides of the seam.
  const CEdgeUV& ownEdge = mesh.GetEdge(edge);
  const std::vector<CVector2> ends = {UVOf(mesh, ownEdge.GetDestID()),
                                      UVOf(mesh, ownEdge.GetOrigID())};
  island.TransformUV(NGeomTools::FitSimilarity2D(ends, {p0, p1}));

  std::vector<CVector2> outline = OutlineOf(other);
  if (outline.size() < 3) return false;
  const double shift = margin * MeanSegmentLength(outline);
  for (CVector2& p : outline) p = p + CVector2(side.x * shift, side.y * shift);

  std::vector<std::uint32_t> loop;
  island.GetOpeningEdgeSubIDs(island.GetEdgeSubID(edge), loop);
  for (const std::uint32_t sub : loop) {
    const CEdgeUV& d = island.GetEdge(sub);
    if (NGeomTools::SegmentCrossesOutline(outline, UVOf(mesh, d.GetOrigID()),
                                          UVOf(mesh, d.GetDestID()))) {
      return false;
    }
  }
  return true;
}

std::vector<std::uint32_t> CSegStepReWelder::CollectWeldChain(const CMultiMeshUV& mesh,
                                                              const CSubMesh& other,
                                                              const CSubMesh& island,
                                                              std::uint32_t edge, double factor) {
  const double tolerance = MeanSegmentLength(OutlineOf(other)) * factor;
  const std::int32_t otherID = other.GetIslandID();
  std::vector<std::uint32_t> chain;
  // Appends the pair of island edge sub and its twin when the twin lies in
  // other and the pair's ends meet within the tolerance: going forward the
  // edge's destination meets the twin's origin, going backward its origin
  // the twin's destination.
  const auto addPair = [&](std::uint32_t sub, bool forward) {
    const CEdgeUV& d = island.GetEdge(sub);
    const std::uint32_t twin = d.GetSisterEdgeID();
    if (twin == kNoID || IslandOfEdge(mesh, twin) != otherID) return false;
    const CEdgeUV& twinEdge = mesh.GetEdge(twin);
    const CVector2 own = UVOf(mesh, forward ? d.GetDestID() : d.GetOrigID());
    const CVector2 across = UVOf(mesh, forward ? twinEdge.GetOrigID() : twinEdge.GetDestID());
    if (Distance(own, across) > tolerance) return false;
    chain.push_back(d.GetID());
    chain.push_back(twin);
    return true;
  };

  std::vector<std::uint32_t> loop;
  island.GetOpeningEdgeSubIDs(island.GetEdgeSubID(edge), loop);
  const std::size_t n = loop.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (!addPair(loop[k], true)) break;
  }
  // Backward from the seed: the loop read in reverse, seed first.
  for (std::size_t k = 0; k < n; ++k) {
    if (!addPair(loop[(n - k) % n], false)) break;
  }
  return chain;
}

}  // namespace NTZR
