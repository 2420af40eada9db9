#include "select/nvolumepick.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <string>

#include "mesh/cdataraytrace.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/elementid.h"
#include "value/cex.h"
#include "value/cval.h"

namespace NTZR::NVolumePick {

namespace {

constexpr const char* kSection = "PyramidalFrustum.Section";
constexpr const char* kSectionNormal = "PyramidalFrustum.SectionNormal";
constexpr const char* kApex = "PyramidalFrustum.Apex";
constexpr const char* kHeight = "PyramidalFrustum.Height";

// Below these counts the vertex and the triangle/polygon loops stay on one
// thread: starting a team costs more than the tests.
constexpr std::uint32_t kParallelVerts = 4096;
constexpr std::uint32_t kParallelEdges = 4096;
// Edges per static chunk: small chunks spread a lasso that covers a run of
// neighbouring ids over every thread.
constexpr int kEdgeChunk = 8;

// The frame test of the volume: below this |n|^2 the inverse is the zero
// matrix.
constexpr double kSingularFrame = 1e-10;

[[noreturn]] void ThrowBadParameter(const char* name, const std::string& what) {
  throw CEx(std::string("Error: The parameter '") + name + "' " + what);
}

bool IsFinite(const CVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsVisible(const CPyramidalFrustum& volume, const CDataRayTrace& scene, const CVector3& p) {
  return scene.GetFirstHitTriID(p, volume.ProjectOnSection(p), kVisibilityNear) < 0;
}

// What the edges around a vertex share, so that each vertex is tested once
// however many edges meet there: whether the volume holds it (height limit
// on), for every vertex up front, and whether it is visible, found by the
// first edge that asks. Two threads asking at once both cast the ray and
// store the same answer, so the relaxed stores need no lock.
class CVertexAnswers {
 public:
  CVertexAnswers(const CPyramidalFrustum& volume, const CDataRayTrace& scene, const CMeshUV& mesh,
                 bool raycast, bool xyzSpace, bool parallel)
      : m_volume(volume), m_scene(scene), m_mesh(mesh), m_xyzSpace(xyzSpace) {
    const std::uint32_t count = mesh.GetVertsNB();
    m_inside.resize(count);
#pragma omp parallel for schedule(static) if (parallel)
    for (std::int64_t v = 0; v < static_cast<std::int64_t>(count); ++v) {
      const CVector3& p = mesh.GetVert(static_cast<std::uint32_t>(v)).GetCoord(xyzSpace);
      m_inside[static_cast<std::size_t>(v)] = volume.Contains(p, true) ? 1 : 0;
    }
    if (raycast) m_visibility = std::make_unique<std::atomic<std::uint8_t>[]>(count);
  }

  bool IsInside(std::uint32_t v) const { return m_inside[v] != 0; }

  bool IsVisible(std::uint32_t v) const {
    std::atomic<std::uint8_t>& known = m_visibility[v];
    std::uint8_t answer = known.load(std::memory_order_relaxed);
    if (answer == kUnknown) {
      answer = NVolumePick::IsVisible(m_volume, m_scene, m_mesh.GetVert(v).GetCoord(m_xyzSpace))
                   ? kVisible
                   : kHidden;
      known.store(answer, std::memory_order_relaxed);
    }
    return answer == kVisible;
  }

 private:
  static constexpr std::uint8_t kUnknown = 0;
  static constexpr std::uint8_t kVisible = 1;
  static constexpr std::uint8_t kHidden = 2;

  const CPyramidalFrustum& m_volume;
  const CDataRayTrace& m_scene;
  const CMeshUV& m_mesh;
  bool m_xyzSpace;
  std::vector<std::uint8_t> m_inside;
  std::unique_ptr<std::atomic<std::uint8_t>[]> m_visibility;
};

bool IsEdgeHit(const CPyramidalFrustum& volume, const CDataRayTrace& scene,
               const CVertexAnswers& answers, const CEdgeUV& edge, bool raycast, bool xyzSpace,
               bool crossing) {
  // Only the first two points of the edge's list decide, so the wall
  // crossings are computed only when the ends leave room for them. A point
  // that is an end of the edge carries its vertex id, for the shared
  // visibility answer.
  const std::uint32_t ends[2] = {edge.GetVertID(0), edge.GetVertID(1)};
  CVector3 points[2];
  std::uint32_t vertexOf[2] = {kNoID, kNoID};
  unsigned count = 0;
  for (std::uint32_t end : ends) {
    if (!answers.IsInside(end)) continue;
    vertexOf[count++] = end;
  }
  if (crossing && count < 2) {
    const CVector3& a = edge.GetVert(0).GetCoord(xyzSpace);
    const CVector3& b = edge.GetVert(1).GetCoord(xyzSpace);
    for (const CVector3& c : volume.GetSegmentCrossings(a, b)) {
      points[count++] = c;
      if (count == 2) break;
    }
  }
  if (count < 2) return false;
  if (!raycast) return true;
  for (unsigned k = 0; k < 2; ++k) {
    const bool visible =
        vertexOf[k] != kNoID ? answers.IsVisible(vertexOf[k]) : IsVisible(volume, scene, points[k]);
    if (visible) return true;
  }
  return false;
}

// Runs isHit(id) for ids 0 .. count-1, on the caller's OpenMP team when
// parallel (static chunks of `chunk`), and returns the ids that passed in
// ascending order. Each thread appends to a list of its own; the lists, each
// ascending, are merged at the end, so no append waits on another thread and
// the result does not depend on the team. An exception thrown by a test is
// rethrown after the loop (the first thread's first).
template <class THit>
std::vector<std::uint32_t> CollectHits(std::uint32_t count, bool parallel, int chunk,
                                       const THit& isHit) {
  std::vector<std::vector<std::uint32_t>> found;
  std::vector<std::exception_ptr> errors;
#pragma omp parallel if (parallel)
  {
#pragma omp single
    {
      found.resize(static_cast<std::size_t>(omp_get_num_threads()));
      errors.resize(found.size());
    }
    const std::size_t thread = static_cast<std::size_t>(omp_get_thread_num());
    std::vector<std::uint32_t>& mine = found[thread];
    std::exception_ptr& error = errors[thread];
#pragma omp for schedule(static, chunk)
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(count); ++i) {
      if (error) continue;
      try {
        const std::uint32_t id = static_cast<std::uint32_t>(i);
        if (isHit(id)) mine.push_back(id);
      } catch (...) {
        error = std::current_exception();
      }
    }
  }
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }

  std::vector<std::uint32_t> hits;
  if (found.size() == 1) return std::move(found[0]);
  std::size_t total = 0;
  for (const auto& list : found) total += list.size();
  hits.reserve(total);
  // Concatenate, then merge neighbouring runs pairwise: log2(threads)
  // passes over the hits.
  std::vector<std::size_t> bounds{0};
  for (const auto& list : found) {
    hits.insert(hits.end(), list.begin(), list.end());
    bounds.push_back(hits.size());
  }
  while (bounds.size() > 2) {
    std::vector<std::size_t> merged{0};
    for (std::size_t r = 0; r + 2 < bounds.size(); r += 2) {
      std::inplace_merge(hits.begin() + static_cast<std::ptrdiff_t>(bounds[r]),
                         hits.begin() + static_cast<std::ptrdiff_t>(bounds[r + 1]),
                         hits.begin() + static_cast<std::ptrdiff_t>(bounds[r + 2]));
      merged.push_back(bounds[r + 2]);
    }
    // An odd run left over joins the next pass as it is.
    if (bounds.size() % 2 == 0) merged.push_back(bounds.back());
    bounds = std::move(merged);
  }
  return hits;
}

std::vector<std::uint32_t> CollectHitEdges(const CPyramidalFrustum& volume,
                                           const CDataRayTrace& scene, const CMeshUV& mesh,
                                           bool raycast, bool xyzSpace, bool crossing,
                                           bool parallel) {
  const CVertexAnswers answers(volume, scene, mesh, raycast, xyzSpace, parallel);
  return CollectHits(mesh.GetEdgesNB(), parallel, kEdgeChunk, [&](std::uint32_t e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    // A removed record holds no ends to test.
    if (edge.GetID() == kNoID) return false;
    return IsEdgeHit(volume, scene, answers, edge, raycast, xyzSpace, crossing);
  });
}

}  // namespace

CPyramidalFrustum ReadPickingVolume(const CVal& params) {
  // The value tree's own not-found error names only the last path component.
  for (const char* name : {kSection, kSectionNormal, kApex, kHeight}) {
    if (!params.Exists(name)) ThrowBadParameter(name, "is missing.");
  }
  const std::vector<double> values = params.GetDoublesByPath(kSection);
  if (values.size() % 3 != 0) {
    ThrowBadParameter(kSection, "must hold x, y, z triples, but holds " +
                                    std::to_string(values.size()) + " values.");
  }
  if (values.size() < 9) {
    ThrowBadParameter(kSection, "must hold at least 3 points, but holds " +
                                    std::to_string(values.size() / 3) + ".");
  }
  if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) {
    ThrowBadParameter(kSection, "holds a value that is not a finite number.");
  }
  const CVector3 normal = params.GetVector3dByPath(kSectionNormal);
  if (!IsFinite(normal) || normal.Dot(normal) < kSingularFrame) {
    ThrowBadParameter(kSectionNormal, "must be a finite vector that is not zero.");
  }
  const CVector3 apex = params.GetVector3dByPath(kApex);
  if (!IsFinite(apex)) ThrowBadParameter(kApex, "must be a finite point.");
  const double height = params.GetDoubleByPath(kHeight);
  if (!std::isfinite(height) || !(height > 0.0)) {
    ThrowBadParameter(kHeight, "must be a finite number above 0.");
  }

  std::vector<CVector3> section;
  section.reserve(values.size() / 3);
  for (std::size_t i = 0; i + 2 < values.size(); i += 3) {
    section.emplace_back(values[i], values[i + 1], values[i + 2]);
  }
  CPyramidalFrustum volume(section, normal, apex, height);
  if (volume.GetApex().z == 0.0) ThrowBadParameter(kApex, "lies on the section plane.");
  return volume;
}

const CDataRayTrace& PreparePickingScene(CMultiMeshUV& mesh, bool xyzSpace, bool raycast) {
  auto& scene =
      dynamic_cast<CDataRayTrace&>(*mesh.GetNodeForWrite(xyzSpace ? "RayTraceXYZ" : "RayTraceUVW"));
  // Built here, once, before any loop casts into it.
  if (raycast) scene.Compute();
  return scene;
}

void PickVerts(const CPyramidalFrustum& volume, const CDataRayTrace& scene, const CMeshUV& mesh,
               bool raycast, bool xyzSpace, std::vector<std::uint32_t>& candidates) {
  const std::uint32_t count = mesh.GetVertsNB();
  const std::vector<std::uint32_t> hits =
      CollectHits(count, count >= kParallelVerts, 1, [&](std::uint32_t v) {
        const CVertexUV& vertex = mesh.GetVert(v);
        if ((vertex.GetProperties() & CVertexUV::PROPERTY_VISIBLE) == 0) return false;
        const CVector3& p = vertex.GetCoord(xyzSpace);
        return volume.Contains(p, true) && (!raycast || IsVisible(volume, scene, p));
      });
  candidates.insert(candidates.end(), hits.begin(), hits.end());
}

void PickEdges(const CPyramidalFrustum& volume, const CDataRayTrace& scene, const CMeshUV& mesh,
               bool raycast, bool xyzSpace, bool crossing, std::vector<std::uint32_t>& candidates) {
  // A viewport lasso must answer at once whatever the mesh: always parallel.
  const std::vector<std::uint32_t> hits =
      CollectHitEdges(volume, scene, mesh, raycast, xyzSpace, crossing, true);
  candidates.insert(candidates.end(), hits.begin(), hits.end());
}

void PickTris(const CPyramidalFrustum& volume, const CDataRayTrace& scene, const CMeshUV& mesh,
              bool raycast, bool xyzSpace, bool crossing, std::vector<std::uint32_t>& candidates) {
  const std::vector<std::uint32_t> hits = CollectHitEdges(
      volume, scene, mesh, raycast, xyzSpace, crossing, mesh.GetEdgesNB() >= kParallelEdges);
  for (std::uint32_t e : hits) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    for (std::uint32_t i = 0; i < edge.GetTrisNB(); ++i) {
      const CTriUV& tri = edge.GetTri(i);
      if (tri.HasProperty(CTriUV::PROPERTY_VISIBLE) && !tri.HasProperty(CTriUV::PROPERTY_FILLIN)) {
        candidates.push_back(edge.GetTriID(i));
      }
    }
  }
}

void PickPolys(const CPyramidalFrustum& volume, const CDataRayTrace& scene, const CMeshUV& mesh,
               bool raycast, bool xyzSpace, bool crossing, std::vector<std::uint32_t>& candidates) {
  const std::vector<std::uint32_t> hits = CollectHitEdges(
      volume, scene, mesh, raycast, xyzSpace, crossing, mesh.GetEdgesNB() >= kParallelEdges);
  for (std::uint32_t e : hits) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    for (std::uint32_t i = 0; i < edge.GetTrisNB(); ++i) {
      const std::uint32_t polyID = edge.GetPolyID(i);
      if (polyID == kNoID) continue;
      const CPolyUV& poly = mesh.GetPoly(polyID);
      if (poly.HasProperty(CPolyUV::PROPERTY_VISIBLE) &&
          (poly.GetProperties() & CPolyUV::PROPERTY_FILLIN) == 0) {
        candidates.push_back(polyID);
      }
    }
  }
}

void PickIslands(const CPyramidalFrustum& volume, const CDataRayTrace& scene,
                 const CMultiMeshUV& mesh, bool raycast, bool xyzSpace,
                 std::vector<std::uint32_t>& candidates) {
  const std::uint32_t islands = mesh.GetIslandsNB();
  for (std::uint32_t i = 0; i < islands; ++i) {
    const CSubMesh& island = mesh.GetIsland(i);
    const std::uint32_t verts = island.GetVertsNB();
    for (std::uint32_t k = 0; k < verts; ++k) {
      const CVector3& p = island.GetVert(k).GetCoord(xyzSpace);
      if (volume.Contains(p, true) && (!raycast || IsVisible(volume, scene, p))) {
        candidates.push_back(i);
        break;
      }
    }
  }
}

}  // namespace NTZR::NVolumePick
