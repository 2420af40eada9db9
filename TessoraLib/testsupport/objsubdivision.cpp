/*
 * Splits each polygon of a soup once into smaller faces. Old corners keep their ids because the
 * positions start as a copy of the input; edge midpoints and centres are appended behind them. A
 * lookup by edge lets neighbouring faces share a midpoint, so the finer mesh stays joined where
 * the input was.
 */
#include "testsupport/objsubdivision.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <utility>

namespace NTZRTest {

SObjSoup SubdivideMidpoints(const SObjSoup& soup) {
  SObjSoup finer;
  finer.positions = soup.positions;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> middles;
  const auto middle = [&](std::uint32_t a, std::uint32_t b) {
    // The smaller id comes first, so an edge walked from 5 to 2 by one face and from 2 to 5 by its
    // neighbour finds the same entry.
    const auto key = std::make_pair(std::min(a, b), std::max(a, b));
    const auto found = middles.find(key);
    if (found != middles.end()) return found->second;
    finer.positions.push_back((soup.positions[a] + soup.positions[b]) * 0.5);
    const auto id = static_cast<std::uint32_t>(finer.positions.size() - 1);
    middles.emplace(key, id);
    return id;
  };
  const auto add = [&finer](std::initializer_list<std::uint32_t> ids) {
    NTZR::CMVector<4, std::uint32_t> polygon;
    for (std::uint32_t id : ids) polygon.Append(id);
    finer.polygons.push_back(polygon);
  };
  for (const auto& polygon : soup.polygons) {
    const std::uint32_t n = polygon.size();
    std::vector<std::uint32_t> mids(n);
    for (std::uint32_t i = 0; i < n; ++i) mids[i] = middle(polygon[i], polygon[(i + 1) % n]);
    if (n == 3) {
      add({polygon[0], mids[0], mids[2]});
      add({mids[0], polygon[1], mids[1]});
      add({mids[2], mids[1], polygon[2]});
      add({mids[0], mids[1], mids[2]});
      continue;
    }
    NTZR::CVector3 centre;
    for (std::uint32_t i = 0; i < n; ++i) centre += soup.positions[polygon[i]];
    finer.positions.push_back(centre / static_cast<double>(n));
    const auto c = static_cast<std::uint32_t>(finer.positions.size() - 1);
    // The last id is the middle of the edge that ends at corner i: for n = 4 and i = 0 it is
    // mids[3].
    for (std::uint32_t i = 0; i < n; ++i) add({polygon[i], mids[i], c, mids[(i + n - 1) % n]});
  }
  return finer;
}

}  // namespace NTZRTest
