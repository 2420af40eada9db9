/*
 * Turns a click on a geometric tool into one command on the UVs. The constructor registers the
 * buttons and mode toggles, BuildUI lays them out, and OnCommandEvent sends the ids it knows to
 * Move or CopySimilarIslands inside a guarded action. Move finds the id in kMoves, whose row
 * supplies the name and the flip axis for the deform command, and reads the mode settings at the
 * moment of the click. A new move therefore needs a registered child, a row in kMoves and a place
 * in BuildUI.
 */
#include "toolpanels/CFeatureAlightStraightenFlip.h"

#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

#include <wx/sizer.h>

#include "engine/deformpaintparams.h"
#include "engine/editingparams.h"
#include "feature/CEditMode.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "mesh/cmultimeshuv.h"
#include "panellogic/TileBox.h"
#include "shell/CApp.h"
#include "panellogic/PanelBinders.h"
#include "value/cbox3d.h"
#include "value/primtypes.h"
#include "viewport/GestureTasks.h"

namespace {

using Panel = CFeatureAlightStraightenFlip;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::NewVal;

constexpr int kSimilarityWidth = 50;
// Title of the message box that FlipAxisPosition shows.
constexpr const char* kTitle = "Flip";

// Low is the side with the smaller coordinate, High the one with the larger: left and bottom are
// Low, right and top are High. None marks a move that sends no axis position at all.
enum class EAxis { None, Middle, Low, High };

// One move: its "Geometrical" name (crush mode: the second name), and the
// side of the box its flip axis lies on.
struct SMove {
  // The key FindMove searches by; with two rows of the same id the first would win.
  int id;
  // Not unique: the three vertical flips all send "FlipVertical" and differ only in the axis
  // position that goes with it.
  const char* geometrical;
  // Null when the move has no crushing form; crush mode then leaves it unchanged.
  const char* crushed;
  // Chooses between the x and the y range of the box or tile. It is read by FlipAxisPosition
  // alone, so it means nothing on rows whose axis is None.
  bool horizontalFlip;
  EAxis axis;
};

// clang-format off
constexpr SMove kMoves[] = {
    {TZRID_STRAIGHTEN_UI, "Align", nullptr, false, EAxis::None},
    {TZRID_PARALLELIZE_UI, "Parallelize", nullptr, false, EAxis::None},
    {TZRID_VERTICALIZE_UI, "Verticalize", nullptr, false, EAxis::None},
    {TZRID_HORIZONTALIZE_UI, "Horizontalize", nullptr, false, EAxis::None},
    // Rectangularizing is the same moves on polygons and islands.
    {TZRID_RECTANGULARIZE_UI, "Parallelize", nullptr, false, EAxis::None},
    {TZRID_RECTANGULARIZE_VERTICAL_UI, "Verticalize", nullptr, false, EAxis::None},
    {TZRID_RECTANGULARIZE_HORIZONTAL_UI, "Horizontalize", nullptr, false, EAxis::None},
    {TZRID_ALIGN_LEFT_UI, "AlignLeft", "CrushLeft", false, EAxis::None},
    {TZRID_ALIGN_RIGHT_UI, "AlignRight", "CrushRight", false, EAxis::None},
    {TZRID_ALIGN_TOP_UI, "AlignTop", "CrushTop", false, EAxis::None},
    {TZRID_ALIGN_BOTTOM_UI, "AlignBottom", "CrushBottom", false, EAxis::None},
    {TZRID_ALIGN_VERTICAL_UI, "AlignVertical", "CrushVertical", false, EAxis::None},
    {TZRID_ALIGN_HORIZONTAL_UI, "AlignHorizontal", "CrushHorizontal", false, EAxis::None},
    {TZRID_FLIP_VERTICAL_UI, "FlipVertical", nullptr, false, EAxis::Middle},
    {TZRID_FLIP_VERTICAL_TOP_UI, "FlipVertical", nullptr, false, EAxis::High},
    {TZRID_FLIP_VERTICAL_BOTTOM_UI, "FlipVertical", nullptr, false, EAxis::Low},
    {TZRID_FLIP_HORIZONTAL_UI, "FlipHorizontal", nullptr, true, EAxis::Middle},
    {TZRID_FLIP_HORIZONTAL_LEFT_UI, "FlipHorizontal", nullptr, true, EAxis::Low},
    {TZRID_FLIP_HORIZONTAL_RIGHT_UI, "FlipHorizontal", nullptr, true, EAxis::High},
    {TZRID_FIT_TO_GRID_LARGER_UI, "FitToGridLarger", nullptr, false, EAxis::None},
    {TZRID_FIT_TO_GRID_SMALLER_UI, "FitToGridSmaller", nullptr, false, EAxis::None},
    {TZRID_FIT_TO_GRID_CLOSEST_UI, "FitToGridClosest", nullptr, false, EAxis::None},
};
// clang-format on

const SMove* FindMove(int id) {
  // The pointer returned leads into the constant table, so it stays valid and must not be freed.
  for (const SMove& move : kMoves) {
    if (move.id == id) return &move;
  }
  // Null is a normal answer here: OnCommandEvent uses it to drop ids that are no moves, and this
  // test is what lets Move dereference the result.
  return nullptr;
}

bool IsFitToGrid(int id) {
  // Relies on the fit ids being numbered in one run from LARGER to CLOSEST. An unrelated id placed
  // between them would be given grid parameters if it were also a move.
  return id >= TZRID_FIT_TO_GRID_LARGER_UI && id <= TZRID_FIT_TO_GRID_CLOSEST_UI;
}

CApp& App() { return GetHostApp(); }

// The UV box of what a move works on: the selection's (the gizmo's), or,
// with nothing selected, every visible island; invalid when that is nothing.
NTZR::CBox2D ProcessedBox() {
  CApp& app = App();
  // A gizmo count above 0 is taken as the sign of a selection, and its box is used as it is.
  if (app.GetGizmoCount() > 0) return app.GetGizmoBox();
  NTZR::CBox3D box;
  // The box is passed in to be filled; it stays invalid when there is no island to measure.
  app.GetLib().GetMesh().GetIslandsBBox(box, false, false);
  // The default box returned here is what Move tests with IsValid before it builds any command.
  if (!box.IsValid()) return {};
  return box.GetBox2D();
}

// low, middle and high of the interval, along the axis.
double PickOnAxis(EAxis axis, double low, double high) {
  // The default case serves Middle: 0.2 and 0.6 give 0.4. None would land there too, but Move asks
  // for a position only when the axis is not None.
  switch (axis) {
    case EAxis::Low:
      return low;
    case EAxis::High:
      return high;
    default:
      return (low + high) / 2.0;
  }
}

// The flip axis from the box, or from the UV tile that holds the box's
// centre; none (after a message) when that tile has no size.
std::optional<double> FlipAxisPosition(const SMove& move, const NTZR::CBox2D& box) {
  // A horizontal flip mirrors left and right, so its axis is a position in x; a vertical flip
  // takes one in y.
  const bool horizontal = move.horizontalFlip;
  // Without tile mode the sides or the middle of the box serve directly, and the tile is not
  // looked at, so its size cannot make the flip fail.
  if (!App().GetBoolByPath("Vars.Flip.TileBased")) {
    return horizontal ? PickOnAxis(move.axis, box.GetXMin(), box.GetXMax())
                      : PickOnAxis(move.axis, box.GetYMin(), box.GetYMax());
  }
  // Origin and size must describe the same tile, hence the same argument for both calls.
  const CVector3 origin = GetTileOrigin(false);
  const CVector3 size = GetTileSize(false);
  const double o = horizontal ? origin.x : origin.y;
  const double s = horizontal ? size.x : size.y;
  // The size is a divisor below, so 0 has to be stopped here. The finite tests are needed as well,
  // since a NaN compares false with 0 and would slip past the last condition.
  if (!std::isfinite(o) || !std::isfinite(s) || s <= 0.0) {
    App().ShowMessage("Tile flips need a UV tile of finite size above 0.", kTitle, wxOK | wxCENTRE);
    // Move takes the empty result as a reason to stop without posting a command.
    return std::nullopt;
  }
  const double centre = horizontal ? box.GetCenter().x : box.GetCenter().y;
  // Counts whole tiles from the origin. With origin 0 and size 1, a centre of 1.3 gives tile 1, so
  // Low is 1, Middle 1.5 and High 2. Rounding down also holds left of the origin: a centre of -0.2
  // gives tile -1, from -1 to 0, where cutting off the decimals would give tile 0. A centre
  // exactly on a border belongs to the tile above it.
  const double tile = std::floor((centre - o) / s);
  return PickOnAxis(move.axis, o + tile * s, o + (tile + 1.0) * s);
}

// The grid's cell count along an axis: a count of 0 is one cell.
double CellCount(double count) { return count == 0.0 ? 1.0 : count; }

// "GridSize" and "GridOffset" of the fits: the tile cut into the grid's
// subdivisions, or into the map's pixels.
void AddFitGrid(CVal& parameters) {
  // Works out the cell size of the grid along each axis and adds it, with the grid's origin, to
  // parameters the caller has already begun.
  CApp& app = App();
  double su = app.GetDoubleByPath("Prefs.Grid.SubdivU");
  double sv = app.GetDoubleByPath("Prefs.Grid.SubdivV");
  // Pixel mode replaces both subdivisions by the one map resolution, so the counts are equal along
  // u and v even when the grid's own are not.
  if (app.GetBoolByPath("Vars.Align.FitToGridPixels")) {
    su = sv = app.GetDoubleByPath("Prefs.PackOptions.MapResolution");
  }
  const CVector3 size = GetTileSize(false);
  // One tile side divided by its cell count: a side of 1 with 10 subdivisions gives cells of 0.1,
  // and with a resolution of 2048 about 0.00049. CellCount turns a count of 0 into 1, so the whole
  // tile is then one cell and nothing is divided by 0.
  parameters.Add(NTZR::CTaskDeformParams::kGridSize,
                 NewVal(CVector3(size.x / CellCount(su), size.y / CellCount(sv), 1.0)));
  // The grid starts at the corner of the tile, not at 0, so its lines fall on the tile's borders
  // even when the tile is moved.
  parameters.Add(NTZR::CTaskDeformParams::kGridOffset,
                 NewVal(GetTileOrigin(false)));
}

}  // namespace

CFeatureAlightStraightenFlip::CFeatureAlightStraightenFlip() {
  m_longName = "Alight Straighten Flip Fit to Grid";
  m_help =
      "Straighten, horizontalize, verticalize and parallelize edges or points, make polygons "
      "rectangular, align or crush the selection against one side, flip it about its bounding "
      "box or its UV tile, fit its bounding box to the grid, and copy the UVs of islands onto "
      "islands of the same topology. Almost all of these tools work in every element mode "
      "(point, edge, polygon, island).";
  // These are factories, not finished binders: each call makes a new binder, so children with the
  // same rule do not share one. The numbers are element modes: 0 point, 1 edge, 2 polygon, 3
  // island.
  const auto pointsAndEdges = [] { return NewElementModeBinder(0, 1); };
  const auto polygonsAndIslands = [] { return NewElementModeBinder(2, 3); };
  struct SButton {
    int id;
    const char* idName;
    const char* label;
    const char* hotkey;
    int row, column;
    // A plain function pointer, to which the lambdas convert because they capture nothing. Null
    // means that no enable rule is set.
    CRef (*enabled)();
    const char* help;
  };
  const auto none = static_cast<CRef (*)()>(nullptr);
  const auto edges = [] { return NewElementModeBinder(1); };
  const auto islands = [] { return NewElementModeBinder(3); };
  // clang-format off
  const SButton buttons[] = {
      {TZRID_HORIZONTALIZE_UI, "TZRID_HORIZONTALIZE_UI", "Horizontalize", "Shift-H", 2, 6, pointsAndEdges, "Make the selected edges or points horizontal."},
      {TZRID_VERTICALIZE_UI, "TZRID_VERTICALIZE_UI", "Verticalize", "Shift-V", 2, 5, pointsAndEdges, "Make the selected edges or points vertical."},
      {TZRID_STRAIGHTEN_UI, "TZRID_STRAIGHTEN_UI", "Straighten", "Ctrl-Shift-A", 2, 7, pointsAndEdges, "Straighten the selected points or edges along their best line."},
      {TZRID_PARALLELIZE_UI, "TZRID_PARALLELIZE_UI", "Parallelize Edges", "Alt-W", 2, 10, edges, "Make each group of selected edges parallel."},
      {TZRID_RECTANGULARIZE_UI, "TZRID_RECTANGULARIZE_UI", "Rectangularize Polygons", "Ctrl-Shift-W", 7, 11, polygonsAndIslands, "Make the selected polygons rectangular."},
      {TZRID_RECTANGULARIZE_HORIZONTAL_UI, "TZRID_RECTANGULARIZE_HORIZONTAL_UI", "Rectangularize Polygons Horizontal", "Ctrl-Shift-H", 7, 10, polygonsAndIslands, "Make the selected polygons rectangular, then orient them horizontally."},
      {TZRID_RECTANGULARIZE_VERTICAL_UI, "TZRID_RECTANGULARIZE_VERTICAL_UI", "Rectangularize Polygons Vertical", "Ctrl-Shift-V", 7, 9, polygonsAndIslands, "Make the selected polygons rectangular, then orient them vertically."},
      {TZRID_ALIGN_LEFT_UI, "TZRID_ALIGN_LEFT_UI", "Align Left", "", 8, 8, none, "Align the selected elements on the left."},
      {TZRID_ALIGN_RIGHT_UI, "TZRID_ALIGN_RIGHT_UI", "Align Right", "", 8, 9, none, "Align the selected elements on the right."},
      {TZRID_ALIGN_TOP_UI, "TZRID_ALIGN_TOP_UI", "Align Top", "", 9, 8, none, "Align the selected elements on the top."},
      {TZRID_ALIGN_BOTTOM_UI, "TZRID_ALIGN_BOTTOM_UI", "Align Bottom", "", 9, 9, none, "Align the selected elements on the bottom."},
      {TZRID_ALIGN_HORIZONTAL_UI, "TZRID_ALIGN_HORIZONTAL_UI", "Align Horizontal", "", 9, 0, none, "Align the selected elements horizontally."},
      {TZRID_ALIGN_VERTICAL_UI, "TZRID_ALIGN_VERTICAL_UI", "Align Vertical", "", 9, 1, none, "Align the selected elements vertically."},
  };
  // clang-format on
  for (const SButton& button : buttons) {
    // AddButton returns the registered child, and the enable rule can be attached only through
    // that reference.
    CFeatureWidget& child = AddButton(button.id, button.idName, button.label, button.hotkey,
                                      button.help, button.row, button.column);
    if (button.enabled != nullptr) child.m_enableBinder = button.enabled();
  }
  // Bound directly to the setting that Move reads, so the toggle needs no branch in
  // OnCommandEvent. The path must be spelled the same in both places.
  AddBoundToggle(TZRID_ALIGN_CRUSH_MODE_UI, "TZRID_ALIGN_CRUSH_MODE_UI",
                 NewPathBinder("Vars.Align.CrushMode"), "Align Crush Mode Enable", "",
                 "Crush the selected primitives onto the side instead of moving them by groups.",
                 -1, -1);
  // clang-format off
  const SButton flips[] = {
      {TZRID_FLIP_HORIZONTAL_UI, "TZRID_FLIP_HORIZONTAL_UI", "Flip Horizontal", "", 12, 1, none, "Flip the selection horizontally about the middle of its bounding box."},
      {TZRID_FLIP_HORIZONTAL_LEFT_UI, "TZRID_FLIP_HORIZONTAL_LEFT_UI", "Flip Horizontal Left", "", 12, 0, none, "Flip the selection horizontally about the left side of its bounding box."},
      {TZRID_FLIP_HORIZONTAL_RIGHT_UI, "TZRID_FLIP_HORIZONTAL_RIGHT_UI", "Flip Horizontal Right", "", 12, 2, none, "Flip the selection horizontally about the right side of its bounding box."},
      {TZRID_FLIP_VERTICAL_UI, "TZRID_FLIP_VERTICAL_UI", "Flip Vertical", "", 12, 4, none, "Flip the selection vertically about the middle of its bounding box."},
      {TZRID_FLIP_VERTICAL_TOP_UI, "TZRID_FLIP_VERTICAL_TOP_UI", "Flip Vertical Top", "", 12, 3, none, "Flip the selection vertically about the top side of its bounding box."},
      {TZRID_FLIP_VERTICAL_BOTTOM_UI, "TZRID_FLIP_VERTICAL_BOTTOM_UI", "Flip Vertical Bottom", "", 12, 5, none, "Flip the selection vertically about the bottom side of its bounding box."},
  };
  // clang-format on
  for (const SButton& button : flips) {
    // The enable column is not read in this loop; the flips carry no rule and work in all element
    // modes.
    AddButton(button.id, button.idName, button.label, button.hotkey, button.help, button.row,
              button.column);
  }
  // FlipAxisPosition reads this same path to choose between the box and the tile.
  AddBoundToggle(TZRID_FLIP_TILE_MODE_UI, "TZRID_FLIP_TILE_MODE_UI",
                 NewPathBinder("Vars.Flip.TileBased"), "Flip Tile Mode Enable", "",
                 "Flip about the sides or the middle of the UV tile that holds the selection.", -1,
                 -1);
  // clang-format off
  const SButton fits[] = {
      {TZRID_FIT_TO_GRID_LARGER_UI, "TZRID_FIT_TO_GRID_LARGER_UI", "Fit to Grid Larger", "", 11, 3, none, "Fit the bounding box of the selection to the grid lines, possibly larger."},
      {TZRID_FIT_TO_GRID_SMALLER_UI, "TZRID_FIT_TO_GRID_SMALLER_UI", "Fit to Grid Smaller", "", 11, 4, none, "Fit the bounding box of the selection to the grid lines, possibly smaller."},
      {TZRID_FIT_TO_GRID_CLOSEST_UI, "TZRID_FIT_TO_GRID_CLOSEST_UI", "Fit to Grid Closest", "", 11, 5, none, "Fit the bounding box of the selection to the closest grid lines."},
  };
  // clang-format on
  for (const SButton& button : fits) {
    AddButton(button.id, button.idName, button.label, button.hotkey, button.help, button.row,
              button.column);
  }
  // AddFitGrid reads this path and then takes the map's resolution in place of the subdivisions.
  AddBoundToggle(TZRID_FIT_TO_GRID_PIXEL_ENABLE_UI, "TZRID_FIT_TO_GRID_PIXEL_ENABLE_UI",
                 NewPathBinder("Vars.Align.FitToGridPixels"), "Fit to Pixel Enable", "",
                 "Fit to the pixels of the map instead of the grid.", -1, -1);
  // Copying works on whole islands, so the button is enabled in island mode only. Its id has no
  // row in kMoves, because it runs another command than the moves do.
  AddButton(TZRID_ISLAND_COPY_UV_UI, "TZRID_ISLAND_COPY_UV_UI",
            "Clone Similar Island's UV Coordinates.", "Shift-C",
            "Copy the UV coordinates of the selected islands onto the islands of the same "
            "topology, which are stacked on them.",
            7, 1)
      .m_enableBinder = islands();
}

wxWindow* CFeatureAlightStraightenFlip::BuildUI(wxWindow* parent, int id, int mode,
                                                const wxSize& size, const wxString& name) {
  // The base class creates the window, so this has to come before anything that takes it as a
  // parent.
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* column = new wxBoxSizer(wxVERTICAL);
  // A titled row of icon buttons, optionally ended by a text toggle that
  // fills the rest.
  const auto addGroup = [&](wxWindow* parentWindow, const char* title,
                            std::initializer_list<int> icons, int toggle, const char* toggleLabel) {
    // Buttons are created with the group as their parent argument, which is why the group must
    // exist before the first of them.
    auto* group = new CTZRStaticBoxSizer(wxHORIZONTAL, parentWindow, title, m_boxBorder, 0);
    for (const int icon : icons) group->AddWindow(NewBitmapButton(group, icon), 0, wxEXPAND, 0);
    // -1 stands for no toggle. A toggle gets proportion 1 against 0 for the icons, so it alone
    // takes the spare width of the row.
    if (toggle != -1) group->AddWindow(NewButton(group, toggle, toggleLabel), 1, wxEXPAND, 0);
    return group;
  };
  column->Add(addGroup(window, "Straighten",
                       {TZRID_STRAIGHTEN_UI, TZRID_HORIZONTALIZE_UI, TZRID_VERTICALIZE_UI,
                        TZRID_PARALLELIZE_UI, TZRID_RECTANGULARIZE_HORIZONTAL_UI,
                        TZRID_RECTANGULARIZE_VERTICAL_UI, TZRID_RECTANGULARIZE_UI},
                       -1, nullptr),
              0, wxEXPAND | wxALL, m_itemBorder);
  // The order of the ids here is the order on screen: left, middle, right, then top, middle,
  // bottom. It has no bearing on which move a button runs.
  column->Add(addGroup(window, "Flip",
                       {TZRID_FLIP_HORIZONTAL_LEFT_UI, TZRID_FLIP_HORIZONTAL_UI,
                        TZRID_FLIP_HORIZONTAL_RIGHT_UI, TZRID_FLIP_VERTICAL_TOP_UI,
                        TZRID_FLIP_VERTICAL_UI, TZRID_FLIP_VERTICAL_BOTTOM_UI},
                       TZRID_FLIP_TILE_MODE_UI, "Tile"),
              0, wxEXPAND | wxALL, m_itemBorder);
  column->Add(addGroup(window, "Align",
                       {TZRID_ALIGN_LEFT_UI, TZRID_ALIGN_HORIZONTAL_UI, TZRID_ALIGN_RIGHT_UI,
                        TZRID_ALIGN_TOP_UI, TZRID_ALIGN_VERTICAL_UI, TZRID_ALIGN_BOTTOM_UI},
                       TZRID_ALIGN_CRUSH_MODE_UI, "Crush"),
              0, wxEXPAND | wxALL, m_itemBorder);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // Proportion 1 lets this group take the width that "Copy Similars" beside it, with proportion 0,
  // does not need.
  row->Add(addGroup(window, "Fit to Grid",
                    {TZRID_FIT_TO_GRID_LARGER_UI, TZRID_FIT_TO_GRID_SMALLER_UI,
                     TZRID_FIT_TO_GRID_CLOSEST_UI},
                    TZRID_FIT_TO_GRID_PIXEL_ENABLE_UI, "Pixel"),
           1, wxEXPAND | wxRIGHT, m_itemBorder);
  auto* similars = new CTZRStaticBoxSizer(wxHORIZONTAL, window, "Copy Similars", m_boxBorder, 0);
  // The similarity is the application's setting, shared with the select
  // panel's similar-island tools.
  similars->AddWindow(GetHostApp().NewCtrlDouble(similars, TZRID_SELECT_SIMILARITY_UI,
                                                 wxSize(kSimilarityWidth, -1)),
                      0, wxEXPAND, 0);
  similars->AddWindow(NewBitmapButton(similars, TZRID_ISLAND_COPY_UV_UI), 0, wxEXPAND, 0);
  row->Add(similars, 0, wxEXPAND, 0);
  column->Add(row, 0, wxEXPAND | wxALL, m_itemBorder);
  // From here the window owns the column and the sizers nested in it and deletes them with itself.
  window->SetSizer(column);
  // Collapsed from the start (the frame's pin), as the first refresh would
  // show it: the frame measures itself before that refresh.
  if (m_showBinder && !m_showBinder->GetBool()) window->Hide();
  // The frame owns the panel's window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  return window;
}

void CFeatureAlightStraightenFlip::OnCommandEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  // Leaves before the busy test for ids that are not this panel's actions, among them the three
  // mode toggles, whose binders have already said where the value goes. The base class is not
  // called for them either.
  if (id != TZRID_ISLAND_COPY_UV_UI && FindMove(id) == nullptr) return;
  // A click while the application is busy is dropped, not kept for later.
  if (App().IsBusy()) return;
  // The id is captured by value, so the action does not depend on the event object.
  App().RunGuardedAction([this, id] {
    if (id == TZRID_ISLAND_COPY_UV_UI) {
      CopySimilarIslands();
    } else {
      Move(id);
    }
  });
}

void CFeatureAlightStraightenFlip::CopySimilarIslands() {
  NTZR::CTaskTopoCopyParams parameters(CVal::FLAG_ADD_DEFAULT);
  parameters.Add("Mode", NewVal(std::string("CopyCoordinates")));
  // The setting measures likeness while the threshold runs the other way: a similarity of 0.9
  // gives 0.1, and 1.0 gives 0.
  parameters.Add("AreaThreshold",
                 NewVal(1.0 - App().GetDoubleByPath("Prefs.Similar.AreaSimilarity")));
  App().ExecuteCommand(TZRID_CMD_ISLAND_COPY, parameters, true, 0, false);
}

// Builds the deform request step by step and posts it at the very end, so each early return leaves
// the UVs untouched. The parameters depend on the element mode, the selection and the settings as
// they are at the click.
void CFeatureAlightStraightenFlip::Move(int id) {
  using Keys = NTZR::CTaskDeformParams;
  // Dereferenced without a test: the id must have a row in kMoves, which OnCommandEvent has
  // checked. A new caller has to check it as well.
  const SMove& move = *FindMove(id);
  CApp& app = App();
  // Nothing selected and nothing visible: the move has nothing to act on.
  const NTZR::CBox2D box = ProcessedBox();
  // The box is computed for every move, not just for flips, because it also tells whether there is
  // anything to act on.
  if (!box.IsValid()) return;
  const std::string primType = NTZR::PrimTypeName(app.GetEditMode().GetPrimType());
  CRef parameters = GestureTasks::NewDeformParams(primType);
  GestureTasks::AddRealTimeOptimize(*parameters, primType, true);
  // The entry is added only when something is selected. Without it the request covers the visible
  // islands, which matches the box that ProcessedBox measured.
  if (app.HasSelection()) parameters->Add(Keys::kProcessSelection, NewVal(true));
  // Needs both a crushing name and the mode: with crush mode on, "AlignLeft" becomes "CrushLeft",
  // while "FlipVertical" has no second name and stays as it is.
  const bool crushed = move.crushed != nullptr && app.GetBoolByPath("Vars.Align.CrushMode");
  parameters->Add(Keys::kGeometrical,
                  NewVal(std::string(crushed ? move.crushed : move.geometrical)));
  if (move.axis != EAxis::None) {
    // The position comes from the same box that was tested above, so the axis and the processed
    // elements belong together.
    const std::optional<double> axis = FlipAxisPosition(move, box);
    // The user has already seen the message by now, so the move just ends.
    if (!axis) return;
    parameters->Add(Keys::kAxisPosition, NewVal(*axis));
  }
  // The other moves get no grid entries, even when a grid is set.
  if (IsFitToGrid(id)) AddFitGrid(*parameters);
  app.ExecuteCommand(TZRID_CMD_DEFORM, *parameters, true, 0, false);
}
