#include "value/cbrush.h"

#include <cmath>
#include <memory>

#include "value/cex.h"

namespace NTZR {

namespace {

constexpr const char* kRadius = "Radius";
constexpr const char* kPressure = "Pressure";
constexpr const char* kValue = "Value";
constexpr const char* kCenter = "Center";
constexpr const char* kProfileType = "ProfileType";
constexpr const char* kPyramidalFrustum = "PyramidalFrustum";
constexpr const char* kPyramidalFrustumApex = "PyramidalFrustum.Apex";

}  // namespace

CBrush::CBrush() : CVal(TYPE_TABLE, FLAG_NONE) {}

CBrush::CBrush(const CVal& given) : CBrush() {
  const CRef merged = ApplySchema(MakeSchema(), CRef(given.Clone()));
  CVal::operator=(*merged);
}

CBrush::CBrush(double radius, double pressure, const CRef& value) : CBrush() {
  const CRef defaults = FilterByFlags(MakeSchema(), FLAG_ADD_DEFAULT, 0, true);
  CVal::operator=(*defaults);
  RefRadius() = radius;
  if (value && value->GetType() != TYPE_NONE) {
    // The caller keeps its own handle to the value, so its parent link is
    // left alone rather than pointed at a brush that may go first.
    Add(kValue, value, false);
  }
  RefPressure() = pressure;
}

CVal* CBrush::Clone() const {
  // The copy constructor would keep this value's parent, a table that does
  // not hold the clone; the base clone drops it.
  const std::unique_ptr<CVal> parentless(CVal::Clone());
  return new CBrush(*parentless, CopyTag{});
}

CRef CBrush::MakeSchema() {
  CRef schema = NewValOfType(TYPE_TABLE, FLAG_NONE);
  AddFormatted(*schema, "#Radius double 1.0");
  AddFormatted(*schema, "#Pressure double 0.5");
  // No type: the payload's type depends on the task (double or matrix3d).
  AddFormatted(*schema, "#Value none");
  AddFormatted(*schema, "#Center vector3d 0 0 0");
  AddFormatted(*schema, "#ProfileType int 5");
  AddFormatted(*schema, "#UserProfile doubles");
  AddFormatted(*schema, "#PyramidalFrustum table");
  AddFormatted(*schema, "#Apex vector3d");
  AddFormatted(*schema, "#Height double");
  return schema;
}

double CBrush::GetRadius() const { return GetDoubleByPath(kRadius); }

double& CBrush::RefRadius() { return GetDoubleRefByPath(kRadius); }

double CBrush::GetPressure() const { return GetDoubleByPath(kPressure); }

double& CBrush::RefPressure() { return GetDoubleRefByPath(kPressure); }

CVector3 CBrush::GetCenter() const { return GetVector3dByPath(kCenter); }

CVector3& CBrush::RefCenter() { return GetVector3dRefByPath(kCenter); }

double CBrush::GetProfileValue(double distance, double radius, unsigned profile) {
  if (profile > 5) throw CEx("Brush Profile not implemented");
  // The formulas divide by the radius; a brush without extent acts nowhere.
  if (!(radius > 0.0)) return 0.0;
  const double ratio = distance / radius;
  if (profile == 5) return std::exp(-4.0 * ratio * ratio) - std::exp(-4.0) * ratio;
  if (radius < distance) return 0.0;
  switch (profile) {
    case 0:
      return 1.0;
    case 1:
      return 1.0 - ratio;
    case 2:
      return (1.0 - ratio) * (1.0 - ratio);
    case 3:
      return 1.0 - ratio * ratio;
    default:
      return std::sqrt(std::abs(1.0 - ratio * ratio));
  }
}

double CBrush::GetFallOff(double distance) const {
  const int profile = GetIntByPath(kProfileType);
  return GetProfileValue(distance, GetRadius(), static_cast<unsigned>(profile));
}

bool CBrush::IsInside(const CVector3& point, double& distance) const {
  return IsInside(point, GetCenter(), GetRadius(), distance, Exists(kPyramidalFrustum));
}

bool CBrush::IsInside(const CVector3& point, const CVector3& centre, double radius,
                      double& distance, bool useAxis) const {
  CVector3 reference = centre;
  if (useAxis) {
    // Orthogonal projection on the whole viewing ray, not clamped to the
    // segment between the apex and the centre.
    const CVector3 apex = GetVector3dByPath(kPyramidalFrustumApex);
    CVector3 direction = GetCenter() - apex;
    direction.Normalize(true);
    reference = apex + direction * (point - apex).Dot(direction);
  }
  distance = (point - reference).Length();
  return radius > distance;
}

}  // namespace NTZR
