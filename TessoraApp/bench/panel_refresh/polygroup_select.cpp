// The file-data selection dialog's refresh refills its four lists from the
// document: on a generated 1M-triangle document whose polygons carry 100
// objects, 20 materials, 1000 smoothing groups and 100 OBJ groups.
#include <string>
#include <vector>

#include <wx/frame.h>

#include "layoutpanels/CFeaturePolyGroupSelect.h"
#include "panel_refresh/refreshcases.h"

namespace {

// Numbered from 0, so that the names run as far as the ids Cycle gives for the same count: Object0
// to Object99 beside ids 0 to 99.
std::vector<std::string> Names(const std::string& stem, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(stem + std::to_string(i));
  return names;
}

// Polygon p gets p modulo count.
std::vector<int> Cycle(std::size_t polygons, int count) {
  std::vector<int> ids(polygons);
  // With a count of 100, polygon 1234 gets id 34. Neighbouring polygons thus fall into different
  // groups, and no group is one unbroken run.
  for (std::size_t p = 0; p < polygons; ++p) ids[p] = static_cast<int>(p % count);
  return ids;
}

// The id lists are sized by the mesh's polygon count, so the document must be loaded before this
// is called.
void AddFileData(NTZR::CMultiMeshUV& mesh) {
  const std::size_t polygons = mesh.GetPolysNB();
  mesh.Add("ObjectsNames", NTZR::NewVal(Names("Object", 100)));
  mesh.Add("ObjectsPolyIDs", NTZR::NewVal(Cycle(polygons, 100)));
  mesh.Add("MaterialsNames", NTZR::NewVal(Names("Material", 20)));
  mesh.Add("MaterialsPolyIDs", NTZR::NewVal(Cycle(polygons, 20)));
  mesh.Add("SmoothingGroupsPolyIDs", NTZR::NewVal(Cycle(polygons, 1000)));
  NTZR::CRef groups = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  // These groups are stored the other way round, each listing its member polygons instead of each
  // polygon carrying an id. Group7 holds 7, 107, 207 and so on, so every polygon is in exactly one
  // group.
  for (int g = 0; g < 100; ++g) {
    std::vector<int> members;
    for (std::size_t p = g; p < polygons; p += 100) members.push_back(static_cast<int>(p));
    groups->Add("Group" + std::to_string(g), NTZR::NewVal(members));
  }
  mesh.Add("PolyGroups", groups);
}

PANEL_REFRESH_CASE("File data selection dialog", [](int runs) {
  NTZRAppTest::CPanelWorld world;
  NTZRPanelRefresh::LoadGeneratedIslands(world, 1000000, 1000);
  AddFileData(world.Mesh());
  auto* parent = new wxFrame(nullptr, wxID_ANY, "panel_refresh");
  CFeature& dialog = NTZRPanelRefresh::PanelOf(world, CFeaturePolyGroupSelect::FEATURE_ID);
  // Built once, outside the timing; the figure covers the refreshes alone.
  dialog.BuildUI(parent, CFeaturePolyGroupSelect::FEATURE_ID, 3, wxDefaultSize, "File data");
  const double milliseconds = NTZRPanelRefresh::MedianRefreshMilliseconds(
      dialog, NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE), runs);
  NTZRPanelRefresh::PrintRefresh("the four lists refilled", "1M triangles, file data", milliseconds,
                                 100.0);
  parent->Destroy();
});

}  // namespace
