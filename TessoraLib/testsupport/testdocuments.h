#pragma once

// Documents built in code for the tests: from polygon lists, from the shared
// OBJ meshes, as grids, or with islands laid out by hand; and the library
// object's document from a shared mesh.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "testsupport/objtestreader.h"
#include "value/cval.h"
#include "value/cvector3.h"

namespace NTZR {
class CTessora;
}

namespace NTZRTest {

inline NTZR::CMultiMeshUV& MeshOf(const NTZR::CRef& ref) {
  return static_cast<NTZR::CMultiMeshUV&>(*ref);
}

// A document from polygons given as vertex lists, each triangulated as a fan
// from its first corner; UVW starts equal to XYZ.
NTZR::CRef BuildDocument(const std::vector<NTZR::CVector3>& positions,
                         const std::vector<std::vector<std::uint32_t>>& polygons, bool fillHoles);

// A document through the document's own polygon build (its triangulation,
// hole filling and flags), UVW = XYZ.
std::unique_ptr<NTZR::CMultiMeshUV> BuildDocument(
    const std::vector<NTZR::CVector3>& positions,
    const std::vector<std::vector<std::uint32_t>>& polygons);

// A shared mesh file through the document's own polygon build (UVW = XYZ).
std::unique_ptr<NTZR::CMultiMeshUV> LoadDocument(const std::string& fileName);

// The quads of an n x n grid whose vertex (i, j) has id j (n + 1) + i, quad
// (i, j) being number j n + i; the listed quads are left out.
std::vector<std::vector<std::uint32_t>> GridQuads(std::uint32_t n,
                                                  const std::vector<std::uint32_t>& holes = {});

// The vertices (i, j, height(i, j)) of that grid, i and j from 0 to n.
std::vector<NTZR::CVector3> GridPositions(
    std::uint32_t n, const std::function<double(std::uint32_t, std::uint32_t)>& height);

// A grid of 3 x 2 quads, vertex (row r, column c) at (c, r, height(c)) with id
// 4 r + c, polygon (r, c) with id 3 r + c, and apart from it one flat quad on
// vertices 12 to 15: two islands.
SObjSoup GridAndLoneQuad(const std::function<double(int)>& height);

// A flat n x n grid of unit quads in the plane z = 0, numbered as GridQuads
// numbers them, fanned from each quad's first corner.
NTZR::CRef BuildGrid(std::uint32_t n);

// The same grid through the document's own polygon build.
std::unique_ptr<NTZR::CMultiMeshUV> BuildQuadGrid(std::uint32_t n);

// Four quads around a square hole of side 2 inside a square of side 4, the
// hole filled or not.
NTZR::CRef BuildRing(bool fillHoles);

// Builds mesh from an OBJ soup as the document build takes it.
void BuildSoup(NTZR::CMultiMeshUV& mesh, const SObjSoup& soup);

// A document built from an OBJ soup.
NTZR::CRef BuildSoupDocument(const SObjSoup& soup);

// A document built from a shared OBJ mesh as the document build takes it.
NTZR::CRef BuildObjDocument(const std::string& fileName);

// Builds the library's document from a shared OBJ mesh.
void BuildDocument(NTZR::CTessora& lib, const std::string& fileName);

// Imports a shared mesh file (any format the import task reads, with its
// UVs) into the library's document, as the program opens it. Throws
// std::runtime_error with the first line of the task's error.
void ImportDocument(NTZR::CTessora& lib, const std::string& fileName);

// Files the document mesh itself as UV set "map1" and makes it the current set.
void MakeDocumentMeshTheCurrentUVSet(NTZR::CTessora& lib);

// A document whose records are built from fan-triangulated polygons and whose
// islands are laid out from given triangle groups, numbered the way the
// island rebuild numbers them: each element on its first meeting, in the
// group's triangle order.
// The islands of mesh that have not made their value children yet.
std::uint32_t CountIslandsWithDeferredChildren(const NTZR::CMultiMeshUV& mesh);

class CHandBuiltDocument : public NTZR::CMultiMeshUV {
 public:
  CHandBuiltDocument() : NTZR::CMultiMeshUV(nullptr) {}

  void BuildPolygons(const std::vector<NTZR::CVector3>& positions,
                     const std::vector<std::vector<std::uint32_t>>& polygons);
  void LayOutIslands(const std::vector<std::vector<std::uint32_t>>& groups);
};

}  // namespace NTZRTest
