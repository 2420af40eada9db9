/*
 * Turns edits of four number fields and presses of the fit and reset buttons into a new UV tile
 * box. Every route ends in SetTileBox, which refuses an unusable box and otherwise sends one set
 * request. The fields read and write the library's box through their binders, while Fit measures
 * the selection and sets the tile around it at once. FitOrigin must move islands first, so it
 * hands over to an action thread that waits for the move, measures again and only then sets the
 * tile. OnDataChanged copies the resulting box into the panel's "Box" entry.
 */
#include "layoutpanels/CFeatureUVTile.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/thread.h>

#include "engine/packparams.h"
#include "feature/CActionThread.h"
#include "feature/CBinder.h"
#include "feature/CEditMode.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/FeatureIds.h"
#include "mesh/cmultimeshuv.h"
#include "panellogic/TileBox.h"
#include "shell/CApp.h"
#include "value/cmatrix3.h"
#include "value/primtypes.h"
#include "viewport/UVTileBox.h"

namespace {

using NTZR::CBox3D;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::CVector3;

constexpr const char* kTileBoxPath = "Lib.Mesh.RootGroup.TopoStable.Box";
constexpr const char* kTitle = "UV Tile";
constexpr const char* kNothingToFitText =
    "The UV tile can't be fitted: the selection has no width or no height (or nothing is "
    "visible).";
// A fitted origin this close to 0 is 0: rounding must not leave the tile a
// hair off the UV origin.
constexpr double kOriginSnap = 1e-7;
constexpr int kFieldWidth = 100;

// A message box on the GUI thread; the error channel on the action thread,
// which must not touch a window.
void Refuse(const std::string& text) {
  if (wxThread::IsMain()) {
    GetHostApp().ShowMessage(wxString::FromUTF8(text), kTitle, wxOK | wxCENTRE);
  } else {
    GetHostApp().LogError(text);
  }
}

bool IsFinite(const CVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The UV box of the selection in the edit mode's kind (every visible
// element when none is selected). Reads the document: GUI thread, or a
// thread that knows the worker is idle.
CBox3D SelectionBox(NTZR::PRIMTYPES kind) {
  // The box may come back without a usable area, so each caller passes it through HasArea before
  // taking sizes or corners from it.
  CBox3D box;
  GetHostApp().GetLib().GetMesh().GetPrimsBBox(box, false, kind, kind == NTZR::PRIMTYPE_ISLAND,
                                               true, true);
  return box;
}

bool HasArea(const CBox3D& box) {
  // The strict comparisons turn away a flat selection, such as a vertical line of 0 x 0.5, and
  // also NaN, which compares false. Infinite sizes need the separate test. Z is left out because
  // the fits give the tile a depth of 1 themselves.
  return box.IsValid() && box.GetSizeX() > 0.0 && box.GetSizeY() > 0.0 &&
         std::isfinite(box.GetSizeX()) && std::isfinite(box.GetSizeY());
}

// For example -3e-9 becomes 0, while 2e-7 is kept.
double SnapToZero(double value) { return std::abs(value) < kOriginSnap ? 0.0 : value; }

// The error text of a command's answer, empty when it has none.
std::string FindErrorText(const CRef& result) {
  // A null answer, one that is not a table and one without "Error" all count as success.
  if (!result || !result->IsTable() || !result->Exists("Error")) return {};
  const CVal& error = *result->GetNode("Error");
  // Three shapes are understood: plain text, a table with "Msg", and anything else turned into
  // text. The last keeps an unexpected kind of error from passing as success, since callers take
  // an empty text to mean that.
  if (error.GetType() == CVal::TYPE_STRING) return error.GetString();
  if (error.IsTable() && error.Exists("Msg")) return error.GetStringByPath("Msg");
  return error.ToString();
}

// The translation that puts the box's lower left corner at (margin, margin).
NTZR::CMatrix3 TranslationNextToOrigin(const CBox3D& box, double margin) {
  // The third column of the homogeneous matrix holds the shift. For a lower left corner at (0.3,
  // -0.2) and a margin of 0.01 it is (-0.29, 0.21).
  NTZR::CMatrix3 translation;
  translation.SetIdentity();
  translation(0, 2) = margin - box.GetXMin();
  translation(1, 2) = margin - box.GetYMin();
  return translation;
}

// Runs on the action thread: the move is waited for and looked at before
// the selection is measured again, so the tile holds the moved islands.
void MoveNextToOriginAndFit(NTZR::PRIMTYPES kind, bool islandMode, double margin,
                            const CBox3D& before) {
  CApp& app = GetHostApp();
  NTZR::CTaskMoveParams move(CVal::FLAG_ADD_DEFAULT);
  // Islands are what is moved in every edit mode; "UseIslandSelection" is true only when the edit
  // mode itself selects islands.
  move.Add("PrimType", NTZR::NewVal(std::string("Island")));
  move.Add("Mode", NTZR::NewVal(std::string("Transform")));
  move.Add("Transform", NTZR::NewVal(TranslationNextToOrigin(before, margin)));
  move.Add("UseIslandSelection", NTZR::NewVal(islandMode));
  const CCommandRequest request = app.ExecuteCommand(TZRID_CMD_MOVE, move, true, 0, false);
  // A request can fail at once or later in the worker, so both answers are examined.
  std::string error = FindErrorText(request.immediate);
  if (request.workerResult.valid()) {
    // Blocks this thread until the worker has answered, which is why this function does not run on
    // the GUI thread.
    const CRef result = request.workerResult.get();
    app.WaitUntilCollected();
    // The first error wins: the worker's text is used only when the immediate answer had none.
    if (error.empty()) error = FindErrorText(result);
  }
  if (!error.empty()) {
    app.LogError("UV Tile Fit Origin: the islands could not be moved, the UV tile is unchanged (" +
                 error + ").");
    return;
  }
  // Measured afresh instead of reusing the box from before the move, so the tile's size comes from
  // the document as it is now.
  const CBox3D after = SelectionBox(kind);
  if (!HasArea(after)) {
    Refuse(kNothingToFitText);
    return;
  }
  // The move aimed the selection's corner at (margin, margin), so a tile starting at 0 needs the
  // margin twice in each direction. A selection of 0.5 x 0.25 with a margin of 0.01 gets a tile of
  // 0.52 x 0.27.
  CFeatureUVTile::SetTileBox(
      CVector3(0.0, 0.0, 0.0),
      CVector3(after.GetSizeX() + 2.0 * margin, after.GetSizeY() + 2.0 * margin, 1.0));
}

// The library's box with the field's new value: a size moves the upper
// side, an offset moves the box keeping its size.
void WriteField(int id, double value) {
  // Starts from the library's box, so the three values not being edited keep what the document
  // holds now.
  const CBox3D box = GetTileBox(false);
  CVector3 origin(box.GetXMin(), box.GetYMin(), box.GetZMin());
  CVector3 size = box.GetSize();
  if (!std::isfinite(value)) {
    Refuse("The UV tile's size and offset must be finite numbers.");
    return;
  }
  // From a box of (0, 0) to (1, 1), a U size of 2 gives (0, 0) to (2, 1), and a U offset of 2
  // gives (2, 0) to (3, 1). The default branch is the V offset, so only the four field ids may be
  // passed in.
  switch (id) {
    case TZRID_UV_TILE_SIZE_U_UI:
      size.x = value;
      break;
    case TZRID_UV_TILE_SIZE_V_UI:
      size.y = value;
      break;
    case TZRID_UV_TILE_OFFSET_U_UI:
      origin.x = value;
      break;
    default:
      origin.y = value;
      break;
  }
  CFeatureUVTile::SetTileBox(origin, size);
}

double ReadField(int id) {
  const CBox3D box = GetTileBox(false);
  // The cases have to match those of WriteField, or a field would show a different value from the
  // one it sets.
  switch (id) {
    case TZRID_UV_TILE_SIZE_U_UI:
      return box.GetSizeX();
    case TZRID_UV_TILE_SIZE_V_UI:
      return box.GetSizeY();
    case TZRID_UV_TILE_OFFSET_U_UI:
      return box.GetXMin();
    default:
      return box.GetYMin();
  }
}

CRef NewFieldBinder(int id) {
  return CRef(new CCustomBinder(
      CVal::TYPE_DOUBLE, [id](CCustomBinder& binder) { binder.GetDoubleRef() = ReadField(id); },
      [id](CCustomBinder&, const CVal& value) {
        // The value is captured by reference, so it is valid only while this setter is running.
        GetHostApp().RunGuardedAction([id, &value] { WriteField(id, value.GetDouble()); });
      }));
}

}  // namespace

CFeatureUVTile::CFeatureUVTile() {
  m_longName = "UV Tile";
  m_help =
      "Size and offset of the UV tile, the box the texture is stretched over and the packing "
      "fills. Fit sets it to the selection, Fit Origin first moves the selection next to the UV "
      "origin, Reset makes it the unit square again.";
  // Holds an empty box until the first OnDataChanged.
  Add("Box", NTZR::NewVal(CBox3D()));

  // A size of 0 would make every reader of the tile divide by zero.
  constexpr double kSmallestSize = std::numeric_limits<double>::min();
  struct SField {
    int id;
    const char* idName;
    const char* label;
    const char* help;
    double min;
  };
  const SField fields[] = {
      {TZRID_UV_TILE_SIZE_U_UI, "TZRID_UV_TILE_SIZE_U_UI", "Tile Size U",
       "Horizontal size of the UV tile.", kSmallestSize},
      {TZRID_UV_TILE_SIZE_V_UI, "TZRID_UV_TILE_SIZE_V_UI", "Tile Size V",
       "Vertical size of the UV tile.", kSmallestSize},
      {TZRID_UV_TILE_OFFSET_U_UI, "TZRID_UV_TILE_OFFSET_U_UI", "Tile Offset U",
       "Horizontal offset of the UV tile.", 0.0},
      {TZRID_UV_TILE_OFFSET_V_UI, "TZRID_UV_TILE_OFFSET_V_UI", "Tile Offset V",
       "Vertical offset of the UV tile.", 0.0},
  };
  // The minimum limits the fields alone. A fit can still put the tile's origin below 0, since
  // SetTileBox asks only that the origin be finite.
  for (const SField& field : fields) {
    AddRealValue(field.id, field.idName, NewFieldBinder(field.id), field.label, field.help,
                 field.min, DBL_MAX, 0.0, 100.0, 1.0);
  }
  AddButton(TZRID_UV_TILE_FIT_UI, "TZRID_UV_TILE_FIT_UI", "UV Tile Fit", "",
            "Fit UV Tile to the current selection.", -1, -1);
  AddButton(TZRID_UV_TILE_FIT_MARGIN_UI, "TZRID_UV_TILE_FIT_MARGIN_UI", "UV Tile Fit With Margin",
            "",
            "Fit UV Tile to the current selection adding a margin (margin value from pack and "
            "layout panel).",
            -1, -1);
  AddButton(TZRID_UV_TILE_FIT_MARGIN_ORIGIN_UI, "TZRID_UV_TILE_FIT_MARGIN_ORIGIN_UI",
            "UV Tile Fit Origin With Margin", "",
            "Move the selection next to the UV origin, then fit UV Tile to it adding a margin "
            "(margin value from pack and layout panel).",
            -1, -1);
  AddButton(TZRID_UV_TILE_RESET_UI, "TZRID_UV_TILE_RESET_UI", "UV Tile Reset", "",
            "Reset the UV tile's size to 1 and its offset to 0.", -1, -1);
}

wxWindow* CFeatureUVTile::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                  const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  // The grid fills row by row, giving Tu and Su above Tv and Sv. Only columns 1 and 3, which hold
  // the fields, grow in width; the labels keep theirs.
  auto* grid = new wxFlexGridSizer(2, 4, 2, 2);
  grid->AddGrowableCol(1, 1);
  grid->AddGrowableCol(3, 1);
  grid->AddGrowableRow(0, 1);
  grid->AddGrowableRow(1, 1);
  for (const auto& [text, field] :
       {std::pair{"Tu", TZRID_UV_TILE_OFFSET_U_UI}, std::pair{"Su", TZRID_UV_TILE_SIZE_U_UI},
        std::pair{"Tv", TZRID_UV_TILE_OFFSET_V_UI}, std::pair{"Sv", TZRID_UV_TILE_SIZE_V_UI}}) {
    grid->Add(new wxStaticText(window, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(NewCtrlDouble(window, field, wxSize(kFieldWidth, -1)), 1, wxEXPAND);
  }
  auto* fitColumn = new wxBoxSizer(wxVERTICAL);
  // The button labelled "Fit" is the fit with the margin. The one without a margin has its own id,
  // which OnCommandEvent handles, but gets no button in this layout.
  fitColumn->Add(NewButton(window, TZRID_UV_TILE_FIT_MARGIN_UI, "Fit"), 0, wxEXPAND | wxBOTTOM,
                 m_itemBorder);
  fitColumn->Add(NewButton(window, TZRID_UV_TILE_FIT_MARGIN_ORIGIN_UI, "Fit Origin"), 0, wxEXPAND);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(grid, 1, wxEXPAND);
  row->Add(fitColumn, 0, wxEXPAND);
  row->Add(NewButton(window, TZRID_UV_TILE_RESET_UI, "Reset"), 0, wxEXPAND | wxLEFT, m_itemBorder);
  auto* outer = new wxBoxSizer(wxHORIZONTAL);
  outer->Add(row, 1, wxEXPAND | wxALL, m_itemBorder);
  window->SetSizer(outer);
  // The handler does not call Skip, so a close event ends here and the panel's window stays.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  window->Layout();
  return window;
}

void CFeatureUVTile::OnCommandEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  // Both range tests depend on the order of the ids: the buttons run from the fit at the origin to
  // the reset, the fields from the U size to the V offset.
  if (id < TZRID_UV_TILE_FIT_MARGIN_ORIGIN_UI || id > TZRID_UV_TILE_RESET_UI) {
    // The fields have written their value through their binders.
    if (id < TZRID_UV_TILE_SIZE_U_UI || id > TZRID_UV_TILE_OFFSET_V_UI)
      CFeature::OnCommandEvent(event);
    return;
  }
  // The fits measure the selection on this thread, which needs an idle worker. While it is busy
  // all four buttons do nothing, the reset included.
  if (GetHostApp().IsBusy()) return;
  GetHostApp().RunGuardedAction([this, id] {
    switch (id) {
      case TZRID_UV_TILE_FIT_UI:
        Fit(false);
        break;
      case TZRID_UV_TILE_FIT_MARGIN_UI:
        Fit(true);
        break;
      case TZRID_UV_TILE_FIT_MARGIN_ORIGIN_UI:
        FitOrigin();
        break;
      default:
        // The depth is 1 as well, because SetTileBox refuses a Z size of 0.
        SetTileBox(CVector3(0.0, 0.0, 0.0), CVector3(1.0, 1.0, 1.0));
        break;
    }
  });
}

void CFeatureUVTile::OnDataChanged(NTZR::CRef) {
  const std::optional<CBox3D> box = ReadUVTileBox(GetHostApp());
  // A document without a tile box clears the copy; the last known box is not kept.
  GetBox3dRefByPath("Box") = box.value_or(CBox3D());
}

bool CFeatureUVTile::SetTileBox(const CVector3& origin, const CVector3& size) {
  // A NaN size fails these comparisons too. An infinite one passes them and is caught by IsFinite.
  const bool sizePositive = size.x > 0.0 && size.y > 0.0 && size.z > 0.0;
  if (!IsFinite(origin) || !IsFinite(size) || !sizePositive) {
    Refuse("The UV tile needs a finite origin and a finite size above 0.");
    return false;
  }
  // The document stores two corners, not a corner and a size: an origin of (2, 0, 0) with a size
  // of (1, 1, 1) is sent as (2, 0, 0) to (3, 1, 1).
  const CVector3 corner(origin.x + size.x, origin.y + size.y, origin.z + size.z);
  const CRef params =
      MakeDataTreeChangeParam(kTileBoxPath, NTZR::NewVal(CBox3D(origin, corner)), false, true);
  GetAppHost().ExecuteCommand(TZRID_CMD_SET, *params, true, 0, false);
  // True means that the request was handed over. Its answer is not looked at, so it does not tell
  // whether the document has changed.
  return true;
}

void CFeatureUVTile::Fit(bool withMargin) {
  // Without the margin 0 is used, and the tile matches the selection's box exactly.
  const double margin = withMargin ? GetLayoutMargin() : 0.0;
  if (!std::isfinite(margin)) {
    Refuse("The layout margin is not a finite number: the UV tile is unchanged.");
    return;
  }
  const CBox3D box = SelectionBox(GetHostApp().GetEditMode().GetPrimType());
  if (!HasArea(box)) {
    Refuse(kNothingToFitText);
    return;
  }
  // The margin goes on all four sides. A selection from (0.2, 0.4) to (0.6, 0.5) with a margin of
  // 0.1 gives an origin of (0.1, 0.3) and a size of 0.6 x 0.3.
  CVector3 origin(box.GetXMin() - margin, box.GetYMin() - margin, 0.0);
  // Snapping is needed only after the subtraction, which can leave a rounding remainder; without a
  // margin the selection's own corner is kept unaltered.
  if (withMargin) {
    origin.x = SnapToZero(origin.x);
    origin.y = SnapToZero(origin.y);
  }
  SetTileBox(origin, CVector3(box.GetSizeX() + 2.0 * margin, box.GetSizeY() + 2.0 * margin, 1.0));
}

void CFeatureUVTile::FitOrigin() {
  const double margin = GetLayoutMargin();
  if (!std::isfinite(margin)) {
    Refuse("The layout margin is not a finite number: the UV tile is unchanged.");
    return;
  }
  // Read here, with the worker idle: the series' thread only reads the
  // document between requests it has waited for.
  const NTZR::PRIMTYPES kind = GetHostApp().GetEditMode().GetPrimType();
  const bool islandMode = kind == NTZR::PRIMTYPE_ISLAND;
  // Measured before the thread starts, so a selection that cannot be fitted is refused with a
  // message box and no island is moved.
  const CBox3D before = SelectionBox(kind);
  if (!HasArea(before)) {
    Refuse(kNothingToFitText);
    return;
  }
  // Everything is captured by value, because the thread may still be running after this method has
  // returned and its locals are gone.
  CActionThread::Start(GetAppHost(), [kind, islandMode, margin, before] {
    MoveNextToOriginAndFit(kind, islandMode, margin, before);
  });
}
