#include "feature/CEditModeBoolBinder.h"

#include <algorithm>
#include <iterator>

#include "feature/CAppHost.h"
#include "feature/CFeature.h"

namespace {

// Modes of any value a script stored are taken modulo 32: a shift by a
// negative count or past the width is undefined.
unsigned ModeBit(int mode) { return 1u << (static_cast<unsigned>(mode) & 31u); }

// The mask of the given modes (-1: not given); -1 when none is given.
int MaskOfModes(int first, int second, int third) {
  unsigned mask = 0;
  bool given = false;
  for (int mode : {first, second, third}) {
    if (mode == -1) continue;
    mask |= ModeBit(mode);
    given = true;
  }
  return given ? static_cast<int>(mask) : -1;
}

// Reads the entry only when its mask is tested.
bool IsModeInMask(const NTZR::CVal& editMode, const char* key, int mask) {
  return mask == -1 || (static_cast<unsigned>(mask) & ModeBit(editMode.GetIntByPath(key))) != 0;
}

}  // namespace

CEditModeBoolBinder::CEditModeBoolBinder(int mode, int secondMode, int thirdMode)
    : CEditModeBoolBinder(ETested::ToolModes, mode, secondMode, thirdMode) {}

CEditModeBoolBinder::CEditModeBoolBinder(ETested tested, int first, int second, int third)
    : NTZR::CVal(false, NTZR::CVal::FLAG_NONE) {
  switch (tested) {
    case ETested::ToolModes:
      m_toolModeMask = MaskOfModes(first, second, third);
      break;
    case ETested::ElementModes:
      m_elementModeMask = MaskOfModes(first, second, third);
      break;
    case ETested::CenterMode:
      m_centerModeMask = MaskOfModes(first, -1, -1);
      break;
    case ETested::AxisEnableMask:
      m_axisEnableModeMask = first;
      break;
  }
}

void CEditModeBoolBinder::Compute() {
  bool matches = true;
  const int masks[] = {m_toolModeMask, m_elementModeMask, m_axisEnableModeMask, m_centerModeMask,
                       m_boundingBoxModeMask};
  if (std::any_of(std::begin(masks), std::end(masks), [](int mask) { return mask != -1; })) {
    const NTZR::CVal& editMode = *GetAppHost().GetAppFeature().GetNode("Vars.EditMode");
    matches = IsModeInMask(editMode, "ToolMode", m_toolModeMask) &&
              IsModeInMask(editMode, "ElementMode", m_elementModeMask) &&
              IsModeInMask(editMode, "AxisEnableMode", m_axisEnableModeMask) &&
              IsModeInMask(editMode, "CenterMode", m_centerModeMask) &&
              IsModeInMask(editMode, "BoundingBoxMode", m_boundingBoxModeMask);
  }
  GetBoolRef() = m_invert ? !matches : matches;
}
