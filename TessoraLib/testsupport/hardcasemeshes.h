#pragma once

// Meshes made in code for the cases the shared meshes lack: a closed surface
// of high genus, many small holes, duplicate faces and non-manifold edges,
// mixed orientation. Shared by the seam tests and the automatic-seam bench.
#include <cstdint>
#include <string>

#include "testsupport/objtestreader.h"

namespace NTZRTest {

// A closed plate of thickness 1 over a (2 holes + 1) x (2 holes + 1) grid of
// unit cells, cell (i, j) a square through-hole when i and j are both odd:
// genus holes^2. Each cell is cellQuads x cellQuads quads on the top and the
// bottom; walls and rim are one quad high. Consistently oriented, outward.
SObjSoup HolePlate(std::uint32_t holes, std::uint32_t cellQuads);

// A unit sphere of rings x segments quads (triangle fans at the poles) with
// holes quads left out, no two of them sharing a vertex: genus 0 with holes
// frontier loops. Throws std::invalid_argument when the sphere has too few
// quads for that many holes.
SObjSoup SphereWithHoles(std::uint32_t rings, std::uint32_t segments, std::uint32_t holes);

// A gently waved square of cells x cells quads with holes quads left out, no
// two of them sharing a vertex. Throws std::invalid_argument when the square
// has too few quads for that many holes.
SObjSoup DiskWithHoles(std::uint32_t cells, std::uint32_t holes);

// A waved square of cells x cells quads where every seventh quad is given
// twice and every ninth square gets a fin: a triangle standing on its first
// side, so that side has three triangles.
SObjSoup DuplicatesAndFins(std::uint32_t cells);

// The sphere of SphereWithHoles without holes, every third quad (and every
// third pole triangle) wound the other way.
SObjSoup MixedOrientationSphere(std::uint32_t rings, std::uint32_t segments);

// The hard cases of the automatic seams at the sizes the seam tests and bench
// use, by name: "hole_plate_g100", "sphere_300_holes", "disk_1000_holes",
// "duplicates_fins", "mixed_orientation". Throws std::invalid_argument for
// another name.
inline constexpr const char* kHardCaseNames[] = {"hole_plate_g100", "sphere_300_holes",
                                                 "disk_1000_holes", "duplicates_fins",
                                                 "mixed_orientation"};
SObjSoup HardCase(const std::string& name);

}  // namespace NTZRTest
