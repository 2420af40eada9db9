#pragma once

// The topology of an island as the seam tests judge it.
namespace NTZR {
class CSubMesh;
}

namespace NTZRTest {

// Euler characteristic (vertices - edges + triangles) plus the number of
// frontier loops: 2 for a disk or a sphere, and each handle takes 2 away.
int EulerPlusLoops(const NTZR::CSubMesh& island);

}  // namespace NTZRTest
