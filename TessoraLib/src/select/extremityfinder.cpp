#include "select/extremityfinder.h"

#include <cmath>
#include <numbers>
#include <span>
#include <sstream>
#include <string>

#include "mesh/cedgeuv.h"
#include "mesh/cmeshuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "mesh/elementid.h"
#include "mesh/ngeomtools_measures.h"
#include "mesh/ngeomtools_paths.h"
#include "value/cex.h"
#include "value/cval.h"

namespace NTZR::CAutoTools {

namespace {

// The seam costs towards the symmetry plane: loops, creases and the plane
// itself are cheap, so the paths leave the plane where a seam would run.
constexpr double kPlaneLoopFactor = 0.3;
constexpr double kPlaneSharpFactor = 0.9;
constexpr double kPlaneSymFactor = 0.9;
constexpr double kNoExtraEdgeFactor = 0.999;

// The symmetry plane applies to a half-mesh extracted from a symmetric
// document ("CreationInfo.Mode" bit 0) whose plane is enabled.
bool UsesSymmetryPlane(const CMultiMeshUV& mesh) {
  const bool enabled = mesh.Exists("SymPlane.Enabled") && mesh.GetBoolByPath("SymPlane.Enabled");
  const int mode = mesh.Exists("CreationInfo.Mode") ? mesh.GetIntByPath("CreationInfo.Mode") : 0;
  return enabled && (mode & 0x1) != 0;
}

// Of the interior vertices, the one with the largest deficit (the first on
// ties); kNoID when there is none.
std::uint32_t FindSharpestInteriorVertex(const CSubMesh& island,
                                         const std::vector<double>& deficits) {
  std::uint32_t best = kNoID;
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    if (!island.IsVertInterior(v)) continue;
    if (best == kNoID || deficits[v] > deficits[best]) best = v;
  }
  return best;
}

// The 3D area of the opening's outline triangulated as one polygon.
double OpeningArea(const CSubMesh& island) {
  const std::span<const std::uint32_t> outline = island.GetVertsOnOpening();
  CMVector<4, std::uint32_t> corners;
  for (const std::uint32_t sub : outline) corners.Append(island.GetVert(sub).GetID());
  std::vector<SPolyTri> tris;
  // An outline with no usable triangulation closes no area worth comparing.
  if (!CMeshUV::Triangulate(island.GetMultiMesh(), corners, tris)) return 0.0;
  double area = 0.0;
  for (const SPolyTri& tri : tris) {
    area += NGeomTools::ComputeTriAreaOfGlobalIDs(island, tri.corners[0], tri.corners[1],
                                                  tri.corners[2], true);
  }
  return area;
}

double IslandArea(const CSubMesh& island) {
  double area = 0.0;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t)
    area += island.GetTri(t).GetArea(true, false);
  return area;
}

// The vertex of the loop through startEdge with the sharpest incident edge:
// loop vertices in loop order, the first on ties.
std::uint32_t FindSharpestLoopVertex(const CSubMesh& island, std::uint32_t startEdge) {
  std::vector<std::uint32_t> loop;
  island.GetOpeningEdgeSubIDs(startEdge, loop);
  std::vector<bool> seen(island.GetVertsNB(), false);
  std::uint32_t best = kNoID;
  double bestSharpness = -1.0;
  for (const std::uint32_t edgeSub : loop) {
    const CEdgeUV& edge = island.GetEdge(edgeSub);
    for (std::uint32_t end = 0; end < 2; ++end) {
      const std::uint32_t global = edge.GetVertID(end);
      const std::uint32_t sub = island.GetVertSubID(global);
      if (sub == kNoID || seen[sub]) continue;
      seen[sub] = true;
      const CVertexUV& vertex = island.GetVert(sub);
      for (std::uint32_t k = 0; k < vertex.GetEdgesNB(); ++k) {
        const double sharpness = vertex.GetEdge(k).GetNormalAngleRatio(true);
        if (sharpness > bestSharpness) {
          bestSharpness = sharpness;
          best = global;
        }
      }
    }
  }
  return best;
}

// The symmetry-plane points: the two plane vertices farthest apart, then for
// every tip found so far the plane vertex where the cheapest seam from the
// tip reaches the plane.
void AppendPlanePoints(const CSubMesh& island, std::vector<std::uint32_t>& found) {
  const std::uint32_t n = island.GetVertsNB();
  std::vector<std::uint32_t> plane;
  std::vector<bool> onPlane(n, false);
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = island.GetEdge(e);
    if (!edge.HasProperty(CEdgeUV::PROPERTY_SYM_ON_PLANE)) continue;
    for (std::uint32_t end = 0; end < 2; ++end) {
      const std::uint32_t sub = island.GetVertSubID(edge.GetVertID(end));
      if (sub == kNoID || onPlane[sub]) continue;
      onPlane[sub] = true;
      plane.push_back(sub);
    }
  }
  if (plane.empty()) return;

  // Only a pair at a positive distance counts: a plane set of one vertex (or
  // of coincident ones) has no farthest pair and adds nothing here.
  double farthest = 0.0;
  std::uint32_t first = kNoID;
  std::uint32_t second = kNoID;
  for (const std::uint32_t a : plane) {
    for (const std::uint32_t b : plane) {
      const double distance = (island.GetVert(a).GetXYZ() - island.GetVert(b).GetXYZ()).Length();
      if (distance > farthest) {
        farthest = distance;
        first = a;
        second = b;
      }
    }
  }
  if (first != kNoID) {
    found.push_back(island.GetVert(first).GetID());
    found.push_back(island.GetVert(second).GetID());
  }

  std::vector<double> costs;
  NGeomTools::ComputeEdgeCosts(island, costs, kPlaneLoopFactor, kPlaneSharpFactor, kPlaneSymFactor,
                               std::string(), true, {}, true, true, {}, kNoExtraEdgeFactor);
  NGeomTools::IdGroups groups{plane};
  for (const std::uint32_t id : found) {
    const std::uint32_t sub = island.GetVertSubID(id);
    if (sub != kNoID && !onPlane[sub]) groups.push_back({sub});
  }
  NGeomTools::IdGroups paths;
  NGeomTools::ComputeGroupDistances(island, 0, groups, costs, paths, false, true, false);
  for (std::size_t g = 1; g < paths.size(); ++g) {
    // Vertex paths run from the tip back to the plane: the last vertex is
    // where the seam leaves it.
    if (!paths[g].empty()) found.push_back(island.GetVert(paths[g].back()).GetID());
  }
}

void RemoveRepeats(std::vector<std::uint32_t>& ids) {
  std::vector<std::uint32_t> kept;
  kept.reserve(ids.size());
  for (const std::uint32_t id : ids) {
    bool repeated = false;
    for (const std::uint32_t k : kept) repeated = repeated || k == id;
    if (!repeated) kept.push_back(id);
  }
  ids.swap(kept);
}

[[noreturn]] void ThrowBadSetting(const std::string& key, const std::string& what, double value) {
  std::ostringstream message;
  message.imbue(std::locale::classic());
  message << "Select: \"ExtremitiesFinder." << key << "\" " << what << ", not " << value;
  throw CEx(message.str());
}

}  // namespace

double ComputeAngleDeficit(const CSubMesh& island, const std::vector<CVector3>& positions,
                           std::uint32_t vertexSub) {
  const CVertexUV& vertex = island.GetVert(vertexSub);
  const std::uint32_t global = vertex.GetID();
  const std::uint32_t m = vertex.GetEdgesNB();
  // The edge towards the vertex's neighbour, or nothing outside the island.
  const auto outgoing = [&](std::uint32_t k, CVector3& out) {
    const std::uint32_t sub = island.GetEdgeSubID(vertex.GetEdgeID(k));
    if (sub == kNoID) return false;
    island.GetEdgeVector(out, positions, sub);
    if (island.GetEdge(sub).GetVertID(0) != global) out = -out;
    return true;
  };
  double sum = 0.0;
  for (std::uint32_t k = 0; k < m; ++k) {
    CVector3 a;
    CVector3 b;
    if (outgoing(k, a) && outgoing((k + 1) % m, b)) sum += a.Angle(b);
  }
  return 1.0 - sum / (2.0 * std::numbers::pi);
}

bool IsInExtremityWindow(double d, double t0, double t1) {
  if (t0 < t1) return t0 <= d && d <= t1;
  if (t0 > t1) return d <= t1 || d >= t0;
  return false;
}

void FindExtremities(const SContraction& contraction, const CSubMesh& island, double t0, double t1,
                     std::vector<std::uint32_t>& ids, bool smart) {
  const std::uint32_t n = island.GetVertsNB();
  // Without a contraction of this island the deficits are read on its own
  // shape rather than past the end of a shorter list.
  std::vector<CVector3> own;
  if (contraction.Positions.size() != n) {
    own.reserve(n);
    for (std::uint32_t v = 0; v < n; ++v) own.push_back(island.GetVert(v).GetXYZ());
  }
  const std::vector<CVector3>& positions = own.empty() ? contraction.Positions : own;

  std::vector<std::uint32_t> found;
  std::vector<double> deficits(n);
  for (std::uint32_t v = 0; v < n; ++v) {
    deficits[v] = ComputeAngleDeficit(island, positions, v);
    if (island.IsVertInterior(v) && IsInExtremityWindow(deficits[v], t0, t1)) {
      found.push_back(island.GetVert(v).GetID());
    }
  }
  if (smart) {
    std::size_t count = found.size();
    const std::span<const std::uint32_t> openings = island.GetOpeningEdgeSubIDs();
    if (count < 2 && openings.empty() && n > 0) {
      std::uint32_t lowest = 0;
      std::uint32_t highest = 0;
      NGeomTools::GetIslandExtremeVerts(island, lowest, highest, true);
      found.push_back(island.GetVert(lowest).GetID());
      found.push_back(island.GetVert(highest).GetID());
      count += 2;
    }
    if (count == 0 && openings.size() == 1 && IslandArea(island) > 2.0 * OpeningArea(island)) {
      const std::uint32_t sharpest = FindSharpestInteriorVertex(island, deficits);
      if (sharpest != kNoID) {
        found.push_back(island.GetVert(sharpest).GetID());
        count = 1;
      }
    }
    if (count == 1 && openings.size() == 1) {
      const std::uint32_t sharpest = FindSharpestLoopVertex(island, openings[0]);
      if (sharpest != kNoID) found.push_back(sharpest);
    }
    if (UsesSymmetryPlane(island.GetMultiMesh())) {
      AppendPlanePoints(island, found);
      RemoveRepeats(found);
    }
  }
  ids.insert(ids.end(), found.begin(), found.end());
}

void FindExtremitySubIDs(const SContraction& contraction, const CSubMesh& island, double t0,
                         double t1, std::vector<std::uint32_t>& subIDs, bool smart) {
  std::vector<std::uint32_t> ids;
  FindExtremities(contraction, island, t0, t1, ids, smart);
  for (const std::uint32_t id : ids) subIDs.push_back(island.GetVertSubID(id));
}

SExtremitySettings ReadExtremitySettings(const CVal& table) {
  SExtremitySettings settings;
  if (table.Exists("T0")) settings.T0 = table.GetDoubleByPath("T0");
  if (table.Exists("T1")) settings.T1 = table.GetDoubleByPath("T1");
  if (table.Exists("DivEpsilon")) settings.DivEpsilon = table.GetDoubleByPath("DivEpsilon");
  if (table.Exists("SmartSel")) settings.SmartSel = table.GetBoolByPath("SmartSel");
  if (table.Exists("ApplyUV")) settings.ApplyUV = table.GetBoolByPath("ApplyUV");
  if (table.Exists("IteMax")) settings.IteMax = table.GetIntByPath("IteMax");
  if (!std::isfinite(settings.T0)) ThrowBadSetting("T0", "must be a finite number", settings.T0);
  if (!std::isfinite(settings.T1)) ThrowBadSetting("T1", "must be a finite number", settings.T1);
  if (!(std::isfinite(settings.DivEpsilon) && settings.DivEpsilon > 0.0)) {
    ThrowBadSetting("DivEpsilon", "must be a finite number above 0", settings.DivEpsilon);
  }
  if (settings.IteMax < -1) {
    ThrowBadSetting("IteMax", "must be -1 (no limit) or a count of iterations", settings.IteMax);
  }
  return settings;
}

}  // namespace NTZR::CAutoTools
