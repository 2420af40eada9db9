#pragma once

// A mesh for the element record tests: the element arrays with just enough
// building to lay out fixtures, and a log of the vertex change notifications.
#include <cstdint>
#include <vector>

#include "mesh/cmeshelements.h"
#include "testsupport/objtestreader.h"

namespace NTZRTest {

class CElementTestMesh : public NTZR::CMeshElements {
 public:
  struct SNotification {
    bool uv;
    std::uint32_t vertex;
    NTZR::CVector3 uvwBefore;  // what the vertex held when told
    NTZR::CVector3 xyzBefore;
  };

  std::uint32_t AddVert(const NTZR::CVector3& p);
  std::uint32_t AddEdge(std::uint32_t a, std::uint32_t b, std::uint32_t flags = 0);
  std::uint32_t AddTri(std::uint32_t e0, std::uint32_t e1, std::uint32_t e2,
                       std::uint32_t poly = NTZR::kNoID, std::uint32_t flags = 0);

  // The edge joining a and b in either direction, made a -> b when missing.
  std::uint32_t EdgeBetween(std::uint32_t a, std::uint32_t b, std::uint32_t flags = 0);

  // A triangle with corners (a, b, c), reusing existing edges.
  std::uint32_t AddTriByVerts(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                              std::uint32_t flags = 0);

  // A polygon record over the given sides, without triangles.
  std::uint32_t AddPolygon(const std::vector<std::uint32_t>& sides);

  // A polygon over the corner loop, split into the fan from corner 0; the
  // fan's diagonals are new interior edges.
  std::uint32_t AddFanPolygon(const std::vector<std::uint32_t>& corners,
                              std::uint32_t triFlags = 0);

  void RefreshAdjacency();

  void OnVertUVChanged(std::uint32_t vertex) override { Notify(true, vertex); }
  void OnVertXYZChanged(std::uint32_t vertex) override { Notify(false, vertex); }

  std::vector<SNotification> notifications;

 private:
  void Notify(bool uv, std::uint32_t vertex);
};

// The OBJ file's polygons as fans, with the vertex rings sorted.
void BuildFromObj(CElementTestMesh& mesh, const SObjPolygons& obj, bool refresh = true);

// A grid of columns x rows unit quads in the plane z = 0, counter-clockwise
// seen from +z; vertex (i, j) has id j * (columns + 1) + i, and quad (i, j),
// added row by row, is split by the diagonal from its corner (i, j).
void BuildGrid(CElementTestMesh& mesh, std::uint32_t columns, std::uint32_t rows);

}  // namespace NTZRTest
