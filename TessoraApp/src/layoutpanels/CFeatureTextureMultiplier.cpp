/*
 * Works out the pair of U and V factors that the current ratio mode allows and sends it to the
 * document as one set request. An edit of a field runs from OnSpinDoubleEvent through
 * ComputeTiling and ComputeTilingInMode to SetDocumentTiling, which has the last word on whether
 * the numbers can be sent. The mode buttons write the mode through their binders, and
 * OnCommandEvent then adjusts the tiling for the two modes that fix V from U. The calculations
 * start from the document's tiling, not from the panel's copy. OnDataChanged brings the result
 * back into the panel's own entries.
 */
#include "layoutpanels/CFeatureTextureMultiplier.h"

#include <cfloat>
#include <cmath>

#include <wx/sizer.h>
#include <wx/spinctrl.h>

#include "feature/CBinder.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "panellogic/TileBox.h"
#include "shell/CApp.h"
#include "panellogic/PanelBinders.h"
#include "viewport/TextureTiling.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::CVector3;

constexpr const char* kTilingPath = "Lib.Mesh.RootGroup.TopoStable.Tiling";
constexpr const char* kModePath = "Lib.Mesh.RootGroup.TopoStable.TileRatioMode";
constexpr const char* kTitle = "Texture Multipliers";
// The value of "Vars.Viewport.TextureID" at which SquareTexelV takes the picture's pixel size into
// account.
constexpr int kUserTexture = 2;
constexpr int kFieldWidth = 100;

// Serves as the start value of the panel's entry, as the tiling while the source has none, and as
// the answer to an unknown mode.
const CVector3 kOnce(1.0, 1.0, 1.0);

bool IsFinite(const CVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The text at the path, empty when there is none.
std::string ReadText(const CVal& table, const char* path) {
  // Existence is tested first because the node is dereferenced right after. A node that is not
  // text also reads as empty, which ComputeTilingInMode then answers with (1, 1, 1).
  if (!table.Exists(path)) return {};
  const CVal& value = *table.GetNode(path);
  return value.GetType() == CVal::TYPE_STRING ? value.GetString() : std::string();
}

// The V factor that keeps the texels of the texture square on the tile.
double SquareTexelV(double u) {
  // With a tile of 2 x 1, u = 4 and a picture of 200 x 100 pixels, V is 200 * 4 / 100 * 1 / 2 = 4.
  // Without the picture it is 1 * 4 / 2 = 2, which makes each repeat a square of 0.5 x 0.5.
  const CVector3 tile = GetTileSize(false);
  const CApp& app = GetHostApp();
  const int height = app.GetIntByPath("Vars.UserTexture.PixelHeight");
  if (app.GetIntByPath("Vars.Viewport.TextureID") == kUserTexture && height != 0) {
    const int width = app.GetIntByPath("Vars.UserTexture.PixelWidth");
    // The cast comes first so that the whole chain runs in floating point; two integers divided
    // directly would drop the fraction of the picture's ratio.
    return double(width) * u / double(height) * tile.y / tile.x;
  }
  return tile.y * u / tile.x;
}

void RefuseNotFinite() {
  GetHostApp().ShowMessage("The texture multipliers must be finite numbers.", kTitle,
                           wxOK | wxCENTRE);
}

// One undoable request; a tiling that is not finite is refused (the
// texture matrix would be).
void SetDocumentTiling(const CVector3& tiling) {
  // Checked on the result as well as on the typed value, since finite input can still overflow: in
  // "Link" mode a ratio of 10 times a V near DBL_MAX is infinite.
  if (!IsFinite(tiling)) {
    RefuseNotFinite();
    return;
  }
  const CRef parameters = MakeDataTreeChangeParam(kTilingPath, NTZR::NewVal(tiling), false, true);
  GetHostApp().ExecuteCommand(TZRID_CMD_SET, *parameters, true, 0, false);
}

// A field shows a component of the document's tiling; it never throws,
// whatever a script left there.
CRef NewFactorBinder(unsigned component) {
  // The empty last argument leaves the binder without a write function, so it can only show the
  // value.
  return CRef(new CCustomBinder(CVal::TYPE_DOUBLE,
                                [component](CCustomBinder& binder) {
                                  binder.GetDoubleRef() =
                                      CFeatureTextureMultiplier::GetTiling(false)[component];
                                },
                                {}));
}

}  // namespace

CFeatureTextureMultiplier::CFeatureTextureMultiplier() {
  m_longName = "Texture Multipliers";
  m_help =
      "The two factors set the size at which the current texture map is drawn in the U and V "
      "directions; the keys PageUp and PageDown change them. With both factors 1 the map covers "
      "the tile once, with larger values it repeats that many times. With the checker texture, "
      "values above 1 show the distortion better, the more so the smaller the parts of the "
      "mesh.";
  // OnDataChanged later writes "Tiling" and "TileRatioMode", and OnCommandEvent writes
  // "EnableVMultiplier"; these values stand until then.
  Add("Tiling", NTZR::NewVal(kOnce));
  Add("EnableVMultiplier", NTZR::NewVal(false));
  Add("TileRatioMode", NTZR::NewVal("1:1"));

  // The fields have no set binder: OnSpinDoubleEvent carries their changes.
  AddRealValue(TZRID_TEXTURE_MULTIPLIER_U_UI, "TZRID_TEXTURE_MULTIPLIER_U_UI", NewFactorBinder(0),
               "Texture Multiplier U",
               "Number of times the texture is repeated along U. Tip: Use PageDown and PageUp "
               "keys to change the values using the keyboard.",
               0.0, DBL_MAX, 1.0, 100.0, 1.0)
      .m_setBinder = CRef();
  CFeatureWidget& v = AddRealValue(TZRID_TEXTURE_MULTIPLIER_V_UI, "TZRID_TEXTURE_MULTIPLIER_V_UI",
                                   NewFactorBinder(1), "Texture Multiplier V",
                                   "Number of times the texture is repeated along V.", 0.0, DBL_MAX,
                                   1.0, 100.0, 1.0);
  v.m_setBinder = CRef();
  // V is open for editing only in the "Link" and "Free" modes. In "1:1" and "Pic" it follows from
  // U, and ComputeTilingInMode would ignore a V entered there.
  v.m_enableBinder = CRef(new CBinder(this, "EnableVMultiplier", CVal(), false));

  // The mode texts are written to the document as they stand and compared whole in
  // ComputeTilingInMode, so a text changed here has to change there too; a mismatch would give (1,
  // 1, 1).
  const struct {
    int id;
    const char* idName;
    const char* label;
    const char* mode;
    const char* help;
  } radios[] = {
      {TZRID_TEXTURE_FACTOR_U_V_1_1_ENABLE_UI, "TZRID_TEXTURE_FACTOR_U_V_1_1_ENABLE_UI",
       "Set Texture Tilling Ratio mode to 1:1", "1:1", "Impose equal U and V factors."},
      {TZRID_TEXTURE_FACTOR_U_V_LINKED_ENABLE_UI, "TZRID_TEXTURE_FACTOR_U_V_LINKED_ENABLE_UI",
       "Set Texture Tilling Ratio mode to linked", "Link",
       "Link the U and V factors by their current ratio."},
      {TZRID_TEXTURE_FACTOR_U_V_FREE_RATIO_ENABLE_UI,
       "TZRID_TEXTURE_FACTOR_U_V_FREE_RATIO_ENABLE_UI", "Set Texture Tilling Ratio mode to Free",
       "Free", "Unlink the U and V factors."},
      {TZRID_TEXTURE_FACTOR_U_V_CUSTOM_TEX_RATIO_ENABLE_UI,
       "TZRID_TEXTURE_FACTOR_U_V_CUSTOM_TEX_RATIO_ENABLE_UI",
       "Set Texture Tilling Ratio mode From Custom Picture", "Pic",
       "Take the ratio of the U and V factors from the custom picture."},
  };
  for (const auto& radio : radios) {
    AddRadio(radio.id, radio.idName, NewReferenceBinder(kModePath, CVal(radio.mode)), radio.label,
             "", radio.help, -1, -1);
  }
}

wxWindow* CFeatureTextureMultiplier::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                             const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* box = new CTZRStaticBoxSizer(wxVERTICAL, window, "U & V", m_boxBorder, 0);
  for (const int field : {TZRID_TEXTURE_MULTIPLIER_U_UI, TZRID_TEXTURE_MULTIPLIER_V_UI}) {
    // The equal spacers before each field and before the buttons share out any spare height
    // evenly.
    box->AddStretchSpacer(1);
    box->AddWindow(NewCtrlDouble(box, field, wxSize(kFieldWidth, -1)), 0, wxEXPAND, 0);
  }
  box->AddStretchSpacer(1);
  auto* modes = new wxBoxSizer(wxHORIZONTAL);
  for (const auto& [radio, label] :
       {std::pair{TZRID_TEXTURE_FACTOR_U_V_1_1_ENABLE_UI, "1:1"},
        std::pair{TZRID_TEXTURE_FACTOR_U_V_LINKED_ENABLE_UI, "Link"},
        std::pair{TZRID_TEXTURE_FACTOR_U_V_FREE_RATIO_ENABLE_UI, "Free"},
        std::pair{TZRID_TEXTURE_FACTOR_U_V_CUSTOM_TEX_RATIO_ENABLE_UI, "Pic"}}) {
    modes->Add(NewButton(box, radio, label), 1, wxALIGN_CENTER_VERTICAL);
  }
  box->AddSizer(modes, 0, wxEXPAND, 0);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // Proportion 0 keeps the frame at its own width, while wxEXPAND lets it fill the height of the
  // row.
  row->Add(box, 0, wxEXPAND);
  // The frame owns the panel's window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  window->SetSizer(row);
  window->Layout();
  return window;
}

void CFeatureTextureMultiplier::OnCommandEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  // The range test needs the four mode ids to be consecutive, with "1:1" first and "Pic" last.
  if (id < TZRID_TEXTURE_FACTOR_U_V_1_1_ENABLE_UI ||
      id > TZRID_TEXTURE_FACTOR_U_V_CUSTOM_TEX_RATIO_ENABLE_UI) {
    CFeature::OnCommandEvent(event);
    return;
  }
  GetHostApp().RunGuardedAction([this, id] {
    // Set from the id of the button, so it does not depend on the mode having reached the document
    // yet.
    GetBoolRefByPath("EnableVMultiplier") = id == TZRID_TEXTURE_FACTOR_U_V_LINKED_ENABLE_UI ||
                                            id == TZRID_TEXTURE_FACTOR_U_V_FREE_RATIO_ENABLE_UI;
    // "Link" and "Free" send no tiling, because the current one fits both; "Link" takes its ratio
    // from it at the next edit. Switching to "1:1" turns (3, 5, 1) into (3, 3, 1).
    CVector3 tiling = GetTiling(false);
    if (id == TZRID_TEXTURE_FACTOR_U_V_1_1_ENABLE_UI) {
      tiling.y = tiling.x;
      tiling.z = 1.0;
      SetDocumentTiling(tiling);
    } else if (id == TZRID_TEXTURE_FACTOR_U_V_CUSTOM_TEX_RATIO_ENABLE_UI) {
      // By the picture's rule whether or not the worker has written the
      // radio's mode yet.
      SetDocumentTiling(ComputeTilingInMode("Pic", tiling.x, 0.0, true));
    }
  });
}

void CFeatureTextureMultiplier::OnSpinDoubleEvent(wxSpinDoubleEvent& event) {
  const int id = event.GetId();
  if (id != TZRID_TEXTURE_MULTIPLIER_U_UI && id != TZRID_TEXTURE_MULTIPLIER_V_UI) return;
  const double value = event.GetValue();
  if (!std::isfinite(value)) {
    RefuseNotFinite();
    return;
  }
  GetHostApp().RunGuardedAction([id, value] {
    const CVector3 tiling = GetTiling(false);
    // The edited factor is joined with the document's value of the other one. The flag tells
    // "Link" which side leads and which is recomputed.
    SetDocumentTiling(id == TZRID_TEXTURE_MULTIPLIER_U_UI ? ComputeTiling(value, tiling.y, true)
                                                          : ComputeTiling(tiling.x, value, false));
  });
}

void CFeatureTextureMultiplier::OnDataChanged(NTZR::CRef) {
  const CFeature& app = GetAppHost().GetAppFeature();
  // A tiling a script made unusable is not copied: the viewports keep
  // drawing with the last good one.
  const std::optional<CVector3> tiling = ReadTextureTiling(app, false);
  // Either test failing leaves the previous copy in place.
  if (tiling && IsFinite(*tiling)) GetVector3dRefByPath("Tiling") = *tiling;
  // A missing mode keeps the last copy, but a mode that is not text is copied as an empty one.
  if (app.Exists(kModePath)) GetStringRefByPath("TileRatioMode") = ReadText(app, kModePath);
}

CVector3 CFeatureTextureMultiplier::GetTiling(bool fromPanel) {
  // Only a missing tiling is replaced here. Finiteness is not tested, so callers that need it
  // check for themselves, as OnDataChanged and SetDocumentTiling do.
  return ReadTextureTiling(GetAppHost().GetAppFeature(), fromPanel).value_or(kOnce);
}

CVector3 CFeatureTextureMultiplier::ComputeTiling(double u, double v, bool uChanged) {
  // The mode is read anew from the document on each call, so the panel's copy being out of date
  // does not matter.
  return ComputeTilingInMode(ReadText(GetAppHost().GetAppFeature(), kModePath), u, v, uChanged);
}

CVector3 CFeatureTextureMultiplier::ComputeTilingInMode(const std::string& mode, double u, double v,
                                                        bool uChanged) {
  if (mode == "1:1") return CVector3(u, u, 1.0);
  if (mode == "Free") return CVector3(u, v, 1.0);
  if (mode == "Pic") return CVector3(u, SquareTexelV(u), 1.0);
  if (mode == "Link") {
    // With a document tiling of (6, 2) the ratio is 3: a new U of 9 gives (9, 3, 1), a new V of 4
    // gives (12, 4, 1). From (6, 0) the ratio is 6, so a U of 12 gives a V of 2. From (0, 2) it is
    // 0, and a U of 5 gives (5, 5, 1) instead of a division by zero.
    const CVector3 current = GetTiling(false);
    const double ratio = current.x / (current.y == 0.0 ? 1.0 : current.y);
    if (uChanged) return CVector3(u, u / (ratio == 0.0 ? 1.0 : ratio), 1.0);
    return CVector3(ratio * v, v, 1.0);
  }
  return kOnce;
}
