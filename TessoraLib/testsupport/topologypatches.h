#pragma once

// Patches of known topology for the topology copy and island group tests and
// the topology copy bench: triangle grids (with a diagonal flipped to change
// the connectivity but not the counts), closed boxes and tori, placed copies
// of them, and the library's document built from such a soup.
#include <cstdint>
#include <functional>

#include "testsupport/objtestreader.h"
#include "value/cvector3.h"

namespace NTZR {
class CTessora;
}

namespace NTZRTest {

// A cells x cells grid of unit squares in z = 0, each split into the
// triangles (a, b, c) and (a, c, d) of its corners a (i, j), b (i + 1, j),
// c (i + 1, j + 1), d (i, j + 1); triangles 2 q and 2 q + 1 come from
// square q = j cells + i.
SObjSoup TrianglePatch(std::uint32_t cells);

// The same patch with the diagonal of square q turned: (a, b, d), (b, c, d).
// The vertex, edge and triangle counts stay; two vertex degrees change.
SObjSoup FlipDiagonal(const SObjSoup& patch, std::uint32_t square);

// The closed unit cube of six quads, corners at 0 and 1.
SObjSoup ClosedCube();

// A closed torus of around x around quads (radii 2 and 0.5), vertex (i, j)
// numbered j around + i.
SObjSoup ClosedTorus(std::uint32_t around, std::uint32_t across);

// Appends patch to into, each position mapped through place.
void AppendPlaced(SObjSoup& into, const SObjSoup& patch,
                  const std::function<NTZR::CVector3(const NTZR::CVector3&)>& place);

// The library's document built from soup (UVW = XYZ), every island listed in
// the root group as an import lists them.
void BuildLibraryDocument(NTZR::CTessora& lib, const SObjSoup& soup);

}  // namespace NTZRTest
