#pragma once

#include <memory>

#include "feature/CFeature.h"
#include "feature/CTZRGLWidgetBase.h"
#include "feature/FeatureIds.h"
#include "value/csymplane.h"

class wxCloseEvent;
class wxSpinDoubleEvent;

// The symmetry dialog: switches symmetry on and off (the application's
// toggles 407 and 408), orients the plane of the document mesh along XY, YZ
// or ZX, puts it through the world origin or the centre of the selection's
// box, sets the point tolerance of the symmetry detection and the U of the
// mirror axis in UV space. Every change of the plane goes out whole as one
// symmetry command, so the detection runs again with it.
//
// Its viewport widget shows the plane as a translucent disc in the 3D view
// while the dialog shows, the mirror axis as a line in the UV view while
// symmetry is on, and the vertices left without a mirror partner as red
// points.
//
// GUI thread.
class CFeatureSymmetry : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_SYMMETRY_DIALOG_UI;
  // The widget draws in this render pass.
  static constexpr unsigned kPass = 6;

  // The widget that draws the plane, keeping the copy of the document's
  // plane that the commands edit.
  class CGLWidget : public CTZRGLWidgetBase {
   public:
    CGLWidget();

    void Render(CTZRGLWidgetCompositor& canvas, unsigned pass) override;
    // Nothing of the plane is pickable.
    void Pick(CTZRGLWidgetCompositor& canvas, unsigned pass) override;

    NTZR::CSymPlane m_plane;
    float m_discRadius = 1.0f;
    bool m_dialogShown = false;

   private:
    void DrawMirrorLine();
    void DrawDisc();
  };

  // With a parent (the main frame) the dialog's frame is built at once,
  // hidden; without one the dialog has no window.
  CFeatureSymmetry(wxWindow* parent, int id);

  // The working plane from the document, the disc radius from the visible
  // islands' box while symmetry is on.
  void OnDataChanged(NTZR::CRef changes) override;
  // Refreshed even while hidden: the UV line shows without the dialog.
  bool SkipDataUpdate() override { return false; }
  // Mode 3: the titled frame "Symmetry Dialog" with its three panels.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // The orientation and position buttons.
  void OnCommandEvent(wxCommandEvent& event) override;
  // A new tolerance detects the symmetry again.
  void OnSpinDoubleEvent(wxSpinDoubleEvent& event) override;
  // Hides the dialog through "Vars.UI.Display.DialogSymmetryShown".
  void OnClose(wxCloseEvent& event);

  CGLWidget& GetWidget() { return *m_widget; }

 private:
  // Sends the working plane whole as the symmetry command.
  void SendPlane();
  // Puts the working plane through the centre of the 3D box of what the
  // edit mode has selected (everything visible when nothing is); false,
  // after logging why, when the box cannot be computed.
  bool CentreOnSelection();

  // Owned by the widget list, for the whole run.
  CGLWidget* m_widget = nullptr;
};
