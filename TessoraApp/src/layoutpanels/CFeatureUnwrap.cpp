#include "layoutpanels/CFeatureUnwrap.h"

#include <cfloat>
#include <climits>
#include <utility>

#include <wx/sizer.h>

#include "engine/editingparams.h"
#include "engine/packparams.h"
#include "feature/CEditMode.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRCtrlInt.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "mesh/cmultimeshuv.h"
#include "shell/CApp.h"
#include "panellogic/ElementSelection.h"
#include "panellogic/PanelBinders.h"
#include "panellogic/UnwrapRequests.h"
#include "viewport/CDisplayMesh.h"
#include "viewport/CFeatureMeshDisplay.h"

namespace {

using NTZR::CVal;

constexpr int kUnfold = 164;
constexpr int kUnfoldIterations = 165;
constexpr int kOptimize = 166;
constexpr int kOptimizePower = 167;
constexpr int kOptimizeAnglesVsDistances = 168;
constexpr int kOptimizeIterations = 169;
constexpr int kFreeSelectionLimit = 170;
constexpr int kFillHoles = 171;
constexpr int kTriangleFlips = 172;
constexpr int kBorderIntersections = 173;
constexpr int kRoomSpace = 174;
constexpr int kConstrainHorizontally = 197;
constexpr int kConstrainVertically = 198;
constexpr int kConstrainAuto = 200;
constexpr int kUnconstrainSelected = 201;
constexpr int kUnconstrainAll = 202;
constexpr int kPin = 203;
constexpr int kUnpinSelected = 204;
constexpr int kUnpinAll = 205;

constexpr int kCommandUnfold = 6;
constexpr int kCommandOptimize = 10;
constexpr int kCommandConstrain = 24;

constexpr int kPointMode = 0;
constexpr int kEdgeMode = 1;
constexpr int kPolygonMode = 2;
constexpr int kIslandMode = 3;

constexpr int kBigButtonSize = 50;
constexpr int kSliderWidth = 80;
constexpr int kRoomSpaceWidth = 60;

NTZR::CMultiMeshUV& Mesh() { return GetHostApp().GetLib().GetMesh(); }

// Sets the key to true when the bool at the path of the application tree is.
void EnableWhen(CVal& parameters, const char* key, bool condition) {
  if (condition) parameters.Enable(key);
}

// The island under the pointer, only when nothing of the edit mode's kind
// is selected; otherwise, or with nothing there, none.
std::vector<std::uint32_t> FindHoveredIslands(NTZR::PRIMTYPES kind) {
  if (HasVisibleSelectedElements(Mesh(), kind)) return {};
  const int island = GetHostApp().UnderMouse(kIslandMode, -1, -1);
  if (island < 0) return {};
  return {static_cast<std::uint32_t>(island)};
}

const char* ConstrainMode(int id, bool hasSelection) {
  switch (id) {
    case kConstrainHorizontally:
      return "EdgeH";
    case kConstrainVertically:
      return "EdgeV";
    case kConstrainAuto:
      return "AutoEdgeHV";
    case kUnconstrainSelected:
      return hasSelection ? "UnConstrainEdge" : "UnConstrainAllEdges";
    case kUnconstrainAll:
      return "UnConstrainAllEdges";
    case kPin:
      return "Pin";
    case kUnpinSelected:
      return hasSelection ? "UnPin" : "UnPinAll";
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

  AddButton(kUnfold, "TZRID_UNFOLD_UI", "Unfold Selected/Hovered", "U",
            "Unfold the selected islands, else the island under the mouse pointer, else the "
            "islands that are not flat or that the previous task cut or welded.",
            0, 6);
  AddButton(kOptimize, "TZRID_OPTIMIZE_UI", "Optimize Selected/Hovered", "O",
            "Optimize the selected islands, else the island under the mouse pointer, else all "
            "islands; or the selected points, edges or polygons.",
            0, 4);
  AddBoundInteger(kUnfoldIterations, "TZRID_UNFOLD_ITERATIONS_UI", NewPathBinder("Prefs.UnfoldIte"),
                  "Automatic Optimize Iteration Number After Unfold",
                  "Number of optimize iterations run after an unfold.", 1, INT_MAX, 1, INT_MAX);
  AddBoundInteger(kOptimizeIterations, "TZRID_OPTIMIZE_ITERATIONS_UI",
                  NewPathBinder("Prefs.Optimize.Iterations"), "Optimize Iteration Number",
                  "Number of iterations of the optimize algorithm.", 1, INT_MAX, 1, INT_MAX);
  AddRealValue(kOptimizePower, "TZRID_OPTIMIZE_POWER_UI", NewPathBinder("Prefs.Optimize.Mix"),
               "Optimization force", "0 = no effect, 1 = full effect.", 0.0, 1.0, 0.0, 1.0, 0.1);
  AddRealValue(kOptimizeAnglesVsDistances, "TZRID_OPTIMIZE_ANGLES_VS_DISTANCES_UI",
               NewPathBinder("Prefs.Optimize.AngleDistanceMix"), "Optimization Lengths or Angle",
               "0 = Optimize Angles, 1 = Optimize Lengths.", 0.0, 1.0, 0.0, 1.0, 0.1);
  AddRealValue(kRoomSpace, "TZRID_ROOM_SPACE_UI", NewPathBinder("Prefs.RoomSpace"), "Room Space",
               "Minimal distance kept between the parts of an island border, in real units.", 0.0,
               DBL_MAX, 0.0, DBL_MAX, 0.001)
      .m_enableBinder = NewPathBinder("Prefs.BorderIntersectionsOn");
  AddBoundToggle(kTriangleFlips, "TZRID_TRIANGLE_FLIPS_ENABLE_UI",
                 NewPathBinder("Prefs.TriangleFlipsOn"), "Prevent Triangle Flips", "",
                 "Unfold and optimize prevent triangle flips, at a possibly large cost in time.",
                 -1, -1);
  AddBoundToggle(kBorderIntersections, "TZRID_BORDER_INTERSECTION_ENABLE_UI",
                 NewPathBinder("Prefs.BorderIntersectionsOn"), "Prevent Self Border Intersections",
                 "",
                 "Unfold and optimize prevent the self intersections of island borders, at a "
                 "possibly large cost in time.",
                 -1, -1);
  AddBoundToggle(kFreeSelectionLimit, "TZRID_UNWRAP_FREE_SELECTION_LIMIT_ENABLE_UI",
                 NewPathBinder("Vars.Unwrap.FreeSelectionLimit"), "Free Selection Limit", "",
                 "Unfold and optimize do not hold the vertices on the limit of the selection "
                 "fixed: they move freely.",
                 -1, -1)
      .m_enableBinder = NewElementModeBinder(kPointMode, kEdgeMode, kPolygonMode);
  AddBoundToggle(kFillHoles, "TZRID_UNWRAP_FILL_HOLES_ENABLE_UI",
                 NewPathBinder("Vars.Unwrap.FillHoles"), "Fill Holes", "",
                 "Unfold and optimize fill the holes of the mesh with invisible temporary polygons "
                 "so that it does not collapse.",
                 -1, -1);
  AddButton(kConstrainHorizontally, "TZRID_CONSTRAIN_HORIZONTALY_SELECTED_EDGES_UI",
            "Constrain Edge(s) Horizontally", "Alt-T",
            "Keep the selected edges horizontal while unfolding and optimizing.", 4, 1)
      .m_enableBinder = NewElementModeBinder(kEdgeMode);
  AddButton(kConstrainVertically, "TZRID_CONSTRAIN_VERTICALY_SELECTED_EDGES_UI",
            "Constrain Edge(s) Vertically", "Alt-V",
            "Keep the selected edges vertical while unfolding and optimizing.", 4, 0)
      .m_enableBinder = NewElementModeBinder(kEdgeMode);
  AddButton(kConstrainAuto, "TZRID_CONSTRAIN_AUTO_HORIZONTAL_VERTICAL_SELECTED_EDGES_UI",
            "Edge Auto Vertical Horizontal", "",
            "Add horizontal and vertical edge constraints to the selected islands automatically.",
            2, 8)
      .m_enableBinder = NewElementModeBinder(kIslandMode);
  AddButton(kUnconstrainSelected, "TZRID_CONSTRAIN_CLEAR_SELECTED_UI", "Unconstrain Edge(s)",
            "Alt-Shift-C",
            "Remove the constraints of the selected edges, or of all edges when none is "
            "selected; also on an island selection.",
            4, 3)
      .m_enableBinder = NewElementModeBinder(kEdgeMode, kIslandMode);
  AddButton(kUnconstrainAll, "TZRID_CONSTRAIN_CLEAR_ALL_UI", "Unconstrain All Edges",
            "Alt-Ctrl-Shift-C", "Remove all edge constraints.", 4, 3);
  AddButton(kPin, "TZRID_PIN_SELECTED_UI", "Pin", "Alt-P",
            "Pin the selected points, edges or faces.", 4, 4)
      .m_enableBinder = NewElementModeBinder(kPointMode, kEdgeMode, kPolygonMode);
  AddButton(kUnpinSelected, "TZRID_UNPIN_SELECTED_UI", "UnPin", "DEL",
            "Unpin the selected points, or all points when none is selected; also on an island "
            "selection.",
            4, 5);
  AddButton(kUnpinAll, "TZRID_UNPIN_ALL_UI", "UnPin All Points", "Alt-Ctrl-Shift-P",
            "Remove all pins.", 4, 6);
}

// ---- Windows -------------------------------------------------------------------------

wxSizer* CFeatureUnwrap::MakeCommandSizer(wxWindow* window) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (const auto& [title, button, iterations] :
       {std::tuple{"Unfold", kUnfold, kUnfoldIterations},
        std::tuple{"Optimize", kOptimize, kOptimizeIterations}}) {
    auto* box = new CTZRStaticBoxSizer(wxVERTICAL, window, title, m_boxBorder, 0);
    box->AddWindow(NewBitmapButton(box, button, wxSize(kBigButtonSize, kBigButtonSize)), 1,
                   wxEXPAND, 0);
    box->AddSpacer(m_itemBorder);
    box->AddWindow(NewCtrlInt(box, iterations, wxSize(kBigButtonSize, -1), 0), 0, 0, 0);
    row->Add(box, 0, wxEXPAND | wxALL, m_itemBorder);
  }
  return row;
}

wxSizer* CFeatureUnwrap::MakeSettingsSizer(wxWindow* window) {
  constexpr int kSliderOnly = CTZRCtrlNumberBase::STYLE_SLIDER | CTZRCtrlNumberBase::STYLE_NO_TEXT;
  auto* row = new wxBoxSizer(wxHORIZONTAL);

  auto* mixes = new wxBoxSizer(wxVERTICAL);
  for (const auto& [title, field] : {std::pair{"Power", kOptimizePower},
                                     std::pair{"Angles/Lengths", kOptimizeAnglesVsDistances}}) {
    auto* box = new CTZRStaticBoxSizer(wxHORIZONTAL, window, title, m_boxBorder, 0);
    box->AddWindow(NewCtrlDouble(box, field, wxSize(kSliderWidth, -1), kSliderOnly), 1, wxEXPAND,
                   0);
    mixes->Add(box, 1, wxEXPAND);
  }
  row->Add(mixes, 0, wxEXPAND | wxALL, m_itemBorder);

  auto* prevent = new CTZRStaticBoxSizer(wxVERTICAL, window, "Prevent", m_boxBorder, 0);
  for (const auto& [toggle, label] :
       {std::pair{kTriangleFlips, "T Flips"}, std::pair{kBorderIntersections, "Overlaps"}}) {
    prevent->AddWindow(NewButton(prevent, toggle, label), 1, wxEXPAND, 0);
    prevent->AddSpacer(m_itemBorder);
  }
  prevent->AddWindow(NewCtrlDouble(prevent, kRoomSpace, wxSize(kRoomSpaceWidth, -1), 0), 0, 0, 0);
  row->Add(prevent, 0, wxEXPAND | wxALL, m_itemBorder);

  auto* options = new wxBoxSizer(wxVERTICAL);
  for (const auto& [title, toggle, label] : {std::tuple{"Limits", kFreeSelectionLimit, "Free"},
                                             std::tuple{"Holes", kFillHoles, "Fill"}}) {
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
  auto* grid = new wxFlexGridSizer(2, 2, 2, 2);
  for (int i = 0; i < 2; ++i) {
    grid->AddGrowableRow(i, 1);
    grid->AddGrowableCol(i, 1);
  }
  for (const int button : {kPin, kConstrainHorizontally, kUnpinSelected, kConstrainVertically}) {
    grid->Add(NewBitmapButton(constraints, button), 1, wxEXPAND);
  }
  constraints->AddSizer(grid, 0, wxEXPAND, 0);
  constraints->AddWindow(NewBitmapButton(constraints, kUnconstrainSelected), 0, wxEXPAND, 0);
  row->Add(constraints, 0, wxEXPAND | wxALL, m_itemBorder);
  return row;
}

// ---- Commands ------------------------------------------------------------------------

void CFeatureUnwrap::OnCommandEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  // The bound fields and toggles have written their value already.
  const bool isCommand = id == kUnfold || id == kOptimize ||
                         (id >= kConstrainHorizontally && id <= kUnpinAll && id != 199);
  if (!isCommand || GetHostApp().IsBusy()) return;
  GetHostApp().RunGuardedAction([this, id] {
    if (id == kUnfold) {
      Unfold();
    } else if (id == kOptimize) {
      Optimize();
    } else {
      Constrain(id);
    }
  });
}

void CFeatureUnwrap::Unfold() {
  const CEditMode& editMode = GetHostApp().GetEditMode();
  const std::vector<std::uint32_t> hovered = FindHoveredIslands(editMode.GetPrimType());
  if (GetDisplayMesh(GetHostApp()).HasSubMeshWithoutUVs() || HasActiveIslandSelection() ||
      !hovered.empty()) {
    GetHostApp().ExecuteCommand(kCommandUnfold, MakeUnfoldParams(ReadPanelSettings(), hovered), true,
                                0, false);
    return;
  }
  // Unfold, distribute and pack: one request, one undo step.
  const SPanelSettings settings = ReadPanelSettings();
  const NTZR::CTaskUnfoldParams unfold = MakeUnfoldParams(settings, {});
  NTZR::CTaskIslandGroupParams distribute(CVal::FLAG_ADD_DEFAULT);
  distribute.Add("GroupPath", NTZR::NewVal("RootGroup"));
  distribute.Add("Mode", NTZR::NewVal("DistributeInTilesEvenly"));
  NTZR::CTaskPackParams pack(CVal::FLAG_ADD_DEFAULT);
  pack.Enable("Translate");
  EnableWhen(pack, "ProcessTileSelection", ReadLayoutSelection().tiles);
  pack.Add("LayoutScalingMode",
           NTZR::NewVal(settings.prefs.GetBoolByPath("PackOptions.__BestFit") ? 2 : 0));
  AddDisplayLevel(settings, pack);
  GetHostApp().RunCommand(kCommandUnfold, unfold, true);
  GetHostApp().RunCommand(TZRID_CMD_ISLAND_GROUPS, distribute, true);
  GetHostApp().ExecuteCommand(TZRID_CMD_PACK, pack, true, 0, false);
}

void CFeatureUnwrap::Optimize() {
  const NTZR::PRIMTYPES kind = GetHostApp().GetEditMode().GetPrimType();
  GetHostApp().ExecuteCommand(kCommandOptimize,
                              MakeOptimizeParams(ReadPanelSettings(), FindHoveredIslands(kind)),
                              true, 0, false);
}

void CFeatureUnwrap::Constrain(int id) {
  const NTZR::PRIMTYPES kind = GetHostApp().GetEditMode().GetPrimType();
  const bool needsSelectionTest = id == kUnconstrainSelected || id == kUnpinSelected;
  const bool hasSelection = needsSelectionTest && HasVisibleSelectedElements(Mesh(), kind);
  NTZR::CTaskConstrainParams parameters(CVal::FLAG_ADD_DEFAULT);
  parameters.Add("PrimType", NTZR::NewVal(NTZR::PrimTypeName(kind)));
  parameters.Add("Mode", NTZR::NewVal(ConstrainMode(id, hasSelection)));
  GetHostApp().ExecuteCommand(kCommandConstrain, parameters, true, 0, false);
}
