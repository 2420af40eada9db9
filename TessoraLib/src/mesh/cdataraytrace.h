#pragma once

#include <cstdint>
#include <vector>

#include "platform/raytracescene.h"
#include "value/cval.h"
#include "value/cvector3.h"

namespace NTZR {

class CMultiMeshUV;
class CSubMesh;

// The ray-cast scene of a document mesh: its visible triangles placed at
// their XYZ positions ("RayTraceXYZ") or at their UVW positions
// ("RayTraceUVW"). Picking, selections that skip hidden surfaces and brush
// strokes test with it whether the way from a point to the eye is free, and
// painting measures occlusion with it.
//
// A derived value of type none: it depends on the mesh topology and on every
// island's change marker of its space ("3DCoords" or "UVCoords"), and Compute
// rebuilds the scene. Queries never rebuild: read the value through the tree
// (which refreshes it) or call Compute before a batch of queries.
//
// The scene holds the triangles of the visible islands that are visible and
// not hole fill-ins. A hit reports the triangle's primitive number: its
// position in the walk "islands in order, triangle sub-ids in order" over
// those triangles, not its mesh id. Every mesh vertex is in the scene, so
// vertex ids need no renumbering.
//
// Threads: Compute runs on the library worker while no query runs; the
// queries only read the built scene and may run on many threads at once
// (the select task casts from parallel loops).
class CDataRayTrace : public CVal {
 public:
  // A value with no scene under owner (null is ignored), depending on the
  // topology ("<PolygonVertIDs") and on "3DCoords" (space3D) or "UVCoords" of
  // every child of "<Islands".
  CDataRayTrace(CMultiMeshUV* owner, bool space3D);
  CDataRayTrace(const CDataRayTrace&) = delete;
  CDataRayTrace& operator=(const CDataRayTrace&) = delete;
  ~CDataRayTrace() override;

  using CVal::operator=;
  // A value of the same space and flags with no parent and no scene, due for
  // a Compute at its next read.
  CVal* Clone() const override;

  // Rebuilds the scene from the parent document mesh. A value without a
  // parent throws CEx "Trying to get Parent Owner of CVal but the pointer to
  // that parent is not set."; a parent that is not a document mesh throws the
  // value tree's bad-cast CEx. Errors of the ray caster: see
  // CRayTraceScene::Build.
  void Compute() override;

  // Makes the scene fit for a batch of queries at the least cost: rebuilds it
  // when it was never built, when the topology or the coordinates of its
  // space changed (the dependencies), or when other triangles are admitted
  // than at the last build (hiding and showing change no dependency, so the
  // admitted triangles are compared: a pass over the flags, far cheaper than
  // a build). Otherwise the built scene is kept. Throws as Compute.
  void RefreshForQueries();
  // How many scenes this value has built; lets callers see that a refresh
  // kept the scene.
  std::uint64_t GetBuildsNB() const { return m_builds; }

  // True for the XYZ scene, false for the UVW scene.
  bool Is3D() const { return m_space3D; }
  // True once a Compute has built a scene.
  bool HasScene() const { return m_scene.IsBuilt(); }

  // Casts origin + t * direction (direction as given, not normalised) with
  // t >= tnear, all in single precision. Returns the primitive number of the
  // first hit, or -1; distance becomes the hit's t, or the largest float
  // (3.4028235e38) when nothing was hit. Without a scene nothing is hit.
  std::int32_t Intersect(const CVector3& origin, const CVector3& direction, double& distance,
                         double tnear) const;

  // The primitive number of the first triangle hit on the way from from to
  // to (a hit exactly at to counts), -1 when there is none. The ray starts at
  // from with near distance tnear; from equal to to casts along (1, 0, 0)
  // with a target distance of 0.
  std::int32_t GetFirstHitTriID(const CVector3& from, const CVector3& to, double tnear) const;

  // Per vertex sub-id of island, the share of rays hitting the scene among
  // rays cast from the vertex's XYZ position (near distance 1e-5) in
  // directions drawn uniformly in the two angles over the hemisphere around
  // its XYZ normal. occlusion is resized to the island's vertex count. The
  // directions come from a generator seeded with the vertex count, so an
  // island always gives the same values; rays 0 leaves every entry 0.
  // The vertices are measured in parallel; each one draws the same directions as a single
  // sequence would give it, so the values do not depend on the thread count.
  void ComputeOcclusion(CSubMesh& island, std::vector<double>& occlusion, std::uint32_t rays) const;

 private:
  CRayTraceScene m_scene;
  bool m_space3D;
  // The mesh ids of the triangles in the built scene, in primitive order.
  std::vector<std::uint32_t> m_admittedTris;
  std::uint64_t m_builds = 0;
};

// The C runtime's classic 15-bit generator: after Seed(s), Next() yields the
// values 0 to 32767 that srand(s) then rand() give there. Kept as a value of
// its own so that occlusion is the same on every platform and never touches
// (or races on) the process-wide generator.
class CRand15 {
 public:
  static constexpr int kMax = 32767;

  explicit CRand15(std::uint32_t seed) : m_state(seed) {}
  int Next() {
    m_state = m_state * 214013u + 2531011u;
    return static_cast<int>((m_state >> 16) & 0x7FFFu);
  }
  // Skips count draws in O(log count) (the affine step composed by
  // squaring), so that parallel workers each start where a single sequence
  // would have reached.
  void Discard(std::uint64_t count) {
    std::uint32_t multiplier = 214013u;
    std::uint32_t increment = 2531011u;
    while (count > 0) {
      if ((count & 1u) != 0) m_state = m_state * multiplier + increment;
      increment = increment * (multiplier + 1u);
      multiplier *= multiplier;
      count >>= 1;
    }
  }

 private:
  std::uint32_t m_state;
};

}  // namespace NTZR
