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
  static constexpr int FEATURE_ID = 303;
  // The children's command ids.
  static constexpr int kPointMode = 221;
  static constexpr int kEdgeMode = 222;
  static constexpr int kPolygonMode = 223;
  static constexpr int kIslandMode = 224;
  static constexpr int kSelectTool = 244;
  static constexpr int kDensityTool = 245;
  static constexpr int kPinTool = 246;
  static constexpr int kOptimizeTool = 247;
  static constexpr int kUnfoldTool = 248;
  static constexpr int kSpreadTool = 249;
  static constexpr int kPinchTool = 250;
  static constexpr int kDragTool = 251;
  static constexpr int kProtectTool = 252;
  static constexpr int kRectangleArea = 253;
  static constexpr int kLassoArea = 254;
  static constexpr int kPolylineArea = 255;
  static constexpr int kCircleArea = 256;
  static constexpr int kTransformTool = 349;
  // The application's symmetry toggles the toolbar shows.
  static constexpr int kSymmetryEnabled = 407;
  static constexpr int kSymmetryLocalMode = 408;

  // Registers the children with their binders; builds no window.
  CFeatureEditModeToolBar();

  // The "Edit.", "Prim.", "Area" and "Sym." groups in a wrapping column.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;

  // Adds the icon button of first, and of second unless it is -1, to the
  // group: a pair side by side with two columns, else one below the other.
  void AddButtonPair(CTZRStaticBoxSizer& group, int first, int second);
};
