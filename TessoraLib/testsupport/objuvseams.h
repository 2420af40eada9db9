#pragma once

// Shared OBJ meshes cut along their own UV seams, for tests and benchmarks:
// the documents built from them have the mesh's UV charts as islands.
#include <string>
#include <vector>

#include "testsupport/objtestreader.h"

namespace NTZRTest {

// The texture-coordinate index of every polygon corner of a shared OBJ mesh
// ("f v/vt ..."), polygon by polygon in file order (-1 for a corner without
// one). A missing file throws std::runtime_error.
std::vector<std::vector<long>> ReadCornerUVIndices(const std::string& fileName);

// A shared OBJ mesh cut along its UV seams: every distinct (position,
// texture coordinate) pair of a corner becomes a vertex of its own.
SObjSoup CutAtUVSeams(const std::string& fileName);

}  // namespace NTZRTest
