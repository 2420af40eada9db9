#pragma once

// Shared OBJ meshes cut along their own UV seams, for tests and benchmarks:
// the documents built from them have the mesh's UV charts as islands.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Beside this header: benchmarks reach it by relative path.
#include "objtestreader.h"

namespace NTZRTest {

// The texture-coordinate index of every polygon corner of a shared OBJ mesh
// ("f v/vt ..."), polygon by polygon in file order (-1 for a corner without
// one). A missing file throws std::runtime_error.
inline std::vector<std::vector<long>> ReadCornerUVIndices(const std::string& fileName) {
  std::vector<std::vector<long>> polygons;
  ForEachObjLine(fileName, [&polygons](const std::string& tag, std::istringstream& in) {
    if (tag != "f") return;
    polygons.emplace_back();
    std::string corner;
    while (in >> corner) {
      const std::size_t slash = corner.find('/');
      polygons.back().push_back(
          slash == std::string::npos ? -1 : std::strtol(corner.c_str() + slash + 1, nullptr, 10));
    }
  });
  return polygons;
}

// A shared OBJ mesh cut along its UV seams: every distinct (position,
// texture coordinate) pair of a corner becomes a vertex of its own.
inline SObjSoup CutAtUVSeams(const std::string& fileName) {
  const SObjSoup soup = ReadObjSoup(fileName);
  const std::vector<std::vector<long>> uvs = ReadCornerUVIndices(fileName);
  std::map<std::pair<std::uint32_t, long>, std::uint32_t> vertexOf;
  SObjSoup cut;
  for (std::size_t p = 0; p < soup.polygons.size(); ++p) {
    NTZR::CMVector<4, std::uint32_t> polygon;
    for (std::uint32_t k = 0; k < soup.polygons[p].size(); ++k) {
      const std::uint32_t v = soup.polygons[p][k];
      const auto [it, added] =
          vertexOf.try_emplace({v, uvs[p][k]}, static_cast<std::uint32_t>(cut.positions.size()));
      if (added) cut.positions.push_back(soup.positions[v]);
      polygon.Append(it->second);
    }
    cut.polygons.push_back(polygon);
  }
  return cut;
}

}  // namespace NTZRTest
