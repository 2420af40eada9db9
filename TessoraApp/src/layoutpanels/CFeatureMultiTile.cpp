/*
 * Lets the user set how many columns and rows of UV tiles the root group has and which notation
 * the tile ids use. The counts are shown through binders that read the library, while an edit
 * takes another path: a spin event becomes one island-group command, and the fields show whatever
 * the library then holds. The notation needs no handler here, because its radios are bound to a
 * preference path. The children must be registered before BuildUI, which creates controls for the
 * same ids.
 */
#include "layoutpanels/CFeatureMultiTile.h"

#include <string>

#include <wx/sizer.h>
#include <wx/spinctrl.h>

#include "engine/editingparams.h"
#include "feature/CBinder.h"
#include "feature/CTZRCtrlInt.h"
#include "feature/FeatureIds.h"
#include "shell/CApp.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

// The fields and OnSpinEvent share these limits, so a count beyond them is dropped even if it did
// not come from the field.
constexpr int kMaxColumns = 10;
constexpr int kMaxRows = 1000;
constexpr int kFieldWidth = 50;

constexpr const char* kTilePath = "Lib.Mesh.RootGroup.TopoStable.";
constexpr const char* kTileIdPath = "Prefs.Viewport.TileIDDisplay";

// The library's count, 1 while there is no document.
int ReadCount(const char* key) {
  // For "NU" the path is "Lib.Mesh.RootGroup.TopoStable.NU"; the prefix has to keep its trailing
  // dot.
  const std::string path = std::string(kTilePath) + key;
  return GetHostApp().Exists(path) ? GetHostApp().GetIntByPath(path) : 1;
}

// Shows the library's count; writing is the panel's request, not a set.
CRef NewCountBinder(const char* key) {
  // The lambda keeps the pointer, not a copy of the text, so key must outlive the binder; string
  // literals do.
  return CRef(new CCustomBinder(
      CVal::TYPE_INT, [key](CCustomBinder& binder) { binder.GetIntRef() = ReadCount(key); },
      nullptr));
}

}  // namespace

CFeatureMultiTile::CFeatureMultiTile() {
  m_longName = "MultiTile";
  m_help =
      "The UV space can hold a grid of tiles: set its number of columns and rows. Tile ids are "
      "shown by the UDIM convention (1001 + u + 10 v), by _u_v whose indexes start from 0, or "
      "by _U_V whose indexes start from 1.";
  // Created as an int because OnDataChanged writes to it through an int reference.
  Add("NV", NTZR::NewVal(0));
  AddBoundInteger(TZRID_MULTI_TILE_NBU_UI, "TZRID_MULTI_TILE_NBU_UI", NewCountBinder("NU"),
                  "UV Multi-tile Column Count", "Number of columns of the tile grid.", 1,
                  kMaxColumns, 1, kMaxColumns);
  AddBoundInteger(TZRID_MULTI_TILE_NBV_UI, "TZRID_MULTI_TILE_NBV_UI", NewCountBinder("NV"),
                  "UV Multi-tile Row Count", "Number of rows of the tile grid.", 1, kMaxRows, 1,
                  kMaxRows);
  struct SRadio {
    int id;
    const char* idName;
    const char* label;
    const char* reference;
    const char* help;
  };
  // The three radios test one preference against different references, so at most one of them is
  // on.
  const SRadio radios[] = {
      {TZRID_SWITCH_TILE_ID_DISPLAY_UDIM_UI, "TZRID_SWITCH_TILE_ID_DISPLAY_UDIM_UI",
       "UDIM Tile Display mode", "UDim", "Show tile ids by the UDIM convention."},
      {TZRID_SWITCH_TILE_ID_DISPLAY_U0_V0_UI, "TZRID_SWITCH_TILE_ID_DISPLAY_U0_V0_UI",
       "_u_v Tile Display mode", "_u_v",
       "Show tile ids by the _u_v convention, whose indexes start from 0."},
      {TZRID_SWITCH_TILE_ID_DISPLAY_U1_V1_UI, "TZRID_SWITCH_TILE_ID_DISPLAY_U1_V1_UI",
       "_U_V Tile Display mode", "_U_V",
       "Show tile ids by the _U_V convention, whose indexes start from 1."},
  };
  for (const SRadio& radio : radios) {
    AddRadio(radio.id, radio.idName,
             CRef(new CBinder(kTileIdPath, CVal(std::string(radio.reference)))), radio.label, "",
             radio.help, -1, -1);
  }
}

wxWindow* CFeatureMultiTile::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                     const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* counts = new wxBoxSizer(wxVERTICAL);
  counts->Add(NewCtrlInt(window, TZRID_MULTI_TILE_NBU_UI, wxSize(kFieldWidth, -1)), 1,
              wxEXPAND | wxBOTTOM, m_itemBorder);
  counts->Add(NewCtrlInt(window, TZRID_MULTI_TILE_NBV_UI, wxSize(kFieldWidth, -1)), 1, wxEXPAND);
  auto* lowerCase = new wxBoxSizer(wxVERTICAL);
  lowerCase->Add(NewButton(window, TZRID_SWITCH_TILE_ID_DISPLAY_U0_V0_UI, "_u_v"), 1, wxEXPAND);
  lowerCase->Add(NewButton(window, TZRID_SWITCH_TILE_ID_DISPLAY_U1_V1_UI, "_U_V"), 1, wxEXPAND);
  auto* conventions = new wxBoxSizer(wxHORIZONTAL);
  conventions->Add(NewButton(window, TZRID_SWITCH_TILE_ID_DISPLAY_UDIM_UI, "UDIM"), 1, wxEXPAND);
  conventions->Add(lowerCase, 1, wxEXPAND);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(counts, 1, wxEXPAND);
  row->Add(conventions, 0, wxEXPAND);
  auto* outer = new wxBoxSizer(wxHORIZONTAL);
  outer->Add(row, 1, wxEXPAND | wxALL, m_itemBorder);
  window->SetSizer(outer);
  // Handles the close event without skipping it, so the default handling, which destroys a
  // top-level window, does not run.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  window->Layout();
  return window;
}

void CFeatureMultiTile::OnSpinEvent(wxSpinEvent& event) {
  const int id = event.GetId();
  if ((id != TZRID_MULTI_TILE_NBU_UI && id != TZRID_MULTI_TILE_NBV_UI) || GetHostApp().IsBusy())
    return;
  const int count = event.GetInt();
  // The fields' ranges; a script's own counts are the island-group task's
  // to judge.
  if (count < 1 || count > (id == TZRID_MULTI_TILE_NBU_UI ? kMaxColumns : kMaxRows)) return;
  // The id and the count are captured by value, so the action does not touch the event.
  GetHostApp().RunGuardedAction([id, count] {
    NTZR::CTaskIslandGroupParams params(CVal::FLAG_ADD_DEFAULT);
    params.Add("GroupPath", NTZR::NewVal(std::string("RootGroup")));
    params.Add("Mode", NTZR::NewVal(std::string("SetMultiTileLayout")));
    // Only the edited direction is added here: 4 in the column field adds TileColumns 4 and no
    // TileRows.
    params.Add(id == TZRID_MULTI_TILE_NBU_UI ? "TileColumns" : "TileRows", NTZR::NewVal(count));
    GetHostApp().ExecuteCommand(TZRID_CMD_ISLAND_GROUPS, params, true, 0, false);
  });
}

// Rereads the count whatever has changed; without a document it becomes 1.
void CFeatureMultiTile::OnDataChanged(NTZR::CRef) { GetIntRefByPath("NV") = ReadCount("NV"); }
