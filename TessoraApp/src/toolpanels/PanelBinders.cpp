/*
 * Builds the path, reference-value and element-mode binders, handing each new object straight to a
 * CRef.
 */
#include "toolpanels/PanelBinders.h"

#include "feature/CBinder.h"
#include "feature/CEditModeBoolBinder.h"

NTZR::CRef NewPathBinder(const std::string& path) {
  return NTZR::CRef(new CBinder(path, NTZR::CVal()));
}

NTZR::CRef NewReferenceBinder(const std::string& path, int reference) {
  return NTZR::CRef(new CBinder(path, NTZR::CVal(reference)));
}

NTZR::CRef NewElementModeBinder(std::initializer_list<int> elementModes) {
  auto* binder = new CEditModeBoolBinder(-1);
  binder->m_toolModeMask = -1;
  binder->m_elementModeMask = 0;
  // One bit per mode: {0, 2} gives 1 | 4 = 5, an empty list 0.
  for (const int mode : elementModes) binder->m_elementModeMask |= 1 << mode;
  return NTZR::CRef(binder);
}
