#include "mesh/cdatasym.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "value/cbox3d.h"
#include "value/cex.h"

// The mirror map: polygons are paired by their centroids, then the corners
// of each pair by position. The polygon step keeps the search local with a
// uniform grid; the corner step compares only the corners of two polygons.

namespace NTZR {

namespace {

constexpr const char* kSymPlane = "SymPlane";
// Below this many polygons the two loops of Compute stay on the calling
// thread: spreading them costs more than it saves.
constexpr int kParallelPolygons = 4096;
// At most this many grid cells per axis.
constexpr double kMaxCellsPerAxis = 100.0;

std::uint32_t CountLoopEdges(const CVertexUV& vertex) {
  std::uint32_t count = 0;
  const std::uint32_t edges = vertex.GetEdgesNB();
  for (std::uint32_t i = 0; i < edges; ++i) {
    if (!vertex.GetEdge(i).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) ++count;
  }
  return count;
}

bool IsMutual(const std::vector<int>& map, std::uint32_t v) {
  if (v >= map.size()) return false;
  const int m = map[v];
  return m >= 0 && static_cast<std::size_t>(m) < map.size() &&
         map[static_cast<std::size_t>(m)] == static_cast<int>(v);
}

// Polygon ids binned by centroid over the mesh's 3D box. A centroid outside
// the box (or on a flat axis, where it cannot be placed) goes to the outside
// list, so every centroid lands in exactly one list.
class SCentroidGrid {
 public:
  SCentroidGrid(const CBox3D& box, std::uint32_t vertexCount) : m_box(box) {
    const CVector3 extent = box.GetSize();
    const double largest = extent.MaxComponent() + std::numeric_limits<double>::min();
    const double perAxis = static_cast<double>(vertexCount) / 100.0;
    const auto cells = [&](double axisExtent) {
      const double wanted = std::trunc(axisExtent / largest * perAxis) + 1.0;
      return static_cast<int>(std::min(kMaxCellsPerAxis, wanted));
    };
    m_n[0] = cells(extent.x);
    m_n[1] = cells(extent.y);
    m_n[2] = cells(extent.z);
    m_cells.resize(static_cast<std::size_t>(m_n[0]) * m_n[1] * m_n[2]);
  }

  // The list that holds position p.
  const std::vector<std::uint32_t>& ListAt(const CVector3& p) const {
    const long cell = CellOf(p);
    return cell < 0 ? m_outside : m_cells[static_cast<std::size_t>(cell)];
  }
  // Appends polygon p to cell (CellOf), -1 being the outside list.
  void Append(long cell, std::uint32_t p) {
    (cell < 0 ? m_outside : m_cells[static_cast<std::size_t>(cell)]).push_back(p);
  }

  // i = trunc(n (x - min) / (max - min)) on each axis; -1 stands for the
  // outside list. The test is made on the quotient before truncation, so NaN
  // and infinities (a flat axis) fall outside too.
  long CellOf(const CVector3& p) const {
    const double minimum[3] = {m_box.GetXMin(), m_box.GetYMin(), m_box.GetZMin()};
    const double maximum[3] = {m_box.GetXMax(), m_box.GetYMax(), m_box.GetZMax()};
    long index[3] = {0, 0, 0};
    for (unsigned axis = 0; axis < 3; ++axis) {
      const double n = m_n[axis];
      const double q = n * (p[axis] - minimum[axis]) / (maximum[axis] - minimum[axis]);
      if (!(q > -1.0 && q < n)) return -1;
      index[axis] = static_cast<long>(q);
    }
    return index[0] + static_cast<long>(m_n[0]) * (index[1] + static_cast<long>(m_n[1]) * index[2]);
  }

 private:
  int m_n[3] = {1, 1, 1};
  CBox3D m_box;
  std::vector<std::vector<std::uint32_t>> m_cells;
  std::vector<std::uint32_t> m_outside;
};

// Mean of the polygon's corner positions; corners that do not close (never
// in a built mesh) are left out rather than thrown from a worker thread.
CVector3 PolygonCentroid(const CPolyUV& polygon, const CMeshUV& mesh) {
  CVector3 sum;
  std::uint32_t count = 0;
  const std::uint32_t corners = polygon.GetEdgesNB();
  for (std::uint32_t j = 0; j < corners; ++j) {
    const std::uint32_t v = polygon.GetVertID(j);
    if (v == kNoID) continue;
    sum += mesh.GetVert(v).GetXYZ();
    ++count;
  }
  return count == 0 ? sum : sum / static_cast<double>(count);
}

}  // namespace

// ---- Lifecycle -----------------------------------------------------------------

CDataSym::CDataSym(CVal* parent) : CVal(TYPE_INTS, FLAG_NONE) {
  SetParent(parent);
  AddDependency("Topology", "<PolygonVertIDs");
  AddDependency("SymPlane", "<SymPlane");
  AddDependency("SymPlanePoint", "<SymPlane.Point");
  AddDependency("SymPlaneEnabled", "<SymPlane.Enabled");
  AddDependency("SymPlaneThreshold", "<SymPlane.Threshold");
  AddDependency("SymPlaneNormal", "<SymPlane.Normal");
}

CDataSym::~CDataSym() = default;

CVal* CDataSym::Clone() const {
  // The copy constructor would keep this value's parent, a mesh that does not
  // hold the clone; the base clone drops it.
  const std::unique_ptr<CVal> parentless(CVal::Clone());
  return new CDataSym(*parentless, CopyTag{});
}

const CMultiMeshUV& CDataSym::GetMesh() const { return GetParentOwner<CMultiMeshUV>(); }

CMultiMeshUV& CDataSym::GetMesh() { return GetParentOwner<CMultiMeshUV>(); }

// ---- Mirror geometry -----------------------------------------------------------

CDataSym::SPlaneFrame CDataSym::ReadPlaneFrame(const CVal& plane) {
  SPlaneFrame frame;
  frame.point = plane.GetVector3dByPath("Point");
  frame.normal = plane.GetVector3dByPath("Normal");
  // Planes are often typed in by hand or built from two points: the length
  // of the normal must not scale the mirror and the distances.
  const double length = frame.normal.Length();
  frame.hasNormal = length > kGeometryTiny;
  frame.normal = frame.hasNormal ? frame.normal / length : CVector3();
  return frame;
}

CVector3 CDataSym::Mirror(const CVal& plane, const CVector3& x) {
  return ReadPlaneFrame(plane).Mirror(x);
}

double CDataSym::ProjectOnPlane(const CVal& plane, const CVector3& x, CVector3& projected) {
  const SPlaneFrame frame = ReadPlaneFrame(plane);
  const double d = frame.SignedDistance(x);
  projected = x + frame.normal * d;
  return d;
}

bool CDataSym::IsSymmetryOn(const CVal& plane) {
  return plane.GetBoolByPath("Enabled") && ReadPlaneFrame(plane).hasNormal;
}

// ---- Compute -------------------------------------------------------------------

void CDataSym::Compute() {
  CMultiMeshUV& mesh = GetMesh();
  const CVal& plane = *mesh.Get(kSymPlane);
  const SPlaneFrame frame = ReadPlaneFrame(plane);
  if (!plane.GetBoolByPath("Enabled") || !frame.hasNormal) {
    GetIntsRef().clear();
    return;
  }
  const double threshold = plane.GetDoubleByPath("Threshold");

  const std::uint32_t vertexCount = mesh.GetVertsNB();
  for (std::uint32_t v = 0; v < vertexCount; ++v) {
    CVertexUV& vertex = mesh.GetVert(v);
    vertex.SetProperties(vertex.GetProperties() & ~CVertexUV::PROPERTY_SYM_PAIRED);
  }

  // Read before the loops: the value tree is not for several threads.
  SCentroidGrid grid(mesh.GetBox3dByPath("BBox3D"), vertexCount);
  const int polyCount = static_cast<int>(mesh.GetPolysNB());
  const CMultiMeshUV& records = mesh;
  std::vector<CVector3> centroids(static_cast<std::size_t>(polyCount));

  // Each thread fills the corner caches and centroid slots of its own
  // polygons and notes their cells; the cell lists are the only shared
  // state, written inside the program-wide critical section. A thread enters
  // it once with all of its polygons rather than once per polygon: at a
  // million polygons the queue at the section cost more than the rest of
  // the loop.
#pragma omp parallel if (polyCount >= kParallelPolygons)
  {
    std::vector<std::pair<long, std::uint32_t>> binned;
#pragma omp for schedule(static)
    for (int p = 0; p < polyCount; ++p) {
      const auto id = static_cast<std::uint32_t>(p);
      const CVector3 centroid = PolygonCentroid(records.GetPoly(id), records);
      centroids[id] = centroid;
      binned.emplace_back(grid.CellOf(centroid), id);
    }
#pragma omp critical(NTZR_ProgramWide)
    for (const auto& [cell, id] : binned) grid.Append(cell, id);
  }

  // Hole-filling polygons have no counterpart worth pairing: the filled
  // hole on one side may be the open outline on the other.
  std::vector<int> matches(static_cast<std::size_t>(polyCount), -1);
  const SCentroidGrid& lookup = grid;
#pragma omp parallel for schedule(static) if (polyCount >= kParallelPolygons)
  for (int p = 0; p < polyCount; ++p) {
    if (records.GetPoly(static_cast<std::uint32_t>(p)).HasProperty(CPolyUV::PROPERTY_FILLIN)) {
      continue;
    }
    const CVector3 target = frame.Mirror(centroids[static_cast<std::size_t>(p)]);
    double best = std::numeric_limits<double>::infinity();
    int match = -1;
    for (const std::uint32_t q : lookup.ListAt(target)) {
      const double d = centroids[q].SquaredDistance(target);
      if (d < best) {
        best = d;
        match = static_cast<int>(q);
      }
    }
    matches[static_cast<std::size_t>(p)] = match;
  }

  std::vector<int> map(vertexCount, -1);
  for (int p = 0; p < polyCount; ++p) {
    const int match = matches[static_cast<std::size_t>(p)];
    const CPolyUV& polygon = records.GetPoly(static_cast<std::uint32_t>(p));
    if (match < 0 || polygon.HasProperty(CPolyUV::PROPERTY_FILLIN)) continue;
    const CPolyUV& partner = records.GetPoly(static_cast<std::uint32_t>(match));
    if (partner.HasProperty(CPolyUV::PROPERTY_FILLIN)) continue;
    const std::uint32_t corners = polygon.GetEdgesNB();
    const std::uint32_t partnerCorners = partner.GetEdgesNB();
    for (std::uint32_t j = 0; j < corners; ++j) {
      const std::uint32_t v = polygon.GetVertID(j);
      if (v == kNoID) continue;
      const CVector3 target = frame.Mirror(records.GetVert(v).GetXYZ());
      double best = std::numeric_limits<double>::infinity();
      std::uint32_t nearest = kNoID;
      for (std::uint32_t k = 0; k < partnerCorners; ++k) {
        const std::uint32_t w = partner.GetVertID(k);
        if (w == kNoID) continue;
        const double d = records.GetVert(w).GetXYZ().Distance(target);
        // The later corner wins a tie.
        if (d <= best) {
          best = d;
          nearest = w;
        }
      }
      map[v] = nearest != kNoID && best <= threshold ? static_cast<int>(nearest) : -1;
    }
  }

  for (std::uint32_t v = 0; v < vertexCount; ++v) {
    CVertexUV& vertex = mesh.GetVert(v);
    const std::uint32_t others = vertex.GetProperties() & ~CVertexUV::PROPERTY_SYM_PAIRED;
    vertex.SetProperties(IsMutual(map, v) ? others | CVertexUV::PROPERTY_SYM_PAIRED : others);
  }

  // An island that is not symmetric as a whole keeps no pairs: half-paired
  // islands would make the select, cut and unfold tasks act on half a
  // symmetry.
  const std::uint32_t islands = records.GetIslandsNB();
  for (std::uint32_t i = 0; i < islands; ++i) {
    const CSubMesh& island = records.GetIsland(i);
    if (GetSymType(map, island) != SYM_TYPE_NONE) continue;
    const std::uint32_t verts = island.GetVertsNB();
    for (std::uint32_t sub = 0; sub < verts; ++sub) map[island.GetVert(sub).GetID()] = -1;
  }

  GetIntsRef() = std::move(map);
}

// ---- Queries -------------------------------------------------------------------

const std::vector<int>& CDataSym::GetSymMap() const { return GetInts(); }

std::uint32_t CDataSym::GetSymVertID(const std::vector<int>& map, std::uint32_t v) {
  return IsMutual(map, v) ? static_cast<std::uint32_t>(map[v]) : kNoID;
}

bool CDataSym::IsOnSymPlane(const std::vector<int>& map, std::uint32_t v) {
  return v < map.size() && map[v] == static_cast<int>(v);
}

std::uint32_t CDataSym::GetSymEdgeID(const std::vector<int>& map, std::uint32_t e) const {
  const CMultiMeshUV& mesh = GetMesh();
  const CEdgeUV& edge = mesh.GetEdge(e);
  const std::uint32_t a = GetSymVertID(map, edge.GetVertID(0));
  const std::uint32_t b = GetSymVertID(map, edge.GetVertID(1));
  if (a == kNoID || b == kNoID) return kNoID;
  const CVertexUV& mirrorA = mesh.GetVert(a);
  const CVertexUV& mirrorB = mesh.GetVert(b);
  const std::uint32_t edges = mirrorA.GetEdgesNB();
  for (std::uint32_t i = 0; i < edges; ++i) {
    const std::uint32_t candidate = mirrorA.GetEdgeID(i);
    if (mirrorB.FindEdge(candidate) != kNoID) return candidate;
  }
  return kNoID;
}

std::uint32_t CDataSym::GetSymTriID(const std::vector<int>& map, std::uint32_t t) const {
  const CMultiMeshUV& mesh = GetMesh();
  const CTriUV& tri = mesh.GetTri(t);
  std::uint32_t mirrors[3];
  for (std::uint32_t i = 0; i < 3; ++i) {
    mirrors[i] = GetSymEdgeID(map, tri.GetEdgeID(i));
    if (mirrors[i] == kNoID) return kNoID;
  }
  for (const std::uint32_t e : mirrors) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    const std::uint32_t tris = edge.GetTrisNB();
    for (std::uint32_t i = 0; i < tris; ++i) {
      const CTriUV& candidate = edge.GetTri(i);
      if (candidate.FindEdge(mirrors[0]) >= 0 && candidate.FindEdge(mirrors[1]) >= 0 &&
          candidate.FindEdge(mirrors[2]) >= 0) {
        return edge.GetTriID(i);
      }
    }
  }
  return kNoID;
}

std::uint32_t CDataSym::GetSymPolyID(const std::vector<int>& map, std::uint32_t p) const {
  const CMultiMeshUV& mesh = GetMesh();
  const CPolyUV& polygon = mesh.GetPoly(p);
  const std::uint32_t sides = polygon.GetEdgesNB();
  CMVector<4, std::uint32_t> mirrors;
  for (std::uint32_t i = 0; i < sides; ++i) {
    const std::uint32_t mirror = GetSymEdgeID(map, polygon.GetEdgeID(i));
    if (mirror == kNoID) return kNoID;
    mirrors.Append(mirror);
  }
  const auto isMirrorSide = [&mirrors](std::uint32_t e) {
    for (std::uint32_t i = 0; i < mirrors.size(); ++i) {
      if (mirrors[i] == e) return true;
    }
    return false;
  };
  for (std::uint32_t i = 0; i < mirrors.size(); ++i) {
    const CEdgeUV& edge = mesh.GetEdge(mirrors[i]);
    const std::uint32_t tris = edge.GetTrisNB();
    for (std::uint32_t k = 0; k < tris; ++k) {
      const std::uint32_t candidateID = edge.GetTri(k).GetPolyID();
      if (candidateID >= mesh.GetPolysNB()) continue;
      const CPolyUV& candidate = mesh.GetPoly(candidateID);
      if (candidate.GetEdgesNB() != sides) continue;
      bool all = true;
      for (std::uint32_t s = 0; s < sides && all; ++s) all = isMirrorSide(candidate.GetEdgeID(s));
      if (all) return candidateID;
    }
  }
  return kNoID;
}

std::int32_t CDataSym::GetSymSubMeshID(const std::vector<int>& map, const CSubMesh& island) const {
  if (island.GetPolysNB() == 0) return -1;
  const std::uint32_t mirror = GetSymPolyID(map, island.GetPoly(0).GetID());
  if (mirror == kNoID) NTZR_THROW_CODE_EX("Symmetry problem");
  return GetMesh().GetPolyGlobIDToDoubleSubID()[mirror].IslandID;
}

int CDataSym::GetSymType(const CSubMesh& island) const {
  if (!IsSymmetryOn(*GetMesh().Get(kSymPlane))) return SYM_TYPE_DISABLED;
  return GetSymType(GetSymMap(), island);
}

int CDataSym::GetSymType(const std::vector<int>& map, const CSubMesh& island) {
  const std::uint32_t verts = island.GetVertsNB();
  if (verts == 0) return SYM_TYPE_NONE;
  const CMultiMeshUV& mesh = island.GetMultiMesh();
  const std::vector<SDoubleSubID>& pairs = mesh.GetVertGlobIDToDoubleSubID();
  bool elsewhere = false;
  bool planeEdge = false;
  for (std::uint32_t sub = 0; sub < verts; ++sub) {
    const CVertexUV& vertex = island.GetVert(sub);
    const std::uint32_t v = vertex.GetID();
    if (!IsMutual(map, v)) return SYM_TYPE_NONE;
    const auto m = static_cast<std::uint32_t>(map[v]);
    if (CountLoopEdges(vertex) != CountLoopEdges(mesh.GetVert(m))) return SYM_TYPE_NONE;
    if (m >= pairs.size() || pairs[m].IslandID != island.GetIslandID()) elsewhere = true;
    if (planeEdge || m != v) continue;
    const std::uint32_t edges = vertex.GetEdgesNB();
    for (std::uint32_t i = 0; i < edges && !planeEdge; ++i) {
      const CEdgeUV& edge = vertex.GetEdge(i);
      if (edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) continue;
      const std::uint32_t w = edge.GetVertID(0) == v ? edge.GetVertID(1) : edge.GetVertID(0);
      planeEdge = IsOnSymPlane(map, w);
    }
  }
  if (planeEdge) return elsewhere ? SYM_TYPE_NONE : SYM_TYPE_SELF;
  return elsewhere ? SYM_TYPE_MIRRORED : SYM_TYPE_NONE;
}

}  // namespace NTZR
