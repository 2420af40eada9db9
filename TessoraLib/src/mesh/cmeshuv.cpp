/*
 * Keeps the arrays of vertices, edges, triangles and polygons in step with a table of the value
 * tree. The constructor hangs named children on that table, and the computed ones carry a callback
 * that finds the mesh through the parent and flattens its records into an array. AddVert, AddEdge
 * and AddTri append a record whose id is its index, then move the topology stamp that dependent
 * values watch. Vertices must exist before the edges that name them, and edges before their
 * triangles. The counting and selection queries read property bits and adjacency lists as they
 * stand.
 */
#include "mesh/cmeshuv.h"

#include <algorithm>
#include <vector>

#include "mesh/ctopoerror.h"
#include "value/cex.h"

namespace NTZR {

namespace {

constexpr const char* kErrors = "Errors";
constexpr const char* kPolygonSizes = "PolygonSizes";
constexpr const char* kPolygonVertIDs = "PolygonVertIDs";
constexpr const char* kTriangleVertIDs = "TriangleVertIDs";
constexpr const char* kUVCoords = "UVCoords";
// Only read here: the constructor does not add this entry, so the polygon arrays need an owner
// that provides it.
constexpr const char* kNonFillInPolysNB = "NonFillInPolysNB";

// The computed children fill their own array in place. They write it without
// advancing its stamp: the stamp of "PolygonVertIDs" is the topology stamp,
// and reading the arrays must not tell every dependent value that the
// topology changed.
std::vector<int>& ArrayToFill(CVal& child) {
  return const_cast<std::vector<int>&>(child.GetIntsNoRefresh());
}

// The number of the mesh's own polygons, bounded by the polygon array so that
// a stale count never reads past it. A missing entry is the path error.
std::uint32_t OwnPolygonCount(const CMeshUV& mesh) {
  const int count = mesh.GetIntByPath(kNonFillInPolysNB);
  // Tested before the cast, since a negative count would turn into a huge unsigned one. With 6
  // polygons, a count of 10 gives 6 and a count of -1 gives 0.
  if (count <= 0) return 0;
  return std::min(static_cast<std::uint32_t>(count), mesh.GetPolysNB());
}

void ComputePolygonSizes(CVal& child) {
  const CMeshUV& mesh = child.GetParentOwner<CMeshUV>();
  const std::uint32_t count = OwnPolygonCount(mesh);
  std::vector<int>& sizes = ArrayToFill(child);
  sizes.resize(count);
  for (std::uint32_t p = 0; p < count; ++p) {
    sizes[p] = static_cast<int>(mesh.GetPoly(p).GetEdgesNB());
  }
}

// Corners are written back to back without separators, so a reader needs "PolygonSizes" to find
// where a polygon starts: sizes 4 and 3 give 7 ids, with the second polygon at index 4. Both
// callbacks must take their count from OwnPolygonCount, or the two arrays would stop matching.
void ComputePolygonVertIDs(CVal& child) {
  const CMeshUV& mesh = child.GetParentOwner<CMeshUV>();
  const std::uint32_t count = OwnPolygonCount(mesh);
  std::vector<int>& ids = ArrayToFill(child);
  ids.clear();
  for (std::uint32_t p = 0; p < count; ++p) {
    const CPolyUV& polygon = mesh.GetPoly(p);
    const std::uint32_t corners = polygon.GetEdgesNB();
    for (std::uint32_t i = 0; i < corners; ++i) {
      ids.push_back(static_cast<int>(polygon.GetVertID(i)));
    }
  }
}

// A skipped triangle leaves no gap, so a position in this array is not a triangle id. If triangle
// 1 of three is a FILLIN one, six ids are written and triangle 2 sits at 3 to 5.
void ComputeTriangleVertIDs(CVal& child) {
  const CMeshUV& mesh = child.GetParentOwner<CMeshUV>();
  std::vector<int>& ids = ArrayToFill(child);
  ids.clear();
  const std::uint32_t count = mesh.GetTrisNB();
  for (std::uint32_t t = 0; t < count; ++t) {
    const CTriUV& tri = mesh.GetTri(t);
    // Triangles removed by an edge collapse stay in the array, dead.
    if (tri.GetID() == kNoID || tri.HasProperty(CTriUV::PROPERTY_FILLIN)) continue;
    for (std::uint32_t i = 0; i < 3; ++i) ids.push_back(static_cast<int>(tri.GetVertID(i)));
  }
}

// No vertex is skipped, so the index follows from the id: vertex 2 fills entries 6, 7 and 8.
void ComputeUVCoords(CVal& child) {
  const CMeshUV& mesh = child.GetParentOwner<CMeshUV>();
  // Nothing depends on this array's stamp, so the write accessor will do.
  std::vector<double>& coords = child.GetDoublesRef();
  const std::uint32_t count = mesh.GetVertsNB();
  coords.resize(3 * static_cast<std::size_t>(count));
  for (std::uint32_t v = 0; v < count; ++v) {
    const CVector3& uvw = mesh.GetVert(v).GetUVW();
    coords[3 * v] = uvw.x;
    coords[3 * v + 1] = uvw.y;
    coords[3 * v + 2] = uvw.z;
  }
}

// The callback asks for its parent mesh, so the child has to be placed under a CMeshUV before its
// value is computed.
CRef NewComputedChild(CVal::TYPES type, CVal::ComputeCallback compute) {
  CRef child = NewValOfType(type, CVal::FLAG_NONE);
  child->SetComputeCallback(compute);
  return child;
}

// Every bit of mask is required: properties 4 fail a mask of 5. A mask of 0 matches any record.
template <class Record>
bool HasAll(const Record& record, std::uint32_t mask) {
  return (record.GetProperties() & mask) == mask;
}

// With mask 1 and exclude 4, properties 1 and 3 match while 5 and 2 do not. An exclude of 0 rules
// out nothing.
template <class Record>
bool HasAllAndNone(const Record& record, std::uint32_t mask, std::uint32_t exclude) {
  return HasAll(record, mask) && (record.GetProperties() & exclude) == 0;
}

}  // namespace

// ---- Lifecycle -----------------------------------------------------------------

CMeshUV::CMeshUV() : CVal(TYPE_TABLE, FLAG_NONE) {
  Add(kErrors, CRef(new CTopoErrors()));
  Add(kPolygonSizes, NewComputedChild(TYPE_INTS, &ComputePolygonSizes));
  Add(kPolygonVertIDs, NewComputedChild(TYPE_INTS, &ComputePolygonVertIDs));
  Add(kTriangleVertIDs, NewComputedChild(TYPE_INTS, &ComputeTriangleVertIDs));
  Add(kUVCoords, NewComputedChild(TYPE_DOUBLES, &ComputeUVCoords));
}

// The base starts without a value because Assign brings in the source's whole table, children
// included. During construction the virtual call runs this class's Assign, even when a derived
// mesh is being built.
CMeshUV::CMeshUV(const CMeshUV& source) : CVal(TYPE_NONE, FLAG_NONE) { Assign(source); }

CMeshUV::~CMeshUV() {
  // The value part may have been replaced by something without these
  // children; a destructor must not throw.
  if (Exists(kErrors) && dynamic_cast<CTopoErrors*>(GetNode(kErrors)) != nullptr) {
    GetTopoErrorsForWrite().Clear();
  }
  ClearElements();
  // TouchTopology throws when this child is missing, so it is tested for first.
  if (Exists(kPolygonVertIDs) && GetNode(kPolygonVertIDs)->GetType() == TYPE_INTS) {
    TouchTopology();
  }
}

// The caller owns the returned object. A derived class that does not override this gets a plain
// CMeshUV back.
CVal* CMeshUV::Clone() const { return new CMeshUV(*this); }

void CMeshUV::Assign(const CMeshUV& source) {
  // Copying a mesh onto itself would empty it.
  if (&source == this) return;
  // The table must come first: the calls below look up "Errors" and "PolygonVertIDs" in it, and a
  // mesh under copy construction has neither before this line. It also brings the source's errors
  // along, hence the clearing that follows.
  CVal::operator=(source);
  GetTopoErrorsForWrite().Clear();
  ClearElements();
  TouchTopology();
  CopyElements(source);
}

// Does not move the topology stamp; that is left to the caller.
void CMeshUV::ClearElements() {
  m_verts.clear();
  m_tris.clear();
  m_edges.clear();
  m_polys.clear();
}

// Ids are indices and the arrays keep their order, so references between records stay valid as
// copied. The mesh pointer does not: each record must be pointed at this mesh, or it would go on
// looking up its neighbours in the source.
void CMeshUV::CopyElements(const CMeshUV& source) {
  m_verts = source.m_verts;
  for (CVertexUV& vertex : m_verts) vertex.SetMesh(this);
  m_tris = source.m_tris;
  for (CTriUV& tri : m_tris) tri.SetMesh(this);
  m_edges = source.m_edges;
  for (CEdgeUV& edge : m_edges) edge.SetMesh(this);
  m_polys = source.m_polys;
  for (CPolyUV& polygon : m_polys) {
    polygon.SetMesh(this);
    polygon.InvalidateVertIDs();
  }
}

std::uint32_t CMeshUV::GetSizeInMem() const {
  std::uint32_t size = 0;
  for (const CVertexUV& vertex : m_verts) size += vertex.GetSizeInMem();
  for (const CTriUV& tri : m_tris) size += tri.GetSizeInMem();
  for (const CEdgeUV& edge : m_edges) size += edge.GetSizeInMem();
  for (const CPolyUV& polygon : m_polys) size += polygon.GetSizeInMem();
  return size;
}

void CMeshUV::OnUVsChanged() {}

// ---- Queries -------------------------------------------------------------------

std::uint32_t CMeshUV::GetPolyCornersNB() const {
  // FILLIN polygons count too, unlike in "PolygonSizes". Two quads and a triangle give 11.
  std::uint32_t corners = 0;
  for (const CPolyUV& polygon : m_polys) corners += polygon.GetEdgesNB();
  return corners;
}

std::uint32_t CMeshUV::FindEdge(std::uint32_t a, std::uint32_t b) const {
  return m_verts[a].FindEdgeTo(b);
}

const CTopoErrors& CMeshUV::GetTopoErrors() const {
  const_cast<CMeshUV*>(this)->Refresh();
  const CVal* errors = GetNode(kErrors);
  if (errors == nullptr) throw CExNotFound(kErrors);
  // Throws std::bad_cast when the entry has been replaced by a value of another type.
  return dynamic_cast<const CTopoErrors&>(*errors);
}

CTopoErrors& CMeshUV::GetTopoErrorsForWrite() {
  CVal* errors = GetNodeForWrite(kErrors);
  if (errors == nullptr) throw CExNotFound(kErrors);
  return dynamic_cast<CTopoErrors&>(*errors);
}

// Records are matched on their properties alone; the id is not looked at, so dead ones are not
// filtered out.
std::uint32_t CMeshUV::CountWithProperty(PRIMTYPES kind, std::uint32_t mask) const {
  std::uint32_t count = 0;
  switch (kind) {
    case PRIMTYPE_VERTEX:
      for (const CVertexUV& vertex : m_verts) count += HasAll(vertex, mask) ? 1 : 0;
      return count;
    case PRIMTYPE_EDGE:
      for (const CEdgeUV& edge : m_edges) count += HasAll(edge, mask) ? 1 : 0;
      return count;
    case PRIMTYPE_TRIANGLE:
      for (const CTriUV& tri : m_tris) count += HasAll(tri, mask) ? 1 : 0;
      return count;
    case PRIMTYPE_POLYGON:
      for (const CPolyUV& polygon : m_polys) count += polygon.HasProperty(mask) ? 1 : 0;
      return count;
    default:
      throw CEx();
  }
}

std::uint32_t CMeshUV::CountWithPropertyExcluding(PRIMTYPES kind, std::uint32_t mask,
                                                  std::uint32_t exclude) const {
  std::uint32_t count = 0;
  switch (kind) {
    case PRIMTYPE_VERTEX:
      for (const CVertexUV& vertex : m_verts) count += HasAllAndNone(vertex, mask, exclude) ? 1 : 0;
      return count;
    case PRIMTYPE_EDGE:
      for (const CEdgeUV& edge : m_edges) count += HasAllAndNone(edge, mask, exclude) ? 1 : 0;
      return count;
    case PRIMTYPE_TRIANGLE:
      for (const CTriUV& tri : m_tris) count += HasAllAndNone(tri, mask, exclude) ? 1 : 0;
      return count;
    case PRIMTYPE_POLYGON:
      for (const CPolyUV& polygon : m_polys) {
        // HasAnyProperty holds for an empty mask; an empty exclusion must
        // still exclude nothing.
        const bool excluded = exclude != 0 && polygon.HasAnyProperty(exclude);
        count += polygon.HasProperty(mask) && !excluded ? 1 : 0;
      }
      return count;
    default:
      throw CEx();
  }
}

// Reads the vertex triangle lists, which must be current (see RefreshVertAdjacency). An unselected
// triangle sharing a side with a selected one is reached from both ends of that side and so
// appears at least twice.
void CMeshUV::GetSelectionGrowTris(std::vector<std::uint32_t>& out) const {
  out.clear();
  constexpr std::uint32_t kVisibleSelected = CTriUV::PROPERTY_VISIBLE | CTriUV::PROPERTY_SELECTED;
  for (const CTriUV& tri : m_tris) {
    if (!tri.HasProperty(kVisibleSelected)) continue;
    for (std::uint32_t corner = 0; corner < 3; ++corner) {
      const CVertexUV& vertex = tri.GetVert(corner);
      const std::uint32_t around = vertex.GetTrisNB();
      for (std::uint32_t k = 0; k < around; ++k) {
        const std::uint32_t neighbour = vertex.GetTriID(k);
        // Visibility is asked of the selected triangle only, so hidden neighbours are returned as
        // well.
        if (!m_tris[neighbour].HasProperty(CTriUV::PROPERTY_SELECTED)) out.push_back(neighbour);
      }
    }
  }
}

void CMeshUV::GetSelectionBorderTris(std::vector<std::uint32_t>& out) const {
  out.clear();
  constexpr std::uint32_t kVisibleSelected = CTriUV::PROPERTY_VISIBLE | CTriUV::PROPERTY_SELECTED;
  const std::uint32_t count = GetTrisNB();
  for (std::uint32_t t = 0; t < count; ++t) {
    const CTriUV& tri = m_tris[t];
    if (!tri.HasProperty(kVisibleSelected)) continue;
    for (std::uint32_t i = 0; i < 3; ++i) {
      if (tri.GetEdge(i).IsFrontier()) {
        out.push_back(t);
        // One entry is enough, however many of the three edges are open.
        break;
      }
    }
    // Runs whether or not the loop above added the triangle: one with an open side and a visible
    // unselected neighbour is listed twice.
    for (std::uint32_t i = 0; i < 3; ++i) {
      const CEdgeUV& edge = tri.GetEdge(i);
      std::uint32_t neighbour = kNoID;
      // Takes the first other triangle in the edge's list; on an edge with three or more, the rest
      // are not examined.
      for (std::uint32_t k = 0; k < edge.GetTrisNB(); ++k) {
        if (edge.GetTriID(k) != t) {
          neighbour = edge.GetTriID(k);
          break;
        }
      }
      if (neighbour == kNoID) continue;
      const CTriUV& other = m_tris[neighbour];
      if (other.HasProperty(CTriUV::PROPERTY_VISIBLE) &&
          !other.HasProperty(CTriUV::PROPERTY_SELECTED)) {
        out.push_back(t);
        break;
      }
    }
  }
}

// ---- Element primitives ----------------------------------------------------------

std::uint32_t CMeshUV::AddVert(const CVector3& position) {
  const std::uint32_t id = GetVertsNB();
  CVertexUV& vertex = m_verts.emplace_back(position);
  vertex.SetID(id);
  vertex.SetMesh(this);
  TouchTopology();
  return id;
}

// The copied edge list still names edges whose ends are the original vertex. The caller has to
// clear it or rewrite those edges, as CheckEdges does when it splits a vertex.
std::uint32_t CMeshUV::AddVert(const CVertexUV& record) {
  const std::uint32_t id = GetVertsNB();
  // The record may live in this very array, which the append can move.
  CVertexUV copy(record);
  copy.SetID(id);
  copy.SetMesh(this);
  m_verts.push_back(std::move(copy));
  TouchTopology();
  return id;
}

// Does not look for an existing edge between a and b: a second call makes a second edge, which
// CheckEdges relies on to split one. The append can move the edge array, so references to edges
// must not be held across this call.
std::uint32_t CMeshUV::AddEdge(std::uint32_t a, std::uint32_t b, std::uint32_t extraFlags) {
  const std::uint32_t id = GetEdgesNB();
  m_edges.emplace_back(this, id, a, b, extraFlags);
  m_verts[a].AddEdgeID(id, false);
  m_verts[b].AddEdgeID(id, false);
  TouchTopology();
  return id;
}

std::uint32_t CMeshUV::AddTri(std::uint32_t e0, std::uint32_t e1, std::uint32_t e2,
                              std::uint32_t polygon, std::uint32_t extraFlags,
                              bool flipIfInconsistent) {
  // The polygon id is not looked up, because the callers that add a polygon create its triangles
  // first and its record last.
  const std::uint32_t id = GetTrisNB();
  // The record goes in first: the edges read its FILLIN bit when they update
  // their own bits.
  m_tris.emplace_back(this, id, e0, e1, e2, polygon, extraFlags);
  m_edges[e0].AddTriID(id, false);
  m_edges[e1].AddTriID(id, false);
  m_edges[e2].AddTriID(id, false);
  // An edge can show a conflict only once it lists the new triangle, so this follows the three
  // AddTriID calls. The flip happens at most once and is not tested again; Build passes false and
  // leaves orientation to OrientTris.
  if (flipIfInconsistent &&
      (m_edges[e0].HasOrientationConflict() || m_edges[e1].HasOrientationConflict() ||
       m_edges[e2].HasOrientationConflict())) {
    m_tris[id].Flip();
  }
  TouchTopology();
  return id;
}

void CMeshUV::TouchTopology() {
  // Taken for writing: the mesh's stamp and the child's advance; one more
  // step on the child. Every primitive comes through here, so the child is
  // looked up once.
  CVal* child = GetNodeForWrite(kPolygonVertIDs);
  if (child == nullptr) throw CExBadType(kPolygonVertIDs, TYPE_INTS, TYPE_NONE);
  // Called for the effect on the stamp; the returned arrays are dropped unread.
  child->GetIntsRef();
  child->GetIntsRef();
}

// An exception from one vertex ends the loop, leaving the vertices after it with their old lists.
void CMeshUV::RefreshVertAdjacency() {
  for (CVertexUV& vertex : m_verts) {
    vertex.SortEdges();
    vertex.RebuildTriIDs();
  }
}

}  // namespace NTZR
