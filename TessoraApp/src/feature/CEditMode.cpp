#include "feature/CEditMode.h"

#include <iterator>

#include "value/cex.h"

CEditMode::CEditMode() : NTZR::CVal(BuildDefaults()->GetTable()) {}

NTZR::CVal* CEditMode::Clone() const { return new CEditMode(*this); }

NTZR::CRef CEditMode::BuildDefaults() {
  NTZR::CRef table = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  table->Add("ToolMode", NTZR::NewVal(1));
  table->Add("ElementMode", NTZR::NewVal(1));
  table->Add("AxisEnableMode", NTZR::NewVal(2));
  table->Add("RotationByStep", NTZR::NewVal(false));
  table->Add("SelectBeforeMoveTransRot", NTZR::NewVal(true));
  table->Add("HideSel", NTZR::NewVal(true));
  table->Add("AutoHideMode", NTZR::NewVal(false));
  table->Add("CenterMode", NTZR::NewVal(1));
  table->Add("BoundingBoxMode", NTZR::NewVal(1));
  table->Add("AreaTool", NTZR::NewVal(0));
  return table;
}

NTZR::PRIMTYPES CEditMode::GetPrimType() const {
  switch (GetIntByPath("ElementMode")) {
    case 0:
      return NTZR::PRIMTYPE_VERTEX;
    case 1:
      return NTZR::PRIMTYPE_EDGE;
    case 2:
      return NTZR::PRIMTYPE_TRIANGLE;
    case 3:
      return NTZR::PRIMTYPE_ISLAND;
    default:
      throw NTZR::CCodeEx("CEditMode", __LINE__, __PRETTY_FUNCTION__,
                          "The selection mode is not available");
  }
}

std::string CEditMode::GetElementModeName(int mode) {
  static const char* const kNames[] = {"point", "edge", "polygon", "island"};
  if (mode < 0 || mode >= static_cast<int>(std::size(kNames))) return "Unknown elem mode";
  return kNames[mode];
}

std::string CEditMode::GetToolModeName(int mode) {
  static const char* const kNames[] = {"Any",     "Select",   "Translate", "Rotate", "Scale",
                                       "Density", "Optimize", "Protect",   "Pin",    "Unfold",
                                       "Spread",  "Pinch",    "Drag"};
  if (mode < 0 || mode >= static_cast<int>(std::size(kNames))) return "Unknown global mode";
  return kNames[mode];
}
