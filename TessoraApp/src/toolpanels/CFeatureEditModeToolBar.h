#pragma once

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

class CTZRStaticBoxSizer;

// The "Edit Mode Toolbar": icon radios that switch the tool mode (select,
// transform gizmo, the brushes), the element mode (point, edge, polygon,
// island), the area-selection tool and the viewport's primary edge-path
// tool, and the symmetry toggles. Every button is bound to a value of the
// user-interface state, so the toolbar has no handler of its own: a click
// writes the value and the viewport and panels read the edit mode.
//
// Its groups are one icon wide, or two with the preference
// "UI.Frame.LayoutOptions.EditBarTwoColumns" (read when the controls are
// built), and flow into a further column when the window is too short.
//
// GUI thread.
class CFeatureEditModeToolBar : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_EDIT_MODE_TOOLBAR_UI;

  // Registers the children with their binders; builds no window.
  CFeatureEditModeToolBar();

  // The "Edit.", "Prim.", "Area" and "Sym." groups in a wrapping column.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;

  // Adds the icon button of first, and of second unless it is -1, to the
  // group: a pair side by side with two columns, else one below the other.
  void AddButtonPair(CTZRStaticBoxSizer& group, int first, int second);
};
