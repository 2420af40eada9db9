/*
 * Checks ray casting against small hand-placed triangle sets, where each expected primitive and
 * distance can be worked out by hand. BuildLayers stacks unit triangles at chosen heights, and
 * most tests shoot vertical rays through them and compare the SHit that Intersect returns. A scene
 * is filled through a callback that Build hands its vertex and triangle buffers, and can be
 * queried before, after or without a successful Build. The later tests cover rebuilding, a failing
 * Build, moves, non-finite or out-of-range input and the thread's floating-point mode.
 */
#include "platform/raytracescene.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <pmmintrin.h>
#endif

#include "value/cex.h"

namespace {

using NTZR::CRayTraceScene;
using Point = std::array<float, 3>;

constexpr float kFar = std::numeric_limits<float>::max();
// Distances are compared within this absolute tolerance. A miss returns the far distance itself,
// so even kFar passes EXPECT_NEAR with a difference of 0.
constexpr float kTolerance = 1e-6f;

// Unit right triangles in the planes z = height, each (0,0)-(1,0)-(0,1) in x
// and y, built in the given order: triangle k is primitive k.
CRayTraceScene BuildLayers(const std::vector<float>& heights) {
  CRayTraceScene scene;
  const auto layers = static_cast<std::uint32_t>(heights.size());
  // Build takes the vertex count first, then the triangle count. Layers share no corners, so two
  // layers ask for 6 vertices and 2 triangles.
  scene.Build(3 * layers, layers, [&](auto vertices, auto triangles) {
    for (std::uint32_t k = 0; k < layers; ++k) {
      const float z = heights[k];
      vertices[3 * k] = {0, 0, z, 0};
      vertices[3 * k + 1] = {1, 0, z, 0};
      vertices[3 * k + 2] = {0, 1, z, 0};
      // Layer 1 names vertices 3, 4 and 5, the three written just above.
      triangles[k] = {{3 * k, 3 * k + 1, 3 * k + 2}};
    }
  });
  return scene;
}

TEST(RayTraceScene, WithoutTrianglesEveryRayMissesAndKeepsItsFarDistance) {
  const Point origin{0.25f, 0.25f, 5.0f};
  const Point down{0, 0, -1};

  CRayTraceScene never;
  EXPECT_FALSE(never.IsBuilt());
  CRayTraceScene::SHit hit = never.Intersect(origin, down, 0.0f, kFar);
  EXPECT_EQ(hit.primitive, CRayTraceScene::kNoHit);
  EXPECT_EQ(hit.distance, kFar);

  CRayTraceScene empty;
  bool filled = false;
  // With vertices but no triangles the callback is not run, yet the scene counts as built, unlike
  // the one above that never saw a Build.
  empty.Build(3, 0, [&](auto, auto) { filled = true; });
  EXPECT_FALSE(filled);
  EXPECT_TRUE(empty.IsBuilt());
  EXPECT_EQ(empty.GetTrianglesNB(), 0u);
  // A far distance other than kFar shows that a miss hands back the caller's value, not a fixed
  // maximum.
  hit = empty.Intersect(origin, down, 0.0f, 7.5f);
  EXPECT_EQ(hit.primitive, CRayTraceScene::kNoHit);
  EXPECT_EQ(hit.distance, 7.5f);
}

TEST(RayTraceScene, ReportsTheFirstHitByPrimitiveNumberWithinNearAndFar) {
  // Built out of height order, so the nearest hit is not the first
  // triangle of the buffer.
  const CRayTraceScene scene = BuildLayers({1.0f, 3.0f, 2.0f});
  ASSERT_EQ(scene.GetTrianglesNB(), 3u);
  // x + y = 0.5 is below 1, so vertical rays from here pass inside each layer. From z = 4 the
  // layers at 1, 3 and 2 lie at distances 3, 1 and 2, which makes primitive 1 the nearest.
  const Point above{0.25f, 0.25f, 4.0f};
  const Point below{0.25f, 0.25f, 0.0f};
  struct SCase {
    const char* what;
    Point origin;
    Point direction;
    float tnear;
    float tfar;
    // Misses are written as -1 in the table, so these cases also rely on kNoHit having that value.
    std::int32_t primitive;
    float distance;
  };
  const SCase cases[] = {
      {"from above", above, {0, 0, -1}, 0.0f, kFar, 1, 1.0f},
      {"from below: triangles are hit from both sides", below, {0, 0, 1}, 0.0f, kFar, 0, 1.0f},
      // t is measured in lengths of the direction as given.
      {"longer direction", above, {0, 0, -4}, 0.0f, kFar, 1, 0.25f},
      {"near skips the first layer", above, {0, 0, -1}, 1.5f, kFar, 2, 2.0f},
      {"far ends before the first layer", above, {0, 0, -1}, 0.0f, 0.5f, -1, 0.5f},
      {"hit exactly at far counts", above, {0, 0, -1}, 0.0f, 1.0f, 1, 1.0f},
      {"pointing away", above, {0, 0, 1}, 0.0f, kFar, -1, kFar},
      {"beside the triangles", {0.75f, 0.75f, 4.0f}, {0, 0, -1}, 0.0f, kFar, -1, kFar},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CRayTraceScene::SHit hit = scene.Intersect(c.origin, c.direction, c.tnear, c.tfar);
    EXPECT_EQ(hit.primitive, c.primitive);
    EXPECT_NEAR(hit.distance, c.distance, kTolerance);
  }
}

TEST(RayTraceScene, ARayStartingOnATriangleSkipsItWithASmallNear) {
  // The ray starts in the plane of primitive 0, at distance 0, so a near of 1e-5 drops that hit
  // and leaves primitive 1, one unit below.
  const CRayTraceScene scene = BuildLayers({0.0f, -1.0f});
  const Point onTop{0.2f, 0.3f, 0.0f};
  CRayTraceScene::SHit hit = scene.Intersect(onTop, {0, 0, -1}, 1e-5f, kFar);
  EXPECT_EQ(hit.primitive, 1);
  EXPECT_NEAR(hit.distance, 1.0f, kTolerance);
  // Going up there is no other layer, so any hit here would be the starting triangle itself.
  hit = scene.Intersect(onTop, {0.1f, 0.2f, 1.0f}, 1e-5f, kFar);
  EXPECT_EQ(hit.primitive, CRayTraceScene::kNoHit);
}

TEST(RayTraceScene, ABuildReplacesTheSceneAndAFailedBuildLeavesNone) {
  CRayTraceScene scene = BuildLayers({1.0f});
  const Point above{0.25f, 0.25f, 4.0f};
  ASSERT_EQ(scene.Intersect(above, {0, 0, -1}, 0.0f, kFar).primitive, 0);

  scene = BuildLayers({-1.0f, 2.0f});
  CRayTraceScene::SHit hit = scene.Intersect(above, {0, 0, -1}, 0.0f, kFar);
  // From z = 4 the new layer at 2 is met after 2 units; the old one at 1 would have given
  // primitive 0 at distance 3.
  EXPECT_EQ(hit.primitive, 1);
  EXPECT_NEAR(hit.distance, 2.0f, kTolerance);

  // A corner past the vertex buffer would be read while rays are cast.
  try {
    scene.Build(3, 1, [](auto vertices, auto triangles) {
      for (auto& vertex : vertices) vertex = {0, 0, 0, 0};
      // Three vertices allow indices 0 to 2, so 3 is the first one out of range.
      triangles[0] = {{0, 1, 3}};
    });
    FAIL() << "a corner past the vertices was accepted";
  } catch (const NTZR::CCodeEx& ex) {
    EXPECT_NE(ex.GetMessage().find("CRayTraceScene::Build: triangle 0 names vertex 3 of 3"),
              std::string::npos)
        << ex.GetMessage();
  }
  // The two layers built earlier are gone too: a failed Build does not fall back to the previous
  // scene.
  EXPECT_FALSE(scene.IsBuilt());
  EXPECT_EQ(scene.GetTrianglesNB(), 0u);
  EXPECT_EQ(scene.Intersect(above, {0, 0, -1}, 0.0f, kFar).primitive, CRayTraceScene::kNoHit);

  // A moved-from scene is empty; the moved-to one answers.
  CRayTraceScene moved = BuildLayers({1.0f});
  CRayTraceScene target(std::move(moved));
  EXPECT_EQ(target.Intersect(above, {0, 0, -1}, 0.0f, kFar).primitive, 0);
  EXPECT_EQ(moved.Intersect(above, {0, 0, -1}, 0.0f, kFar).primitive, CRayTraceScene::kNoHit);
}

TEST(RayTraceScene, RaysAndTrianglesTheCasterCannotTakeAreLeftOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  CRayTraceScene scene;
  // Triangle 0 has a NaN corner, triangle 1 one far beyond the caster's
  // range; triangle 2 is the unit triangle at z = 1.
  scene.Build(9, 3, [&](auto vertices, auto triangles) {
    // Triangle 1 spans the ray's x and y at z = 3, so if it were kept it would be hit first, at
    // distance 1.
    const float corners[9][3] = {{0, 0, 2}, {1, 0, 2}, {nan, 1, 2},    //
                                 {0, 0, 3}, {1, 0, 3}, {0, 1e30f, 3},  //
                                 {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    for (std::uint32_t v = 0; v < 9; ++v)
      vertices[v] = {corners[v][0], corners[v][1], corners[v][2], 0};
    for (std::uint32_t t = 0; t < 3; ++t) triangles[t] = {{3 * t, 3 * t + 1, 3 * t + 2}};
  });
  const Point above{0.25f, 0.25f, 4.0f};
  CRayTraceScene::SHit hit = scene.Intersect(above, {0, 0, -1}, 0.0f, kFar);
  // Leaving triangles out does not renumber the rest: the good one is still primitive 2.
  EXPECT_EQ(hit.primitive, 2);
  EXPECT_NEAR(hit.distance, 3.0f, kTolerance);

  struct SCase {
    const char* what;
    Point origin;
    Point direction;
    float tnear;
  };
  const SCase cases[] = {
      {"NaN origin", {nan, 0.25f, 4.0f}, {0, 0, -1}, 0.0f},
      {"NaN direction", above, {0, nan, -1}, 0.0f},
      {"infinite direction", above, {0, 0, -std::numeric_limits<float>::infinity()}, 0.0f},
      {"origin beyond range", {0.25f, 0.25f, 1e19f}, {0, 0, -1}, 0.0f},
      {"NaN near distance", above, {0, 0, -1}, nan},
      {"zero direction", above, {0, 0, 0}, 0.0f},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The good triangle is 3 units below the point above, well within 9, so the cases starting
    // there miss because of their bad direction or near distance, not for want of reach.
    hit = scene.Intersect(c.origin, c.direction, c.tnear, 9.0f);
    EXPECT_EQ(hit.primitive, CRayTraceScene::kNoHit);
    EXPECT_EQ(hit.distance, 9.0f);
  }

  // A near distance below 0 would start the segment behind the origin: the
  // triangle behind is not hit.
  hit = scene.Intersect({0.25f, 0.25f, 0.5f}, {0, 0, 1}, -1.0f, kFar);
  EXPECT_EQ(hit.primitive, 2);
  EXPECT_NEAR(hit.distance, 0.5f, kTolerance);
  // The triangle at z = 1 lies at t = -0.5, inside the range -1 to 0.75 as given, so only a near
  // distance raised to 0 makes this a miss.
  hit = scene.Intersect({0.25f, 0.25f, 1.5f}, {0, 0, 1}, -1.0f, 0.75f);
  EXPECT_EQ(hit.primitive, CRayTraceScene::kNoHit);
}

#if defined(__x86_64__) || defined(__i386__)
TEST(RayTraceScene, AQueryLeavesTheThreadsFloatingPointModeAsItFoundIt) {
  const CRayTraceScene scene = BuildLayers({1.0f});
  const unsigned before = _mm_getcsr();
  // Both modes must be off at the start, or the denormal check at the end would fail whatever the
  // query did.
  ASSERT_EQ(before & (_MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON), 0u);
  EXPECT_EQ(scene.Intersect({0.25f, 0.25f, 4.0f}, {0, 0, -1}, 0.0f, kFar).primitive, 0);
  // The whole register is compared, so the sticky exception flags must come back unchanged as well
  // as the mode bits.
  EXPECT_EQ(_mm_getcsr(), before);
  // Denormal arithmetic still works after a query.
  volatile double tiny = 1e-310;
  // 1e-310 is already below the smallest normal double, about 2.2e-308, so with either mode left
  // on the product would be 0. The volatile keeps the multiplication at run time.
  EXPECT_GT(tiny * 0.5, 0.0);
}
#endif

}  // namespace
