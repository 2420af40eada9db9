#pragma once

// A midpoint subdivision of OBJ soups that keeps a mirror symmetry, shared by
// the symmetry and ray-cast tests and benchmarks.
#include "testsupport/objtestreader.h"

namespace NTZRTest {

// Midpoint subdivision: each n-gon becomes n quads around its centre, each
// triangle four triangles. Midpoints of mirrored edges are exact mirrors, so
// a symmetry survives up to rounding of the centres.
SObjSoup SubdivideMidpoints(const SObjSoup& soup);

}  // namespace NTZRTest
