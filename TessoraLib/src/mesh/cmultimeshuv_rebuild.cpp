#include "mesh/cmultimeshuv.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "mesh/cdatasym.h"
#include "mesh/ctopoerror.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshpropset.h"
#include "mesh/ngeomtools_groups.h"
#include "value/cex.h"

// The islands of the document, worked out again from nothing after every
// change of the topology: triangle groups, the islands' sub-id numbering, the
// four global -> (island, sub-id) tables, and the report that checks them;
// and the property sets made with the same numbering rules.

namespace NTZR {

namespace {

constexpr const char* kIslands = "Islands";
constexpr const char* kDataSym = "DataSym";
// How far ahead walks over scattered records ask for the next record.
constexpr std::size_t kLookAhead = 8;

// Appends id to ids unless its mark is already set, and sets the mark. Marks
// are flat arrays indexed by global id.
void MeetOnce(std::uint32_t id, std::vector<std::uint8_t>& marks, std::vector<std::uint32_t>& ids) {
  if (marks[id]) return;
  marks[id] = 1;
  ids.push_back(id);
}

// Appends id to ids and gives it the pair (island, its position in ids),
// unless an island already has it. The pairs, reset beforehand, are the
// marks: flat mark arrays would be held beside a soup's islands at the
// build's peak.
void NumberOnFirstMeeting(std::uint32_t id, std::int32_t island, std::vector<SDoubleSubID>& pairs,
                          std::vector<std::uint32_t>& ids) {
  if (pairs[id].IslandID >= 0) return;
  pairs[id] = SDoubleSubID{island, static_cast<std::int32_t>(ids.size())};
  ids.push_back(id);
}

}  // namespace

void CMultiMeshUV::ComputeTriGroups() {
  TriGroupIDs.clear();
  const std::uint32_t triCount = GetTrisNB();
  if (triCount == 0) return;

  // The two triangles across each side (kNoID unless the side has exactly
  // two), gathered in one pass in triangle order, where the edge records lie
  // close together; the walk below then jumps around this compact table
  // instead of the records.
  std::vector<std::uint32_t> across(6 * static_cast<std::size_t>(triCount), kNoID);
  for (std::uint32_t t = 0; t < triCount; ++t) {
    const CTriUV& tri = GetTri(t);
    for (std::uint32_t i = 0; i < 3; ++i) {
      const CEdgeUV& edge = tri.GetEdge(i);
      if (edge.GetTrisNB() != 2) continue;
      across[6 * static_cast<std::size_t>(t) + 2 * i] = edge.GetTriID(0);
      across[6 * static_cast<std::size_t>(t) + 2 * i + 1] = edge.GetTriID(1);
    }
  }

  // Depth first with an explicit stack: a recursive walk would overflow on a
  // large island.
  std::vector<std::uint8_t> seen(triCount, 0);
  std::vector<std::uint32_t> stack;
  std::uint32_t seed = 0;
  for (;;) {
    if (stack.empty()) {
      while (seed < triCount && seen[seed]) ++seed;
      if (seed == triCount) return;
      seen[seed] = 1;
      stack.push_back(seed);
      TriGroupIDs.emplace_back();
    }
    const std::uint32_t t = stack.back();
    stack.pop_back();
    TriGroupIDs.back().Append(t);
    const std::uint32_t* sides = &across[6 * static_cast<std::size_t>(t)];
    for (std::uint32_t i = 0; i < 3; ++i) {
      const std::uint32_t first = sides[2 * i];
      const std::uint32_t second = sides[2 * i + 1];
      if (first == kNoID) continue;
      std::uint32_t next = kNoID;
      if (!seen[first] && first != t) {
        next = first;
      } else if (!seen[second] && second != t) {
        next = second;
      }
      if (next == kNoID) continue;
      seen[next] = 1;
      stack.push_back(next);
      // Whatever is pushed last is taken next.
      __builtin_prefetch(&across[6 * static_cast<std::size_t>(next)]);
    }
  }
}

void CMultiMeshUV::RebuildIslands(bool fillHoles) {
  ComputeTriGroups();

  CTable& islands = GetTableRefByPath(kIslands);
  CVal* islandsValue = islands.GetOwner();
  islands.Clear();
  islands.Resize(TriGroupIDs.size());

  const std::uint32_t vertCount = GetVertsNB();
  const std::uint32_t edgeCount = GetEdgesNB();
  const std::uint32_t polyCount = GetPolysNB();
  VertGlobIDToDoubleSubID.assign(vertCount, SDoubleSubID{});
  TriGlobIDToDoubleSubID.assign(GetTrisNB(), SDoubleSubID{});
  EdgeGlobIDToDoubleSubID.assign(edgeCount, SDoubleSubID{});
  PolyGlobIDToDoubleSubID.assign(polyCount, SDoubleSubID{});

  // Hole filling appends triangles to the group being built, so groups are
  // addressed by index and their size read afresh.
  const std::size_t groupCount = TriGroupIDs.size();
  std::vector<std::uint32_t> verts;
  std::vector<std::uint32_t> edges;
  std::vector<std::uint32_t> polys;
  for (std::size_t g = 0; g < groupCount; ++g) {
    const auto island = static_cast<std::int32_t>(g);
    verts.clear();
    edges.clear();
    polys.clear();
    // Vertices, edges and polygons each in the order the group's triangles
    // first meet them; the three orders do not depend on each other, so one
    // pass over the triangles gathers all three.
    const CTriGroup& group = TriGroupIDs[g];
    for (std::size_t i = 0; i < group.size(); ++i) {
      // The group's depth-first order jumps around the triangle array: the
      // record a few steps ahead is asked for early.
      if (i + kLookAhead < group.size()) __builtin_prefetch(&GetTri(group[i + kLookAhead]));
      const std::uint32_t t = group[i];
      const CTriUV& tri = GetTri(t);
      for (std::uint32_t c = 0; c < 3; ++c) {
        NumberOnFirstMeeting(tri.GetVertID(c), island, VertGlobIDToDoubleSubID, verts);
      }
      for (std::uint32_t e = 0; e < 3; ++e) {
        NumberOnFirstMeeting(tri.GetEdgeID(e), island, EdgeGlobIDToDoubleSubID, edges);
      }
      // A triangle made outside any polygon names none.
      const std::uint32_t polygon = tri.GetPolyID();
      if (polygon < polyCount) {
        NumberOnFirstMeeting(polygon, island, PolyGlobIDToDoubleSubID, polys);
      }
      TriGlobIDToDoubleSubID[t] = SDoubleSubID{island, static_cast<std::int32_t>(i)};
    }

    CRef subMesh(new CSubMesh(islandsValue));
    auto& created = static_cast<CSubMesh&>(*subMesh);
    created.SetSubIDTables(island, verts, edges, polys);
    try {
      created.BuildOpenings(fillHoles);
    } catch (...) {
      // The entries not filled yet hold no island: a table left with them
      // would hand out null islands to whoever reads the document next.
      islands.Resize(g);
      throw;
    }
    islands.At(g) = subMesh;
    islands.SetKey(g, std::to_string(g));
  }

  // Polygons without edges have no triangles: one more island gathers them,
  // hole-filling polygons added above included.
  const auto extraIsland = static_cast<std::int32_t>(islands.Size());
  std::vector<std::uint32_t> edgeless;
  const std::uint32_t polysNow = GetPolysNB();
  for (std::uint32_t p = 0; p < polysNow; ++p) {
    if (GetPoly(p).GetEdgesNB() != 0) continue;
    PolyGlobIDToDoubleSubID[p] =
        SDoubleSubID{extraIsland, static_cast<std::int32_t>(edgeless.size())};
    edgeless.push_back(p);
  }
  if (!edgeless.empty()) {
    TriGroupIDs.emplace_back();
    CRef subMesh(new CSubMesh(islandsValue));
    auto& created = static_cast<CSubMesh&>(*subMesh);
    created.SetSubIDTables(extraIsland, {}, {}, edgeless);
    created.BuildOpenings(true);
    islands.Add(std::to_string(extraIsland), subMesh, true);
  }

  CheckTopology();
  const CTopoErrors& errors = GetTopoErrors();
  if (errors.HasCode(TOPOCODE_UNREPAIRABLE) || errors.HasFatal()) throw CTopoErrors(errors);

  RefreshVertAdjacency();

  // The new islands' symmetry sides.
  auto* symmetry = dynamic_cast<CDataSym*>(GetNode(kDataSym));
  if (symmetry == nullptr) throw CExNotFound(kDataSym);
  symmetry->UpdateSymFlags();
}

std::string CMultiMeshUV::CheckConsistency() {
  std::ostringstream report;
  report << CMeshUV::CheckConsistency();

  std::size_t groupedTris = 0;
  for (const CTriGroup& group : TriGroupIDs) groupedTris += group.size();
  const auto sizeBlock = [&report](std::size_t size, std::uint32_t count, const char* text) {
    if (size != count) report << "<ERROR> " << text << "\n</ERROR>\n";
  };
  sizeBlock(groupedTris, GetTrisNB(), "CMultiMeshUV::TriGroupIDs total tri num != GetTrisNB()");
  sizeBlock(TriGlobIDToDoubleSubID.size(), GetTrisNB(),
            "CMultiMeshUV::TriGlobIDToDoubleSubID.size() != GetTrisNB()");
  sizeBlock(EdgeGlobIDToDoubleSubID.size(), GetEdgesNB(),
            "CMultiMeshUV::EdgeGlobIDToDoubleSubID.size() != GetEdgesNB()");
  sizeBlock(VertGlobIDToDoubleSubID.size(), GetVertsNB(),
            "CMultiMeshUV::VertGlobIDToDoubleSubID.size() != GetVertsNB()");
  sizeBlock(PolyGlobIDToDoubleSubID.size(), GetPolysNB(),
            "CMultiMeshUV::PolyGlobIDToDoubleSubID.size() != GetPolysNB()");

  // Each island is refreshed once, through the const access, and then looked
  // up by index for every element.
  const CMultiMeshUV& self = *this;
  const std::uint32_t islandCount = GetIslandsNB();
  std::vector<const CSubMesh*> islands(islandCount);
  for (std::uint32_t i = 0; i < islandCount; ++i) islands[i] = &self.GetIsland(i);
  const auto islandOf = [&](const std::vector<SDoubleSubID>& pairs,
                            std::uint32_t id) -> const CSubMesh* {
    if (id >= pairs.size()) return nullptr;
    const std::int32_t island = pairs[id].IslandID;
    if (island < 0 || static_cast<std::uint32_t>(island) >= islandCount) return nullptr;
    return islands[static_cast<std::uint32_t>(island)];
  };
  const auto subOf = [](const std::vector<SDoubleSubID>& pairs, std::uint32_t id) {
    return static_cast<std::uint32_t>(pairs[id].SubID);
  };
  const auto block = [&report](const char* text, const std::string& element) {
    report << "<ERROR> " << text << '\n' << element << "\n</ERROR>\n";
  };

  // A pair that names no island fails its test like a pair that names the
  // wrong element. Vertices and edges without triangles are left out: no
  // island holds them, and the records' report above already shows them.
  const std::uint32_t triCount = GetTrisNB();
  for (std::uint32_t t = 0; t < triCount; ++t) {
    const CSubMesh* island = islandOf(TriGlobIDToDoubleSubID, t);
    if (island == nullptr || subOf(TriGlobIDToDoubleSubID, t) >= island->GetTrisNB() ||
        island->GetTri(subOf(TriGlobIDToDoubleSubID, t)).GetID() != t) {
      block("CMultiMeshUV::TriGlobIDToDoubleSubID !<=> CMultiMeshUV::TriGroupIDs",
            GetTri(t).ToString(1));
    }
  }
  const std::uint32_t vertCount = GetVertsNB();
  for (std::uint32_t v = 0; v < vertCount; ++v) {
    if (GetVert(v).GetTrisNB() == 0 && islandOf(VertGlobIDToDoubleSubID, v) == nullptr) continue;
    const CSubMesh* island = islandOf(VertGlobIDToDoubleSubID, v);
    if (island == nullptr || subOf(VertGlobIDToDoubleSubID, v) >= island->GetVertsNB() ||
        island->GetVert(subOf(VertGlobIDToDoubleSubID, v)).GetID() != v) {
      block("CMultiMeshUV::VertGlobIDToDoubleSubID !<=> CSubMeshUV::VertSubIDToGlobID",
            GetVert(v).ToString(1));
    }
  }
  const std::uint32_t edgeCount = GetEdgesNB();
  for (std::uint32_t e = 0; e < edgeCount; ++e) {
    if (GetEdge(e).GetTrisNB() == 0 && islandOf(EdgeGlobIDToDoubleSubID, e) == nullptr) continue;
    const CSubMesh* island = islandOf(EdgeGlobIDToDoubleSubID, e);
    if (island == nullptr || subOf(EdgeGlobIDToDoubleSubID, e) >= island->GetEdgesNB() ||
        island->GetEdge(subOf(EdgeGlobIDToDoubleSubID, e)).GetID() != e) {
      block("CMultiMeshUV::EdgeGlobIDToDoubleSubID !<=> CSubMeshUV::EdgeSubIDToGlobID",
            GetEdge(e).ToString(1));
    }
  }
  const std::uint32_t polyCount = GetPolysNB();
  for (std::uint32_t p = 0; p < polyCount; ++p) {
    const CSubMesh* island = islandOf(PolyGlobIDToDoubleSubID, p);
    if (island == nullptr) {
      report << "<WARNING> Polygon triangulation not found\n"
             << GetPoly(p).ToString() << "\n</WARNING>\n";
      continue;
    }
    if (subOf(PolyGlobIDToDoubleSubID, p) >= island->GetPolysNB() ||
        island->GetPoly(subOf(PolyGlobIDToDoubleSubID, p)).GetID() != p) {
      block("CMultiMeshUV::PolyGlobIDToDoubleSubID !<=> CSubMeshUV::PolySubIDToGlobID",
            GetPoly(p).ToString());
    }
  }
  return report.str();
}

void CMultiMeshUV::CreateSubMeshPropSets(CRef& out, const std::vector<std::uint32_t>& tris) {
  out = NewValOfType(TYPE_TABLE, FLAG_NONE);
  NGeomTools::IdGroups patches;
  NGeomTools::GetTriGroups(*this, std::unordered_set<std::uint32_t>(tris.begin(), tris.end()),
                           patches);
  if (patches.empty()) return;

  CVal* islands = GetNodeForWrite(kIslands);
  if (islands == nullptr) throw CExNotFound(kIslands);
  std::vector<std::uint8_t> vertMarks(GetVertsNB(), 0);
  std::vector<std::uint8_t> edgeMarks(GetEdgesNB(), 0);
  std::vector<std::uint8_t> polyMarks(GetPolysNB(), 0);
  std::vector<std::uint32_t> verts;
  std::vector<std::uint32_t> edges;
  std::vector<std::uint32_t> polys;
  for (std::size_t p = 0; p < patches.size(); ++p) {
    verts.clear();
    edges.clear();
    polys.clear();
    for (const std::uint32_t t : patches[p]) {
      const CTriUV& tri = GetTri(t);
      for (std::uint32_t c = 0; c < 3; ++c) MeetOnce(tri.GetVertID(c), vertMarks, verts);
      for (std::uint32_t e = 0; e < 3; ++e) MeetOnce(tri.GetEdgeID(e), edgeMarks, edges);
      const std::uint32_t polygon = tri.GetPolyID();
      if (polygon < polyMarks.size()) MeetOnce(polygon, polyMarks, polys);
    }
    CRef set(new CSubMeshPropSet(islands));
    static_cast<CSubMeshPropSet&>(*set).SetTris(patches[p], verts, edges, polys);
    out->Add(std::to_string(p), set);
    // Vertices and edges may belong to the next patch as well; a polygon
    // split between patches stays with the first.
    for (const std::uint32_t v : verts) vertMarks[v] = 0;
    for (const std::uint32_t e : edges) edgeMarks[e] = 0;
  }
}

}  // namespace NTZR
