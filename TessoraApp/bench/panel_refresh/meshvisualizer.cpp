// The mesh visualizer rebuilding its drawing from a published mesh of a
// million triangles with a colour per vertex, per edge end and per triangle,
// no labels.
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "feature/FeatureIds.h"
#include "mesh/cmultimeshuv.h"
#include "panel_refresh/refreshcases.h"

namespace {

constexpr int kTriangles = 1000000;

// The product scatters neighbouring indices over the lower 24 bits, while the top byte is FF for
// every entry: index 0 gives FF000000 and index 1 gives FF9E3779. The cast keeps the low 32 bits.
std::vector<int> Colours(std::size_t count) {
  std::vector<int> colours(count);
  for (std::size_t i = 0; i < count; ++i)
    colours[i] = static_cast<int>(0xFF000000u | (i * 2654435761u >> 8));
  return colours;
}

PANEL_REFRESH_CASE("mesh visualizer", [](int runs) {
  NTZRAppTest::CPanelWorld world;
  NTZRPanelRefresh::LoadGeneratedIslands(world, kTriangles, 1);
  NTZR::CMultiMeshUV& mesh = world.App().GetLib().GetMesh();
  mesh.Add("VertColors", NTZR::NewVal(Colours(mesh.GetVertsNB())));
  // The edge count is widened before it is doubled, so the product is not formed in 32 bits.
  mesh.Add("EdgeColors", NTZR::NewVal(Colours(2 * std::size_t{mesh.GetEdgesNB()})));
  mesh.Add("TriColors", NTZR::NewVal(Colours(mesh.GetTrisNB())));
  NTZR::CRef changes = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  changes->Add("LibOutputName", NTZR::NewVal(std::string("MeshDebug")));
  changes->Add("LibOutput", world.App().GetLib().Get("Mesh"));
  // The count is read from the mesh because the grid is rounded: one island of 707 by 707 quads
  // has 999,698 triangles, not the million asked for.
  const std::string document = std::to_string(mesh.GetTrisNB()) + " triangles, colours";
  NTZRPanelRefresh::PrintRefresh(
      "published mesh rebuilt", document,
      NTZRPanelRefresh::MedianRefreshMilliseconds(
          NTZRPanelRefresh::PanelOf(world, TZRID_CUSTOM_SKELETON_MESH_VISUALIZER_UI), changes,
          runs),
      100.0);
});

}  // namespace
