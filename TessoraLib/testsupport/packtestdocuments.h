#pragma once

// Documents for the packer's tests and benchmarks: separate patches, random
// star and L shapes, and the UV shells of a shared OBJ mesh.
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "value/cval.h"

namespace NTZRTest {

// The library's document made of separate flat squares (UVW = XYZ); square k
// has side sides[k] and stands on a row, 2 units apart.
void BuildSquares(NTZR::CTessora& lib, const std::vector<double>& sides);

// The library's document made of count islands on a grid, far apart:
// hexagons of random radii (star-shaped, often concave) and L shapes, of random
// sizes (fixed seed), with slanted sides that meet the packer's columns
// anywhere.
void BuildStarsAndLShapes(NTZR::CTessora& lib, int count);

// The library's document from a shared OBJ mesh whose islands are its UV
// shells: one document vertex per UV vertex placed at its UV (so XYZ = UVW and
// the 3D areas are the UV areas). Throws std::runtime_error when the file does
// not read.
void BuildUVShells(NTZR::CTessora& lib, const std::string& fileName);

// Puts every island into the root's tile "Tile_0_0"; returns the tile.
NTZR::CRef FillFirstTile(NTZR::CTessora& lib);

}  // namespace NTZRTest
