#include "mesh/cdataraytrace.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"

namespace NTZR {

namespace {

constexpr float kLargestFloat = std::numeric_limits<float>::max();
// Occlusion rays start this far from their vertex so that they do not hit
// the triangles around it.
constexpr double kOcclusionNear = 1e-5;
// Below this many rays an island is measured on one thread: the fork costs more.
constexpr std::int64_t kOcclusionParallelRays = 4096;

std::array<float, 3> ToFloats(const CVector3& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// Whether a triangle belongs in the scene: visible, and not part of a
// polygon that only closes a hole.
bool IsAdmitted(const CTriUV& tri) {
  return tri.HasProperty(CTriUV::PROPERTY_VISIBLE) && !tri.HasProperty(CTriUV::PROPERTY_FILLIN);
}

// Calls visit(tri) for every admitted triangle, in primitive-number order:
// visible islands in the order of "Islands", triangle sub-ids in order.
template <class Visit>
void ForEachAdmittedTri(const CMultiMeshUV& mesh, Visit visit) {
  const std::uint32_t islands = mesh.GetIslandsNB();
  for (std::uint32_t i = 0; i < islands; ++i) {
    const CSubMesh& island = mesh.GetIsland(i);
    if (!island.HasProperty(CSubMesh::PROPERTY_VISIBLE)) continue;
    const std::uint32_t tris = island.GetTrisNB();
    for (std::uint32_t k = 0; k < tris; ++k) {
      const CTriUV& tri = island.GetTri(k);
      if (IsAdmitted(tri)) visit(tri);
    }
  }
}

}  // namespace

CDataRayTrace::CDataRayTrace(CMultiMeshUV* owner, bool space3D)
    : CVal(TYPE_NONE, FLAG_NONE), m_space3D(space3D) {
  SetParent(owner);
  AddDependency("Topology", "<PolygonVertIDs");
  if (m_space3D) {
    AddDependencyForEach("3DCoords", "<Islands", "3DCoords");
  } else {
    AddDependencyForEach("UVCoords", "<Islands", "UVCoords");
  }
}

CDataRayTrace::~CDataRayTrace() = default;

CVal* CDataRayTrace::Clone() const {
  // A fresh value has stamp 0, so the clone builds its own scene when first
  // read instead of passing for up to date without one.
  auto* copy = new CDataRayTrace(nullptr, m_space3D);
  copy->SetFlags(GetFlags());
  return copy;
}

void CDataRayTrace::Compute() {
  CMultiMeshUV& mesh = GetParentOwner<CMultiMeshUV>();

  std::vector<std::uint32_t> admitted;
  ForEachAdmittedTri(mesh, [&](const CTriUV& tri) { admitted.push_back(tri.GetID()); });

  const std::uint32_t vertexCount = mesh.GetVertsNB();
  m_scene.Build(vertexCount, static_cast<std::uint32_t>(admitted.size()),
                [&](std::span<CRayTraceScene::SVertex> vertices,
                    std::span<CRayTraceScene::STriangle> triangles) {
                  for (std::uint32_t v = 0; v < vertexCount; ++v) {
                    const CVector3& p = mesh.GetVert(v).GetCoord(m_space3D);
                    vertices[v] = {static_cast<float>(p.x), static_cast<float>(p.y),
                                   static_cast<float>(p.z), 0.0f};
                  }
                  for (std::size_t k = 0; k < admitted.size(); ++k) {
                    const CTriUV& tri = mesh.GetTri(admitted[k]);
                    triangles[k] = {{tri.GetVertID(0), tri.GetVertID(1), tri.GetVertID(2)}};
                  }
                });
  m_admittedTris = std::move(admitted);
  ++m_builds;
}

void CDataRayTrace::RefreshForQueries() {
  if (!HasScene() || !IsUpToDate()) {
    Refresh();
    return;
  }
  const CMultiMeshUV& mesh = GetParentOwner<CMultiMeshUV>();
  std::size_t k = 0;
  bool same = true;
  ForEachAdmittedTri(mesh, [&](const CTriUV& tri) {
    same = same && k < m_admittedTris.size() && m_admittedTris[k] == tri.GetID();
    ++k;
  });
  if (!same || k != m_admittedTris.size()) Compute();
}

std::int32_t CDataRayTrace::Intersect(const CVector3& origin, const CVector3& direction,
                                      double& distance, double tnear) const {
  const CRayTraceScene::SHit hit = m_scene.Intersect(ToFloats(origin), ToFloats(direction),
                                                     static_cast<float>(tnear), kLargestFloat);
  distance = static_cast<double>(hit.distance);
  return hit.primitive;
}

std::int32_t CDataRayTrace::GetFirstHitTriID(const CVector3& from, const CVector3& to,
                                             double tnear) const {
  CVector3 direction = to - from;
  // A zero vector becomes (1, 0, 0) with length 0.
  const double length = direction.Normalize(false);
  double distance = 0.0;
  const std::int32_t hit = Intersect(from, direction, distance, tnear);
  if (distance > length) return -1;
  return hit;
}

void CDataRayTrace::ComputeOcclusion(CSubMesh& island, std::vector<double>& occlusion,
                                     std::uint32_t rays) const {
  const std::uint32_t vertices = island.GetVertsNB();
  occlusion.assign(vertices, 0.0);
  if (rays == 0) return;

  // Each normal once, before the parallel loop that reads them per ray.
  std::vector<CVector3> normals(vertices);
  for (std::uint32_t i = 0; i < vertices; ++i) normals[i] = island.GetVert(i).GetNormal(true);

  const auto count = static_cast<std::int64_t>(vertices);
#pragma omp parallel for schedule(dynamic, 256) if (count * rays >= kOcclusionParallelRays)
  for (std::int64_t i = 0; i < count; ++i) {
    CRand15 random(vertices);
    random.Discard(2ull * rays * static_cast<std::uint64_t>(i));
    const CVector3& normal = normals[i];
    // A frame chosen by the normal's dominant axis stays finite for every
    // normal, horizontal ones included.
    CVector3 tangent;
    CVector3::GetOrthogonal(normal, tangent);
    const CVector3 bitangent = normal.Cross(tangent);
    const CVector3 origin = island.GetVert(static_cast<std::uint32_t>(i)).GetXYZ();

    std::uint32_t hits = 0;
    for (std::uint32_t r = 0; r < rays; ++r) {
      // Uniform in the angles, not cosine-weighted; theta is drawn first.
      const double theta =
          random.Next() / static_cast<double>(CRand15::kMax) * std::numbers::pi / 2;
      const double phi = random.Next() / static_cast<double>(CRand15::kMax) * 2 * std::numbers::pi;
      const CVector3 direction = tangent * (std::cos(phi) * std::sin(theta)) +
                                 bitangent * (std::sin(phi) * std::sin(theta)) +
                                 normal * std::cos(theta);
      double distance = 0.0;
      if (Intersect(origin, direction, distance, kOcclusionNear) >= 0) ++hits;
    }
    occlusion[i] = hits / static_cast<double>(rays);
  }
}

}  // namespace NTZR
