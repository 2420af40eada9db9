#pragma once

// Polygon soups that drive mesh building into its worst cases: a vertex of
// huge valence, a huge polygon, one triangle repeated, a huge polygon over
// three vertices. Shared by the building tests (which check the result) and
// the mesh benchmark (which times them).
#include <cstdint>
#include <vector>

#include "mesh/cmvector.h"
#include "value/cvector3.h"

namespace NTZRTest {

struct SPolygonSoup {
  std::vector<NTZR::CVector3> positions;
  std::vector<NTZR::CMVector<4, std::uint32_t>> polygons;
};

// `triangles` triangles around vertex 0, a closed disc in the XY plane:
// triangle i is (0, 1 + i, 1 + (i + 1) % triangles).
SPolygonSoup MakeFanAroundOneVertex(std::uint32_t triangles);

// One convex polygon: `corners` corners counter-clockwise on a circle of
// the given radius in the XY plane.
SPolygonSoup MakeConvexPolygon(std::uint32_t corners, double radius);

// `count` unconnected unit right triangles side by side along X, each with
// corners of its own: triangle t is (3t, 3t + 1, 3t + 2), at x = 2t.
SPolygonSoup MakeUnconnectedTriangles(std::uint32_t count);

// The triangle (0, 1, 2) given `count` times.
SPolygonSoup MakeRepeatedTriangle(std::uint32_t count);

// One polygon of `corners` corners cycling over the three vertices of a
// triangle: 0, 1, 2, 0, 1, 2, ...
SPolygonSoup MakePolygonOverThreeVertices(std::uint32_t corners);

}  // namespace NTZRTest
