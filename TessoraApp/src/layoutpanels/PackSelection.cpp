#include "layoutpanels/PackSelection.h"

#include <cmath>

#include <wx/string.h>
#include <wx/window.h>

#include "feature/CAppHost.h"
#include "feature/CEditMode.h"
#include "feature/CFeature.h"
#include "feature/CTZRPanel.h"
#include "layoutpanels/PackParams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "panellogic/PanelSettings.h"
#include "shell/CApp.h"
#include "value/ctable.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

constexpr std::int64_t kParallelIslands = 512;
constexpr const char* kRootGroup = "RootGroup";
constexpr const char* kPackPath = "TopoStable.Pack";

bool IsIslandMode() { return GetHostApp().GetEditMode().IsElementMode(CEditMode::ELEMENT_ISLAND); }

// An owner's own packing table (null when it has none); the first owner
// without one adds one empty table.
void TakePackTable(const CRef* pack, bool& emptyAdded, std::vector<CRef>& tables) {
  if (pack != nullptr) {
    tables.push_back(*pack);
  } else if (!emptyAdded) {
    tables.push_back(CRef(new CVal(CVal::TYPE_TABLE)));
    emptyAdded = true;
  }
}

// The document's islands as stored, island i being entry i: the refreshes
// read every island after every request, and CMultiMeshUV::GetIsland
// refreshes the island's derived values on each call (or, for writing,
// marks the document as written), which they neither need nor can afford.
// Read the table once per walk.
const NTZR::CTable& GetStoredIslands() {
  return GetHostApp().GetLib().GetMesh().GetTableByPath("Islands");
}

const NTZR::CSubMesh& GetStoredIsland(const NTZR::CTable& islands, std::uint32_t i) {
  return static_cast<const NTZR::CSubMesh&>(*islands.At(i));
}

}  // namespace

const CRef* FindPackEntry(const CVal& owner, std::string_view path) {
  const CVal* node = &owner;
  for (;;) {
    // Children not made yet are all at their defaults, which hold no pack
    // entry; reading the table would make them (from several threads).
    if (!node->IsTable() || node->HasDeferredChildren()) return nullptr;
    const std::size_t dot = path.find('.');
    const NTZR::CTable& table = node->GetTableNoRefresh();
    const int index = table.Find(path.substr(0, dot));
    if (index < 0) return nullptr;
    const CRef& entry = table.At(static_cast<std::size_t>(index));
    if (dot == std::string_view::npos) return &entry;
    node = entry.Get();
    path.remove_prefix(dot + 1);
  }
}

std::vector<SVisibleIsland> CollectVisibleIslands() {
  const NTZR::CTable& islands = GetStoredIslands();
  const auto count = static_cast<std::int64_t>(islands.Size());
  std::vector<SVisibleIsland> visible(static_cast<std::size_t>(count));
  // Each island's tables lie elsewhere in memory, and the lookups only read
  // (they refresh nothing): the cores wait for memory side by side.
#pragma omp parallel for schedule(static) if (count >= kParallelIslands)
  for (std::int64_t i = 0; i < count; ++i) {
    const auto id = static_cast<std::uint32_t>(i);
    const NTZR::CSubMesh& island = GetStoredIsland(islands, id);
    if (!island.HasProperty(NTZR::CSubMesh::PROPERTY_VISIBLE)) continue;
    visible[id] = {id, &islands.At(id), FindPackEntry(island, kPackPath),
                   island.HasProperty(NTZR::CSubMesh::PROPERTY_SELECTED)};
  }
  std::erase_if(visible, [](const SVisibleIsland& island) { return island.island == nullptr; });
  return visible;
}

std::vector<std::uint32_t> CollectIslandModeSelection() {
  CApp& app = GetHostApp();
  std::vector<std::uint32_t> islands;
  if (IsIslandMode()) app.GetLib().GetMesh().GetIslandIDs(islands, true, true, false);
  return islands;
}

SPackSelection CollectPackSelection() {
  return CollectPackSelection(IsIslandMode() ? CollectVisibleIslands()
                                             : std::vector<SVisibleIsland>());
}

SPackSelection CollectPackSelection(const std::vector<SVisibleIsland>& visible) {
  NTZR::CMultiMeshUV& mesh = GetHostApp().GetLib().GetMesh();
  SPackSelection selection;
  bool emptyAdded = false;
  if (IsIslandMode()) {
    // The islands GetIslandIDs gives with the selected and visible filters.
    for (const SVisibleIsland& island : visible) {
      if (!island.selected) continue;
      selection.islands.push_back(island.id);
      TakePackTable(island.pack, emptyAdded, selection.packTables);
    }
  }
  if (mesh.Exists(kRootGroup)) {
    NTZR::CSubMeshGroup::ForEachGroup(mesh.Get(kRootGroup), -1, [&](CRef group) {
      if (!NTZR::IsTopoStableSelected(*group)) return;
      if (group->GetBoolByPath("IsTile")) {
        selection.tileSelected = true;
      } else {
        selection.normalGroupSelected = true;
      }
      selection.groups.push_back(std::move(group));
    });
  }
  for (const CRef& group : selection.groups) {
    TakePackTable(FindPackEntry(*group, kPackPath), emptyAdded, selection.packTables);
  }
  return selection;
}

void ShowPackSelectionTitle(CFeature& panel, const char* title, const SPackSelection& selection) {
  if (panel.m_windows.empty()) return;
  auto* titled = dynamic_cast<CTZRPanel*>(panel.m_windows.front()->GetParent());
  if (titled == nullptr) return;
  titled->SetTitle(selection.IsEmpty()
                       ? wxString::Format("%s [Global]", title)
                       : wxString::Format("%s [%zu islands] [%zu groups]", title,
                                          selection.islands.size(), selection.groups.size()));
}

std::vector<std::uint32_t> CollectDensityIslands() {
  std::vector<std::uint32_t> islands;
  GetHostApp().GetLib().GetMesh().GetIslandIDs(islands, HasActiveIslandSelection(), true, true);
  return islands;
}

SIslandAreas SumIslandAreas(const std::vector<std::uint32_t>& islands) {
  const NTZR::CMultiMeshUV& mesh = GetHostApp().GetLib().GetMesh();
  SIslandAreas sums;
  for (const std::uint32_t id : islands) {
    const NTZR::CSubMesh& island = mesh.GetIsland(id);
    sums.uv += island.GetDoubleByPath("AreaUV");
    sums.space += island.GetDoubleByPath("Area3D");
  }
  return sums;
}

double PickTexelDensity() {
  const SIslandAreas sums = SumIslandAreas(CollectDensityIslands());
  return std::sqrt(sums.uv / (sums.space == 0.0 ? 1.0 : sums.space));
}
