#pragma once

// Meshes that are not clean closed surfaces, made in code for the unfold
// tests and bench: the kinds of input that scans and broken models bring
// (many small holes, duplicate faces and non-manifold edges, faces wound
// both ways), each small enough for a fast test.
#include <cstdint>

#include "testsupport/objtestreader.h"

namespace NTZRTest {

// A unit latitude/longitude sphere of sides x rings cells (the poles closed
// in fans) with holeCount one-cell holes drawn at random away from the poles,
// no two sharing a vertex. openAlongMeridian cuts it from pole to pole at
// longitude 0 (the seam vertices doubled), as a pelt cut opens it: the
// result is a disk with holeCount holes; without the cut it is a sphere
// whose longest frontier loop is one of the holes.
SObjSoup SphereWithHoles(std::uint32_t holeCount, bool openAlongMeridian, std::uint32_t sides = 64,
                         std::uint32_t rings = 40);

// A bumpy square sheet of quads with holeCount one-quad holes on a regular
// pattern (every third row and column), no two touching.
SObjSoup DiskWithHoles(std::uint32_t holeCount);

// A hemisphere in which every 17th polygon is listed twice and every 23rd
// quad carries a fin (a triangle on one of its edges standing out of the
// surface), so that edges have three or more faces: the import must heal it.
SObjSoup HemisphereWithDuplicatesAndFins();

// A saddle-shaped sheet of cells x cells quads whose faces are wound both
// ways: a band of columns and every seventh face elsewhere run clockwise,
// a minority of about a third.
SObjSoup SheetWithMixedOrientation(std::uint32_t cells);

}  // namespace NTZRTest
