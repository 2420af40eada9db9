/*
 * Wraps newly made binders in CRef handles, so callers never hold the raw pointer; the path
 * binders differ only in the reference value they hand to CBinder.
 */
#include "panellogic/PanelBinders.h"

#include "feature/CBinder.h"
#include "feature/CEditModeBoolBinder.h"

// The empty CVal means there is no reference to compare with.
NTZR::CRef NewPathBinder(const std::string& path) {
  return NTZR::CRef(new CBinder(path, NTZR::CVal()));
}

NTZR::CRef NewReferenceBinder(const std::string& path, int reference) {
  return NTZR::CRef(new CBinder(path, NTZR::CVal(reference)));
}

NTZR::CRef NewReferenceBinder(const std::string& path, const NTZR::CVal& reference) {
  return NTZR::CRef(new CBinder(path, reference));
}

NTZR::CRef NewElementModeBinder(int mode, int secondMode, int thirdMode) {
  return NTZR::CRef(new CEditModeBoolBinder(CEditModeBoolBinder::ETested::ElementModes, mode,
                                            secondMode, thirdMode));
}
