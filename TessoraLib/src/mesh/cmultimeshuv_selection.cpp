/*
 * Turns a choice of islands and a kind of element into flat lists of element ids, vertex ids or UV
 * positions, or into bounding boxes. GetIslandIDs picks the islands first, and the collectors then
 * walk them in index order and test the flags of each element or island. Vertices, edges and
 * triangles share one walk that may be split among OpenMP threads, while polygons and whole
 * islands use serial loops. The vertex lists are not made unique: a corner shared by two flagged
 * triangles appears twice. The box methods either run over such a list or unite the boxes stored
 * per island.
 */
#include "mesh/cmultimeshuv.h"

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "mesh/csubmesh.h"
#include "mesh/islandderivedvalues.h"
#include "value/cbox3d.h"
#include "value/cex.h"

namespace NTZR {

namespace {

// These vertex flags are also the masks for edges and triangles in the walks below, so the bits
// must mean the same in CEdgeUV and CTriUV. Polygons get a mask built from CPolyUV instead.
constexpr std::uint32_t kVisible = CVertexUV::PROPERTY_VISIBLE;
constexpr std::uint32_t kVisibleSelected =
    CVertexUV::PROPERTY_VISIBLE | CVertexUV::PROPERTY_SELECTED;

// Elements of one island from this many on are read by several threads.
constexpr std::uint32_t kParallelElements = 4096;

// The count of the island's elements of a kind: vertices, edges, triangles;
// 0 for any other kind.
std::uint32_t ElementCount(const CSubMesh& island, PRIMTYPES kind) {
  switch (kind) {
    case PRIMTYPE_VERTEX:
      return island.GetVertsNB();
    case PRIMTYPE_EDGE:
      return island.GetEdgesNB();
    case PRIMTYPE_TRIANGLE:
      return island.GetTrisNB();
    default:
      return 0;
  }
}

// emit(vertex) for the vertices of element sub of the kind (a vertex, the two
// ends of an edge, the three corners of a triangle) when the element's flag
// word holds mask.
template <class Emit>
void VisitFlaggedElement(const CSubMesh& island, PRIMTYPES kind, std::uint32_t sub,
                         std::uint32_t mask, const Emit& emit) {
  switch (kind) {
    case PRIMTYPE_VERTEX: {
      const CVertexUV& vertex = island.GetVert(sub);
      if ((vertex.GetProperties() & mask) == mask) emit(vertex.GetID());
      return;
    }
    case PRIMTYPE_EDGE: {
      const CEdgeUV& edge = island.GetEdge(sub);
      if (!edge.HasProperty(mask)) return;
      emit(edge.GetVertID(0));
      emit(edge.GetVertID(1));
      return;
    }
    case PRIMTYPE_TRIANGLE: {
      const CTriUV& tri = island.GetTri(sub);
      if (!tri.HasProperty(mask)) return;
      for (std::uint32_t c = 0; c < 3; ++c) emit(tri.GetVertID(c));
      return;
    }
    default:
      return;
  }
}

// Tells callers whether AppendVertsOfFlaggedElements can serve the kind. For another kind
// ElementCount is 0, so that walk would append nothing.
bool HasElementFlags(PRIMTYPES kind) {
  return kind == PRIMTYPE_VERTEX || kind == PRIMTYPE_EDGE || kind == PRIMTYPE_TRIANGLE;
}

// Appends convert(vertex) for the vertices of the flagged vertices, edges or
// triangles (HasElementFlags) of the islands, island by island in sub-id
// order. From 4096 elements in all, the islands' elements, numbered one
// after the other, are cut into one range per OpenMP thread; each range is
// appended to a list of its own and the lists are joined in range order, so
// the result is the serial one. The walk only reads.
template <class T, class Convert>
void AppendVertsOfFlaggedElements(const CMultiMeshUV& mesh,
                                  const std::vector<std::uint32_t>& islands, PRIMTYPES kind,
                                  std::uint32_t mask, const Convert& convert, std::vector<T>& out) {
  // firsts[k]: the number of the first element of islands[k].
  std::vector<std::uint64_t> firsts(islands.size() + 1, 0);
  // Running sums: islands with 5, 0 and 7 elements give firsts = 0, 5, 5, 12 and a total of 12.
  for (std::size_t k = 0; k < islands.size(); ++k) {
    firsts[k + 1] = firsts[k] + ElementCount(mesh.GetIsland(islands[k]), kind);
  }
  const std::uint64_t total = firsts.back();
  // At most this many vertices per element: no growth while appending.
  const std::uint64_t valence = kind == PRIMTYPE_TRIANGLE ? 3 : kind == PRIMTYPE_EDGE ? 2 : 1;
  const auto appendRange = [&](std::uint64_t begin, std::uint64_t end, std::vector<T>& list) {
    // Past this test begin is below total, so the search below finds an entry greater than begin
    // and k is a valid position in islands.
    if (begin >= end) return;
    list.reserve(list.size() + static_cast<std::size_t>((end - begin) * valence));
    // convert may run on several threads at once, so it must not change shared state.
    const auto emit = [&](std::uint32_t vertex) { list.push_back(convert(vertex)); };
    // Finds the last k with firsts[k] <= begin, which steps over empty islands. With firsts = 0,
    // 5, 5, 12 and begin = 5, upper_bound stops at index 3 and k becomes 2, the island that really
    // holds element 5.
    std::size_t k = static_cast<std::size_t>(std::upper_bound(firsts.begin(), firsts.end(), begin) -
                                             firsts.begin() - 1);
    for (std::uint64_t element = begin; element < end; ++k) {
      const CSubMesh& island = mesh.GetIsland(islands[k]);
      // A range can start or end inside an island and span several. The inner loop stops at the
      // island's end or the range's end, whichever comes first, and subtracting firsts[k] turns
      // the running number back into a sub-id.
      const std::uint64_t stop = std::min(end, firsts[k + 1]);
      for (; element < stop; ++element) {
        VisitFlaggedElement(island, kind, static_cast<std::uint32_t>(element - firsts[k]), mask,
                            emit);
      }
    }
  };
  // Short lists, or a single available thread, append straight to out and need no extra lists or
  // copying.
  if (total < kParallelElements || omp_get_max_threads() == 1) {
    appendRange(0, total, out);
    return;
  }
  std::vector<std::vector<T>> ranges;
  std::vector<std::size_t> offsets;
#pragma omp parallel
  {
#pragma omp single
    // The team size is known only inside the parallel region. The barrier implied at the end of
    // single ensures that ranges has its final size before a thread reads it or takes a reference
    // into it.
    ranges.resize(static_cast<std::size_t>(omp_get_num_threads()));
    const std::size_t thread = static_cast<std::size_t>(omp_get_thread_num());
    const std::uint64_t threads = ranges.size();
    // Neighbouring threads compute their common bound with the same formula, so no element is lost
    // or read twice. For 4099 elements and 4 threads the bounds are 0, 1024, 2049, 3074 and 4099.
    appendRange(total * thread / threads, total * (thread + 1) / threads, ranges[thread]);
#pragma omp barrier
#pragma omp single
    {
      // The barrier above guarantees that the lists are complete before their sizes are summed.
      // Starting from out.size() keeps what out already holds: with out empty and lists of 3, 0
      // and 4 entries, the offsets are 0, 3, 3, 7.
      offsets.assign(ranges.size() + 1, out.size());
      for (std::size_t k = 0; k < ranges.size(); ++k) {
        offsets[k + 1] = offsets[k] + ranges[k].size();
      }
      // One thread resizes, since this can move the storage. The others wait at the end of single
      // and only then take out.begin(); their target ranges do not overlap.
      out.resize(offsets.back());
    }
    // Each thread copies its own range into place.
    std::copy(ranges[thread].begin(), ranges[thread].end(),
              out.begin() + static_cast<std::ptrdiff_t>(offsets[thread]));
  }
}

// The walk of GetVertIDsOfPrims, each vertex id turned into convert(id).
template <class T, class Convert>
void CollectVertsOfPrims(const CMultiMeshUV& mesh, std::vector<T>& out, PRIMTYPES kind,
                         bool filterSelected, bool filterVisible, bool allIfNoneSelected,
                         bool selectedOnly, const Convert& convert) {
  std::vector<std::uint32_t> islands;
  mesh.GetIslandIDs(islands, filterSelected, filterVisible, allIfNoneSelected);
  out.clear();
  // selectedOnly concerns the elements, filterSelected the islands. Elements must be visible in
  // both cases, even when filterVisible is false, because that argument only affects which islands
  // are walked.
  const std::uint32_t mask = selectedOnly ? kVisibleSelected : kVisible;
  const std::uint32_t polyMask = selectedOnly
                                     ? CPolyUV::PROPERTY_SELECTED | CPolyUV::PROPERTY_VISIBLE
                                     : CPolyUV::PROPERTY_VISIBLE;
  if (HasElementFlags(kind)) {
    AppendVertsOfFlaggedElements(mesh, islands, kind, mask, convert, out);
    return;
  }
  for (const std::uint32_t i : islands) {
    const CSubMesh& island = mesh.GetIsland(i);
    switch (kind) {
      case PRIMTYPE_POLYGON:
        for (std::uint32_t p = 0; p < island.GetPolysNB(); ++p) {
          const CPolyUV& poly = island.GetPoly(p);
          if (!poly.HasProperty(polyMask)) continue;
          // A polygon has as many corners as edges, so the edge count bounds the corner index.
          for (std::uint32_t c = 0; c < poly.GetEdgesNB(); ++c) {
            out.push_back(convert(poly.GetVertID(c)));
          }
        }
        break;
      case PRIMTYPE_ISLAND:
        // The island was already chosen as a whole, so its vertices are taken without looking at
        // their own flags or at selectedOnly.
        for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
          out.push_back(convert(island.GetVert(v).GetID()));
        }
        break;
      default:
        return;
    }
  }
}

std::uint32_t SameID(std::uint32_t id) { return id; }

void ExtendWithVerts(const CMultiMeshUV& mesh, const std::vector<std::uint32_t>& ids, bool xyz,
                     CBox3D& box) {
  // Discards the caller's previous box; with no ids the result is a default-constructed box.
  box = CBox3D();
  for (const std::uint32_t v : ids) box.Extend(mesh.GetVert(v).GetCoord(xyz));
}

}  // namespace

bool CMultiMeshUV::HasVisibleSelectedIslands() const {
  const std::uint32_t n = GetIslandsNB();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (GetIsland(i).HasProperty(CSubMesh::PROPERTY_SELECTED | CSubMesh::PROPERTY_VISIBLE)) {
      return true;
    }
  }
  return false;
}

// The return value tells whether some island is both visible and selected, whatever the filters
// say; it does not tell whether out has entries. A hidden selected island does not count. So with
// island 0 visible and unselected and island 1 hidden and selected, filterSelected with
// allIfNoneSelected takes the fallback: {0} with filterVisible, {0, 1} without it.
bool CMultiMeshUV::GetIslandIDs(std::vector<std::uint32_t>& out, bool filterSelected,
                                bool filterVisible, bool allIfNoneSelected) const {
  out.clear();
  const bool any = HasVisibleSelectedIslands();
  const std::uint32_t n = GetIslandsNB();
  if (filterSelected && allIfNoneSelected && !any) {
    for (std::uint32_t i = 0; i < n; ++i) {
      if (!filterVisible || GetIsland(i).HasProperty(CSubMesh::PROPERTY_VISIBLE)) out.push_back(i);
    }
    return false;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const CSubMesh& island = GetIsland(i);
    if (filterSelected && !island.HasProperty(CSubMesh::PROPERTY_SELECTED)) continue;
    if (filterVisible && !island.HasProperty(CSubMesh::PROPERTY_VISIBLE)) continue;
    out.push_back(i);
  }
  return any;
}

// The filters choose islands only; the vertices, edges or triangles inside them are always
// collected with the visible and selected mask. For PRIMTYPE_ISLAND the result is the island
// indexes themselves.
void CMultiMeshUV::GetPrimIDs(std::vector<std::uint32_t>& out, PRIMTYPES kind, bool filterSelected,
                              bool filterVisible, bool allIfNoneSelected) const {
  std::vector<std::uint32_t> islands;
  GetIslandIDs(islands, filterSelected, filterVisible, allIfNoneSelected);
  out.clear();
  if (kind == PRIMTYPE_ISLAND) {
    out = islands;
    return;
  }
  for (const std::uint32_t i : islands) {
    const CSubMesh& island = GetIsland(i);
    switch (kind) {
      case PRIMTYPE_VERTEX:
        island.CollectVertsWithProperty(kVisibleSelected, out, false);
        break;
      case PRIMTYPE_EDGE:
        island.CollectEdgesWithProperty(kVisibleSelected, out, false);
        break;
      case PRIMTYPE_TRIANGLE:
        island.CollectTrisWithProperty(kVisibleSelected, out, false);
        break;
      default:
        return;
    }
  }
}

void CMultiMeshUV::GetVertIDsOfPrims(std::vector<std::uint32_t>& out, PRIMTYPES kind,
                                     bool filterSelected, bool filterVisible,
                                     bool allIfNoneSelected, bool selectedOnly) const {
  CollectVertsOfPrims(*this, out, kind, filterSelected, filterVisible, allIfNoneSelected,
                      selectedOnly, SameID);
}

// Same walk and order as GetVertIDsOfPrims, so for equal arguments entry n here is the UV position
// of entry n there.
void CMultiMeshUV::GetUVsOfPrims(std::vector<CVector2>& out, PRIMTYPES kind, bool filterSelected,
                                 bool filterVisible, bool allIfNoneSelected,
                                 bool selectedOnly) const {
  CollectVertsOfPrims(*this, out, kind, filterSelected, filterVisible, allIfNoneSelected,
                      selectedOnly,
                      [this](std::uint32_t id) { return GetVert(id).GetUVW().GetXY(); });
}

// Here mask alone decides about elements; visibility is not added to it, so a caller who needs
// visible elements must include that bit.
void CMultiMeshUV::GetVertIDsOfPrimsWithProperty(std::vector<std::uint32_t>& out, PRIMTYPES kind,
                                                 std::uint32_t mask, bool filterSelected,
                                                 bool filterVisible, bool allIfNoneSelected) const {
  std::vector<std::uint32_t> islands;
  GetIslandIDs(islands, filterSelected, filterVisible, allIfNoneSelected);
  out.clear();
  if (HasElementFlags(kind)) {
    AppendVertsOfFlaggedElements(*this, islands, kind, mask, SameID, out);
    return;
  }
  for (const std::uint32_t i : islands) {
    const CSubMesh& island = GetIsland(i);
    switch (kind) {
      case PRIMTYPE_ISLAND:
        // The island's own flags decide for all its vertices together.
        if (!island.HasProperty(mask)) break;
        for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
          out.push_back(island.GetVert(v).GetID());
        }
        break;
      default:
        return;
    }
  }
}

// Both supported kinds yield triangle ids: the flagged triangles, or every triangle of a flagged
// island. This differs from GetPrimIDs, which returns island indexes for islands.
void CMultiMeshUV::GetPrimIDsWithProperty(std::vector<std::uint32_t>& out, PRIMTYPES kind,
                                          std::uint32_t mask, bool filterSelected,
                                          bool filterVisible, bool allIfNoneSelected) const {
  std::vector<std::uint32_t> islands;
  GetIslandIDs(islands, filterSelected, filterVisible, allIfNoneSelected);
  out.clear();
  for (const std::uint32_t i : islands) {
    const CSubMesh& island = GetIsland(i);
    switch (kind) {
      case PRIMTYPE_TRIANGLE:
        island.CollectTrisWithProperty(mask, out, false);
        break;
      case PRIMTYPE_ISLAND:
        if (island.HasProperty(mask)) {
          for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
            out.push_back(island.GetTri(t).GetID());
          }
        }
        break;
      case PRIMTYPE_ISLANDGROUP:
        return;
      default:
        // This is reached from inside the loop, so an unsupported kind throws only when at least
        // one island was chosen.
        throw CEx("Not yet implemented");
    }
  }
}

void CMultiMeshUV::GetPrimsBBox(CBox3D& box, bool xyz, PRIMTYPES kind, bool filterSelected,
                                bool filterVisible, bool allIfNoneSelected) const {
  std::vector<std::uint32_t> ids;
  GetVertIDsOfPrims(ids, kind, filterSelected, filterVisible, allIfNoneSelected, true);
  // Selected elements are tried first, then all visible ones. Islands are left out because their
  // walk ignores selectedOnly, and a second pass would give the same list.
  if (kind != PRIMTYPE_ISLAND && ids.empty() && allIfNoneSelected) {
    GetVertIDsOfPrims(ids, kind, filterSelected, filterVisible, allIfNoneSelected, false);
  }
  ExtendWithVerts(*this, ids, xyz, box);
}

void CMultiMeshUV::GetPrimsBBoxWithProperty(CBox3D& box, bool xyz, PRIMTYPES kind,
                                            std::uint32_t mask, bool filterSelected,
                                            bool filterVisible, bool allIfNoneSelected) const {
  std::vector<std::uint32_t> ids;
  GetVertIDsOfPrimsWithProperty(ids, kind, mask, filterSelected, filterVisible, allIfNoneSelected);
  // A mask of 0 asks for no flag, so the second pass takes the elements regardless of their
  // properties: (flags & 0) == 0 holds for every vertex.
  if (ids.empty() && allIfNoneSelected) {
    GetVertIDsOfPrimsWithProperty(ids, kind, 0, filterSelected, filterVisible, allIfNoneSelected);
  }
  ExtendWithVerts(*this, ids, xyz, box);
}

void CMultiMeshUV::GetIslandsBBox(CBox3D& box, bool xyz, bool selectedOnly) const {
  box = CBox3D();
  // Without a visible selected island the selection test is dropped, and the box covers all
  // visible islands.
  const bool onlySelected = selectedOnly && HasVisibleSelectedIslands();
  const std::uint32_t n = GetIslandsNB();
  for (std::uint32_t i = 0; i < n; ++i) {
    const CSubMesh& island = GetIsland(i);
    if (!island.HasProperty(CSubMesh::PROPERTY_VISIBLE)) continue;
    if (onlySelected && !island.HasProperty(CSubMesh::PROPERTY_SELECTED)) continue;
    box.Extend(NIslandDerivedValues::ReadBox(island, xyz));
  }
}

// Takes the listed islands as they are, without testing selection or visibility.
void CMultiMeshUV::GetIslandsBBoxOf(CBox3D& box, const std::vector<std::uint32_t>& islands,
                                    bool xyz) const {
  box = CBox3D();
  for (const std::uint32_t i : islands) {
    box.Extend(NIslandDerivedValues::ReadBox(GetIsland(i), xyz));
  }
}

// The set keeps each triangle once even when several input triangles belong to the same polygon.
// The order of the resulting ids is unspecified, so callers must not rely on it matching the
// input.
void CMultiMeshUV::ExpandTrisToPolys(std::vector<std::uint32_t>& tris) const {
  std::unordered_set<std::uint32_t> all;
  for (const std::uint32_t t : tris) GetPoly(GetTri(t).GetPolyID()).GetTris(all);
  tris.assign(all.begin(), all.end());
}

}  // namespace NTZR
