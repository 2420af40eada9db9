#pragma once

#include <string>

#include "feature/CFeature.h"
#include "feature/CMachine.h"
#include "feature/CTZRGLMouseEvent.h"
#include "feature/FeatureIds.h"
#include "value/cvector2.h"

class wxSpinDoubleEvent;

// The "Transform" panel: the transform options of the edit mode (active UV
// axes, local or world gizmo box, centre mode, rotation by steps), five
// fields that show the gizmo frame of the selection (size, centre, angle)
// and turn a typed value into one deform of the selection, and the gizmo
// of the UV view (scale handles, rotate disc, translate arrows and area)
// whose left-button drags run the viewport's interactive transform, each
// drag one undo step.
//
// After every request and every live output the refresh computes the
// gizmo frame, writes it into the application's gizmo record (which the
// align panel and the viewport read), shows it in the fields and rebuilds
// the gizmo widget.
//
// GUI thread.
class CFeatureTransform : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_TRANSFORM_UI;
  // The window id of the static text "Rw".
  static constexpr int kRotWLabel = 360;

  // The gizmo's pick ids: the eight scale handles counter-clockwise from
  // the (-U, -V) corner (even: corners, odd: edge middles), then the
  // translate area, the rotate disc and the two arrows.
  static constexpr int kFirstScaleHandle = 4194284;
  static constexpr int kLastScaleHandle = 4194291;
  static constexpr int kTranslateArea = 4194292;
  static constexpr int kRotateDisc = 4194293;
  static constexpr int kArrowU = 4194294;
  static constexpr int kArrowV = 4194295;
  // The gizmo renders and picks in this pass.
  static constexpr unsigned kGizmoPass = 15;

  // Registers the children with their binders and builds the mouse
  // machine; builds no window.
  CFeatureTransform();
  ~CFeatureTransform() override;

  // The gizmo frame of the selection into the record and the fields, and a
  // new gizmo widget.
  void OnDataChanged(NTZR::CRef changes) override;
  // The gizmo follows every change, shown or not.
  bool SkipDataUpdate() override { return false; }
  // Box mode, centre mode and the five fields with their toggles.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // The four axis toggles; every other id stops here.
  void OnCommandEvent(wxCommandEvent& event) override;
  // A value typed into one of the five frame fields becomes one deform.
  void OnSpinDoubleEvent(wxSpinDoubleEvent& event) override;

  // The "AxisEnableMode" after a press of a U toggle (forU) or a V toggle
  // when the mode was mode: an axis goes off while both are on and on while
  // only the other is, so one always stays on. A mode outside 0 to 2 (a
  // script's) counts as 2.
  static int ToggleAxis(int mode, bool forU);

  // Whether the gizmo is drawn and picked now: something is selected, and
  // "Vars.Transform.ShowTool" is on, the gizmo tool (13) is active, or TAB
  // is held over the UV view while no drag runs.
  bool IsGizmoShown();
  // The name of the mouse machine's state: "Initial" or "GizmoTransform".
  const std::string& GetGizmoState() const { return m_machine.m_currentState; }

 private:
  // Refresh (CFeatureTransform_gizmo.cpp).
  void ShowFrameValues();
  void RebuildGizmo();
  // The UV position of a point given in the gizmo frame.
  NTZR::CVector2 FramePoint(const NTZR::CVector2& offset) const;

  // Mouse machine and drags (CFeatureTransform_gizmo.cpp).
  void BuildMachine();
  void OnGizmoMouse(wxMouseEvent& event);
  void StartDrag(CTZRGLMouseEvent& event);
  void StepDrag(CTZRGLMouseEvent& event);
  void EndDrag(CTZRGLMouseEvent& event);

  // The numeric transform (CFeatureTransform.cpp).
  void TransformToFrameValue(int id, double value);

  CMachine<CTZRGLMouseEvent> m_machine;
  // The gizmo centre when the drag began: Alt scales about it.
  NTZR::CVector2 m_savedGizmoCenter{0.0, 0.0};
};
