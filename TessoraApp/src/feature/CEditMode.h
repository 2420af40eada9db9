#pragma once

#include <string>

#include "value/cref.h"
#include "value/cval.h"
#include "value/primtypes.h"

// The current edit mode ("Vars.EditMode"): a table of the ints "ToolMode",
// "ElementMode", "AxisEnableMode", "CenterMode", "BoundingBoxMode",
// "AreaTool" and the bools "RotationByStep", "SelectBeforeMoveTransRot",
// "HideSel", "AutoHideMode".
class CEditMode : public NTZR::CVal {
 public:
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

  int GetElementMode() const { return GetIntByPath("ElementMode"); }
  int GetToolMode() const { return GetIntByPath("ToolMode"); }
  bool IsElementMode(int mode) const { return GetElementMode() == mode; }
  bool IsToolMode(int mode) const { return GetToolMode() == mode; }
  void SetElementMode(int mode) { GetIntRefByPath("ElementMode") = mode; }
  void SetToolMode(int mode) { GetIntRefByPath("ToolMode") = mode; }
  void SetCenterMode(int mode) { GetIntRefByPath("CenterMode") = mode; }
  void SetAxisEnableMode(int mode) { GetIntRefByPath("AxisEnableMode") = mode; }
  void SetSelectBeforeMoveTransRot(bool on) { GetBoolRefByPath("SelectBeforeMoveTransRot") = on; }
  // "AreaTool" (0 rectangle, 1 polygon, 2 lasso) equals the tool.
  bool IsAreaTool(int tool) const { return GetIntByPath("AreaTool") == tool; }
  // "point", "edge", "polygon", "island"; "Unknown elem mode" otherwise.
  static std::string GetElementModeName(int mode);
  // "Any", "Select", ... "Drag" for 0 to 12; "Unknown global mode" otherwise.
  static std::string GetToolModeName(int mode);
};
