#include "unfold/islandselfoverlap.h"

#include <cmath>

#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "mesh/csubmesh.h"
#include "mesh/ctrigrid.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "value/cbox2d.h"
#include "value/cvector2.h"

namespace NTZR {

namespace {

using STriangle2D = std::array<CVector2, 3>;

// Above the depth by which an unfolded layout misses a contact it means:
// the two sides of a seam across a flat plate, which meet exactly in 3D,
// come out of the unfold lying over each other by about 3e-8 of the
// island's extent. Far below any triangle a layout means to keep, and far
// below what a texel can show.
constexpr double kTouchTolerance = 1e-6;

// About two triangles per grid cell keeps the bins short on any island size.
std::uint32_t CellsPerSide(std::size_t triangles) {
  return static_cast<std::uint32_t>(std::sqrt(triangles / 2.0)) + 1;
}

STriangle2D UVCorners(const CTriUV& tri) {
  return {tri.GetVert(0).GetUVW().GetXY(), tri.GetVert(1).GetUVW().GetXY(),
          tri.GetVert(2).GetUVW().GetXY()};
}

double Distance(const CVector2& a, const CVector2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Shrinks t about its incentre so that each edge moves in by inset. False
// when its inradius is not above inset; a triangle with a corner that is
// not a finite number is left as it is.
bool InsetTriangle(STriangle2D& t, double inset) {
  const double a = Distance(t[1], t[2]);
  const double b = Distance(t[2], t[0]);
  const double c = Distance(t[0], t[1]);
  const double perimeter = a + b + c;
  const double twiceArea =
      std::abs((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x));
  if (!std::isfinite(perimeter)) return true;
  const double inradius = twiceArea / perimeter;
  if (!(inradius > inset)) return false;
  const CVector2 centre((a * t[0].x + b * t[1].x + c * t[2].x) / perimeter,
                        (a * t[0].y + b * t[1].y + c * t[2].y) / perimeter);
  const double keep = (inradius - inset) / inradius;
  for (CVector2& p : t)
    p = CVector2(centre.x + keep * (p.x - centre.x), centre.y + keep * (p.y - centre.y));
  return true;
}

CBox2D UVExtent(const CSubMesh& island) {
  CBox2D box;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    for (const CVector2& corner : UVCorners(island.GetTri(t))) box.Extend(corner);
  }
  return box;
}

}  // namespace

bool OverlapsItselfBeyondTouching(const CSubMesh& island) {
  const std::unordered_set<std::uint32_t> found =
      NGeomTools::FindOverlappedTris(island, false, CellsPerSide(island.GetTrisNB()));
  if (found.empty()) return false;
  // Both triangles of an overlapping pair are among those found, so the
  // tolerant test needs no others.
  // UVs that are not finite numbers leave no extent to scale by.
  const double extent = UVExtent(island).GetMaxExtent();
  const double inset = std::isfinite(extent) ? kTouchTolerance * extent : 0.0;
  std::vector<STriangle2D> kept;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const CTriUV& tri = island.GetTri(t);
    if (found.count(tri.GetID()) == 0) continue;
    STriangle2D corners = UVCorners(tri);
    if (InsetTriangle(corners, inset)) kept.push_back(corners);
  }
  return NGeomTools::AnyTrianglesOverlap2D(kept, CellsPerSide(kept.size()));
}

}  // namespace NTZR
