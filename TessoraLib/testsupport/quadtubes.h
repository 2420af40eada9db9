#pragma once

// Quad meshes made in code for the loop and ring walks: a torus (every vertex
// regular, every loop closed) and an open cylinder (rings close around it).
#include <cstdint>

#include "testsupport/objtestreader.h"

namespace NTZRTest {

// A torus of around x across quads: quad (i, j) runs from ring i to ring
// i + 1 (around the hole) and from j to j + 1 (around the tube), both
// wrapping. Vertex (i, j) has id i * across + j. Major radius 3, minor 1.
SObjSoup QuadTorus(std::uint32_t around, std::uint32_t across);

// An open cylinder of radius 1 with around quads per row and rows rows, along
// z from 0 to rows. Vertex (row r, column c) has id r * around + c.
SObjSoup QuadCylinder(std::uint32_t around, std::uint32_t rows);

}  // namespace NTZRTest
