/*
 * Generates polygon soups of a chosen size, each straining mesh building in its own way. Every
 * function fills the positions and the polygons' corner ids of a fresh soup and returns it,
 * sharing no state with the others. The ids index positions directly, so the order in which
 * vertices are appended must match the id arithmetic.
 */
#include "testsupport/hostilesoups.h"

#include <cmath>
#include <numbers>

namespace NTZRTest {

using NTZR::CVector3;

SPolygonSoup MakeFanAroundOneVertex(std::uint32_t triangles) {
  SPolygonSoup soup;
  soup.positions.reserve(triangles + 1);
  soup.positions.emplace_back(0.0, 0.0, 0.0);
  for (std::uint32_t i = 0; i < triangles; ++i) {
    // The leading 2.0 keeps the whole product in double, so i / triangles is no integer division.
    const double angle = 2.0 * std::numbers::pi * i / triangles;
    soup.positions.emplace_back(std::cos(angle), std::sin(angle), 0.0);
  }
  soup.polygons.resize(triangles);
  for (std::uint32_t i = 0; i < triangles; ++i) {
    NTZR::CMVector<4, std::uint32_t>& ids = soup.polygons[i];
    ids.Resize(3);
    ids[0] = 0;
    ids[1] = 1 + i;
    // The modulo closes the disc: with 4 triangles the last one is (0, 4, 1).
    ids[2] = 1 + (i + 1) % triangles;
  }
  return soup;
}

SPolygonSoup MakeUnconnectedTriangles(std::uint32_t count) {
  SPolygonSoup soup;
  // Widened before use so that the product cannot wrap at 32 bits.
  soup.positions.reserve(3 * std::size_t(count));
  soup.polygons.resize(count);
  for (std::uint32_t t = 0; t < count; ++t) {
    const double x = 2.0 * t;
    soup.positions.emplace_back(x, 0.0, 0.0);
    soup.positions.emplace_back(x + 1.0, 0.0, 0.0);
    soup.positions.emplace_back(x, 1.0, 0.0);
    NTZR::CMVector<4, std::uint32_t>& ids = soup.polygons[t];
    ids.Resize(3);
    for (std::uint32_t k = 0; k < 3; ++k) ids[k] = 3 * t + k;
  }
  return soup;
}

SPolygonSoup MakeConvexPolygon(std::uint32_t corners, double radius) {
  SPolygonSoup soup;
  soup.positions.reserve(corners);
  soup.polygons.resize(1);
  soup.polygons[0].Resize(corners);
  for (std::uint32_t i = 0; i < corners; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / corners;
    soup.positions.emplace_back(radius * std::cos(angle), radius * std::sin(angle), 0.0);
    // Corner ids follow the order of the positions, so the polygon runs counter-clockwise for a
    // positive radius.
    soup.polygons[0][i] = i;
  }
  return soup;
}

SPolygonSoup MakeRepeatedTriangle(std::uint32_t count) {
  SPolygonSoup soup;
  soup.positions = {CVector3(0.0, 0.0, 0.0), CVector3(1.0, 0.0, 0.0), CVector3(0.0, 1.0, 0.0)};
  soup.polygons.resize(count);
  for (NTZR::CMVector<4, std::uint32_t>& ids : soup.polygons) {
    ids.Resize(3);
    ids[0] = 0;
    ids[1] = 1;
    ids[2] = 2;
  }
  return soup;
}

SPolygonSoup MakePolygonOverThreeVertices(std::uint32_t corners) {
  SPolygonSoup soup;
  soup.positions = {CVector3(0.0, 0.0, 0.0), CVector3(1.0, 0.0, 0.0), CVector3(0.0, 1.0, 0.0)};
  soup.polygons.resize(1);
  soup.polygons[0].Resize(corners);
  // When corners leaves remainder 1 by 3, as 4 does (0, 1, 2, 0), the closing edge joins vertex 0
  // to itself.
  for (std::uint32_t i = 0; i < corners; ++i) soup.polygons[0][i] = i % 3;
  return soup;
}

}  // namespace NTZRTest
