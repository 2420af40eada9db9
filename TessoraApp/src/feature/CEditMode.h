#pragma once

#include <string>

#include "value/cref.h"
#include "value/cval.h"
#include "value/primtypes.h"

// The current edit mode ("Vars.EditMode", and the copy taken when a
// viewport operation starts, "Vars.EditModeBeginOperation"): a table of the
// ints "ToolMode", "ElementMode", "AxisEnableMode", "CenterMode",
// "BoundingBoxMode", "AreaTool" and the bools "RotationByStep",
// "SelectBeforeMoveTransRot", "HideSel", "AutoHideMode".
//
// Tool modes: 0 Any, 1 Select, 2 Translate, 3 Rotate, 4 Scale, 5 to 12 the
// brushes (Density, Optimize, Protect, Pin, Unfold, Spread, Pinch, Drag), 13
// the transform gizmo (no name). Element modes: 0 point, 1 edge, 2 polygon,
// 3 island. Axis modes: 0 U, 1 V, 2 both (3 to 5 only in a gizmo drag's
// copy). Centre modes: 0 each island's own, 1 the selection's box, 2 the
// mouse, 3 the user centre, 4 the one an operation passes (only in a
// gizmo drag's copy). Box modes: 0 local, 1 world.
//
// Writers change only this value: whether it is the live mode, a saved copy
// or a scratch copy is the caller's business. Read on the GUI and script
// threads under the application's serialised access to the value tree.
// Reading an entry a table lacks (a script replaced it) throws the value
// tree's not-found or type error.
class CEditMode : public NTZR::CVal {
 public:
  static constexpr int TOOL_ANY = 0;
  static constexpr int TOOL_SELECT = 1;
  static constexpr int TOOL_GIZMO = 13;
  static constexpr int ELEMENT_POINT = 0;
  static constexpr int ELEMENT_EDGE = 1;
  static constexpr int ELEMENT_POLYGON = 2;
  static constexpr int ELEMENT_ISLAND = 3;

  // A copy of the default table.
  CEditMode();
  CEditMode(const CEditMode& other) = default;
  NTZR::CVal* Clone() const override;

  // The default edit-mode table, built anew at each call.
  static NTZR::CRef BuildDefaults();
  // "ElementMode" as an element kind: 0 Vertex, 1 Edge, 2 (the interface's
  // polygon mode) Triangle, 3 Island. Throws NTZR::CCodeEx "The selection
  // mode is not available" for any other mode.
  NTZR::PRIMTYPES GetPrimType() const;

  int GetToolMode() const { return GetIntByPath("ToolMode"); }
  int GetElementMode() const { return GetIntByPath("ElementMode"); }
  int GetAxisEnableMode() const { return GetIntByPath("AxisEnableMode"); }
  int GetBoundingBoxMode() const { return GetIntByPath("BoundingBoxMode"); }
  int GetCenterMode() const { return GetIntByPath("CenterMode"); }
  bool GetAutoHideMode() const { return GetBoolByPath("AutoHideMode"); }
  bool GetRotationByStep() const { return GetBoolByPath("RotationByStep"); }
  bool GetSelectBeforeMoveTransRot() const { return GetBoolByPath("SelectBeforeMoveTransRot"); }

  bool IsToolMode(int mode) const { return GetToolMode() == mode; }
  bool IsElementMode(int mode) const { return GetElementMode() == mode; }
  bool IsBoundingBoxMode(int mode) const { return GetBoundingBoxMode() == mode; }
  bool IsCenterMode(int mode) const { return GetCenterMode() == mode; }
  // "AreaTool" (0 rectangle, 1 polyline, 2 lasso, 3 circle) equals the tool.
  bool IsAreaTool(int tool) const { return GetIntByPath("AreaTool") == tool; }

  void SetToolMode(int mode) { GetIntRefByPath("ToolMode") = mode; }
  void SetElementMode(int mode) { GetIntRefByPath("ElementMode") = mode; }
  void SetAxisEnableMode(int mode) { GetIntRefByPath("AxisEnableMode") = mode; }
  void SetCenterMode(int mode) { GetIntRefByPath("CenterMode") = mode; }
  void SetSelectBeforeMoveTransRot(bool on) { GetBoolRefByPath("SelectBeforeMoveTransRot") = on; }
  void SetAutoHideMode(bool on) { GetBoolRefByPath("AutoHideMode") = on; }

  // "point", "edge", "polygon", "island"; "Unknown elem mode" otherwise.
  static std::string GetElementModeName(int mode);
  // "Any", "Select", ... "Drag" for 0 to 12; "Unknown global mode" otherwise
  // (the gizmo tool 13 included).
  static std::string GetToolModeName(int mode);
  // What to do with the current tool in the current element mode, in a few
  // sentences: the head of the mouse-interaction help. "Unknown global mode"
  // for a tool mode outside 0 to 13.
  std::string GetStatusHelpText() const;
};
