/*
 * Builds the symmetry plane's table from six schema declarations and reads or changes single
 * entries by key. Two constructors start from BuildDefaults: one merges a caller's table with it,
 * the other overwrites three entries. Cloning copies the entries without that step.
 */
#include "value/csymplane.h"

#include <memory>

#include "value/cvector3.h"

namespace NTZR {

namespace {

constexpr const char* kNormal = "Normal";
constexpr const char* kThreshold = "Threshold";
constexpr const char* kEnabled = "Enabled";

}  // namespace

CSymPlane::CSymPlane(const CVal& given) : CVal(TYPE_TABLE, FLAG_NONE) {
  // The handle owns and finally deletes its node, so it gets a clone, never the caller's value.
  const CRef merged = ApplySchema(BuildDefaults(), CRef(given.Clone()));
  CVal::operator=(*merged);
}

CSymPlane::CSymPlane(bool enabled, double threshold) : CVal(TYPE_TABLE, FLAG_NONE) {
  CVal::operator=(*BuildDefaults());
  // The declared normal (0, 0, 0) has no direction; axis 1 makes it (1, 0, 0), of length 1.
  SetNormalAxis(1);
  GetBoolRefByPath(kEnabled) = enabled;
  GetDoubleRefByPath(kThreshold) = threshold;
}

CVal* CSymPlane::Clone() const {
  // The copy constructor would keep this value's parent, a table that does
  // not hold the clone; the base clone drops it.
  const std::unique_ptr<CVal> parentless(CVal::Clone());
  // Without the tag, this call would choose the public constructor and merge with the defaults
  // again.
  return new CSymPlane(*parentless, CopyTag{});
}

CRef CSymPlane::BuildDefaults() {
  CRef defaults = NewValOfType(TYPE_TABLE, FLAG_NONE);
  AddFormatted(*defaults, "#Point vector3d 0 0 0");
  AddFormatted(*defaults, "#Normal vector3d 0 0 0");
  AddFormatted(*defaults, "#Threshold double 0.0001");
  AddFormatted(*defaults, "#Enabled bool false");
  AddFormatted(*defaults, "#UPos double 0.5");
  AddFormatted(*defaults, "#LocalMode bool false");
  return defaults;
}

void CSymPlane::SetNormalAxis(int axis) {
  switch (axis) {
    case 0:
      GetVector3dRefByPath(kNormal) = CVector3(0.0, 0.0, 1.0);
      break;
    case 1:
      GetVector3dRefByPath(kNormal) = CVector3(1.0, 0.0, 0.0);
      break;
    case 2:
      GetVector3dRefByPath(kNormal) = CVector3(0.0, 1.0, 0.0);
      break;
    default:
      break;
  }
}

bool CSymPlane::IsEnabled() const { return GetBoolByPath(kEnabled); }

}  // namespace NTZR
