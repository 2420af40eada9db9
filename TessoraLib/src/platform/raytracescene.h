#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace NTZR {

// A static scene of triangles for first-hit ray queries (Embree underneath):
// built once from a vertex array and a triangle index array, then queried by
// any number of threads at once. Rebuilding replaces the whole scene.
//
// Primitive numbers are positions in the triangle array given to Build; they
// are what a hit reports.
//
// Threads: Build and the destructor run on one thread while no query runs;
// Intersect only reads the committed scene and may run on many threads.
// All scenes share one ray-casting device for the process, created on first
// use (or by InitDevice) and kept until the process ends.
class CRayTraceScene {
 public:
  // One entry of the vertex buffer: the position, and a fourth float that
  // the ray caster may read past the position but never uses.
  struct SVertex {
    float x;
    float y;
    float z;
    float unused;
  };
  // Corner vertex ids of one triangle, in corner order.
  struct STriangle {
    std::uint32_t corners[3];
  };
  // What a query found: the primitive number of the first hit, or kNoHit;
  // the hit's ray parameter t, or the far distance given when nothing was hit.
  struct SHit {
    std::int32_t primitive;
    float distance;
  };
  static constexpr std::int32_t kNoHit = -1;

  // Fills the two buffers of a scene being built: vertices.size() and
  // triangles.size() are the counts given to Build. Every triangle must be
  // written; vertices that no triangle uses may be left alone.
  using FillFunction =
      std::function<void(std::span<SVertex> vertices, std::span<STriangle> triangles)>;

  // No scene: every query misses.
  CRayTraceScene();
  ~CRayTraceScene();
  CRayTraceScene(CRayTraceScene&& other) noexcept;
  CRayTraceScene& operator=(CRayTraceScene&& other) noexcept;
  CRayTraceScene(const CRayTraceScene&) = delete;
  CRayTraceScene& operator=(const CRayTraceScene&) = delete;

  // Creates the process's ray-casting device now rather than at the first
  // Build. Safe to call from several threads and more than once. Throws
  // CCodeEx when the device cannot be created.
  static void InitDevice();

  // Releases the current scene, then builds a static scene (tuned for single
  // rays) of triangleCount triangles over vertexCount vertices: fill writes
  // every vertex and every triangle straight into the scene's buffers, then
  // the scene is committed. A scene of 0 triangles is valid and hit by
  // nothing; fill is then not called.
  // Throws CCodeEx "CRayTraceScene::Build: ..." when a corner id is not
  // below vertexCount, or when the ray caster reports an error; std::bad_alloc
  // when it runs out of memory. After a failure the object holds no scene.
  void Build(std::uint32_t vertexCount, std::uint32_t triangleCount, const FillFunction& fill);

  // Releases the scene; queries miss afterwards.
  void Release();

  // True between a successful Build and the next Release or Build.
  bool IsBuilt() const;
  // The triangle count of the built scene; 0 without a scene.
  std::uint32_t GetTrianglesNB() const { return m_triangles; }

  // The first triangle hit by origin + t * direction with tnear <= t <= tfar
  // (direction is not normalised, so t is in units of its length). Triangles
  // are hit from both sides; a negative tnear counts as 0. Without a scene
  // nothing is hit, nor by a ray the caster cannot trace: a coordinate that
  // is NaN or beyond 1.844e18 in magnitude, or a NaN distance.
  SHit Intersect(const std::array<float, 3>& origin, const std::array<float, 3>& direction,
                 float tnear, float tfar) const;

 private:
  struct SImpl;
  std::unique_ptr<SImpl> m_impl;
  std::uint32_t m_triangles = 0;
};

}  // namespace NTZR
