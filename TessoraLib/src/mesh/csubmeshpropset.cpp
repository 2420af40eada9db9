/*
 * Gives a patch of an island's triangles its own numbering and answers questions about its border
 * in that numbering. SetTris stores the tables from sub-id to global id and builds the inverse
 * maps from them. Whether a triangle has a sub-id then decides what counts as inside, and the
 * frontier, opening and interior tests rest on it. GetVertsOnOpening chains the frontier edges
 * into loops and keeps the longest. The mesh is reached through Mesh(), which throws once
 * OnDocumentDestroyed has run.
 */
#include "mesh/csubmeshpropset.h"

#include <memory>
#include <unordered_set>

#include "mesh/cmultimeshuv.h"
#include "value/cex.h"

namespace NTZR {

namespace {

// subToGlob: a sub-id table (the island's inline ones, or a std::vector).
template <class Table>
void FillInverse(const Table& subToGlob,
                 std::unordered_map<std::uint32_t, std::uint32_t>& globToSub) {
  // The sub-id is the position in the table: {7, 3, 9} gives 7 -> 0, 3 -> 1, 9 -> 2. The ids must
  // be distinct, as a repeated one would keep only its last position.
  globToSub.clear();
  globToSub.reserve(subToGlob.size());
  for (std::size_t sub = 0; sub < subToGlob.size(); ++sub) {
    globToSub[subToGlob[sub]] = static_cast<std::uint32_t>(sub);
  }
}

}  // namespace

// ---- Lifecycle -----------------------------------------------------------------

CSubMeshPropSet::CSubMeshPropSet(CVal* parent) : CSubMesh(parent) {
  // Runs after the base is built with the parent, which is where the mesh is found. If this
  // throws, the destructor does not run, so there is no registration to undo.
  GetMultiMesh().RegisterSubMesh(this);
}

CSubMeshPropSet::~CSubMeshPropSet() {
  // The link was filled by the registration; a destructor must not go
  // looking for the mesh through a parent that may have changed since.
  if (CMultiMeshUV* mesh = m_multiMesh.load(std::memory_order_acquire)) {
    // OnDocumentDestroyed stores null in the link, so a set that outlives its mesh skips this
    // call.
    mesh->UnregisterSubMesh(this);
  }
}

CVal* CSubMeshPropSet::Clone() const {
  // Built like the document builds its sets: under the mesh's "Islands"
  // table, whatever table holds this set now.
  CMultiMeshUV& mesh = const_cast<CMultiMeshUV&>(Mesh());
  // Held by a unique_ptr so that a throw in Assign destroys the half-made copy, which also
  // unregisters it. On success the caller takes ownership.
  std::unique_ptr<CSubMeshPropSet> copy(new CSubMeshPropSet(mesh.GetNodeForWrite("Islands")));
  copy->Assign(*this);
  return copy.release();
}

void CSubMeshPropSet::OnDocumentDestroyed() {
  m_documentGone = true;
  m_multiMesh.store(nullptr, std::memory_order_release);
  // The member handle keeps this table alive as long as the set, since SetParent is given only a
  // plain pointer.
  m_detachedParent = NewValOfType(TYPE_TABLE, FLAG_NONE);
  SetParent(m_detachedParent.Get());
}

void CSubMeshPropSet::CheckDocument() const {
  if (m_documentGone) {
    throw CEx("The document mesh of this property set has been destroyed");
  }
}

CMultiMeshUV& CSubMeshPropSet::Mesh() {
  CheckDocument();
  return GetMultiMesh();
}

const CMultiMeshUV& CSubMeshPropSet::Mesh() const {
  CheckDocument();
  return GetMultiMesh();
}

void CSubMeshPropSet::Assign(const CSubMeshPropSet& other) {
  CheckDocument();
  other.CheckDocument();
  // Both document checks come before this line, so a set whose mesh is gone throws before anything
  // has been changed.
  CSubMesh::Assign(other);
  CMultiMeshUV& mesh = GetMultiMesh();
  mesh.UnregisterSubMesh(this);
  mesh.RegisterSubMesh(this);
  // Tested only after the registration has been renewed, so assigning a set to itself still moves
  // it to the end of the mesh's list.
  if (&other == this) return;
  TriSubIDToGlobID = other.TriSubIDToGlobID;
  VertGlobIDToSubID = other.VertGlobIDToSubID;
  EdgeGlobIDToSubID = other.EdgeGlobIDToSubID;
  TriGlobIDToSubID = other.TriGlobIDToSubID;
  PolyGlobIDToSubID = other.PolyGlobIDToSubID;
  // The cached outline holds vertex sub-ids, and it stays valid here because the copy has the same
  // numbering.
  SubFrontierDone = other.SubFrontierDone;
  SubFrontierVerts = other.SubFrontierVerts;
}

void CSubMeshPropSet::SetTris(const std::vector<std::uint32_t>& tris,
                              const std::vector<std::uint32_t>& verts,
                              const std::vector<std::uint32_t>& edges,
                              const std::vector<std::uint32_t>& polys) {
  // Must come first: three of the inverse maps below are filled from the tables set here. The
  // outline cache is not reset, so the patch has to be set before the first call of
  // GetVertsOnOpening.
  SetSubIDTables(-1, verts, edges, polys);
  TriSubIDToGlobID = tris;
  FillInverse(VertSubIDToGlobID, VertGlobIDToSubID);
  FillInverse(EdgeSubIDToGlobID, EdgeGlobIDToSubID);
  FillInverse(TriSubIDToGlobID, TriGlobIDToSubID);
  FillInverse(PolySubIDToGlobID, PolyGlobIDToSubID);
}

// ---- Ids -----------------------------------------------------------------------

std::uint32_t CSubMeshPropSet::Lookup(const std::unordered_map<std::uint32_t, std::uint32_t>& map,
                                      std::uint32_t glob) {
  const auto found = map.find(glob);
  return found == map.end() ? kNoID : found->second;
}

std::uint32_t CSubMeshPropSet::GetTriSubID(std::uint32_t glob) const {
  return Lookup(TriGlobIDToSubID, glob);
}
std::uint32_t CSubMeshPropSet::GetVertSubID(std::uint32_t glob) const {
  return Lookup(VertGlobIDToSubID, glob);
}
std::uint32_t CSubMeshPropSet::GetEdgeSubID(std::uint32_t glob) const {
  return Lookup(EdgeGlobIDToSubID, glob);
}
std::uint32_t CSubMeshPropSet::GetPolySubID(std::uint32_t glob) const {
  return Lookup(PolyGlobIDToSubID, glob);
}

// The sub-id is not range checked. It must be below GetTrisNB(), so test the result of GetTriSubID
// against kNoID before passing it on.
CTriUV& CSubMeshPropSet::GetTri(std::uint32_t sub) { return Mesh().GetTri(TriSubIDToGlobID[sub]); }
const CTriUV& CSubMeshPropSet::GetTri(std::uint32_t sub) const {
  return Mesh().GetTri(TriSubIDToGlobID[sub]);
}

bool CSubMeshPropSet::IsVertInterior(std::uint32_t sub) const {
  const CVertexUV& vertex = GetVert(sub);
  if (!vertex.IsInterior()) return false;
  for (std::uint32_t i = 0; i < vertex.GetTrisNB(); ++i) {
    if (GetTriSubID(vertex.GetTriID(i)) == kNoID) return false;
  }
  return true;
}

void CSubMeshPropSet::GetVertTriIDs(std::uint32_t sub, CMVector<6, std::uint32_t>& out) const {
  const CVertexUV& vertex = GetVert(sub);
  // Earlier contents of out are dropped. The ids appended are global ones, although the vertex is
  // named by its sub-id.
  out.Resize(0);
  for (std::uint32_t i = 0; i < vertex.GetTrisNB(); ++i) {
    const std::uint32_t tri = vertex.GetTriID(i);
    if (GetTriSubID(tri) != kNoID) out.Append(tri);
  }
}

// ---- Outline and frontier ------------------------------------------------------

std::span<const std::uint32_t> CSubMeshPropSet::GetVertsOnOpening() const {
  if (SubFrontierDone) return SubFrontierVerts;
  // An earlier call that threw halfway may have left some vertices behind.
  SubFrontierVerts.clear();
  const CMultiMeshUV& mesh = Mesh();

  std::unordered_set<std::uint32_t> frontier;
  for (std::uint32_t e = 0; e < GetEdgesNB(); ++e) {
    // Kept as global ids, because the mesh's vertices and edges used below refer to each other by
    // global id.
    if (IsEdgeOnFrontier(e)) frontier.insert(EdgeSubIDToGlobID[e]);
  }

  // Chains of frontier edges: from each edge's end, turn back around that
  // vertex to the next frontier edge not taken yet. On a sound patch every
  // chain closes into one loop.
  std::vector<std::vector<std::uint32_t>> chains;
  // The edge already taken from the set but not yet put in a chain. The loop tests it as well,
  // since the set may be empty while the last edge still waits here.
  std::uint32_t pending = kNoID;
  while (!frontier.empty() || pending != kNoID) {
    if (pending == kNoID) {
      // The set has no fixed order, so neither the starting edge of a loop nor the order of the
      // chains can be relied on.
      pending = *frontier.begin();
      frontier.erase(frontier.begin());
      chains.emplace_back();
    }
    const std::uint32_t e = pending;
    pending = kNoID;
    chains.back().push_back(e);

    // The edge runs along the patch in its last triangle inside the patch.
    const CEdgeUV& edge = mesh.GetEdge(e);
    // A frontier edge with two triangles has at most one of them in the patch, so the choice is
    // clear. That triangle's side fixes the direction of the edge, and so which vertex is its end.
    int inside = -1;
    for (std::uint32_t i = 0; i < edge.GetTrisNB(); ++i) {
      if (GetTriSubID(edge.GetTriID(i)) != kNoID) inside = static_cast<int>(i);
    }
    if (inside < 0) NTZR_THROW_CODE_EX("Problem in SubMeshPropset");
    const CVertexUV& end = mesh.GetVert(edge.GetDestID(inside));
    const std::uint32_t position = end.FindEdge(e);
    if (position == kNoID) NTZR_THROW_CODE_EX("Problem in SubMeshPropset");
    const std::uint32_t count = end.GetEdgesNB();
    // Step 0 would be the edge itself. Adding count keeps the unsigned subtraction from wrapping:
    // at position 1 of 5 the candidates are 0, 4, 3, 2.
    for (std::uint32_t step = 1; step < count; ++step) {
      const std::uint32_t candidate = end.GetEdgeID((position + count - step) % count);
      // The erase both tests and takes the edge, so no edge enters two chains. If none is found,
      // pending stays empty and the next pass starts a new chain.
      if (frontier.erase(candidate) != 0) {
        pending = candidate;
        break;
      }
    }
  }

  // The longest chain in XYZ; on a tie the earlier one.
  const std::vector<std::uint32_t>* outline = chains.empty() ? nullptr : &chains.front();
  double longest = 0.0;
  for (const std::vector<std::uint32_t>& chain : chains) {
    double length = 0.0;
    for (const std::uint32_t e : chain) length += mesh.GetEdge(e).GetLength(true);
    // The strict comparison keeps the first chain on a tie, and also when every length is zero.
    if (length > longest) {
      longest = length;
      outline = &chain;
    }
  }

  if (outline != nullptr) {
    const std::vector<std::uint32_t>& loop = *outline;
    // Each edge gives the vertex it shares with the next, and the modulo pairs the last edge with
    // the first. Edges (4,7), (7,9), (9,4) give the vertices 7, 9, 4, stored as sub-ids.
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const CEdgeUV& edge = mesh.GetEdge(loop[i]);
      const CEdgeUV& next = mesh.GetEdge(loop[(i + 1) % loop.size()]);
      std::uint32_t shared = kNoID;
      for (std::uint32_t k = 0; k < 2 && shared == kNoID; ++k) {
        const std::uint32_t v = edge.GetVertID(k);
        if (v == next.GetVertID(0) || v == next.GetVertID(1)) shared = v;
      }
      if (shared == kNoID) NTZR_THROW_CODE_EX("Problem in SubMeshPropset subfrontier");
      SubFrontierVerts.push_back(GetVertSubID(shared));
    }
  }
  // Reached without a throw, also when there is no frontier at all; the empty outline is then
  // cached like any other.
  SubFrontierDone = true;
  return SubFrontierVerts;
}

bool CSubMeshPropSet::HasOpening() const {
  const CSubMesh& island = GetRealSubMesh();
  // Comparing counts is enough because the patch's triangles are distinct and lie on one island:
  // 50 triangles of a closed island of 200 leave an opening.
  if (island.HasOpening()) return true;
  // A closed island: the patch has an opening unless it is all of it.
  return island.GetTrisNB() != GetTrisNB();
}

bool CSubMeshPropSet::IsEdgeOnFrontier(std::uint32_t edgeSub) const {
  const CEdgeUV& edge = GetEdge(edgeSub);
  // Must come first, because the next line reads the second triangle.
  if (edge.GetTrisNB() < 2) return true;
  return GetTriSubID(edge.GetTriID(0)) == kNoID || GetTriSubID(edge.GetTriID(1)) == kNoID;
}

bool CSubMeshPropSet::IsEdgeOnOpening(std::uint32_t edgeSub) const {
  // Besides excluding the border, this ensures that the edge has two triangles, which the reads
  // below need.
  if (IsEdgeOnFrontier(edgeSub)) return false;
  const CEdgeUV& edge = GetEdge(edgeSub);
  return edge.GetTri(0).HasProperty(CTriUV::PROPERTY_FILLIN) ||
         edge.GetTri(1).HasProperty(CTriUV::PROPERTY_FILLIN);
}

// ---- What the patch stands for ---------------------------------------------------

bool CSubMeshPropSet::IsWholeIsland() const {
  const CSubMesh& island = GetRealSubMesh();
  return island.GetVertsNB() == GetVertsNB() && island.GetTrisNB() == GetTrisNB();
}

CSubMesh& CSubMeshPropSet::GetRealSubMesh() {
  if (TriSubIDToGlobID.empty()) NTZR_THROW_CODE_EX("CSubMeshPropSet Contains no triangles");
  CMultiMeshUV& mesh = Mesh();
  // Any triangle of the patch would do, as they all lie on one island; the first is certain to
  // exist after the check above.
  const SDoubleSubID& pair = mesh.GetTriGlobIDToDoubleSubID()[TriSubIDToGlobID.front()];
  return mesh.GetIsland(static_cast<std::uint32_t>(pair.IslandID));
}

const CSubMesh& CSubMeshPropSet::GetRealSubMesh() const {
  if (TriSubIDToGlobID.empty()) NTZR_THROW_CODE_EX("CSubMeshPropSet Contains no triangles");
  const CMultiMeshUV& mesh = Mesh();
  const SDoubleSubID& pair = mesh.GetTriGlobIDToDoubleSubID()[TriSubIDToGlobID.front()];
  return mesh.GetIsland(static_cast<std::uint32_t>(pair.IslandID));
}

// ---- Island operations a patch does not have ---------------------------------------

std::uint32_t CSubMeshPropSet::FindOpeningEdgeSubID(const std::vector<std::uint32_t>&) {
  NTZR_THROW_CODE_EX("Not implemented");
}

double CSubMeshPropSet::Integrate(std::uint32_t, std::uint32_t) const {
  NTZR_THROW_CODE_EX("Not implemented");
}

// The border of a patch is available only as vertex sub-ids, through GetVertsOnOpening.
std::vector<CVector2> CSubMeshPropSet::GetOutline() const { NTZR_THROW_CODE_EX("Not implemented"); }

void CSubMeshPropSet::Upgrade() { NTZR_THROW_CODE_EX("Not implemented"); }

CBox3D CSubMeshPropSet::CompFrontierBBox() const { NTZR_THROW_CODE_EX("Not implemented"); }

}  // namespace NTZR
