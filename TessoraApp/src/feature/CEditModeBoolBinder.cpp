#include "feature/CEditModeBoolBinder.h"

#include "feature/CAppHost.h"
#include "feature/CFeature.h"

namespace {

int ModeBit(int mode) { return mode < 0 ? 0 : static_cast<int>(1u << mode); }

bool IsModeInMask(const NTZR::CVal& editMode, const char* key, int mask) {
  if (mask == -1) return true;
  const int mode = editMode.GetIntByPath(key);
  return mode >= 0 && mode < 32 && (mask & ModeBit(mode)) != 0;
}

}  // namespace

CEditModeBoolBinder::CEditModeBoolBinder(int mode, int secondMode, int thirdMode)
    : NTZR::CVal(false, NTZR::CVal::FLAG_NONE),
      m_toolModeMask(ModeBit(mode) | ModeBit(secondMode) | ModeBit(thirdMode)) {}

void CEditModeBoolBinder::Compute() {
  const NTZR::CVal& editMode = *GetAppHost().GetAppFeature().GetNode("Vars.EditMode");
  bool matches = IsModeInMask(editMode, "ToolMode", m_toolModeMask) &&
                 IsModeInMask(editMode, "ElementMode", m_elementModeMask) &&
                 IsModeInMask(editMode, "AxisEnableMode", m_axisEnableModeMask) &&
                 IsModeInMask(editMode, "BoundingBoxMode", m_boundingBoxModeMask) &&
                 IsModeInMask(editMode, "CenterMode", m_centerModeMask);
  if (m_invert) matches = !matches;
  GetBoolRef() = matches;
}
