#pragma once

#include <string>

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"
#include "value/cvector3.h"

class wxSpinDoubleEvent;

// The "Texture Multipliers" panel: how many times the viewports repeat the
// texture over the UV tile along U and V (the document's
// "Lib.Mesh.RootGroup.TopoStable.Tiling", z kept 1), and how the two
// factors are tied ("TopoStable.TileRatioMode": "1:1" equal, "Link" their
// ratio kept, "Free" apart, "Pic" the ratio of the user's picture, so that
// its texels stay square on the tile). Every change of the tiling is one
// undoable request. The panel keeps copies of the tiling and the mode,
// which the viewports read, refreshed after every request even while it is
// collapsed.
//
// GUI thread.
class CFeatureTextureMultiplier : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_TEXTURE_MULTIPLIER_UI;

  // Registers the children and the panel's own entries ("Tiling" (1, 1, 1),
  // "EnableVMultiplier" false, "TileRatioMode" "1:1"); builds no window.
  CFeatureTextureMultiplier();

  // Copies the document's tiling and mode into the panel's entries.
  void OnDataChanged(NTZR::CRef changes) override;
  bool SkipDataUpdate() override { return false; }
  // The "U & V" frame: the two fields over the four mode buttons.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // The four mode buttons, after their binders have written the mode; other
  // ids go to the base handler.
  void OnCommandEvent(wxCommandEvent& event) override;
  // The U (151) and V (152) fields, and the viewports' PageUp and PageDown
  // (151 with the new U). A value that is not finite, or a tiling that
  // would not be, is refused with a message and nothing is sent. Other ids
  // do nothing.
  void OnSpinDoubleEvent(wxSpinDoubleEvent& event) override;

  // fromPanel: the panel's copy, which the viewports draw with; otherwise
  // the document's tiling. (1, 1, 1) while that source has none.
  static NTZR::CVector3 GetTiling(bool fromPanel);
  // The tiling for the U factor u and the V factor v (uChanged: the U one
  // is the new one) by the document's mode (see ComputeTilingInMode).
  static NTZR::CVector3 ComputeTiling(double u, double v, bool uChanged);
  // The same by the given mode, compared as a whole text: "1:1" (u, u, 1);
  // "Link" the document's ratio r = x / y (a y of 0 counts as 1) kept:
  // (u, u / r, 1) when uChanged (an r of 0 counts as 1), else (r v, v, 1);
  // "Free" (u, v, 1); "Pic" (u, u h / w, 1) over the library's tile of w x h,
  // times PixelWidth / PixelHeight of the user's picture while the viewports
  // show it ("Vars.Viewport.TextureID" 2, a height other than 0); any other
  // text (1, 1, 1).
  static NTZR::CVector3 ComputeTilingInMode(const std::string& mode, double u, double v,
                                            bool uChanged);
};
