// Building the mesh from an indexed polygon list, healing what the list gets
// wrong on the way, and splitting the edges and vertices that are still not
// manifold (which, given other edges, is also the cut of the document mesh).

#include <algorithm>
#include <deque>
#include <exception>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh/cmeshuv.h"
#include "mesh/cpolytopobuilder.h"
#include "mesh/ctopoerror.h"
#include "value/cex.h"
#include "value/cprogress.h"

namespace NTZR {

namespace {

// Fewer elements than this are looked at on the calling thread: waking the
// OpenMP threads would cost more than the loop.
constexpr std::int64_t kParallelElements = 4096;

constexpr std::uint32_t kTriFillIn = CTriUV::PROPERTY_FILLIN;

const char* const kNonContinuousBorders = "Some polygons attached share noncontinuous borders";
const char* const kNotTriangulated = "The polygon couldn't be triangulated, it has been separated";
const char* const kOneVertex =
    "The polygon is composed of 1 vertices only, it has been detached and transformed to a "
    "triangle.";
const char* const kTwoVertices =
    "The polygon is composed of 2 vertices only, it has been detached and transformed to a "
    "triangle.";
const char* const kPrimitivesDeleted =
    "Some primitives have been deleted during mesh healing. The following list may be "
    "incomplete.";
const char* const kNoSolution =
    "The polygon couldn't be triangulated for one reason, no solution found.";
const char* const kTooManyPolygons = "The edge is connected to more than two polygons";
const char* const kDifferentOrientation =
    "The 2 polygons connected to the edge have different orientation";
const char* const kTriangleError =
    "Tessora couldn't repair the topological error of that mesh (t-error)";
const char* const kPolygonError =
    "Tessora couldn't repair the topological error of that mesh (p-error)";
const char* const kInteriorEdgesShared =
    "Invalid mesh input: Two polygons are connected by their interior edges.";
const char* const kNonManifoldEdge =
    "Invalid mesh input: One edge share more than two polygons (non-manifold edge).";

void AddVertexBits(CVertexUV& vertex, std::uint32_t bits) {
  vertex.SetProperties(vertex.GetProperties() | bits);
}

std::vector<int> ToInts(const std::vector<std::uint32_t>& ids) {
  // Ids keep their bit pattern in the record's int array.
  return std::vector<int>(ids.begin(), ids.end());
}

// Vertex ids are 32 bits wide, with all bits set meaning none.
void CheckVertexCount(const char* operation, std::size_t positionCount) {
  if (positionCount >= kNoID) {
    throw CEx(std::string("Invalid mesh input: too many vertices for ") + operation + " (" +
              std::to_string(positionCount) + ").");
  }
}

// Throws the invalid-input error of a polygon list whose ids would reach
// past the positions. Checked before the mesh is touched.
void CheckPolygonIDs(const char* operation, std::size_t positionCount,
                     const std::vector<CMVector<4, std::uint32_t>>& polygons) {
  CheckVertexCount(operation, positionCount);
  for (std::size_t p = 0; p < polygons.size(); ++p) {
    const CMVector<4, std::uint32_t>& ids = polygons[p];
    for (std::uint32_t i = 0; i < ids.size(); ++i) {
      if (ids[i] >= positionCount) {
        throw CEx("Invalid mesh input: polygon " + std::to_string(p) + " uses vertex " +
                  std::to_string(ids[i]) + " but there are only " + std::to_string(positionCount) +
                  " vertices.");
      }
    }
  }
}

// Whether some corner names a vertex at or past count.
bool HasMissingCorner(const CMVector<4, std::uint32_t>& ids, std::uint32_t count) {
  for (std::uint32_t i = 0; i < ids.size(); ++i) {
    if (ids[i] >= count) return true;
  }
  return false;
}

// The corners naming one of the first count vertices, in corner order.
std::vector<std::uint32_t> ExistingCorners(const CMVector<4, std::uint32_t>& ids,
                                           std::uint32_t count) {
  std::vector<std::uint32_t> existing;
  for (std::uint32_t i = 0; i < ids.size(); ++i) {
    if (ids[i] < count) existing.push_back(ids[i]);
  }
  return existing;
}

// Whether the vertex's edges fall into more than one fan (edges joined
// through a triangle at the vertex), as the split below groups them; true
// as well for a vertex with too many edges to check here.
bool MayHaveSeveralFans(const CVertexUV& vertex) {
  constexpr std::uint32_t kMostEdges = 32;
  const std::uint32_t edgeCount = vertex.GetEdgesNB();
  if (edgeCount > kMostEdges) return true;
  bool reached[kMostEdges] = {};
  std::uint32_t stack[kMostEdges];
  // Marks every place of edge e in the list; false when it is not listed.
  const auto reach = [&](std::uint32_t e) {
    bool listed = false;
    for (std::uint32_t k = 0; k < edgeCount; ++k) {
      if (vertex.GetEdgeID(k) != e) continue;
      listed = true;
      reached[k] = true;
    }
    return listed;
  };
  const auto isReached = [&](std::uint32_t e) {
    for (std::uint32_t k = 0; k < edgeCount; ++k) {
      if (vertex.GetEdgeID(k) == e) return reached[k];
    }
    return false;
  };
  std::uint32_t fans = 0;
  for (std::uint32_t i = 0; i < edgeCount; ++i) {
    if (reached[i]) continue;
    if (++fans > 1) return true;
    reach(vertex.GetEdgeID(i));
    std::uint32_t depth = 0;
    stack[depth++] = vertex.GetEdgeID(i);
    while (depth > 0) {
      const std::uint32_t x = stack[--depth];
      for (const std::uint32_t y : vertex.GetAdjacentEdgeIDs(x)) {
        if (y == kNoID || isReached(y)) continue;
        // Each listed edge is pushed once, so the stack holds at most the list.
        if (reach(y)) stack[depth++] = y;
      }
    }
  }
  return false;
}

bool SameCorners(const CMVector<4, std::uint32_t>& a, const CMVector<4, std::uint32_t>& b) {
  if (a.size() != b.size()) return false;
  for (std::uint32_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

// ---- Adding polygons ---------------------------------------------------------------

std::uint32_t CMeshUV::AppendPolygonRecord(const CMVector<4, std::uint32_t>& ids, bool fillIn) {
  const std::uint32_t n = ids.size();
  const std::uint32_t polygonID = GetPolysNB();
  CPolyUV& polygon = m_polys.emplace_back(this, polygonID);
  for (std::uint32_t i = 0; i < n; ++i) {
    polygon.AddEdgeID(m_verts[ids[i]].FindEdgeTo(ids[i + 1 < n ? i + 1 : 0]));
  }
  polygon.SetProperty(fillIn ? CPolyUV::PROPERTY_FILLIN : 0);
  TouchTopology();
  return polygonID;
}

std::uint32_t CMeshUV::AddAndTriangulatePolygon(const CMVector<4, std::uint32_t>& ids, bool fillIn,
                                                bool flipIfInconsistent,
                                                CMVector<2, std::uint32_t>& triIds,
                                                CMVector<6, std::uint32_t>& newEdges) {
  const std::uint32_t n = ids.size();
  if (n == 0) return AppendPolygonRecord(ids, fillIn);

  std::vector<SPolyTri> records;
  const bool triangulated = Triangulate(*this, ids, records);
  triIds.Resize(0);
  triIds.Resize(std::max<std::uint32_t>(n, 3) - 2, 0);
  if (!triangulated) return kNoID;
  return AddTriangulatedPolygon(ids, fillIn, flipIfInconsistent, records, triIds, newEdges);
}

std::uint32_t CMeshUV::AddTriangulatedPolygon(const CMVector<4, std::uint32_t>& ids, bool fillIn,
                                              bool flipIfInconsistent,
                                              const std::vector<SPolyTri>& records,
                                              CMVector<2, std::uint32_t>& triIds,
                                              CMVector<6, std::uint32_t>& newEdges) {
  const std::uint32_t n = ids.size();
  const std::uint32_t polygonID = GetPolysNB();
  triIds.Resize(0);
  triIds.Resize(std::max<std::uint32_t>(n, 3) - 2, 0);
  newEdges.Resize(0);
  // Each diagonal is met by its two triangles; the second one takes the edge
  // the first one made. Looked up by vertex pair, hashed for a large polygon
  // whose fan would make one vertex's edge list as long as the polygon.
  constexpr std::uint32_t kLinearLimit = 32;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> fewDiagonals;
  std::unordered_map<std::uint64_t, std::uint32_t> manyDiagonals;
  const auto pairKey = [](std::uint32_t a, std::uint32_t b) {
    return (static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
  };
  const auto findOwnDiagonal = [&](std::uint32_t a, std::uint32_t b) {
    const std::uint64_t key = pairKey(a, b);
    if (n <= kLinearLimit) {
      for (const auto& [k, e] : fewDiagonals) {
        if (k == key) return e;
      }
      return kNoID;
    }
    const auto found = manyDiagonals.find(key);
    return found == manyDiagonals.end() ? kNoID : found->second;
  };
  const auto addOwnDiagonal = [&](std::uint32_t a, std::uint32_t b, std::uint32_t e) {
    if (n <= kLinearLimit) {
      fewDiagonals.emplace_back(pairKey(a, b), e);
    } else {
      manyDiagonals.emplace(pairKey(a, b), e);
    }
  };

  for (std::size_t r = 0; r < records.size(); ++r) {
    const SPolyTri& record = records[r];
    std::uint32_t edges[3];
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t a = record.corners[k];
      const std::uint32_t b = record.corners[(k + 1) % 3];
      const std::uint32_t slot = record.slots[k];
      if (slot == SPolyTri::NEW_SIDE) {
        edges[k] = AddEdge(a, b, 0);
        newEdges.Append(edges[k]);
      } else if (slot == SPolyTri::INTERIOR_EDGE) {
        edges[k] = findOwnDiagonal(a, b);
        if (edges[k] == kNoID) {
          edges[k] = AddEdge(a, b, CEdgeUV::PROPERTY_POLY_INTERIOR);
          newEdges.Append(edges[k]);
          addOwnDiagonal(a, b, edges[k]);
        }
      } else {
        edges[k] = slot;
      }
    }
    triIds[static_cast<std::uint32_t>(r)] = AddTri(edges[0], edges[1], edges[2], polygonID,
                                                   fillIn ? kTriFillIn : 0, flipIfInconsistent);
  }

  return AppendPolygonRecord(ids, fillIn);
}

std::uint32_t CMeshUV::AddPolygon(const CMVector<4, std::uint32_t>& ids,
                                  const CMVector<6, std::uint32_t>& corners, bool fillIn) {
  const std::uint32_t n = ids.size();
  const std::uint32_t polygonID = GetPolysNB();
  if (n == 0) return AppendPolygonRecord(ids, fillIn);

  // A polygon record must name an edge on every side, and a triangle must
  // have three corners of the mesh: anything else would leave records that
  // later walks cannot read.
  const std::string which = "polygon " + std::to_string(polygonID);
  if (n < 3) {
    throw CEx("Invalid mesh input: " + which + " has fewer than three corners.");
  }
  const std::uint32_t vertexCount = GetVertsNB();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (ids[i] >= vertexCount) {
      throw CEx("Invalid mesh input: " + which + " uses vertex " + std::to_string(ids[i]) +
                " but there are only " + std::to_string(vertexCount) + " vertices.");
    }
  }
  if (corners.size() != 3 * (n - 2)) {
    throw CEx("Invalid mesh input: " + which + " has " + std::to_string(n) + " corners but " +
              std::to_string(corners.size()) + " triangle corners instead of " +
              std::to_string(3 * (n - 2)) + ".");
  }
  for (std::uint32_t i = 0; i < corners.size(); i += 3) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      if (corners[i + k] >= vertexCount) {
        throw CEx("Invalid mesh input: a triangle of " + which + " uses vertex " +
                  std::to_string(corners[i + k]) + " but there are only " +
                  std::to_string(vertexCount) + " vertices.");
      }
    }
    if (corners[i] == corners[i + 1] || corners[i + 1] == corners[i + 2] ||
        corners[i] == corners[i + 2]) {
      throw CEx("Invalid mesh input: a triangle of " + which + " repeats a vertex.");
    }
  }

  // Sides as unordered vertex pairs; diagonals made for this polygon by pair.
  const auto key = [](std::uint32_t a, std::uint32_t b) {
    return std::make_pair(std::min(a, b), std::max(a, b));
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sides(n);
  for (std::uint32_t i = 0; i < n; ++i) sides[i] = key(ids[i], ids[i + 1 < n ? i + 1 : 0]);
  std::sort(sides.begin(), sides.end());
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> diagonals;

  for (std::uint32_t i = 0; i < corners.size(); i += 3) {
    std::uint32_t edges[3];
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t e = corners[i + k];
      const std::uint32_t f = corners[i + (k + 1) % 3];
      const auto pair = key(e, f);
      if (std::binary_search(sides.begin(), sides.end(), pair)) {
        std::uint32_t edge = m_verts[e].FindEdgeTo(f);
        if (edge == kNoID) {
          edge = AddEdge(e, f, 0);
        } else if (m_edges[edge].HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) {
          throw CEx(kInteriorEdgesShared);
        } else if (m_edges[edge].GetTrisNB() > 1) {
          throw CEx(kNonManifoldEdge);
        }
        edges[k] = edge;
      } else {
        const auto found = diagonals.find(pair);
        if (found != diagonals.end()) {
          edges[k] = found->second;
        } else {
          edges[k] = AddEdge(e, f, CEdgeUV::PROPERTY_POLY_INTERIOR);
          diagonals.emplace(pair, edges[k]);
        }
      }
    }
    AddTri(edges[0], edges[1], edges[2], polygonID, fillIn ? kTriFillIn : 0, true);
  }

  return AppendPolygonRecord(ids, fillIn);
}

// ---- Building ----------------------------------------------------------------------

int CMeshUV::BuildTriangulated(CProgress& /*progress*/, const std::vector<CVector3>& positions,
                               const std::vector<CMVector<4, std::uint32_t>>& polygons,
                               const std::vector<std::uint32_t>& corners) {
  CheckPolygonIDs("BuildTriangulated", positions.size(), polygons);
  std::size_t needed = 0;
  for (const CMVector<4, std::uint32_t>& ids : polygons) {
    needed += ids.size() > 2 ? 3 * (ids.size() - 2) : 0;
  }
  if (needed > corners.size()) {
    throw CEx("Invalid mesh input: the triangulation has " + std::to_string(corners.size()) +
              " triangle corners but the polygons need " + std::to_string(needed) + ".");
  }

  GetTopoErrorsForWrite().Clear();
  ClearElements();
  TouchTopology();
  m_verts.reserve(positions.size());
  for (const CVector3& position : positions) AddVert(position);

  std::size_t next = 0;
  CMVector<6, std::uint32_t> own;
  for (const CMVector<4, std::uint32_t>& ids : polygons) {
    const std::size_t count = ids.size() > 2 ? 3 * (ids.size() - 2) : 0;
    own.Resize(static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) own[static_cast<std::uint32_t>(i)] = corners[next + i];
    next += count;
    AddPolygon(ids, own, false);
  }
  return 0;
}

int CMeshUV::Build(CProgress& progress, const std::vector<CVector3>& positions,
                   const std::vector<CMVector<4, std::uint32_t>>& polygons) {
  CheckVertexCount("Build", positions.size());

  CTopoErrors& errors = GetTopoErrorsForWrite();
  errors.Clear();
  ClearElements();
  TouchTopology();

  // The vertex records, and the cuts of the polygons as given (see below),
  // are made on a helper thread while this one heals the polygon list, which
  // needs neither: the healing only reads the list, and it keeps the
  // progress reports on this thread.
  const auto inputVertexCount = static_cast<std::uint32_t>(positions.size());
  std::vector<SPolyTri> planned;
  std::vector<std::size_t> plannedStarts;
  std::vector<std::uint8_t> plannedOK;
  std::future<void> verticesAndCuts = std::async(std::launch::async, [&] {
    m_verts.reserve(positions.size());
    for (const CVector3& position : positions) AddVert(position);
    TriangulateWithoutEdges(*this, polygons, planned, plannedStarts, plannedOK);
  });

  // Polygons meeting a neighbour along a border in pieces get their own
  // copies of the shared corners.
  std::vector<CMVector<4, std::uint32_t>> healed(polygons.size());
  // The distinct sides the healer met, and the corners of the polygons whose
  // sides it did not count (refused ones, and those it moved onto copies).
  std::size_t sideCount = 0;
  {
    CPolyTopoBuilder builder;
    std::exception_ptr healingFailure;
    try {
      builder.Init(inputVertexCount, polygons, progress.SubProgress(0.1));
      builder.DetachNonContinuousBorders();
    } catch (...) {
      healingFailure = std::current_exception();
    }
    // A failure of the records comes first, as it did when they were made
    // before the healing.
    verticesAndCuts.get();
    if (healingFailure) std::rethrow_exception(healingFailure);
    const std::vector<CPolyTopoBuilder::SVertex>& nodes = builder.GetVerts();
    for (std::size_t i = inputVertexCount; i < nodes.size(); ++i) {
      const std::uint32_t source = nodes[i].sourceVertID;
      const std::uint32_t copy = AddVert(m_verts[source].GetXYZ());
      AddVertexBits(m_verts[source], CVertexUV::PROPERTY_XYZ_NUDGED);
      AddVertexBits(m_verts[copy], CVertexUV::PROPERTY_XYZ_NUDGED);
      errors.AddError(
          CTopoError(TOPOCODE_NONCONTINUOUS_BORDERS, kNonContinuousBorders, source, false));
      errors.AddError(
          CTopoError(TOPOCODE_NONCONTINUOUS_BORDERS, kNonContinuousBorders, copy, false));
    }
    const std::vector<CPolyTopoBuilder::SPoly>& nodePolys = builder.GetPolys();
    for (std::size_t j = 0; j < nodePolys.size(); ++j) healed[j] = nodePolys[j].vertIDs;
    sideCount = builder.GetEdges().size();
    for (std::size_t j = 0; j < nodePolys.size(); ++j) {
      if (nodePolys[j].refused || !SameCorners(healed[j], polygons[j])) {
        sideCount += healed[j].size();
      }
    }
  }

  // The cuts were made up front on all threads, for the polygons as given
  // and as if no polygon had been added yet. Added in order, a polygon that
  // the healing changed, or whose cut would use a diagonal that an earlier
  // polygon has made meanwhile, is cut again where it stands; any other cut
  // is the one it would get there, since the edges made so far only ever
  // rule out cuts.
  std::size_t cornerCount = 0;
  std::size_t diagonalCount = 0;
  std::size_t triCount = 0;
  for (const CMVector<4, std::uint32_t>& ids : healed) {
    cornerCount += ids.size();
    diagonalCount += ids.size() > 3 ? ids.size() - 3 : 0;
    triCount += ids.size() > 2 ? ids.size() - 2 : 0;
  }
  // Room for every side and diagonal, and at least for a closed surface's
  // edges with some borders and filled holes: growing the arrays by doubling
  // would copy every record and briefly hold both copies (a soup of
  // unconnected triangles has twice a closed surface's edges).
  m_polys.reserve(healed.size());
  m_tris.reserve(triCount);
  m_edges.reserve(std::max(sideCount, cornerCount / 2 + cornerCount / 8) + diagonalCount);

  // Takes the planned cut of a polygon to the mesh as it is now: the sides'
  // edges as they exist. False when one of its diagonals exists already.
  std::vector<SPolyTri> records;
  const auto takePlannedCut = [&](std::size_t j) {
    records.assign(planned.begin() + static_cast<std::ptrdiff_t>(plannedStarts[j]),
                   planned.begin() + static_cast<std::ptrdiff_t>(plannedStarts[j + 1]));
    for (SPolyTri& record : records) {
      for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t edge =
            m_verts[record.corners[k]].FindEdgeTo(record.corners[k + 1 < 3 ? k + 1 : 0]);
        if (record.slots[k] != SPolyTri::INTERIOR_EDGE) {
          record.slots[k] = edge;
        } else if (edge != kNoID) {
          return false;
        }
      }
    }
    return true;
  };

  // Each polygon is triangulated where it stands, or else detached onto
  // vertices of its own, where it can only fail on its own shape.
  const double polygonCount = static_cast<double>(polygons.size());
  CMVector<2, std::uint32_t> triIds;
  CMVector<6, std::uint32_t> newEdges;
  const auto addInPlace = [&](std::size_t j) {
    const CMVector<4, std::uint32_t>& ids = healed[j];
    if (plannedOK[j] && SameCorners(ids, polygons[j]) && takePlannedCut(j)) {
      return AddTriangulatedPolygon(ids, false, false, records, triIds, newEdges);
    }
    return AddAndTriangulatePolygon(ids, false, false, triIds, newEdges);
  };
  for (std::size_t j = 0; j < healed.size(); ++j) {
    const CMVector<4, std::uint32_t>& ids = healed[j];
    if (HasMissingCorner(polygons[j], inputVertexCount)) {
      // A corner naming a vertex that the input does not have (the healer
      // refused the polygon and left its ids as given): there is no
      // position to build it on, here or detached. It is reported with the
      // corners that exist, and the build is aborted below like any other
      // polygon without a triangulation.
      errors.AddError(CTopoError(TOPOCODE_UNREPAIRABLE, kNoSolution,
                                 ToInts(ExistingCorners(ids, inputVertexCount)), false));
    } else if (addInPlace(j) == kNoID) {
      const std::uint32_t n = ids.size();
      CMVector<4, std::uint32_t> detached;
      for (std::uint32_t i = 0; i < n; ++i) detached.Append(AddVert(m_verts[ids[i]].GetXYZ()));
      int code = TOPOCODE_NOT_TRIANGULATED;
      const char* sentence = kNotTriangulated;
      if (n == 1) {
        const CVector3 p = m_verts[detached[0]].GetXYZ();
        detached.Append(AddVert(p.Perturbed(1e-4, 1)));
        detached.Append(AddVert(p.Perturbed(1e-4, 2)));
        code = TOPOCODE_ONE_VERTEX;
        sentence = kOneVertex;
      } else if (n == 2) {
        const CVector3& a = m_verts[detached[0]].GetXYZ();
        const CVector3& b = m_verts[detached[1]].GetXYZ();
        const double distance = std::max(a.Distance(b), kGeometryTiny);
        const CVector3 middle = (a + b) * 0.5;
        detached.Append(AddVert(middle.Perturbed(distance, 1)));
        code = TOPOCODE_TWO_VERTICES;
        sentence = kTwoVertices;
      }
      std::vector<std::uint32_t> newIDs;
      for (std::uint32_t i = 0; i < detached.size(); ++i) {
        newIDs.push_back(detached[i]);
        AddVertexBits(m_verts[detached[i]], CVertexUV::PROPERTY_XYZ_NUDGED);
      }
      errors.AddError(CTopoError(code, sentence, ToInts(newIDs), false));
      if (AddAndTriangulatePolygon(detached, false, false, triIds, newEdges) == kNoID) {
        errors.AddError(CTopoError(TOPOCODE_UNREPAIRABLE, kNoSolution, ToInts(newIDs), false));
      }
    }
    progress.SetValue(0.3 + 0.3 * static_cast<double>(j) / polygonCount);
  }

  OrientTris();
  progress.SetValue(static_cast<float>(0.6));

  // Unused records go; the last record moves into each hole, so the same
  // index is looked at again.
  bool deleted = false;
  for (std::uint32_t e = 0; e < GetEdgesNB();) {
    if (m_edges[e].GetTrisNB() == 0) {
      DelEdge(e, true);
      deleted = true;
    } else {
      ++e;
    }
  }
  for (std::uint32_t v = 0; v < GetVertsNB();) {
    if (m_verts[v].GetEdgesNB() == 0) {
      DelVert(v);
      deleted = true;
    } else {
      ++v;
    }
  }

  if (errors.HasCode(TOPOCODE_UNREPAIRABLE) || errors.HasFatal()) {
    // A parentless copy: the catcher may drop this mesh before the list.
    const std::unique_ptr<CVal> copy(errors.Clone());
    throw CTopoErrors(static_cast<const CTopoErrors&>(*copy));
  }
  if (deleted) {
    // The records so far name vertices that the deletions renumbered.
    errors.Clear();
    errors.AddError(
        CTopoError(TOPOCODE_PRIMITIVES_DELETED, kPrimitivesDeleted, PRIMTYPE_VERTEX, false));
  }
  return 0;
}

// ---- Orientation and edge checks ---------------------------------------------------

void CMeshUV::OrientTris() {
  const std::uint32_t count = GetTrisNB();
  std::vector<std::uint8_t> reached(count, 0);
  std::deque<std::uint32_t> queue;
  for (std::uint32_t seed = 0; seed < count; ++seed) {
    if (reached[seed]) continue;
    reached[seed] = 1;
    queue.push_back(seed);
    while (!queue.empty()) {
      const std::uint32_t t = queue.front();
      queue.pop_front();
      for (std::uint32_t i = 0; i < 3; ++i) {
        const CEdgeUV& edge = m_edges[m_tris[t].GetEdgeID(i)];
        // Only manifold edges are crossed: across a fold of three or more
        // triangles there is no single right orientation.
        if (edge.GetTrisNB() != 2) continue;
        std::uint32_t other = kNoID;
        for (std::uint32_t k = 0; k < 2; ++k) {
          const std::uint32_t candidate = edge.GetTriID(k);
          if (candidate != t && !reached[candidate]) {
            other = candidate;
            break;
          }
        }
        if (other == kNoID) continue;
        if (edge.HasOrientationConflict()) m_tris[other].Flip();
        reached[other] = 1;
        queue.push_back(other);
      }
    }
  }
}

void CMeshUV::CheckEdges(const std::vector<std::uint32_t>& edgeIds, bool full) {
  TouchTopology();
  CTopoErrors& errors = GetTopoErrorsForWrite();
  std::vector<std::uint32_t> touched;

  // In full mode only edges with an orientation conflict are split, which
  // splitting other edges never changes: they are found on all threads.
  std::vector<std::uint32_t> conflicts;
  if (full) {
    const auto count = static_cast<std::int64_t>(edgeIds.size());
    std::vector<std::uint8_t> conflict(edgeIds.size(), 0);
#pragma omp parallel for schedule(static) if (count >= kParallelElements)
    for (std::int64_t i = 0; i < count; ++i) {
      const auto k = static_cast<std::size_t>(i);
      conflict[k] = m_edges[edgeIds[k]].HasOrientationConflict() ? 1 : 0;
    }
    for (std::size_t k = 0; k < edgeIds.size(); ++k) {
      if (conflict[k]) conflicts.push_back(edgeIds[k]);
    }
  }

  for (const std::uint32_t e : full ? conflicts : edgeIds) {
    if (full) {
      if (!m_edges[e].HasOrientationConflict()) continue;
      const std::uint32_t a = m_edges[e].GetVertID(0);
      const std::uint32_t b = m_edges[e].GetVertID(1);
      AddVertexBits(m_verts[a], CVertexUV::PROPERTY_XYZ_NUDGED);
      AddVertexBits(m_verts[b], CVertexUV::PROPERTY_XYZ_NUDGED);
      if (m_edges[e].GetTrisNB() > 2) {
        errors.AddError(CTopoError(TOPOCODE_TOO_MANY_POLYGONS, kTooManyPolygons, a, b, false));
      } else {
        errors.AddError(
            CTopoError(TOPOCODE_DIFFERENT_ORIENTATION, kDifferentOrientation, a, b, false));
      }
    } else if (m_edges[e].HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) {
      continue;
    }
    if (m_edges[e].GetTrisNB() < 2) continue;

    const std::uint32_t a = m_edges[e].GetVertID(0);
    const std::uint32_t b = m_edges[e].GetVertID(1);
    touched.push_back(a);
    touched.push_back(b);
    std::vector<std::uint32_t> tris;
    for (std::uint32_t k = 0; k < m_edges[e].GetTrisNB(); ++k)
      tris.push_back(m_edges[e].GetTriID(k));
    m_edges[e].ClearTriIDs();
    const std::uint32_t properties = m_edges[e].GetProperties();

    m_edges[e].AddTriID(tris[0], false);
    for (std::size_t k = 1; k < tris.size(); ++k) {
      const std::uint32_t t = tris[k];
      // AddEdge may grow the edge array: no reference to an edge is kept
      // across it.
      const std::uint32_t w = AddEdge(a, b, 0);
      if (!m_tris[t].ReplaceEdgeID(e, w)) {
        AddVertexBits(m_verts[a], CVertexUV::PROPERTY_TOPO_ERROR);
        AddVertexBits(m_verts[b], CVertexUV::PROPERTY_TOPO_ERROR);
        errors.AddError(CTopoError(TOPOCODE_UNREPAIRABLE, kTriangleError, a, b, false));
      }
      const std::uint32_t polygon = m_tris[t].GetPolyID();
      if (polygon >= GetPolysNB() || !m_polys[polygon].ReplaceEdgeID(e, w)) {
        errors.AddError(CTopoError(TOPOCODE_UNREPAIRABLE, kPolygonError, a, b, false));
      }
      m_edges[w].ClearProperty(~0u);
      m_edges[w].SetProperty(properties);
      m_edges[w].AddTriID(t, false);
      const bool pair = tris.size() == 2;
      m_edges[w].SetSisterEdgeID(pair ? e : kNoID);
      m_edges[e].SetSisterEdgeID(pair ? w : kNoID);
    }
  }

  std::vector<std::uint32_t> toSplit;
  if (full) {
    toSplit.resize(GetVertsNB());
    for (std::uint32_t v = 0; v < toSplit.size(); ++v) toSplit[v] = v;
  } else {
    // In id order, each once.
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    toSplit.swap(touched);
  }
  // Only vertices with more than one fan change below, and splitting one
  // vertex leaves the fans of the others as they are: the few are found on
  // all threads first.
  {
    const auto count = static_cast<std::int64_t>(toSplit.size());
    std::vector<std::uint8_t> keep(toSplit.size(), 0);
#pragma omp parallel for schedule(static) if (count >= kParallelElements)
    for (std::int64_t i = 0; i < count; ++i) {
      const auto k = static_cast<std::size_t>(i);
      keep[k] = MayHaveSeveralFans(m_verts[toSplit[k]]) ? 1 : 0;
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < toSplit.size(); ++k) {
      if (keep[k]) toSplit[kept++] = toSplit[k];
    }
    toSplit.resize(kept);
  }

  // Per edge: the vertex whose ring holds it, and whether one of that
  // vertex's fans took it. Fans are kept flat: fanStarts[f] is where fan f
  // begins in fanEdges.
  std::vector<std::uint32_t> ringOf(GetEdgesNB(), kNoID);
  std::vector<std::uint32_t> fanOf(GetEdgesNB(), kNoID);
  std::vector<std::uint32_t> stack;
  std::vector<std::uint32_t> fanEdges;
  std::vector<std::size_t> fanStarts;
  for (const std::uint32_t v : toSplit) {
    const CVertexUV& vertex = m_verts[v];
    const std::uint32_t edgeCount = vertex.GetEdgesNB();
    for (std::uint32_t i = 0; i < edgeCount; ++i) ringOf[vertex.GetEdgeID(i)] = v;

    fanEdges.clear();
    fanStarts.clear();
    for (std::uint32_t i = 0; i < edgeCount; ++i) {
      const std::uint32_t start = vertex.GetEdgeID(i);
      if (fanOf[start] == v) continue;
      fanStarts.push_back(fanEdges.size());
      fanOf[start] = v;
      stack.assign(1, start);
      while (!stack.empty()) {
        const std::uint32_t x = stack.back();
        stack.pop_back();
        fanEdges.push_back(x);
        for (const std::uint32_t y : vertex.GetAdjacentEdgeIDs(x)) {
          // Only edges of this vertex's own list join its fans.
          if (y == kNoID || ringOf[y] != v || fanOf[y] == v) continue;
          fanOf[y] = v;
          stack.push_back(y);
        }
      }
    }
    if (fanStarts.size() < 2) continue;

    // Every later fan moves to a copy of the vertex as it was, but for its
    // edge list, which each copy replaces: copying it per fan would be
    // quadratic on a vertex of a million fans (one triangle given a million
    // times).
    CVertexUV before = vertex;
    before.ClearEdgeIDs();
    fanStarts.push_back(fanEdges.size());
    CVertexUV& kept = m_verts[v];
    kept.ClearEdgeIDs();
    for (std::size_t i = fanStarts[0]; i < fanStarts[1]; ++i) kept.AddEdgeID(fanEdges[i], false);
    for (std::size_t f = 1; f + 1 < fanStarts.size(); ++f) {
      const std::uint32_t copy = AddVert(before);
      CVertexUV& split = m_verts[copy];
      for (std::size_t i = fanStarts[f]; i < fanStarts[f + 1]; ++i) {
        const std::uint32_t e = fanEdges[i];
        split.AddEdgeID(e, false);
        CEdgeUV& edge = m_edges[e];
        if (edge.GetVertID(0) == v) edge.SetVertID(0) = copy;
        if (edge.GetVertID(1) == v) edge.SetVertID(1) = copy;
      }
    }
  }
}

}  // namespace NTZR
