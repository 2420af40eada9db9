/*
 * Cuts a mesh where its texture coordinates part. The file is read twice, once for positions and
 * corner ids and once for the texture index of each corner, and the two results are matched by
 * polygon and corner number, so both readers must keep every "f" line and corner in file order.
 */
#include "testsupport/objuvseams.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>

namespace NTZRTest {

std::vector<std::vector<long>> ReadCornerUVIndices(const std::string& fileName) {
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

SObjSoup CutAtUVSeams(const std::string& fileName) {
  const SObjSoup soup = ReadObjSoup(fileName);
  const std::vector<std::vector<long>> uvs = ReadCornerUVIndices(fileName);
  std::map<std::pair<std::uint32_t, long>, std::uint32_t> vertexOf;
  SObjSoup cut;
  for (std::size_t p = 0; p < soup.polygons.size(); ++p) {
    NTZR::CMVector<4, std::uint32_t> polygon;
    for (std::uint32_t k = 0; k < soup.polygons[p].size(); ++k) {
      const std::uint32_t v = soup.polygons[p][k];
      // The id offered is the current position count, used only if the pair is new: corners 3/1
      // and 3/2 make two vertices at one place, and a second 3/1 reuses the first.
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
