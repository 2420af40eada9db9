/*
 * Registers the unwrap commands and bound settings, lays out their controls and turns each click
 * or hotkey into requests to the library. The constructor ties ids to buttons and value paths, and
 * the two sizer methods place controls for a subset of those ids. OnCommandEvent lets through the
 * command ids only and runs Unfold, Optimize or Constrain inside a guarded action. These build
 * their parameters afresh from the settings, the selection and the hovered island, so the panel
 * holds no copy of the values it sends. A selection takes precedence over the island under the
 * pointer.
 */
#include "layoutpanels/CFeatureUnwrap.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <iterator>
#include <utility>

#include <wx/sizer.h>

#include "engine/editingparams.h"
#include "engine/packparams.h"
#include "feature/CEditMode.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRCtrlInt.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "mesh/cmultimeshuv.h"
#include "shell/CApp.h"
#include "panellogic/ElementSelection.h"
#include "panellogic/PanelBinders.h"
#include "panellogic/UnwrapRequests.h"
#include "viewport/CDisplayMesh.h"
#include "viewport/CFeatureMeshDisplay.h"

namespace {

using NTZR::CVal;

constexpr int kBigButtonSize = 50;
constexpr int kSliderWidth = 80;
constexpr int kRoomSpaceWidth = 60;

NTZR::CMultiMeshUV& Mesh() { return GetHostApp().GetLib().GetMesh(); }

// The island under the pointer, only when nothing of the edit mode's kind
// is selected; otherwise, or with nothing there, none.
std::vector<std::uint32_t> FindHoveredIslands(NTZR::PRIMTYPES kind) {
  // A selection of the current kind suppresses the hover, so a pointer resting on some island
  // cannot redirect a command meant for the selection.
  if (HasVisibleSelectedElements(Mesh(), kind)) return {};
  const int island = GetHostApp().UnderMouse(CEditMode::ELEMENT_ISLAND, -1, -1);
  // A negative result means no island is there. It has to be caught before the cast, which would
  // turn -1 into 4294967295.
  if (island < 0) return {};
  return {static_cast<std::uint32_t>(island)};
}

// Maps a constraint command to the mode name its request carries. hasSelection matters only for
// the two commands on selected elements; Constrain passes false for the others.
const char* ConstrainMode(int id, bool hasSelection) {
  switch (id) {
    case TZRID_CONSTRAIN_HORIZONTALY_SELECTED_EDGES_UI:
      return "EdgeH";
    case TZRID_CONSTRAIN_VERTICALY_SELECTED_EDGES_UI:
      return "EdgeV";
    case TZRID_CONSTRAIN_AUTO_HORIZONTAL_VERTICAL_SELECTED_EDGES_UI:
      return "AutoEdgeHV";
    case TZRID_CONSTRAIN_CLEAR_SELECTED_UI:
      // With no selection this widens to the same mode as the clear-all command, so the button
      // then removes the constraints of all edges.
      return hasSelection ? "UnConstrainEdge" : "UnConstrainAllEdges";
    case TZRID_CONSTRAIN_CLEAR_ALL_UI:
      return "UnConstrainAllEdges";
    case TZRID_PIN_SELECTED_UI:
      return "Pin";
    case TZRID_UNPIN_SELECTED_UI:
      return hasSelection ? "UnPin" : "UnPinAll";
    // TZRID_UNPIN_ALL_UI arrives here. So would a new constraint command that has no case above,
    // and it would then remove all pins.
    default:
      return "UnPinAll";
  }
}

}  // namespace

CFeatureUnwrap::CFeatureUnwrap() {
  m_longName = "Unwrap";
  m_help =
      "Once the mesh is cut into islands of a reasonable size, each with at least one seam, "
      "Unfold flattens each island with the least distortion. An island can be unfolded again "
      "by selecting it, or by pointing at it and pressing 'U'.\nOptimize works on flattened "
      "islands only: it moves their vertices to lower the distortion, on the selected islands or "
      "on the one under the mouse pointer ('O').";

  AddButton(TZRID_UNFOLD_UI, "TZRID_UNFOLD_UI", "Unfold Selected/Hovered", "U",
            "Unfold the selected islands, else the island under the mouse pointer, else the "
            "islands that are not flat or that the previous task cut or welded.",
            0, 6);
  AddButton(TZRID_OPTIMIZE_UI, "TZRID_OPTIMIZE_UI", "Optimize Selected/Hovered", "O",
            "Optimize the selected islands, else the island under the mouse pointer, else all "
            "islands; or the selected points, edges or polygons.",
            0, 4);
  AddBoundInteger(TZRID_UNFOLD_ITERATIONS_UI, "TZRID_UNFOLD_ITERATIONS_UI",
                  NewPathBinder("Prefs.UnfoldIte"),
                  "Automatic Optimize Iteration Number After Unfold",
                  "Number of optimize iterations run after an unfold.", 1, INT_MAX, 1, INT_MAX);
  AddBoundInteger(TZRID_OPTIMIZE_ITERATIONS_UI, "TZRID_OPTIMIZE_ITERATIONS_UI",
                  NewPathBinder("Prefs.Optimize.Iterations"), "Optimize Iteration Number",
                  "Number of iterations of the optimize algorithm.", 1, INT_MAX, 1, INT_MAX);
  AddRealValue(TZRID_OPTIMIZE_POWER_UI, "TZRID_OPTIMIZE_POWER_UI",
               NewPathBinder("Prefs.Optimize.Mix"), "Optimization force",
               "0 = no effect, 1 = full effect.", 0.0, 1.0, 0.0, 1.0, 0.1);
  AddRealValue(TZRID_OPTIMIZE_ANGLES_VS_DISTANCES_UI, "TZRID_OPTIMIZE_ANGLES_VS_DISTANCES_UI",
               NewPathBinder("Prefs.Optimize.AngleDistanceMix"), "Optimization Lengths or Angle",
               "0 = Optimize Angles, 1 = Optimize Lengths.", 0.0, 1.0, 0.0, 1.0, 0.1);
  // The enable binder reads the same preference as the border intersections toggle below, so the
  // field follows that toggle: the distance matters only while self intersections are being
  // prevented.
  AddRealValue(TZRID_ROOM_SPACE_UI, "TZRID_ROOM_SPACE_UI", NewPathBinder("Prefs.RoomSpace"),
               "Room Space",
               "Minimal distance kept between the parts of an island border, in real units.", 0.0,
               DBL_MAX, 0.0, DBL_MAX, 0.001)
      .m_enableBinder = NewPathBinder("Prefs.BorderIntersectionsOn");
  AddBoundToggle(TZRID_TRIANGLE_FLIPS_ENABLE_UI, "TZRID_TRIANGLE_FLIPS_ENABLE_UI",
                 NewPathBinder("Prefs.TriangleFlipsOn"), "Prevent Triangle Flips", "",
                 "Unfold and optimize prevent triangle flips, at a possibly large cost in time.",
                 -1, -1);
  AddBoundToggle(TZRID_BORDER_INTERSECTION_ENABLE_UI, "TZRID_BORDER_INTERSECTION_ENABLE_UI",
                 NewPathBinder("Prefs.BorderIntersectionsOn"), "Prevent Self Border Intersections",
                 "",
                 "Unfold and optimize prevent the self intersections of island borders, at a "
                 "possibly large cost in time.",
                 -1, -1);
  // This toggle and Fill Holes are bound under "Vars.", whereas the other settings of the panel
  // are bound under "Prefs.". Island mode is missing from the enable binder, so the toggle is for
  // point, edge and polygon selections.
  AddBoundToggle(TZRID_UNWRAP_FREE_SELECTION_LIMIT_ENABLE_UI,
                 "TZRID_UNWRAP_FREE_SELECTION_LIMIT_ENABLE_UI",
                 NewPathBinder("Vars.Unwrap.FreeSelectionLimit"), "Free Selection Limit", "",
                 "Unfold and optimize do not hold the vertices on the limit of the selection "
                 "fixed: they move freely.",
                 -1, -1)
      .m_enableBinder = NewElementModeBinder(CEditMode::ELEMENT_POINT, CEditMode::ELEMENT_EDGE,
                                             CEditMode::ELEMENT_POLYGON);
  AddBoundToggle(TZRID_UNWRAP_FILL_HOLES_ENABLE_UI, "TZRID_UNWRAP_FILL_HOLES_ENABLE_UI",
                 NewPathBinder("Vars.Unwrap.FillHoles"), "Fill Holes", "",
                 "Unfold and optimize fill the holes of the mesh with invisible temporary polygons "
                 "so that it does not collapse.",
                 -1, -1);
  AddButton(TZRID_CONSTRAIN_HORIZONTALY_SELECTED_EDGES_UI,
            "TZRID_CONSTRAIN_HORIZONTALY_SELECTED_EDGES_UI", "Constrain Edge(s) Horizontally",
            "Alt-T", "Keep the selected edges horizontal while unfolding and optimizing.", 4, 1)
      .m_enableBinder = NewElementModeBinder(CEditMode::ELEMENT_EDGE);
  AddButton(TZRID_CONSTRAIN_VERTICALY_SELECTED_EDGES_UI,
            "TZRID_CONSTRAIN_VERTICALY_SELECTED_EDGES_UI", "Constrain Edge(s) Vertically", "Alt-V",
            "Keep the selected edges vertical while unfolding and optimizing.", 4, 0)
      .m_enableBinder = NewElementModeBinder(CEditMode::ELEMENT_EDGE);
  AddButton(TZRID_CONSTRAIN_AUTO_HORIZONTAL_VERTICAL_SELECTED_EDGES_UI,
            "TZRID_CONSTRAIN_AUTO_HORIZONTAL_VERTICAL_SELECTED_EDGES_UI",
            "Edge Auto Vertical Horizontal", "",
            "Add horizontal and vertical edge constraints to the selected islands automatically.",
            2, 8)
      .m_enableBinder = NewElementModeBinder(CEditMode::ELEMENT_ISLAND);
  // Island mode is enabled as well as edge mode. Constrain then looks for selected islands rather
  // than selected edges when it chooses between clearing some constraints and clearing all.
  AddButton(TZRID_CONSTRAIN_CLEAR_SELECTED_UI, "TZRID_CONSTRAIN_CLEAR_SELECTED_UI",
            "Unconstrain Edge(s)", "Alt-Shift-C",
            "Remove the constraints of the selected edges, or of all edges when none is "
            "selected; also on an island selection.",
            4, 3)
      .m_enableBinder = NewElementModeBinder(CEditMode::ELEMENT_EDGE, CEditMode::ELEMENT_ISLAND);
  AddButton(TZRID_CONSTRAIN_CLEAR_ALL_UI, "TZRID_CONSTRAIN_CLEAR_ALL_UI", "Unconstrain All Edges",
            "Alt-Ctrl-Shift-C", "Remove all edge constraints.", 4, 3);
  AddButton(TZRID_PIN_SELECTED_UI, "TZRID_PIN_SELECTED_UI", "Pin", "Alt-P",
            "Pin the selected points, edges or faces.", 4, 4)
      .m_enableBinder = NewElementModeBinder(CEditMode::ELEMENT_POINT, CEditMode::ELEMENT_EDGE,
                                             CEditMode::ELEMENT_POLYGON);
  // Unlike Pin, this has no enable binder tied to the element mode, since it also serves island
  // selections and the case where nothing is selected.
  AddButton(TZRID_UNPIN_SELECTED_UI, "TZRID_UNPIN_SELECTED_UI", "UnPin", "DEL",
            "Unpin the selected points, or all points when none is selected; also on an island "
            "selection.",
            4, 5);
  AddButton(TZRID_UNPIN_ALL_UI, "TZRID_UNPIN_ALL_UI", "UnPin All Points", "Alt-Ctrl-Shift-P",
            "Remove all pins.", 4, 6);
}

// ---- Windows -------------------------------------------------------------------------

wxSizer* CFeatureUnwrap::MakeCommandSizer(wxWindow* window) {
  // Both boxes come from one table that pairs a command with its iteration count, so the Unfold
  // and Optimize halves keep the same layout.
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (const auto& [title, button, iterations] :
       {std::tuple{"Unfold", TZRID_UNFOLD_UI, TZRID_UNFOLD_ITERATIONS_UI},
        std::tuple{"Optimize", TZRID_OPTIMIZE_UI, TZRID_OPTIMIZE_ITERATIONS_UI}}) {
    auto* box = new CTZRStaticBoxSizer(wxVERTICAL, window, title, m_boxBorder, 0);
    // The button has proportion 1 and takes up spare height; the iteration field below has
    // proportion 0 and keeps its own.
    box->AddWindow(NewBitmapButton(box, button, wxSize(kBigButtonSize, kBigButtonSize)), 1,
                   wxEXPAND, 0);
    box->AddSpacer(m_itemBorder);
    box->AddWindow(NewCtrlInt(box, iterations, wxSize(kBigButtonSize, -1), 0), 0, 0, 0);
    row->Add(box, 0, wxEXPAND | wxALL, m_itemBorder);
  }
  return row;
}

wxSizer* CFeatureUnwrap::MakeSettingsSizer(wxWindow* window) {
  // Both mixes run from 0 to 1, so they are shown as bare sliders without a number field.
  constexpr int kSliderOnly = CTZRCtrlNumberBase::STYLE_SLIDER | CTZRCtrlNumberBase::STYLE_NO_TEXT;
  auto* row = new wxBoxSizer(wxHORIZONTAL);

  auto* mixes = new wxBoxSizer(wxVERTICAL);
  for (const auto& [title, field] :
       {std::pair{"Power", TZRID_OPTIMIZE_POWER_UI},
        std::pair{"Angles/Lengths", TZRID_OPTIMIZE_ANGLES_VS_DISTANCES_UI}}) {
    auto* box = new CTZRStaticBoxSizer(wxHORIZONTAL, window, title, m_boxBorder, 0);
    box->AddWindow(NewCtrlDouble(box, field, wxSize(kSliderWidth, -1), kSliderOnly), 1, wxEXPAND,
                   0);
    mixes->Add(box, 1, wxEXPAND);
  }
  row->Add(mixes, 0, wxEXPAND | wxALL, m_itemBorder);

  auto* prevent = new CTZRStaticBoxSizer(wxVERTICAL, window, "Prevent", m_boxBorder, 0);
  for (const auto& [toggle, label] : {std::pair{TZRID_TRIANGLE_FLIPS_ENABLE_UI, "T Flips"},
                                      std::pair{TZRID_BORDER_INTERSECTION_ENABLE_UI, "Overlaps"}}) {
    prevent->AddWindow(NewButton(prevent, toggle, label), 1, wxEXPAND, 0);
    prevent->AddSpacer(m_itemBorder);
  }
  // The distance sits in the same frame as the Overlaps toggle that enables it.
  prevent->AddWindow(NewCtrlDouble(prevent, TZRID_ROOM_SPACE_UI, wxSize(kRoomSpaceWidth, -1), 0), 0,
                     0, 0);
  row->Add(prevent, 0, wxEXPAND | wxALL, m_itemBorder);

  auto* options = new wxBoxSizer(wxVERTICAL);
  for (const auto& [title, toggle, label] :
       {std::tuple{"Limits", TZRID_UNWRAP_FREE_SELECTION_LIMIT_ENABLE_UI, "Free"},
        std::tuple{"Holes", TZRID_UNWRAP_FILL_HOLES_ENABLE_UI, "Fill"}}) {
    auto* box = new CTZRStaticBoxSizer(wxVERTICAL, window, title, m_boxBorder, 0);
    box->AddWindow(NewButton(box, toggle, label), 1, wxEXPAND, 0);
    options->Add(box, 1, wxEXPAND);
  }
  row->Add(options, 0, wxEXPAND | wxALL, m_itemBorder);

  auto* constraints = new CTZRStaticBoxSizer(wxHORIZONTAL, window, "Constraints", m_boxBorder, 0);
  constraints->SetToolTip(
      "Pins keep the pinned vertices where they are; horizontal and vertical edge constraints "
      "keep the edges so. Select vertices or edges, click the constraint's icon, then unfold or "
      "optimize again.");
  // The arguments are rows, columns, vertical gap and horizontal gap. A flex grid fills row by
  // row, so the order of the ids in the loop below is the layout: Pin and horizontal on top, UnPin
  // and vertical underneath, which puts pins in the left column and edge constraints in the right
  // one.
  auto* grid = new wxFlexGridSizer(2, 2, 2, 2);
  // Without growable rows and columns the buttons would keep their minimum size when the frame is
  // stretched.
  for (int i = 0; i < 2; ++i) {
    grid->AddGrowableRow(i, 1);
    grid->AddGrowableCol(i, 1);
  }
  for (const int button : {TZRID_PIN_SELECTED_UI, TZRID_CONSTRAIN_HORIZONTALY_SELECTED_EDGES_UI,
                           TZRID_UNPIN_SELECTED_UI, TZRID_CONSTRAIN_VERTICALY_SELECTED_EDGES_UI}) {
    grid->Add(NewBitmapButton(constraints, button), 1, wxEXPAND);
  }
  constraints->AddSizer(grid, 0, wxEXPAND, 0);
  // The clear button stands beside the grid and spans its height. The automatic constraint,
  // unconstrain-all and unpin-all commands get no control in either sizer, though OnCommandEvent
  // handles them like the rest.
  constraints->AddWindow(NewBitmapButton(constraints, TZRID_CONSTRAIN_CLEAR_SELECTED_UI), 0,
                         wxEXPAND, 0);
  row->Add(constraints, 0, wxEXPAND | wxALL, m_itemBorder);
  return row;
}

// ---- Commands ------------------------------------------------------------------------

void CFeatureUnwrap::OnCommandEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  // The bound fields and toggles have written their value already.
  static constexpr int kCommands[] = {
      TZRID_UNFOLD_UI,
      TZRID_OPTIMIZE_UI,
      TZRID_CONSTRAIN_HORIZONTALY_SELECTED_EDGES_UI,
      TZRID_CONSTRAIN_VERTICALY_SELECTED_EDGES_UI,
      TZRID_CONSTRAIN_AUTO_HORIZONTAL_VERTICAL_SELECTED_EDGES_UI,
      TZRID_CONSTRAIN_CLEAR_SELECTED_UI,
      TZRID_CONSTRAIN_CLEAR_ALL_UI,
      TZRID_PIN_SELECTED_UI,
      TZRID_UNPIN_SELECTED_UI,
      TZRID_UNPIN_ALL_UI,
  };
  // Events from the iteration fields, sliders and toggles arrive here too, and this test drops
  // them. A new command has to be added to kCommands as well as to the branches below, or it will
  // do nothing.
  const bool isCommand =
      std::find(std::begin(kCommands), std::end(kCommands), id) != std::end(kCommands);
  // A command that arrives while the application is busy is dropped, not queued.
  if (!isCommand || GetHostApp().IsBusy()) return;
  // The id is captured by value, so the action does not depend on the event object.
  GetHostApp().RunGuardedAction([this, id] {
    if (id == TZRID_UNFOLD_UI) {
      Unfold();
    } else if (id == TZRID_OPTIMIZE_UI) {
      Optimize();
    } else {
      Constrain(id);
    }
  });
}

// Chooses between unfolding alone and the whole unfold, distribute and pack chain. For example,
// with nothing selected and the pointer on island 7, hovered is {7} and only the unfold request is
// sent, leaving the layout of the other islands alone. With the pointer over empty space, no
// island selection and UVs on each submesh, the chain runs.
void CFeatureUnwrap::Unfold() {
  const CEditMode& editMode = GetHostApp().GetEditMode();
  const std::vector<std::uint32_t> hovered = FindHoveredIslands(editMode.GetPrimType());
  // Any one of the three conditions is enough for a plain unfold. Packing is kept for the case
  // where the command has no particular target, because it would rearrange the whole layout after
  // a local change.
  if (GetDisplayMesh(GetHostApp()).HasSubMeshWithoutUVs() || HasActiveIslandSelection() ||
      !hovered.empty()) {
    GetHostApp().ExecuteCommand(TZRID_CMD_UNFOLD, MakeUnfoldParams(ReadPanelSettings(), hovered), true,
                                0, false);
    return;
  }
  // Unfold, distribute and pack: one request, one undo step.
  const SPanelSettings settings = ReadPanelSettings();
  const NTZR::CTaskUnfoldParams unfold = MakeUnfoldParams(settings, {});
  NTZR::CTaskIslandGroupParams distribute(CVal::FLAG_ADD_DEFAULT);
  // Distribution works on the root group, so it covers the whole layout and not a single island
  // group.
  distribute.Add("GroupPath", NTZR::NewVal("RootGroup"));
  distribute.Add("Mode", NTZR::NewVal("DistributeInTilesEvenly"));
  NTZR::CTaskPackParams pack(CVal::FLAG_ADD_DEFAULT);
  pack.Enable("Translate");
  // Packing takes the tile selection into account only when tiles are selected; otherwise the
  // option is left as the defaults have it.
  if (ReadLayoutSelection().tiles) pack.Enable("ProcessTileSelection");
  // The best-fit preference decides the scaling mode of this pack: 2 when it is on, 0 when it is
  // off.
  pack.Add("LayoutScalingMode",
           NTZR::NewVal(settings.prefs.GetBoolByPath("PackOptions.__BestFit") ? 2 : 0));
  AddDisplayLevel(settings, pack);
  // The order matters: islands must be flat before they can be shared out among the tiles, and
  // must have their tiles before they are packed. The first two steps go through RunCommand and
  // the last through ExecuteCommand, the call that the single-request commands of this panel use;
  // keep that one at the end.
  GetHostApp().RunCommand(TZRID_CMD_UNFOLD, unfold, true);
  GetHostApp().RunCommand(TZRID_CMD_ISLAND_GROUPS, distribute, true);
  GetHostApp().ExecuteCommand(TZRID_CMD_PACK, pack, true, 0, false);
}

// An empty hovered list means either that a selection exists or that nothing is under the pointer;
// MakeOptimizeParams receives the same empty list in both cases. Unlike Unfold, this sends one
// request whatever the selection, and never distributes or packs.
void CFeatureUnwrap::Optimize() {
  const NTZR::PRIMTYPES kind = GetHostApp().GetEditMode().GetPrimType();
  GetHostApp().ExecuteCommand(TZRID_CMD_OPTIMIZE,
                              MakeOptimizeParams(ReadPanelSettings(), FindHoveredIslands(kind)),
                              true, 0, false);
}

// Sends one constraint request for the current element kind. For example, UnPin in point mode with
// no visible point selected gives needsSelectionTest true and hasSelection false, so the mode sent
// is "UnPinAll"; with one point selected it is "UnPin".
void CFeatureUnwrap::Constrain(int id) {
  const NTZR::PRIMTYPES kind = GetHostApp().GetEditMode().GetPrimType();
  const bool needsSelectionTest =
      id == TZRID_CONSTRAIN_CLEAR_SELECTED_UI || id == TZRID_UNPIN_SELECTED_UI;
  // The short circuit skips the query on the mesh for commands whose mode does not depend on the
  // selection. Only visible selected elements count, so a selection that is entirely hidden is
  // treated as none and the command applies to all.
  const bool hasSelection = needsSelectionTest && HasVisibleSelectedElements(Mesh(), kind);
  NTZR::CTaskConstrainParams parameters(CVal::FLAG_ADD_DEFAULT);
  parameters.Add("PrimType", NTZR::NewVal(NTZR::PrimTypeName(kind)));
  parameters.Add("Mode", NTZR::NewVal(ConstrainMode(id, hasSelection)));
  GetHostApp().ExecuteCommand(TZRID_CMD_CONSTRAIN, parameters, true, 0, false);
}
