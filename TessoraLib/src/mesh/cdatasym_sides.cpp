/*
 * Splits the elements of visible symmetric islands into positive, negative and on-plane ones, then
 * uses the vertex bits to mirror UVs. UpdateSymFlags either copies the bits from the parent mesh
 * or clears them and has MarkIslandSides work them out, first for the plane, then for triangles,
 * and last for the vertices and edges around them. SymmetrizeUVs takes its axis from
 * ComputeUVSymPlane. For an island that is its own mirror it reads the vertex bits, so
 * UpdateSymFlags has to run before it whenever the symmetry has changed.
 */
#include "mesh/cdatasym.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "value/csymplane.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "value/cbox3d.h"
#include "value/ctransform2.h"

// Which side of the symmetry plane each element lies on, and the UV
// symmetrisation that uses those sides: the positive side leads, the negative
// side follows.

namespace NTZR {

namespace {

// These masks limit clearing and copying to the side bits, so selection, pinning and other flags
// in the same property word survive.
constexpr std::uint32_t kVertSideBits = CVertexUV::PROPERTY_SYM_POSITIVE |
                                        CVertexUV::PROPERTY_SYM_NEGATIVE |
                                        CVertexUV::PROPERTY_SYM_ON_PLANE;
constexpr std::uint32_t kEdgeSideBits = CEdgeUV::PROPERTY_SYM_POSITIVE |
                                        CEdgeUV::PROPERTY_SYM_NEGATIVE |
                                        CEdgeUV::PROPERTY_SYM_ON_PLANE;
constexpr std::uint32_t kTriSideBits =
    CTriUV::PROPERTY_SYM_POSITIVE | CTriUV::PROPERTY_SYM_NEGATIVE;
// Straddling is a mark on top of a side, not a side itself. It is therefore cleared with the
// others but left out of kTriSideBits, which TriSidesOf and the copy from the source use.
constexpr std::uint32_t kTriAllSideBits = kTriSideBits | CTriUV::PROPERTY_SYM_STRADDLING;
// "CreationInfo.Mode" of a mesh extracted as the positive half of its source.
constexpr int kCreatedAsSymHalf = 0x1;

void SetBits(CVertexUV& vertex, std::uint32_t bits) {
  vertex.SetProperties(vertex.GetProperties() | bits);
}

// The sides present among a set of triangles: 0x20 and / or 0x80.
template <class TRecord>
std::uint32_t TriSidesOf(const TRecord& record, const CMeshUV& mesh) {
  // Stays 0 for an element without marked triangles, which the callers take as "give it no side".
  std::uint32_t sides = 0;
  const std::uint32_t tris = record.GetTrisNB();
  for (std::uint32_t i = 0; i < tris; ++i) {
    sides |= mesh.GetTri(record.GetTriID(i)).GetProperties() & kTriSideBits;
  }
  return sides;
}

// The extracted mesh takes its sides from the polygons it was copied from:
// its own map may not even exist (half a symmetric island is not symmetric).
void CopySidesFromSource(CMultiMeshUV& mesh, const CMultiMeshUV& source) {
  // Both arrays run parallel to this mesh's polygons: entry i holds the source polygon and the
  // symmetry type of polygon i. The loop ends at the shortest of the three, so a missing tail is
  // left unmarked.
  const std::vector<int> parents = mesh.GetIntsByPath("CreationInfo.PolyIDToParentPolyIDs");
  const std::vector<int> types = mesh.GetIntsByPath("CreationInfo.SymTypeByPoly");
  const std::uint32_t polys = mesh.GetPolysNB();
  for (std::uint32_t i = 0; i < polys && i < parents.size() && i < types.size(); ++i) {
    if (types[i] != CDataSym::SYM_TYPE_SELF && types[i] != CDataSym::SYM_TYPE_MIRRORED) continue;
    const CPolyUV& from = source.GetPoly(static_cast<std::uint32_t>(parents[i]));
    const CPolyUV& to = mesh.GetPoly(i);
    const CMVector<4, std::uint32_t> fromTris = from.GetTriIDs();
    // The last triangle of the source polygon decides for the whole copy, so the two
    // triangulations need not match.
    if (fromTris.size() > 0 && fromTris[fromTris.size() - 1] != kNoID) {
      const std::uint32_t bits =
          source.GetTri(fromTris[fromTris.size() - 1]).GetProperties() & kTriSideBits;
      const CMVector<4, std::uint32_t> toTris = to.GetTriIDs();
      for (std::uint32_t k = 0; k < toTris.size(); ++k) {
        if (toTris[k] != kNoID) mesh.GetTri(toTris[k]).SetProperty(bits);
      }
    }
    // The copy has the corners and sides of its source, in the same order.
    const std::uint32_t corners = std::min(from.GetEdgesNB(), to.GetEdgesNB());
    for (std::uint32_t j = 0; j < corners; ++j) {
      const std::uint32_t fromVert = from.GetVertID(j);
      const std::uint32_t toVert = to.GetVertID(j);
      if (fromVert != kNoID && toVert != kNoID) {
        // Bits are added, not assigned, so a vertex shared by several polygons gathers the same
        // result whichever polygon comes first.
        SetBits(mesh.GetVert(toVert), source.GetVert(fromVert).GetProperties() & kVertSideBits);
      }
    }
    for (std::uint32_t j = 0; j < corners; ++j) {
      mesh.GetEdge(to.GetEdgeID(j)).SetProperty(from.GetEdge(j).GetProperties() & kEdgeSideBits);
    }
  }
}

// The triangle across edge slot i of t, kNoID at a border.
std::uint32_t GetNeighbourTri(const CMeshUV& mesh, std::uint32_t t, std::uint32_t i) {
  // If more than two triangles share the edge, the first listed one other than t is returned.
  const CEdgeUV& edge = mesh.GetTri(t).GetEdge(i);
  const std::uint32_t tris = edge.GetTrisNB();
  for (std::uint32_t k = 0; k < tris; ++k) {
    if (edge.GetTriID(k) != t) return edge.GetTriID(k);
  }
  return kNoID;
}

// The sides of one visible island of type 2 or 3 with triangles; its bits
// are clear on entry.
void MarkIslandSides(CMultiMeshUV& mesh, const CSubMesh& island, const std::vector<int>& map,
                     const CVal& plane) {
  const std::uint32_t verts = island.GetVertsNB();
  const std::uint32_t edges = island.GetEdgesNB();
  const std::uint32_t polys = island.GetPolysNB();
  const std::uint32_t tris = island.GetTrisNB();

  // The order of the passes matters: edges read the vertex bits set here, polygons read both, and
  // the flood reads the edge and straddling bits. Without a map nothing is marked, and the flood
  // then stops at frontier edges alone.
  if (!map.empty()) {
    for (std::uint32_t sub = 0; sub < verts; ++sub) {
      const std::uint32_t v = island.GetVert(sub).GetID();
      if (CDataSym::IsOnSymPlane(map, v))
        SetBits(mesh.GetVert(v), CVertexUV::PROPERTY_SYM_ON_PLANE);
    }
  }
  const auto onPlane = [](const CVertexUV& vertex) {
    return (vertex.GetProperties() & CVertexUV::PROPERTY_SYM_ON_PLANE) != 0;
  };
  for (std::uint32_t sub = 0; sub < edges; ++sub) {
    CEdgeUV& edge = mesh.GetEdge(island.GetEdge(sub).GetID());
    if (onPlane(edge.GetVert(0)) && onPlane(edge.GetVert(1))) {
      edge.SetProperty(CEdgeUV::PROPERTY_SYM_ON_PLANE);
    }
  }
  // A polygon touching the plane at two corners without a side on it crosses
  // the plane through its inside.
  for (std::uint32_t sub = 0; sub < polys; ++sub) {
    const CPolyUV& polygon = island.GetPoly(sub);
    const std::uint32_t sides = polygon.GetEdgesNB();
    std::uint32_t cornersOnPlane = 0;
    bool sideOnPlane = false;
    for (std::uint32_t j = 0; j < sides; ++j) {
      const std::uint32_t v = polygon.GetVertID(j);
      if (v != kNoID && onPlane(mesh.GetVert(v))) ++cornersOnPlane;
      if (polygon.GetEdge(j).HasProperty(CEdgeUV::PROPERTY_SYM_ON_PLANE)) sideOnPlane = true;
    }
    // A quad with two opposite corners on the plane counts 2 with no side on it, so its triangles
    // are marked. A quad with a whole side on the plane is skipped, because that side already
    // stops the flood.
    if (cornersOnPlane < 2 || sideOnPlane) continue;
    const CMVector<4, std::uint32_t> polyTris = polygon.GetTriIDs();
    for (std::uint32_t k = 0; k < polyTris.size(); ++k) {
      if (polyTris[k] != kNoID)
        mesh.GetTri(polyTris[k]).SetProperty(CTriUV::PROPERTY_SYM_STRADDLING);
    }
  }

  // Flood the side of triangle 0 up to the plane's edges and the borders;
  // what it does not reach is the other side.
  CVector3 foot;
  // A negative distance means the positive side here; exactly 0 counts as negative. The projected
  // point itself is not needed.
  const bool positiveStart =
      CDataSym::ProjectOnPlane(plane, island.GetTri(0).GetCentroid(true), foot) < 0.0;
  // Indexed by the triangle's number inside the island, not by its mesh id. Triangle 0 must exist,
  // which the caller ensures by skipping islands without triangles.
  std::vector<std::uint8_t> visited(tris, 0);
  std::vector<std::uint32_t> stack = {0};
  visited[0] = 1;
  while (!stack.empty()) {
    const std::uint32_t sub = stack.back();
    stack.pop_back();
    const CTriUV& tri = island.GetTri(sub);
    // From the negative side a straddling triangle is a wall: the positive
    // side keeps the triangles beyond it.
    if (!positiveStart && tri.HasProperty(CTriUV::PROPERTY_SYM_STRADDLING)) continue;
    for (std::uint32_t i = 0; i < 3; ++i) {
      // PROPERTY_FRONTIER is tested rather than FRONTIER_MASK, so an edge that has just
      // PROPERTY_OPENING does not stop the flood.
      if ((tri.GetEdge(i).GetProperties() &
           (CEdgeUV::PROPERTY_SYM_ON_PLANE | CEdgeUV::PROPERTY_FRONTIER)) != 0) {
        continue;
      }
      const std::uint32_t neighbour = GetNeighbourTri(mesh, tri.GetID(), i);
      if (neighbour == kNoID) continue;
      // Neighbours come as mesh ids and have to be turned into island numbers before they can
      // index visited. One that belongs to another island is dropped.
      const SDoubleSubID& pair = mesh.GetTriGlobIDToDoubleSubID()[neighbour];
      if (pair.IslandID != island.GetIslandID()) continue;
      const auto neighbourSub = static_cast<std::uint32_t>(pair.SubID);
      if (neighbourSub >= tris || visited[neighbourSub]) continue;
      // Marked when pushed rather than when popped, so a triangle reached from two neighbours
      // enters the stack once. A straddling triangle that is popped and not expanded has thus
      // already got the starting side.
      visited[neighbourSub] = 1;
      stack.push_back(neighbourSub);
    }
  }
  const std::uint32_t startSide =
      positiveStart ? CTriUV::PROPERTY_SYM_POSITIVE : CTriUV::PROPERTY_SYM_NEGATIVE;
  const std::uint32_t otherSide =
      positiveStart ? CTriUV::PROPERTY_SYM_NEGATIVE : CTriUV::PROPERTY_SYM_POSITIVE;
  // Every triangle of the island gets exactly one of the two sides, including pieces that have no
  // edge path to triangle 0.
  for (std::uint32_t sub = 0; sub < tris; ++sub) {
    mesh.GetTri(island.GetTri(sub).GetID()).SetProperty(visited[sub] ? startSide : otherSide);
  }

  // Derived from the triangles, so this must follow the loop above. A vertex with both sides
  // around it becomes positive and on-plane, never negative. One the map put on the plane but with
  // negative triangles alone ends up negative and on-plane, a pair SymmetrizeUVs relies on.
  for (std::uint32_t sub = 0; sub < verts; ++sub) {
    CVertexUV& vertex = mesh.GetVert(island.GetVert(sub).GetID());
    const std::uint32_t sides = TriSidesOf(vertex, mesh);
    if ((sides & CTriUV::PROPERTY_SYM_POSITIVE) != 0) {
      SetBits(vertex, CVertexUV::PROPERTY_SYM_POSITIVE);
      if ((sides & CTriUV::PROPERTY_SYM_NEGATIVE) != 0)
        SetBits(vertex, CVertexUV::PROPERTY_SYM_ON_PLANE);
    } else if (sides != 0) {
      SetBits(vertex, CVertexUV::PROPERTY_SYM_NEGATIVE);
    }
  }
  // The same rule for edges. It also puts on the plane an edge where the two sides meet although
  // its ends were not both on it, as can happen beside a straddling triangle.
  for (std::uint32_t sub = 0; sub < edges; ++sub) {
    CEdgeUV& edge = mesh.GetEdge(island.GetEdge(sub).GetID());
    const std::uint32_t sides = TriSidesOf(edge, mesh);
    if ((sides & CTriUV::PROPERTY_SYM_POSITIVE) != 0) {
      edge.SetProperty(CEdgeUV::PROPERTY_SYM_POSITIVE);
      if ((sides & CTriUV::PROPERTY_SYM_NEGATIVE) != 0)
        edge.SetProperty(CEdgeUV::PROPERTY_SYM_ON_PLANE);
    } else if (sides != 0) {
      edge.SetProperty(CEdgeUV::PROPERTY_SYM_NEGATIVE);
    }
  }
}

}  // namespace

// Recomputes the side bits of visible islands; hidden ones keep what they had. A mesh extracted as
// a half takes the early return, where bits are added without being cleared first.
void CDataSym::UpdateSymFlags() {
  CMultiMeshUV& mesh = GetMesh();
  // A copy: nothing below may change the plane under the walk.
  const std::unique_ptr<CVal> plane(mesh.Get("SymPlane")->Clone());
  const int mode = mesh.GetIntByPath("CreationInfo.Mode");
  if ((mode & kCreatedAsSymHalf) != 0) {
    CopySidesFromSource(mesh, mesh.GetParentOwner<CMultiMeshUV>());
    return;
  }

  const std::vector<int>& map = GetSymMap();
  const CMultiMeshUV& records = mesh;
  const std::uint32_t islands = records.GetIslandsNB();
  for (std::uint32_t i = 0; i < islands; ++i) {
    const CSubMesh& island = records.GetIsland(i);
    if (!island.HasProperty(CSubMesh::PROPERTY_VISIBLE)) continue;
    const int type = GetSymType(map, island);

    // Clearing comes before the type test, so an island that is no longer symmetric loses its old
    // sides.
    const std::uint32_t verts = island.GetVertsNB();
    for (std::uint32_t sub = 0; sub < verts; ++sub) {
      CVertexUV& vertex = mesh.GetVert(island.GetVert(sub).GetID());
      vertex.SetProperties(vertex.GetProperties() & ~kVertSideBits);
    }
    const std::uint32_t tris = island.GetTrisNB();
    for (std::uint32_t sub = 0; sub < tris; ++sub) {
      mesh.GetTri(island.GetTri(sub).GetID()).ClearProperty(kTriAllSideBits);
    }
    const std::uint32_t edges = island.GetEdgesNB();
    for (std::uint32_t sub = 0; sub < edges; ++sub) {
      mesh.GetEdge(island.GetEdge(sub).GetID()).ClearProperty(kEdgeSideBits);
    }

    // MarkIslandSides starts from triangle 0, so an island without triangles must not reach it.
    if ((type != SYM_TYPE_SELF && type != SYM_TYPE_MIRRORED) || tris == 0) continue;
    MarkIslandSides(mesh, island, map, *plane);
  }
}

// The normal is fixed along U, so the axis is a vertical line and just the U of the point places
// it. On-plane vertices at U 0.4, 0.5 and 0.6 give an axis at 0.5. Returns false when no vertex
// lies on the plane and upos was used instead.
bool CDataSym::ComputeUVSymPlane(const CSubMesh& island, CVal& uvPlane, double upos) const {
  uvPlane.GetVector3dRefByPath("Normal") = CVector3(1.0, 0.0, 0.0);
  const std::vector<int>& map = GetSymMap();
  CVector3 sum;
  std::uint32_t count = 0;
  if (!map.empty()) {
    const std::uint32_t verts = island.GetVertsNB();
    for (std::uint32_t sub = 0; sub < verts; ++sub) {
      const CVertexUV& vertex = island.GetVert(sub);
      if (!IsOnSymPlane(map, vertex.GetID())) continue;
      sum += vertex.GetUVW();
      ++count;
    }
  }
  // Also keeps the division below from running with a count of 0.
  if (count == 0) {
    uvPlane.GetVector3dRefByPath("Point") = CVector3(upos, 0.0, 0.0);
    return false;
  }
  uvPlane.GetVector3dRefByPath("Point") = sum / static_cast<double>(count);
  return true;
}

// Returns the id of the other island when its UVs were rewritten from this one, and -1 when the
// island is its own mirror or nothing could be done.
std::int32_t CDataSym::SymmetrizeUVs(CSubMesh& island) {
  const std::uint32_t verts = island.GetVertsNB();
  if (verts == 0) return -1;
  const int type = GetSymType(island);
  if (type != SYM_TYPE_SELF && type != SYM_TYPE_MIRRORED) return -1;

  CMultiMeshUV& mesh = GetMesh();
  CSymPlane uvPlane(false, 0.01);
  // The result is ignored because uvPlane is usable either way, from the on-plane vertices or from
  // UPos.
  ComputeUVSymPlane(island, uvPlane, mesh.GetDoubleByPath("SymPlane.UPos"));
  const std::vector<int>& map = GetSymMap();

  if (type == SYM_TYPE_SELF) {
    for (std::uint32_t sub = 0; sub < verts; ++sub) {
      CVertexUV& vertex = island.GetVert(sub);
      // Positive and on-plane vertices lead. A vertex on the plane can carry
      // the negative bit too, when every triangle around it is negative or
      // lies in the plane itself (the tip of a nose): it must still move
      // onto the axis.
      const std::uint32_t sides = vertex.GetProperties();
      if ((sides & CVertexUV::PROPERTY_SYM_NEGATIVE) != 0 &&
          (sides & CVertexUV::PROPERTY_SYM_ON_PLANE) == 0) {
        continue;
      }
      CVertexUV& mirror = mesh.GetVert(static_cast<std::uint32_t>(map[vertex.GetID()]));
      const auto pinned = [](const CVertexUV& v) {
        return (v.GetProperties() & CVertexUV::PROPERTY_PINNED) != 0;
      };
      // A pinned partner is not moved by an unpinned leader. When both are pinned the leader still
      // wins.
      if (pinned(mirror) && !pinned(vertex)) continue;
      // A vertex that is its own partner is moved onto the axis: with the axis at U 0.5, (0.47,
      // 0.2) goes to (0.5, 0.2).
      if (&mirror == &vertex) {
        CVector3 onAxis;
        ProjectOnPlane(uvPlane, vertex.GetUVW(), onAxis);
        vertex.TranslateUVW(onAxis - vertex.GetUVW());
      } else {
        // With the same axis, a leader at (0.7, 0.2) puts its partner at (0.3, 0.2).
        mirror.SetUVW(Mirror(uvPlane, vertex.GetUVW()));
      }
    }
    return -1;
  }

  // The partner of vertex 0 stands for the whole island in finding the other one. A negative entry
  // means it has no partner.
  const int first = map[island.GetVert(0).GetID()];
  if (first < 0) return -1;
  const std::int32_t other =
      mesh.GetVertGlobIDToDoubleSubID()[static_cast<std::uint32_t>(first)].IslandID;
  if (other < 0) return -1;
  const CMultiMeshUV& records = mesh;
  const auto centreOf = [&records, other] {
    return records.GetIsland(static_cast<std::uint32_t>(other))
        .GetBox3dByPath("BBoxUV")
        .GetCenter();
  };
  // Has to be read before the loop, which overwrites the positions this box is made from.
  const CVector3 oldCentre = centreOf();
  // Here the island passed in leads with all its vertices; neither side bits nor pins are
  // consulted.
  for (std::uint32_t sub = 0; sub < verts; ++sub) {
    const CVertexUV& vertex = island.GetVert(sub);
    mesh.GetVert(static_cast<std::uint32_t>(map[vertex.GetID()]))
        .SetUVW(Mirror(uvPlane, vertex.GetUVW()));
  }
  // Local mode keeps the other island where it was and changes just its shape. If its centre was
  // (2.0, 0.5) and mirroring moved it to (-1.0, 0.5), the shift is (3.0, 0).
  if (mesh.GetBoolByPath("SymPlane.LocalMode")) {
    const CVector3 shift = oldCentre - centreOf();
    mesh.GetIsland(static_cast<std::uint32_t>(other)).TransformUV(CTransl2(shift.x, shift.y));
  }
  return other;
}

}  // namespace NTZR
