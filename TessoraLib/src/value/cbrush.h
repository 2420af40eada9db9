#pragma once

#include "value/cref.h"
#include "value/cval.h"
#include "value/cvector3.h"

namespace NTZR {

// One brush sample of an interactive stroke: where the brush is ("Center"),
// how large ("Radius"), how strongly it acts ("Pressure"), what it carries
// ("Value": a double for painting, a matrix3d for deforming) and how its
// influence falls off ("ProfileType"). A stroke is a table of such tables
// (the task parameter "BrushStroke"), walked by index.
//
// All state lives in the table, so a brush travels through task parameters
// and worker results like any other value. The brush knows nothing of meshes:
// positions are in whatever space the caller works in (UVW or XYZ).
//
// Entries "Radius", "Pressure", "Center" and "ProfileType" are always present
// in a brush built by the two constructors; "Value", "UserProfile",
// "PyramidalFrustum", "Apex" and "Height" only when the caller supplied them.
class CBrush : public CVal {
 public:
  // The brush schema applied to a clone of given. Every top-level key of
  // given must be declared or begin with "__" (else CExNotFound "Error: The
  // parameter '...' is not recognized."); given values are converted to the
  // declared types (CExBadType when they cannot be); missing defaults are
  // filled in. given itself is not changed.
  explicit CBrush(const CVal& given);
  // The defaulted schema entries, then "Radius" = radius, "Value" = value
  // (shared, and only when value holds something other than type none) and
  // "Pressure" = pressure.
  CBrush(double radius, double pressure, const CRef& value);
  CBrush(const CBrush& other) = default;
  ~CBrush() override = default;

  // A plain CBrush copied from this one (same stamp, flags and entries, no
  // parent), whatever class this is.
  CVal* Clone() const override;

  // The brush declarations, as a new table on every call (ApplySchema writes
  // into the schema it is given, so a schema is never shared).
  static CRef MakeSchema();

  // Typed access to the entries; a missing entry throws CExNotFound, a value
  // that does not convert throws CExBadType. The Ref forms demand the exact
  // type and never create the entry.
  double GetRadius() const;
  double& RefRadius();
  double GetPressure() const;
  double& RefPressure();
  CVector3 GetCenter() const;
  CVector3& RefCenter();

  // The fall-off at distance for radius and profile:
  //   0 constant 1, 1 linear 1 - d/r, 2 quadratic (1 - d/r)^2,
  //   3 parabolic 1 - d^2/r^2, 4 spherical sqrt|1 - d^2/r^2|, each 0 for d > r;
  //   5 gaussian exp(-4 d^2/r^2) - exp(-4) d/r with no range test (0 at d = r,
  //   slightly negative beyond, so callers test the region first).
  // Any other profile throws CEx "Brush Profile not implemented". A radius of
  // 0 or below has no extent and gives 0 for every valid profile.
  static double GetProfileValue(double distance, double radius, unsigned profile);
  // GetProfileValue with this brush's "Radius" and "ProfileType".
  double GetFallOff(double distance) const;

  // The region test with this brush's "Center" and "Radius", in the axis
  // form when the brush has a "PyramidalFrustum" entry (whatever it holds).
  bool IsInside(const CVector3& point, double& distance) const;
  // The region test with the caller's centre and radius. Without useAxis the
  // distance is measured to centre; with it, to the infinite line through
  // "PyramidalFrustum.Apex" and this brush's own "Center" (the viewing ray,
  // so the region is a cylinder of the radius around it). distance is always
  // written; the point is inside when radius > distance (strictly).
  // useAxis on a brush without "PyramidalFrustum.Apex" throws CExNotFound.
  bool IsInside(const CVector3& point, const CVector3& centre, double radius, double& distance,
                bool useAxis) const;

 private:
  // An empty table (flags none) that the constructors fill.
  CBrush();
  // A copy of a parentless value (see Clone).
  struct CopyTag {};
  CBrush(const CVal& source, CopyTag) : CVal(source) {}
};

}  // namespace NTZR
