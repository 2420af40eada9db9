/*
 * Turns the Select panel's buttons into engine requests. A command event is matched against the
 * panel's own ids, dropped while the application is busy, and otherwise runs inside a guarded
 * action that picks one of four methods by id. Those methods read the edit mode at that moment, so
 * a request follows the element kind in force when the button is used. Select requests are built
 * from named flags and sent with the select command; copying across similar islands fills a
 * topology-copy request instead. The overlap search takes the mesh as an argument and reads no
 * panel state.
 */
#include "toolpanels/CFeatureSelect.h"

#include <initializer_list>
#include <unordered_set>

#include <wx/sizer.h>

#include "engine/editingparams.h"
#include "engine/selectparams.h"
#include "feature/CEditMode.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/ctrigrid.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "panellogic/PanelBinders.h"
#include "value/cbox3d.h"
#include "value/paramschema.h"

namespace {

using NTZR::CVal;
namespace NSelect = NTZR::NParamSchema::NSelect;

constexpr int kSimilarityFieldWidth = 100;

// A select request of the edit mode's element kind with the flags switched
// on; "AutoHideIslands" joins them while the edit mode asks for it, unless
// the tool never hides (autoHide false).
NTZR::CTaskSelectParams MakeSelectParams(std::initializer_list<const char*> flags,
                                         bool autoHide = true) {
  // The primitive type is read from the edit mode for every request, so nothing has to be
  // refreshed when the user changes the element mode. Flags are added after the defaults, and
  // auto-hide comes last because it depends on the edit mode as well as on the caller.
  const CEditMode& editMode = GetHostApp().GetEditMode();
  NTZR::CTaskSelectParams params(CVal::FLAG_ADD_DEFAULT);
  params.SetPrimType(editMode.GetPrimType());
  for (const char* flag : flags) params.Enable(flag);
  if (autoHide && editMode.GetAutoHideMode()) params.Enable(NSelect::kAutoHideIslands);
  return params;
}

// Last step of the select tools. Clear is the one method that also sends a select request another
// way, through RunCommand, before it ends here.
void RunSelect(const NTZR::CTaskSelectParams& params) {
  GetHostApp().ExecuteCommand(TZRID_CMD_SELECT, params, true, 0, false);
}

// Compares the current element mode with each listed one and stops at the first match; an empty
// list gives false.
bool IsElementMode(std::initializer_list<int> modes) {
  const int mode = GetHostApp().GetEditMode().GetElementMode();
  for (const int wanted : modes) {
    if (mode == wanted) return true;
  }
  return false;
}

// Whether the box spans an area in which triangles can overlap.
bool HasArea(const NTZR::CBox3D& box) {
  // Both sides must be strictly positive: a box 1 wide and 0 high, as from points on one
  // horizontal line, has no area and fails. Validity is tested first, so the sizes of an invalid
  // box are not consulted.
  return box.IsValid() && box.GetSizeX() > 0.0 && box.GetSizeY() > 0.0;
}

}  // namespace

// Registers each tool under its id, with label, shortcut and help, and hangs an enable binder on
// those tied to certain element modes. The mode rules appear again in RunSelectTool and
// SelectOverlaps, so a change to a binder here usually needs the same change there.
CFeatureSelect::CFeatureSelect() {
  m_longName = "Select";
  m_help =
      "Tools that select primitives or islands without the mouse. Which of them are available "
      "depends on the element mode, and many work on the current selection. The file data "
      "selection dialog selects the objects, materials, smoothing groups and groups that were "
      "imported with the model.";

  AddButton(TZRID_SELECTION_ALL_UI, "TZRID_SELECTION_ALL_UI", "Select All", "Ctrl-A",
            "Select everything of the element mode in the visible islands.", 10, 7);
  AddButton(TZRID_SELECTION_CLEAR_UI, "TZRID_SELECTION_CLEAR_UI", "Clear", "BACK",
            "Clear the current selection and the island group selection.", 2, 9);
  AddButton(TZRID_SELECTION_INVERT_UI, "TZRID_SELECTION_INVERT_UI", "Invert", "Ctrl-I",
            "Invert the current selection.", -1, -1);
  AddButton(TZRID_SELECT_BORDER_UI, "TZRID_SELECT_BORDER_UI", "Select Borders", "Ctrl-B",
            "Select the points or edges on the island frontiers.", 3, 3)
      .m_enableBinder = NewElementModeBinder(CEditMode::ELEMENT_POINT, CEditMode::ELEMENT_EDGE);
  AddButton(TZRID_SELECT_LOOP_UI, "TZRID_SELECT_LOOP_UI", "Select Loops", "Alt-X",
            "Select the edge loops starting from the current edge selection.", 4, 2)
      .m_enableBinder = NewElementModeBinder(CEditMode::ELEMENT_EDGE);
  AddButton(TZRID_SELECT_PARALLEL_EDGES_UI, "TZRID_SELECT_PARALLEL_EDGES_UI", "Select Parallel",
            "Shift-X", "Select the edges parallel to the selected ones.", 3, 5)
      .m_enableBinder = NewElementModeBinder(CEditMode::ELEMENT_EDGE);
  // Bound to a variable path instead of standing for a request: RunSelectTool has no case for this
  // id.
  AddBoundToggle(TZRID_SHOW_FILE_DATA_SELECT_DIALOG_UI, "TZRID_SHOW_FILE_DATA_SELECT_DIALOG_UI",
                 NewPathBinder("Vars.UI.Display.DialogPolygroupSelectionShown"),
                 "Show File Data Selection Dialog...", "",
                 "Show or hide the dialog that selects by the information imported with the "
                 "model (objects, materials, groups and smoothing groups).",
                 8, 5);
  AddButton(TZRID_SELECT_SMOOTHING_GROUPS_FRONTIERS_UI,
            "TZRID_SELECT_SMOOTHING_GROUPS_FRONTIERS_UI", "Select Smoothing Group's Frontiers", "",
            "Select the frontiers of the smoothing groups imported from the model file, on all "
            "visible islands.",
            -1, -1);
  AddButton(TZRID_SELECT_GROUPS_FRONTIERS_UI, "TZRID_SELECT_GROUPS_FRONTIERS_UI",
            "Select Group's Frontiers", "",
            "Select the frontiers of the groups imported from the model file, on all visible "
            "islands.",
            -1, -1);
  AddButton(TZRID_SELECT_MATERIALS_GROUPS_FRONTIERS_UI,
            "TZRID_SELECT_MATERIALS_GROUPS_FRONTIERS_UI", "Select Material Group's Frontiers", "",
            "Select the frontiers of the material groups imported from the model file, on all "
            "visible islands.",
            -1, -1);
  AddButton(TZRID_SELECT_SIMILAR_ISLANDS_UI, "TZRID_SELECT_SIMILAR_ISLANDS_UI",
            "Select Similar Islands", "Ctrl-M",
            "Select the other islands that have the same vertex and face connectivity as the "
            "selected ones.",
            10, 4)
      .m_enableBinder = NewElementModeBinder(CEditMode::ELEMENT_ISLAND);
  // Grow and UnGrow get no enable binder here; the rule that they do nothing in island mode is
  // kept by RunSelectTool alone.
  AddButton(TZRID_SELECTION_GROW_UI, "TZRID_SELECTION_GROW_UI", "Grow ", "KP_ADD",
            "Grow the polygon, edge or point selection.", 10, 5);
  AddButton(TZRID_SELECTION_UNGROW_UI, "TZRID_SELECTION_UNGROW_UI", "UnGrow", "KP_SUBTRACT",
            "Shrink the polygon, edge or point selection.", 10, 6);
  AddButton(TZRID_ISLAND_COPY_EDGESEL_UI, "TZRID_ISLAND_COPY_EDGESEL_UI",
            "Clone Selection Across Similar Islands", "Alt-C",
            "Copy the edge selection onto the islands that have the same topology.", 7, 0)
      .m_enableBinder = NewElementModeBinder(CEditMode::ELEMENT_EDGE);
  AddButton(TZRID_SELECT_OVERLAPS_UI, "TZRID_SELECT_OVERLAPS_UI", "Select Overlaps", "Alt-L",
            "Select the polygons that overlap others in UV space; in island mode, the islands "
            "that have at least one overlapping triangle.",
            3, 10)
      .m_enableBinder = NewElementModeBinder(CEditMode::ELEMENT_POLYGON, CEditMode::ELEMENT_ISLAND);
}

// Stacks two rows in the window that the base class creates. Invert and the three frontier tools
// are registered but get no button in these rows; OnCommandEvent still serves their ids.
wxWindow* CFeatureSelect::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                  const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* column = new wxBoxSizer(wxVERTICAL);

  auto* classics = new CTZRStaticBoxSizer(wxHORIZONTAL, window, "Classics", m_boxBorder, 0);
  // The list order is the order of the buttons from left to right.
  for (const int button : {TZRID_SELECTION_CLEAR_UI, TZRID_SELECT_BORDER_UI, TZRID_SELECT_LOOP_UI,
                           TZRID_SELECT_PARALLEL_EDGES_UI, TZRID_SELECTION_ALL_UI,
                           TZRID_SELECTION_GROW_UI, TZRID_SELECTION_UNGROW_UI,
                           TZRID_SHOW_FILE_DATA_SELECT_DIALOG_UI, TZRID_SELECT_OVERLAPS_UI}) {
    classics->AddWindow(NewBitmapButton(classics, button), 0, 0, 0);
  }
  column->Add(classics, 0, wxEXPAND | wxALL, m_itemBorder);

  auto* similarity = new CTZRStaticBoxSizer(wxHORIZONTAL, window, "Similarity", m_boxBorder, 0);
  // The similarity field is requested from the application, since this panel registers no child
  // under that id. Its proportion of 1 gives it the spare width, while the buttons after it keep
  // their size.
  similarity->AddWindow(GetHostApp().NewCtrlDouble(similarity, TZRID_SELECT_SIMILARITY_UI,
                                                   wxSize(kSimilarityFieldWidth, -1),
                                                   CTZRCtrlNumberBase::STYLE_SLIDER),
                        1, wxALIGN_CENTER_VERTICAL, 0);
  for (const int button : {TZRID_ISLAND_COPY_EDGESEL_UI, TZRID_SELECT_SIMILAR_ISLANDS_UI}) {
    similarity->AddWindow(NewBitmapButton(similarity, button), 0, 0, 0);
  }
  column->Add(similarity, 0, wxEXPAND | wxALL, m_itemBorder);

  window->SetSizer(column);
  // The frame owns the panel's window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  return window;
}

void CFeatureSelect::OnCommandEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  // The range test relies on the numeric order of the ids. An id that falls between the two ends
  // is kept from the base handler even if no switch names it, and then ends in RunSelectTool's
  // default without a request.
  const bool handled = (id >= TZRID_SELECTION_CLEAR_UI && id <= TZRID_SELECT_OVERLAPS_UI) ||
                       id == TZRID_ISLAND_COPY_EDGESEL_UI;
  if (!handled) {
    CFeature::OnCommandEvent(event);
    return;
  }
  // A click that arrives during other work is dropped, not queued, and is not passed to the base
  // handler either.
  if (GetHostApp().IsBusy()) return;
  // The action captures the id by value and not the event, so it does not depend on how long the
  // event lives.
  GetHostApp().RunGuardedAction([this, id] {
    switch (id) {
      case TZRID_SELECTION_CLEAR_UI:
        Clear();
        break;
      case TZRID_SELECT_OVERLAPS_UI:
        SelectOverlaps();
        break;
      case TZRID_SELECT_SIMILAR_ISLANDS_UI:
      case TZRID_ISLAND_COPY_EDGESEL_UI:
        CopyAcrossSimilarIslands(id);
        break;
      default:
        RunSelectTool(id);
        break;
    }
  });
}

// Maps one id to one select request. The mode tests come before any request is built, so a tool
// that does not fit the element mode leaves the selection as it is.
void CFeatureSelect::RunSelectTool(int id) {
  switch (id) {
    case TZRID_SELECTION_ALL_UI:
      RunSelect(MakeSelectParams({"Select", "All", "FilterIslandVisible"}));
      return;
    case TZRID_SELECTION_INVERT_UI:
      // Inverting is the "Mirror" flag over the same set of elements that Select All uses.
      RunSelect(MakeSelectParams({"Mirror", "All", "FilterIslandVisible"}));
      return;
    case TZRID_SELECT_BORDER_UI:
      // The test names the refused modes, whereas the button's binder names the accepted ones,
      // points and edges. A new element mode would pass here but leave the button disabled.
      if (IsElementMode({CEditMode::ELEMENT_POLYGON, CEditMode::ELEMENT_ISLAND})) return;
      RunSelect(MakeSelectParams({"Select", "Border", "FilterIslandVisible"}));
      return;
    case TZRID_SELECT_LOOP_UI: {
      if (!IsElementMode({CEditMode::ELEMENT_EDGE})) return;
      // The loop runs to the schema's limits: the edge-loop panel's limits
      // serve the viewport's loops only.
      NTZR::CTaskSelectParams params =
          MakeSelectParams({"Selected", "Select", NSelect::kLoop, NSelect::kLoop_MaxNum,
                            NSelect::kLoop_MaxAngle, "FilterIslandVisible"});
      // The preference is read on each run, so a change takes effect at the next use of the tool.
      if (GetHostApp().GetPrefs().GetBoolByPath("EdgeLoopGeometryBased")) {
        params.Enable(NSelect::kLoop_GeometryBased);
      }
      RunSelect(params);
      return;
    }
    case TZRID_SELECT_PARALLEL_EDGES_UI:
      if (!IsElementMode({CEditMode::ELEMENT_EDGE})) return;
      // "Selected" goes with the loop and parallel tools, which start from the edges already
      // selected; the border and frontier tools search without it.
      RunSelect(MakeSelectParams({"Selected", "Select", "Parallel", "FilterIslandVisible"}));
      return;
    case TZRID_SELECT_SMOOTHING_GROUPS_FRONTIERS_UI:
    case TZRID_SELECT_GROUPS_FRONTIERS_UI:
    case TZRID_SELECT_MATERIALS_GROUPS_FRONTIERS_UI: {
      if (IsElementMode({CEditMode::ELEMENT_POLYGON, CEditMode::ELEMENT_ISLAND})) return;
      // The three frontier tools differ in this one flag. Materials is the fallback arm, so a
      // further id added to the case labels above would be sent as materials unless it gets its
      // own test.
      const char* list = id == TZRID_SELECT_SMOOTHING_GROUPS_FRONTIERS_UI
                             ? NSelect::kSmoothingGroups
                         : id == TZRID_SELECT_GROUPS_FRONTIERS_UI ? NSelect::kPolyGroups
                                                                  : NSelect::kMaterials;
      RunSelect(MakeSelectParams({"Select", "FilterIslandVisible", list}));
      return;
    }
    case TZRID_SELECTION_GROW_UI:
      if (IsElementMode({CEditMode::ELEMENT_ISLAND})) return;
      // Unlike Select All or Invert, growing and shrinking send no visibility filter.
      RunSelect(MakeSelectParams({"Select", "Grow"}));
      return;
    case TZRID_SELECTION_UNGROW_UI:
      if (IsElementMode({CEditMode::ELEMENT_ISLAND})) return;
      // Shrinking is a deselection: "UnGrow" goes with "DeSelect", where Grow goes with "Select".
      RunSelect(MakeSelectParams({"DeSelect", "UnGrow"}));
      return;
    default:
      return;
  }
}

// Needs two requests because a request carries one primitive type: first the current element kind,
// then the island groups.
void CFeatureSelect::Clear() {
  // The elements of the current kind and every island group, one undo step.
  CApp& app = GetHostApp();
  app.RunCommand(TZRID_CMD_SELECT, MakeSelectParams({"DeSelect", "All", "FilterIslandVisible"}),
                 true);
  // Built by hand because MakeSelectParams would set the edit mode's primitive type and might add
  // auto-hide. It also has no visibility filter, unlike the request before it.
  NTZR::CTaskSelectParams groups(CVal::FLAG_ADD_DEFAULT);
  groups.SetPrimType(NTZR::PRIMTYPE_ISLANDGROUP);
  groups.Enable("DeSelect");
  groups.Enable("All");
  RunSelect(groups);
}

// Returns one id per overlapping triangle, in no particular order, because the search result is an
// unordered set. If triangles 4, 7 and 9 overlap and lie in islands 2, 2 and 5, polygon mode gives
// 4, 7, 9 and island mode gives 2, 2, 5.
std::vector<int> CFeatureSelect::FindOverlapIDs(const NTZR::CMultiMeshUV& mesh, bool islandMode) {
  std::vector<int> ids;
  // Nothing unfolded: no triangle has the area to overlap another, and a
  // grid over no area would test every pair.
  if (!HasArea(mesh.GetBox3dByPath("BBoxUV"))) return ids;
  const std::unordered_set<std::uint32_t> tris =
      NTZR::NGeomTools::FindOverlappedMeshTris(mesh, false, kOverlapGridCells, islandMode);
  // Indexed by global triangle id, so the ids and this table must come from the same mesh.
  const std::vector<NTZR::SDoubleSubID>& triIslands = mesh.GetTriGlobIDToDoubleSubID();
  ids.reserve(tris.size());
  for (const std::uint32_t t : tris) {
    ids.push_back(islandMode ? triIslands[t].IslandID : static_cast<int>(t));
  }
  return ids;
}

void CFeatureSelect::SelectOverlaps() {
  // The search yields triangle or island ids and has no form for points or edges, so other modes
  // leave before the mesh is searched.
  if (!IsElementMode({CEditMode::ELEMENT_POLYGON, CEditMode::ELEMENT_ISLAND})) return;
  // The overlapping elements replace the selection; none found clears it.
  NTZR::CTaskSelectParams params = MakeSelectParams({"Select", "ResetBefore", "List"}, false);
  // After the mode test above, "not island mode" can only mean polygon mode, which is how the
  // second argument is to be read.
  params.Add("IDs", NTZR::NewVal(FindOverlapIDs(GetHostApp().GetLib().GetMesh(),
                                                IsElementMode({CEditMode::ELEMENT_ISLAND}))));
  RunSelect(params);
}

// Both tools are one topology-copy command told apart by its mode string. Any id other than Select
// Similar Islands takes the edge-selection branch.
void CFeatureSelect::CopyAcrossSimilarIslands(int id) {
  NTZR::CTaskTopoCopyParams params(CVal::FLAG_ADD_DEFAULT);
  params.Add("Mode",
             NTZR::NewVal(std::string(id == TZRID_SELECT_SIMILAR_ISLANDS_UI ? "SelectSimilarIsland"
                                                                            : "EdgeSelection")));
  // The preference says how alike the areas should be, while the request takes the complement: a
  // similarity of 0.95 becomes a threshold of 0.05, and 1.0 becomes 0.
  params.Add("AreaThreshold",
             NTZR::NewVal(1.0 - GetHostApp().GetDoubleByPath("Prefs.Similar.AreaSimilarity")));
  GetHostApp().ExecuteCommand(TZRID_CMD_ISLAND_COPY, params, true, 0, false);
}
