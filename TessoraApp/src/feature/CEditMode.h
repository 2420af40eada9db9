#pragma once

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
};
