/*
 * Represents one island of the UV mesh as a table value whose elements stay in the mesh and are
 * reached by sub-id. SetSubIDTables fills the lists that turn a sub-id into a global id, and
 * element access depends on them; triangles have no list here and are found in the mesh through
 * IslandID. The mesh itself is found by walking up the parents and is then remembered. Counting,
 * collecting and geometry build on those accessors, while the change functions stamp the markers
 * for moved coordinates.
 */
#include "mesh/csubmesh.h"

#include "mesh/islandderivedvalues.h"

#include <cmath>

#include "mesh/cmultimeshuv.h"
#include "value/cbox3d.h"
#include "value/cex.h"
#include "value/ctransform2.h"

namespace NTZR {

namespace {

// The names under which AddDeferredChildren adds the children; OnUVChanged and On3DChanged reach
// their markers by the first two, so both places must use the same text.
constexpr const char* kUVCoords = "UVCoords";
constexpr const char* k3DCoords = "3DCoords";
constexpr const char* kTopoStable = "TopoStable";
constexpr const char* kCache = "Cache";

// W below this magnitude counts as flat: UVs written through single precision
// come back with such residues.
constexpr double kFlatW = 1e-7;

// Sub-id half of a pair, as the unsigned id type (-1 stays all bits set).
std::uint32_t SubIDOf(const SDoubleSubID& pair) { return static_cast<std::uint32_t>(pair.SubID); }

// The collect operations: global ids (or sub-ids) of the elements whose flag
// word holds mask, visited in sub-id order.
template <class Output>
void Insert(Output& out, std::uint32_t id) {
  if constexpr (requires { out.push_back(id); }) {
    out.push_back(id);
  } else {
    out.insert(id);
  }
}

// A record matches when it holds all bits of mask: 0x6 accepts the word 0xE but not 0x2, and 0
// accepts every record. Without clearFirst the results are added to what out holds, so a vector
// can receive an id twice.
template <class Output, class GetRecord>
void CollectWithProperty(std::uint32_t count, GetRecord getRecord, std::uint32_t mask, bool subIDs,
                         Output& out, bool clearFirst) {
  if (clearFirst) out.clear();
  for (std::uint32_t sub = 0; sub < count; ++sub) {
    const auto& record = getRecord(sub);
    if ((record.GetProperties() & mask) != mask) continue;
    Insert(out, subIDs ? sub : record.GetID());
  }
}

}  // namespace

// ---- Lifecycle -----------------------------------------------------------------

CSubMesh::CSubMesh(CVal* parent) : CVal(TYPE_TABLE, FLAG_NONE) {
  SetParent(parent);
  // A document of many small islands reads the values of few of them; a
  // table of children made at once would cost each island kilobytes.
  DeferChildren();
}

CSubMesh::CSubMesh(const CSubMesh& other) : CVal(TYPE_NONE, FLAG_NONE) { Assign(other); }

CSubMesh::~CSubMesh() = default;

CVal* CSubMesh::Clone() const { return new CSubMesh(*this); }

// m_multiMesh is not copied: it follows from the parents of this island, not from those of other.
// A field added to the class needs a line here too, as the copy constructor relies on this
// function.
void CSubMesh::Assign(const CSubMesh& other) {
  if (&other == this) return;
  if (other.HasDeferredChildren()) {
    // Children at their defaults are copied by deferring them again.
    CVal::operator=(CVal(TYPE_TABLE, other.GetFlags()));
    DeferChildren();
  } else {
    CVal::operator=(other);
  }
  VertSubIDToGlobID = other.VertSubIDToGlobID;
  EdgeSubIDToGlobID = other.EdgeSubIDToGlobID;
  PolySubIDToGlobID = other.PolySubIDToGlobID;
  IslandID = other.IslandID;
  Openings = other.Openings;
  m_outlineLength = other.m_outlineLength;
  m_properties = other.m_properties;
}

// Each child must start at its default value, since Assign copies an island with deferred children
// without any child values.
void CSubMesh::AddDeferredChildren() {
  Add(kUVCoords, NewValOfType(TYPE_DOUBLES, FLAG_NONE));
  Add(k3DCoords, NewValOfType(TYPE_DOUBLES, FLAG_NONE));
  Add(kTopoStable, NewValOfType(TYPE_TABLE, FLAG_NONE));
  Add(kCache, NewValOfType(TYPE_TABLE, FLAG_NONE));
  NIslandDerivedValues::Add(*this);
}

// ---- Change markers ------------------------------------------------------------

void CSubMesh::OnUVChanged() {
  // Without children there is nothing derived to recompute; the island's own
  // stamp stands for its markers' (see ComputeDependencyHash).
  if (HasDeferredChildren()) {
    Touch();
    return;
  }
  // The write walk stamps the island and the marker; one more step makes sure
  // the marker's stamp differs from any it had.
  GetDoublesRefByPath(kUVCoords);
  // Both calls are made for the stamp they leave; the references they return are not used.
  GetNode(kUVCoords)->GetDoublesRef();
}

void CSubMesh::On3DChanged() {
  if (HasDeferredChildren()) {
    Touch();
    return;
  }
  GetDoublesRefByPath(k3DCoords);
  GetNode(k3DCoords)->GetDoublesRef();
}

// ---- Ids -----------------------------------------------------------------------

void CSubMesh::SetSubIDTables(std::int32_t islandID, const std::vector<std::uint32_t>& verts,
                              const std::vector<std::uint32_t>& edges,
                              const std::vector<std::uint32_t>& polys) {
  // The position in a list is the sub-id: with verts {12, 40, 41}, vertex 1 is global vertex 40.
  // The reverse tables belong to the mesh and are not written here, so the caller must keep both
  // directions in step.
  IslandID = islandID;
  VertSubIDToGlobID.Assign(verts);
  EdgeSubIDToGlobID.Assign(edges);
  PolySubIDToGlobID.Assign(polys);
}

// With a table of 3 entries, islands 0 to 2 are looked up, while -1 and 3 give 0; loops over the
// triangles then end before GetTri is called.
std::uint32_t CSubMesh::GetTrisNB() const {
  const CMultiMeshUV& mesh = GetMultiMesh();
  // An island not yet numbered names no list; reading one would run off the
  // table.
  if (IslandID < 0 || static_cast<std::size_t>(IslandID) >= mesh.GetTriGroupIDs().size()) {
    return 0;
  }
  return mesh.GetTriGroupSize(static_cast<std::uint32_t>(IslandID));
}

// The island half of the pair is not looked at, so glob must belong to this island for the result
// to fit its lists.
std::uint32_t CSubMesh::GetTriSubID(std::uint32_t glob) const {
  return SubIDOf(GetMultiMesh().GetTriGlobIDToDoubleSubID()[glob]);
}

std::uint32_t CSubMesh::GetVertSubID(std::uint32_t glob) const {
  return SubIDOf(GetMultiMesh().GetVertGlobIDToDoubleSubID()[glob]);
}

std::uint32_t CSubMesh::GetEdgeSubID(std::uint32_t glob) const {
  return SubIDOf(GetMultiMesh().GetEdgeGlobIDToDoubleSubID()[glob]);
}

std::uint32_t CSubMesh::GetPolySubID(std::uint32_t glob) const {
  return SubIDOf(GetMultiMesh().GetPolyGlobIDToDoubleSubID()[glob]);
}

// ---- Element access ------------------------------------------------------------

CVertexUV& CSubMesh::GetVert(std::uint32_t sub) {
  // The list gives the global id, then the mesh gives the record. The index sub is not checked,
  // and writes through the reference change the mesh's own record.
  return GetMultiMesh().GetVert(VertSubIDToGlobID[sub]);
}
const CVertexUV& CSubMesh::GetVert(std::uint32_t sub) const {
  return GetMultiMesh().GetVert(VertSubIDToGlobID[sub]);
}
CEdgeUV& CSubMesh::GetEdge(std::uint32_t sub) {
  return GetMultiMesh().GetEdge(EdgeSubIDToGlobID[sub]);
}
const CEdgeUV& CSubMesh::GetEdge(std::uint32_t sub) const {
  return GetMultiMesh().GetEdge(EdgeSubIDToGlobID[sub]);
}
CPolyUV& CSubMesh::GetPoly(std::uint32_t sub) {
  return GetMultiMesh().GetPoly(PolySubIDToGlobID[sub]);
}
const CPolyUV& CSubMesh::GetPoly(std::uint32_t sub) const {
  return GetMultiMesh().GetPoly(PolySubIDToGlobID[sub]);
}
// Needs a numbered island: the cast would turn -1 into 4294967295, and unlike GetTrisNB there is
// no check here.
CTriUV& CSubMesh::GetTri(std::uint32_t sub) {
  return GetMultiMesh().GetTriOfGroup(static_cast<std::uint32_t>(IslandID), sub);
}
const CTriUV& CSubMesh::GetTri(std::uint32_t sub) const {
  return GetMultiMesh().GetTriOfGroup(static_cast<std::uint32_t>(IslandID), sub);
}

bool CSubMesh::IsVertInterior(std::uint32_t sub) const { return GetVert(sub).IsInterior(); }

void CSubMesh::GetVertTriIDs(std::uint32_t sub, CMVector<6, std::uint32_t>& out) const {
  out = GetVert(sub).GetTriIDs();
}

// A span does not own its elements, so the result must not be kept past a change of the outline.
std::span<const std::uint32_t> CSubMesh::GetVertsOnOpening() const { return OwnOutline(); }

bool CSubMesh::IsWholeIsland() const { return true; }
CSubMesh& CSubMesh::GetRealSubMesh() { return *this; }
const CSubMesh& CSubMesh::GetRealSubMesh() const { return *this; }

// ---- Mesh link -----------------------------------------------------------------

CMultiMeshUV& CSubMesh::FindMultiMesh() const {
  // Threads that find the link empty together walk the same parents and store the same pointer, so
  // no lock is needed.
  CMultiMeshUV* mesh = m_multiMesh.load(std::memory_order_acquire);
  if (mesh != nullptr) return *mesh;
  // The island sits in the mesh's "Islands" table; the mesh is that table's
  // parent. The const walk gives the messages of a missing or foreign
  // parent.
  const CVal& table = GetParentOwner<CVal>();
  mesh = const_cast<CMultiMeshUV*>(&table.GetParentOwner<CMultiMeshUV>());
  // Stored only after both steps succeeded; a walk that throws leaves the link empty and the next
  // call tries again. Once set, it is not compared with the parents again.
  m_multiMesh.store(mesh, std::memory_order_release);
  return *mesh;
}

CMultiMeshUV& CSubMesh::GetMultiMesh() { return FindMultiMesh(); }
const CMultiMeshUV& CSubMesh::GetMultiMesh() const { return FindMultiMesh(); }

// ---- Island flags --------------------------------------------------------------

bool CSubMesh::SetProperty(std::uint32_t mask) {
  const bool had = HasProperty(mask);
  m_properties |= mask;
  return had;
}

bool CSubMesh::ClearProperty(std::uint32_t mask) {
  const bool had = HasProperty(mask);
  m_properties &= ~mask;
  return had;
}

// ---- Element flags -------------------------------------------------------------

std::uint32_t CSubMesh::CountWithProperty(PRIMTYPES kind, std::uint32_t mask) const {
  // An exclude of 0 rejects nothing in the word test, but CPolyUV::HasAnyProperty(0) is true, so
  // the false flag is needed to keep the polygon branch from rejecting every polygon.
  return CountElements(kind, mask, 0, false);
}

std::uint32_t CSubMesh::CountWithPropertyExcluding(PRIMTYPES kind, std::uint32_t mask,
                                                   std::uint32_t exclude) const {
  return CountElements(kind, mask, exclude, true);
}

std::uint32_t CSubMesh::CountElements(PRIMTYPES kind, std::uint32_t mask, std::uint32_t exclude,
                                      bool excluding) const {
  // With mask 0x1 and exclude 0x4, the word 0x3 counts and 0x5 does not; one excluded bit is
  // enough to reject.
  const auto counts = [mask, exclude](std::uint32_t properties) {
    return (properties & mask) == mask && (properties & exclude) == 0;
  };
  std::uint32_t count = 0;
  switch (kind) {
    case PRIMTYPE_VERTEX:
      for (std::uint32_t v = 0; v < GetVertsNB(); ++v) {
        if (counts(GetVert(v).GetProperties())) ++count;
      }
      return count;
    case PRIMTYPE_EDGE:
      for (std::uint32_t e = 0; e < GetEdgesNB(); ++e) {
        if (counts(GetEdge(e).GetProperties())) ++count;
      }
      return count;
    case PRIMTYPE_TRIANGLE: {
      // Through the virtual GetTri, so a property set counts its own.
      const std::uint32_t tris = GetTrisNB();
      for (std::uint32_t t = 0; t < tris; ++t) {
        if (counts(GetTri(t).GetProperties())) ++count;
      }
      return count;
    }
    case PRIMTYPE_POLYGON:
      // Polygon masks speak of the polygon's triangles as well as its own
      // word; the record answers them.
      for (std::uint32_t p = 0; p < GetPolysNB(); ++p) {
        const CPolyUV& polygon = GetPoly(p);
        if (polygon.HasProperty(mask) && !(excluding && polygon.HasAnyProperty(exclude))) {
          ++count;
        }
      }
      return count;
    default:
      throw CEx("");
  }
}

void CSubMesh::CollectVertsWithProperty(std::uint32_t mask, std::unordered_set<std::uint32_t>& out,
                                        bool clearFirst) const {
  // The lambda names a reference as its return type; without it, every visited record would be
  // copied.
  CollectWithProperty(
      GetVertsNB(), [this](std::uint32_t v) -> const CVertexUV& { return GetVert(v); }, mask, false,
      out, clearFirst);
}

void CSubMesh::CollectVertsWithProperty(std::uint32_t mask, std::vector<std::uint32_t>& out,
                                        bool clearFirst) const {
  CollectWithProperty(
      GetVertsNB(), [this](std::uint32_t v) -> const CVertexUV& { return GetVert(v); }, mask, false,
      out, clearFirst);
}

void CSubMesh::CollectEdgesWithProperty(std::uint32_t mask, std::unordered_set<std::uint32_t>& out,
                                        bool clearFirst) const {
  CollectWithProperty(
      GetEdgesNB(), [this](std::uint32_t e) -> const CEdgeUV& { return GetEdge(e); }, mask, false,
      out, clearFirst);
}

void CSubMesh::CollectEdgesWithProperty(std::uint32_t mask, std::vector<std::uint32_t>& out,
                                        bool clearFirst) const {
  CollectWithProperty(
      GetEdgesNB(), [this](std::uint32_t e) -> const CEdgeUV& { return GetEdge(e); }, mask, false,
      out, clearFirst);
}

void CSubMesh::CollectTrisWithProperty(std::uint32_t mask, std::unordered_set<std::uint32_t>& out,
                                       bool clearFirst) const {
  // For an island not yet numbered GetTrisNB is 0, so out is at most cleared.
  CollectWithProperty(
      GetTrisNB(), [this](std::uint32_t t) -> const CTriUV& { return GetTri(t); }, mask, false, out,
      clearFirst);
}

void CSubMesh::CollectTrisWithProperty(std::uint32_t mask, std::vector<std::uint32_t>& out,
                                       bool clearFirst) const {
  CollectWithProperty(
      GetTrisNB(), [this](std::uint32_t t) -> const CTriUV& { return GetTri(t); }, mask, false, out,
      clearFirst);
}

void CSubMesh::CollectVertSubIDsWithProperty(std::uint32_t mask, std::vector<std::uint32_t>& out,
                                             bool clearFirst) const {
  CollectWithProperty(
      GetVertsNB(), [this](std::uint32_t v) -> const CVertexUV& { return GetVert(v); }, mask, true,
      out, clearFirst);
}

void CSubMesh::CollectEdgeSubIDsWithProperty(std::uint32_t mask, std::vector<std::uint32_t>& out,
                                             bool clearFirst) const {
  CollectWithProperty(
      GetEdgesNB(), [this](std::uint32_t e) -> const CEdgeUV& { return GetEdge(e); }, mask, true,
      out, clearFirst);
}

bool CSubMesh::HasConstrainedEdge() const {
  constexpr std::uint32_t kConstrained =
      CEdgeUV::PROPERTY_CONSTRAINED_H | CEdgeUV::PROPERTY_CONSTRAINED_V;
  for (std::uint32_t e = 0; e < GetEdgesNB(); ++e) {
    // Either bit is enough, so the test is against 0 and not against the whole mask as in the
    // collect operations.
    if ((GetEdge(e).GetProperties() & kConstrained) != 0) return true;
  }
  return false;
}

// ---- Geometry ------------------------------------------------------------------

double CSubMesh::GetTriArea(const std::vector<CVector3>& coords, std::uint32_t triSub) const {
  // The array is indexed by sub-id, so the triangle's global vertex ids are translated first. For
  // (0,0,0), (2,0,0) and (0,3,0) the cross product has length 6 and the area is 3. The winding
  // does not show in the result, and a collapsed triangle gives 0.
  const CTriUV& tri = GetTri(triSub);
  const CVector3& p0 = coords[GetVertSubID(tri.GetVertID(0))];
  const CVector3& p1 = coords[GetVertSubID(tri.GetVertID(1))];
  const CVector3& p2 = coords[GetVertSubID(tri.GetVertID(2))];
  return 0.5 * (p1 - p0).Cross(p2 - p0).Length();
}

void CSubMesh::GetEdgeVector(CVector3& out, const std::vector<CVector3>& coords,
                             std::uint32_t edgeSub) const {
  const CEdgeUV& edge = GetEdge(edgeSub);
  // Points from the edge's vertex 0 to its vertex 1, so its sign follows the stored order.
  out = coords[GetVertSubID(edge.GetVertID(1))] - coords[GetVertSubID(edge.GetVertID(0))];
}

// A W of 5e-8 passes and one of -2e-7 ends the search at once. An island without vertices counts
// as flat.
bool CSubMesh::IsFlatW() const {
  for (std::uint32_t v = 0; v < GetVertsNB(); ++v) {
    if (std::abs(GetVert(v).GetW()) > kFlatW) return false;
  }
  return true;
}

// Walks vertices, not triangles, so that a vertex shared by several triangles is transformed once,
// given that the list names it once.
void CSubMesh::TransformUV(const CTransform& t) {
  for (std::uint32_t v = 0; v < GetVertsNB(); ++v) {
    CVertexUV& vertex = GetVert(v);
    vertex.SetUVW(t.Apply(vertex.GetUVW()));
  }
}

void CSubMesh::CopyXYZToUVW() {
  // The setter compares first and tells the mesh before it writes.
  for (std::uint32_t v = 0; v < GetVertsNB(); ++v) GetVert(v).SetUVWFromXYZ();
}

}  // namespace NTZR
