#pragma once

// Documents and checks shared by the packer's tests and benchmark: documents
// of separate patches, documents whose islands are the UV shells of a shared
// OBJ mesh, and an exact overlap and spacing check between island outlines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "../mesh/objtestreader.h"
#include "engine/cprogress.h"
#include "engine/ctessora.h"
#include "io/cmeshio.h"
#include "io/objfile.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "mesh/cvertexuv.h"
#include "unfold/ngeomtools_segments.h"

namespace NTZRTest {

// The library's document made of separate flat squares (UVW = XYZ); square k
// has side sides[k] and stands on a row, 2 units apart.
inline void BuildSquares(NTZR::CTessora& lib, const std::vector<double>& sides) {
  std::vector<NTZR::CVector3> positions;
  std::vector<std::vector<std::uint32_t>> quads;
  double x = 0.0;
  for (const double s : sides) {
    const auto first = static_cast<std::uint32_t>(positions.size());
    positions.insert(positions.end(), {{x, 0, 0}, {x + s, 0, 0}, {x + s, s, 0}, {x, s, 0}});
    quads.push_back({first, first + 1, first + 2, first + 3});
    x += s + 2.0;
  }
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, positions, MakePolygons(quads));
}

// The library's document from a shared OBJ mesh whose islands are its UV
// shells: one document vertex per UV vertex placed at its UV (so XYZ = UVW and
// the 3D areas are the UV areas). Throws std::runtime_error when the file does
// not read.
inline void BuildUVShells(NTZR::CTessora& lib, const std::string& fileName) {
  NTZR::CMeshIO record;
  const int code = NTZR::ReadOBJ(record, std::string(TESSORA_MESH_DIR) + "/" + fileName);
  if (code != 0) throw std::runtime_error("cannot read " + fileName);
  const NTZR::CMeshIO::CUVSet& uvs = record.GetUVSet(0);
  std::vector<NTZR::CVector3> positions;
  for (const NTZR::CVector3& uvw : uvs.UVW) positions.emplace_back(uvw.x, uvw.y, 0.0);
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, positions, uvs.UVPolygons);
}

// Puts every island into the root's tile "Tile_0_0"; returns the tile.
inline NTZR::CRef FillFirstTile(NTZR::CTessora& lib) {
  NTZR::CRef tile = lib.GetMesh().Get("RootGroup")->Get("Children.Tile_0_0");
  std::vector<int>& ids = tile->GetIntsRefByPath("IslandIDs");
  ids.clear();
  for (std::uint32_t i = 0; i < lib.GetMesh().GetIslandsNB(); ++i)
    ids.push_back(static_cast<int>(i));
  return tile;
}

using CSegments = std::vector<std::pair<NTZR::CVector2, NTZR::CVector2>>;

// The UV border edges of an island.
inline CSegments IslandBorder(const NTZR::CSubMesh& island) {
  CSegments segments;
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const NTZR::CEdgeUV& edge = island.GetEdge(e);
    if ((edge.GetProperties() & NTZR::CEdgeUV::FRONTIER_MASK) == 0) continue;
    segments.emplace_back(edge.GetVert(0).GetUVW().GetXY(), edge.GetVert(1).GetUVW().GetXY());
  }
  return segments;
}

inline double PointSegmentDistance(const NTZR::CVector2& p, const NTZR::CVector2& a,
                                   const NTZR::CVector2& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Even-odd test of p against closed border loops.
inline bool IsInside(const NTZR::CVector2& p, const CSegments& border) {
  bool inside = false;
  for (const auto& [a, b] : border) {
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) {
      inside = !inside;
    }
  }
  return inside;
}

// What the outline check found over all pairs of islands.
struct SOutlineCheck {
  int Crossings = 0;     // border segments of two islands that touch or cross
  int Containments = 0;  // an island's corner inside another island
  double MinDistance = std::numeric_limits<double>::max();
};

// Compares the UV borders of every pair of islands (those whose boxes come
// closer than reach only, for the distance).
inline SOutlineCheck CheckOutlines(const NTZR::CMultiMeshUV& mesh, double reach) {
  const std::uint32_t n = mesh.GetIslandsNB();
  std::vector<CSegments> borders(n);
  std::vector<NTZR::CBox2D> boxes(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    borders[i] = IslandBorder(mesh.GetIsland(i));
    for (const auto& [a, b] : borders[i]) {
      boxes[i].Extend(a);
      boxes[i].Extend(b);
    }
  }
  SOutlineCheck check;
  for (std::uint32_t i = 0; i < n; ++i) {
    for (std::uint32_t j = i + 1; j < n; ++j) {
      NTZR::CBox2D grown = boxes[i];
      grown.Inflate(reach);
      if (!grown.Intersects(boxes[j])) continue;
      for (const auto& [a, b] : borders[i]) {
        for (const auto& [c, d] : borders[j]) {
          NTZR::CVector2 point;
          if (NTZR::NGeomTools::IntersectSegments2D(a, b, c, d, point) >= 0) ++check.Crossings;
          check.MinDistance = std::min(
              {check.MinDistance, PointSegmentDistance(a, c, d), PointSegmentDistance(c, a, b)});
        }
      }
      if (!borders[i].empty() && IsInside(borders[i][0].first, borders[j])) ++check.Containments;
      if (!borders[j].empty() && IsInside(borders[j][0].first, borders[i])) ++check.Containments;
    }
  }
  return check;
}

}  // namespace NTZRTest
