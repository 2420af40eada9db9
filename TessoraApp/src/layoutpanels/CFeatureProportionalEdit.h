#pragma once

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

class CTZRGLWidgetCompositor;
class CTZRStaticBoxSizer;

// The "Proportional Edit" panel: while it is on, a transformation of the
// selected points, edges or polygons also moves, attenuated, the primitives
// of the same kind around the selection, up to a fall-off distance measured
// along the mesh and following a fall-off profile. The settings live in
// "Vars.Proportional" (not saved) and the transform tools read them; the
// panel edits them and draws the fall-off circle around the pointer in the
// UV viewport.
//
// GUI thread (the refresh and the drawing).
class CFeatureProportionalEdit : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_PROPORTIONAL_EDIT_UI;
  // The circle's only render pass; it has no pick pass.
  static constexpr unsigned kCirclePass = 15;
  static constexpr unsigned kCircleSegments = 40;

  // Registers the children with their enable rules; builds no window.
  CFeatureProportionalEdit();

  // Rebuilds the fall-off circle from the settings.
  void OnDataChanged(NTZR::CRef changes) override;
  // Never skipped: the circle follows the settings while the panel is
  // collapsed too (the viewport's wheel changes the distance).
  bool SkipDataUpdate() override { return false; }
  // The distance with its screen-space toggle, the profile choice and the
  // pin-map toggle in one untitled frame.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;

  // Whether a viewport canvas shows the circle: the UV canvas with the focus
  // or the mouse capture, while proportional editing is on outside the
  // island mode, with the select tool or while Tab is held over the UV
  // viewport (its "LastKeyCode" 9).
  static bool ShowsFallOffCircle(bool canvasActive, bool canvasIs3D);
  // The circle's placement on the canvas (16 column-major doubles): scaled
  // by half the canvas width (screenSpace) or by its pixels per world unit
  // at the origin, centred on the last mouse position; the canvas is left
  // in its pixel overlay projection. The canvas must be a viewport canvas.
  static void PlaceFallOffCircle(CTZRGLWidgetCompositor& canvas, bool screenSpace, double* matrix);

 private:
  // The frame of the layout; not owned.
  CTZRStaticBoxSizer* m_frame = nullptr;
};
