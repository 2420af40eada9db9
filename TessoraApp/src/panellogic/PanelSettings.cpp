#include "panellogic/PanelSettings.h"

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmeshgroup.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CAppVars.h"

namespace {

constexpr const char* kRootGroup = "RootGroup";

// True when some group of the document's group tree, the root included,
// is selected and is a tile (wantTile) or an island group (not wantTile).
// "TopoStable.Selected" is read only for the groups of the wanted kind.
bool HasSelectedGroupOfKind(bool wantTile) {
  NTZR::CMultiMeshUV& mesh = GetHostApp().GetLib().GetMesh();
  if (!mesh.Exists(kRootGroup)) return false;
  bool found = false;
  NTZR::CSubMeshGroup::ForEachGroup(mesh.Get(kRootGroup), -1, [&](NTZR::CRef group) {
    if (found || group->GetBoolByPath("IsTile") != wantTile) return;
    found = NTZR::IsTopoStableSelected(*group);
  });
  return found;
}

}  // namespace

bool HasActiveIslandSelection() {
  CApp& app = GetHostApp();
  return app.GetEditMode().IsElementMode(CEditMode::ELEMENT_ISLAND) &&
         app.GetLib().GetMesh().HasVisibleSelectedIslands();
}

SLayoutSelection ReadLayoutSelection() {
  // Every flag before anything is posted: a group flag of the wrong type
  // then leaves the pending combination as it was.
  return {HasSelectedGroupOfKind(true), HasSelectedGroupOfKind(false), HasActiveIslandSelection()};
}

SPanelSettings ReadPanelSettings() {
  CApp& app = GetHostApp();
  return {app.GetPrefs(), app.GetVars(), app.GetEditMode(), {}};
}

SPanelSettings ReadPackSettings() {
  // The selection first: a group flag of the wrong type then stops the
  // request before the preferences are read, as it always did.
  const SLayoutSelection selection = ReadLayoutSelection();
  CApp& app = GetHostApp();
  return {app.GetPrefs(), app.GetVars(), app.GetEditMode(), selection};
}
