#pragma once

// An exact overlap and spacing check between the UV outlines of a document's
// islands, for the packer's tests.
#include <limits>

#include "mesh/cmultimeshuv.h"

namespace NTZRTest {

// What the outline check found over all pairs of islands.
struct SOutlineCheck {
  int Crossings = 0;     // pairs of border segments of two islands that properly cross
  int Touchings = 0;     // pairs that meet without crossing (an end on the other, collinear)
  int Containments = 0;  // ordered island pairs with a point of the first strictly inside
                         // the second
  double MinDistance = std::numeric_limits<double>::max();  // between the borders of two islands
};

// Compares the UV borders of every two islands whose boxes come closer than
// reach (a grid of the boxes finds them): crossings and touchings by the exact
// segment tests, containment by edge midpoints and triangle centroids, and
// the smallest distance between borders. Islands farther apart than reach
// count as at least reach apart and are not measured.
SOutlineCheck CheckOutlines(const NTZR::CMultiMeshUV& mesh, double reach);

}  // namespace NTZRTest
