/*
 * Fills a library's mesh with flat islands for packing: squares, random hexagons and L shapes, or
 * the UV polygons of a file. Each builder gathers positions and loops of vertex ids and hands them
 * to BuildFromPolygons. Filling the tile comes after a build, since it lists the islands the mesh
 * has at that moment.
 */
#include "testsupport/packtestdocuments.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <stdexcept>
#include <utility>

#include "engine/cmeshio.h"
#include "io/objfile.h"
#include "mesh/cmultimeshuv.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "value/cprogress.h"

namespace NTZRTest {

void BuildSquares(NTZR::CTessora& lib, const std::vector<double>& sides) {
  std::vector<NTZR::CVector3> positions;
  std::vector<std::vector<std::uint32_t>> quads;
  double x = 0.0;
  for (const double s : sides) {
    const auto first = static_cast<std::uint32_t>(positions.size());
    positions.insert(positions.end(), {{x, 0, 0}, {x + s, 0, 0}, {x + s, s, 0}, {x, s, 0}});
    quads.push_back({first, first + 1, first + 2, first + 3});
    // The gap lies between facing sides: sides 1 and 3 cover x from 0 to 1 and from 3 to 6.
    x += s + 2.0;
  }
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, positions, MakePolygons(quads));
}

void BuildStarsAndLShapes(NTZR::CTessora& lib, int count) {
  // All shapes draw from this one generator, a hexagon seven times and an L once, so a draw added
  // or moved changes every shape after it.
  std::mt19937 random(271828);
  std::uniform_real_distribution<double> size(0.1, 0.5);
  std::uniform_real_distribution<double> jitter(0.6, 1.0);
  std::vector<NTZR::CVector3> positions;
  std::vector<std::vector<std::uint32_t>> polygons;
  // Rounding the root up gives a nearly square grid: 10 shapes make 4 per row, and shape 9 stands
  // in column 1 of row 2, at (2, 4).
  const int perRow = static_cast<int>(std::ceil(std::sqrt(count)));
  for (int k = 0; k < count; ++k) {
    const double x = 2.0 * (k % perRow);
    const double y = 2.0 * (k / perRow);
    const double s = size(random);
    const auto first = static_cast<std::uint32_t>(positions.size());
    std::vector<std::uint32_t> polygon;
    // Shapes 3, 7, 11 and so on are L shapes, whose arms are 0.4 of their side thick. No shape
    // reaches further than 0.5 from its grid point, so those in neighbouring cells stay at least 1
    // apart.
    if (k % 4 == 3) {
      const double t = s * 0.4;
      for (const auto& [u, v] :
           std::vector<std::pair<double, double>>{{0, 0}, {s, 0}, {s, t}, {t, t}, {t, s}, {0, s}}) {
        positions.emplace_back(x + u, y + v, 0.0);
      }
    } else {
      for (int i = 0; i < 6; ++i) {
        const double angle = i * std::numbers::pi / 3.0;
        const double r = s * jitter(random);
        positions.emplace_back(x + r * std::cos(angle), y + r * std::sin(angle), 0.0);
      }
    }
    for (std::uint32_t i = 0; i < 6; ++i) polygon.push_back(first + i);
    polygons.push_back(polygon);
  }
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, positions, NTZRTest::MakePolygons(polygons));
}

void BuildUVShells(NTZR::CTessora& lib, const std::string& fileName) {
  NTZR::CMeshIO record;
  const int code = ReadOBJ(record, MeshPath(fileName));
  if (code != 0) throw std::runtime_error("cannot read " + fileName);
  const NTZR::CMeshIO::CUVSet& uvs = record.GetUVSet(0);
  std::vector<NTZR::CVector3> positions;
  // One position is made per UV entry in the same order, so the ids in UVPolygons fit without
  // renumbering.
  for (const NTZR::CVector3& uvw : uvs.UVW) positions.emplace_back(uvw.x, uvw.y, 0.0);
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, positions, uvs.UVPolygons);
}

NTZR::CRef FillFirstTile(NTZR::CTessora& lib) {
  NTZR::CRef tile = lib.GetMesh().Get("RootGroup")->Get("Children.Tile_0_0");
  std::vector<int>& ids = tile->GetIntsRefByPath("IslandIDs");
  // Ids already in the tile are dropped first, so a second call lists no island twice.
  ids.clear();
  for (std::uint32_t i = 0; i < lib.GetMesh().GetIslandsNB(); ++i)
    ids.push_back(static_cast<int>(i));
  return tile;
}

}  // namespace NTZRTest
