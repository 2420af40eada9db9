#pragma once

// A small reader of the shared OBJ meshes for tests and benchmarks: only the
// "v" and "f" lines, enough to feed real meshes to the document build.
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/cmvector.h"
#include "value/cvector3.h"

namespace NTZRTest {

// The positions and polygons of an OBJ file, as the mesh build takes them.
struct SObjSoup {
  std::vector<NTZR::CVector3> positions;
  std::vector<NTZR::CMVector<4, std::uint32_t>> polygons;
};

// Positions and polygon corner loops (0-based) of an OBJ file.
struct SObjPolygons {
  std::vector<NTZR::CVector3> positions;
  std::vector<std::vector<std::uint32_t>> polygons;
};

// Calls readLine(tag, in) for every line of an OBJ file from the shared mesh
// folder, with tag the line's first word and in the rest of the line in the
// "C" locale. A missing file throws std::runtime_error.
void ForEachObjLine(const std::string& fileName,
                    const std::function<void(const std::string&, std::istringstream&)>& readLine);

// Reads only the "v" and "f" lines of an OBJ file from the shared mesh folder.
// Face corners may carry "/vt/vn" parts, which are dropped; indices are
// 1-based or negative (relative to the vertices read so far) and become
// 0-based. A corner that is not a number, or 0, becomes an id past every
// vertex, so that the mesh build sees it as invalid input. A missing file
// throws std::runtime_error.
SObjSoup ReadObjSoup(const std::string& fileName);

// The same file as plain corner loops.
SObjPolygons ReadObjPolygons(const std::string& fileName);

// A polygon list written inline: {{0, 1, 2}, {2, 1, 3}}.
std::vector<NTZR::CMVector<4, std::uint32_t>> MakePolygons(
    const std::vector<std::vector<std::uint32_t>>& lists);

}  // namespace NTZRTest
