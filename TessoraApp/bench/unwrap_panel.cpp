// Figures of the Unwrap and Seams panels' main roads: the combined Unwrap
// (unfold, distribute, pack as one request) and Cut with the live re-unfold,
// on stanford_bunny.obj and armadillo.obj cut into islands along a grid of
// boxes, each run through the panel and the request runner against the same
// tasks handed to the library directly; the ratio shows what the panel, the
// command registry and the request hand-over add. Each run is undone before
// the next. A third figure issues the panel's recorded requests through the
// registry and the runner alone, to tell the panel's share from the runner's.
// Needs a display for the toolkit (run under xvfb-run -a).
// Usage: unwrap_panel [runs per figure, default 3]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/ctriuv.h"
#include "support/appids.h"
#include "support/panelbench.h"
#include "support/panelworld.h"
#include "value/cbox3d.h"

namespace {

using namespace NTZRPanelBench;
using NTZRAppTest::CPanelWorld;
using NTZRAppTest::AppIds::kEdgeMode;

constexpr int kCellsPerSide = 4;

// The grid cell of a point in the box, kCellsPerSide along each axis.
int CellOf(const NTZR::CVector3& point, const NTZR::CBox3D& box) {
  int cell = 0;
  const double minimum[3] = {box.GetCorner(0).x, box.GetCorner(0).y, box.GetCorner(0).z};
  const NTZR::CVector3 size = box.GetSize();
  const double extent[3] = {size.x, size.y, size.z};
  const double coordinate[3] = {point.x, point.y, point.z};
  for (int axis = 0; axis < 3; ++axis) {
    int index = int(std::floor((coordinate[axis] - minimum[axis]) / extent[axis] * kCellsPerSide));
    cell = cell * kCellsPerSide + std::clamp(index, 0, kCellsPerSide - 1);
  }
  return cell;
}

// Every edge between two triangles of different cells: cut, these make one
// island per cell and connected piece.
std::vector<int> GridSeams(const NTZR::CMultiMeshUV& mesh) {
  NTZR::CBox3D box;
  mesh.GetIslandsBBox(box, true, false);
  std::vector<int> seams;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const NTZR::CEdgeUV& edge = mesh.GetEdge(e);
    if (edge.GetTrisNB() != 2) continue;
    if (CellOf(edge.GetTri(0).GetCentroid(true), box) !=
        CellOf(edge.GetTri(1).GetCentroid(true), box)) {
      seams.push_back(int(e));
    }
  }
  return seams;
}

// An edge whose two triangles are in one island and on no seam.
int FindInnerEdge(const NTZR::CMultiMeshUV& mesh) {
  constexpr std::uint32_t kSeamBits =
      NTZR::CEdgeUV::PROPERTY_FRONTIER | NTZR::CEdgeUV::PROPERTY_OPENING;
  for (std::uint32_t e = mesh.GetEdgesNB() / 2; e < mesh.GetEdgesNB(); ++e) {
    if ((mesh.GetEdge(e).GetProperties() & kSeamBits) == 0) return int(e);
  }
  return -1;
}

void MeasureMesh(const std::string& file, int runs) {
  CPanelWorld world;
  world.Load(file, false);
  if (world.Mesh().GetTrisNB() == 0) {
    std::fprintf(stderr, "unwrap_panel: %s could not be loaded\n", file.c_str());
    std::exit(1);
  }
  const std::vector<int> seams = GridSeams(world.Mesh());
  NTZR::CVal cut(NTZR::CVal::TYPE_TABLE);
  cut.Add("PrimType", NTZR::NewVal("Edge"));
  cut.Add("IDs", NTZR::NewVal(seams));
  world.World().RunCommand(TZRID_CMD_CUT, cut);
  world.SetElementMode(kEdgeMode);
  world.SelectEdges({});
  // The first unfold gives every island its UVs; from then on Unfold with
  // nothing selected or hovered takes the combined road.
  world.Press(TZRID_CUSTOM_UNWRAP_UI, TZRID_UNFOLD_UI);
  std::printf("%s: %u triangles, %zu seam edges, %u islands\n", file.c_str(),
              world.Mesh().GetTrisNB(), seams.size(), world.Mesh().GetIslandsNB());

  Print("Unwrap (unfold+distr.+pack)", file,
        Measure(world, TZRID_CUSTOM_UNWRAP_UI, TZRID_UNFOLD_UI, runs));
  world.SetVar("Vars.LiveCut", NTZR::NewVal(1));
  world.Viewport().hovered[kEdgeMode] = FindInnerEdge(world.Mesh());
  Print("Cut + live unfold", file, Measure(world, TZRID_CUSTOM_SEAMS_UI, TZRID_CUT_UI, runs));
}

}  // namespace

int main(int argc, char** argv) {
  return NTZRPanelBench::RunBench(argc, argv, "unwrap_panel", "",
                                  {"stanford_bunny.obj", "armadillo.obj"}, MeasureMesh);
}
