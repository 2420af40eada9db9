#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <stdexcept>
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

// Calls readLine(tag, in) for every line of an OBJ file from the shared mesh
// folder, with tag the line's first word and in the rest of the line in the
// "C" locale. A missing file throws std::runtime_error.
template <class ReadLine>
void ForEachObjLine(const std::string& fileName, ReadLine&& readLine) {
  const std::string path = std::string(TESSORA_MESH_DIR) + "/" + fileName;
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream in(line);
    in.imbue(std::locale::classic());
    std::string tag;
    in >> tag;
    readLine(tag, in);
  }
}

// Reads only the "v" and "f" lines of an OBJ file from the shared mesh folder:
// enough to feed real meshes to the build in tests. Face corners may carry
// "/vt/vn" parts, which are dropped; indices are 1-based or negative
// (relative to the vertices read so far) and become 0-based. A corner that is
// not a number, or 0, becomes an id past every vertex, so that the mesh
// build sees it as invalid input. A missing file throws std::runtime_error.
inline SObjSoup ReadObjSoup(const std::string& fileName) {
  SObjSoup soup;
  ForEachObjLine(fileName, [&soup](const std::string& tag, std::istringstream& in) {
    if (tag == "v") {
      double x = 0.0, y = 0.0, z = 0.0;
      in >> x >> y >> z;
      soup.positions.emplace_back(x, y, z);
    } else if (tag == "f") {
      NTZR::CMVector<4, std::uint32_t> corners;
      std::string corner;
      while (in >> corner) {
        const char* text = corner.c_str();
        char* end = nullptr;
        const long index = std::strtol(text, &end, 10);
        const long count = static_cast<long>(soup.positions.size());
        long zeroBased = -1;
        if (end != text && index > 0) zeroBased = index - 1;
        if (end != text && index < 0) zeroBased = count + index;
        corners.Append(zeroBased >= 0 ? static_cast<std::uint32_t>(zeroBased) : 0xFFFFFFF0u);
      }
      soup.polygons.push_back(corners);
    }
  });
  return soup;
}

// A polygon list written inline: {{0, 1, 2}, {2, 1, 3}}.
inline std::vector<NTZR::CMVector<4, std::uint32_t>> MakePolygons(
    const std::vector<std::vector<std::uint32_t>>& lists) {
  std::vector<NTZR::CMVector<4, std::uint32_t>> polygons;
  for (const auto& list : lists) {
    NTZR::CMVector<4, std::uint32_t> ids;
    for (std::uint32_t id : list) ids.Append(id);
    polygons.push_back(ids);
  }
  return polygons;
}

}  // namespace NTZRTest
