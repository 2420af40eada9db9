/*
 * Checks how a brush is filled from a table or from radius, pressure and an optional value, and
 * how it turns points into distances and distances into weights. The tests build a brush, change
 * its stored entries through reference accessors or by adding keys, and read the effect back
 * through the getters, IsInside or GetFallOff. IsInside writes the measured distance to an output
 * argument, and GetProfileValue maps such a distance to a weight for a given radius and profile
 * number. The two treat a distance equal to the radius differently, so the boundary is tested on
 * both.
 */
#include "value/cbrush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "value/cex.h"

namespace {

using NTZR::CBrush;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::CVector3;

// For results that pass through a square root, an exponential or a projection; stored values are
// compared with the stricter EXPECT_EQ or EXPECT_DOUBLE_EQ.
constexpr double kTolerance = 1e-12;

CRef EmptyTable() { return NTZR::NewValOfType(CVal::TYPE_TABLE); }

// Keeps the table's iteration order, so comparing the result with a list checks the order of the
// keys as well as their presence.
std::vector<std::string> Keys(const CVal& table) {
  std::vector<std::string> keys;
  for (auto it = table.GetTable().begin(); it != table.GetTable().end(); ++it) {
    keys.push_back(it.Key());
  }
  return keys;
}

TEST(Brush, FromEmptyTableHoldsExactlyTheDefaults) {
  const CBrush brush(*EmptyTable());
  EXPECT_EQ(Keys(brush), (std::vector<std::string>{"Radius", "Pressure", "Center", "ProfileType"}));
  EXPECT_EQ(brush.GetNode("Radius")->GetType(), CVal::TYPE_DOUBLE);
  EXPECT_DOUBLE_EQ(brush.GetRadius(), 1.0);
  EXPECT_DOUBLE_EQ(brush.GetPressure(), 0.5);
  EXPECT_EQ(brush.GetCenter(), CVector3(0.0, 0.0, 0.0));
  // Profile 5 is the gaussian tested further down, so a brush with no settings falls off smoothly.
  EXPECT_EQ(brush.GetIntByPath("ProfileType"), 5);
  EXPECT_EQ(brush.GetFlags(), CVal::FLAG_NONE);
}

TEST(Brush, FromTableConvertsGivenValuesAndKeepsUnderscoreKeys) {
  CRef given = EmptyTable();
  given->Add("Radius", NTZR::NewVal(3));  // an int for a declared double
  given->Add("Center", NTZR::NewVal(CVector3(1.0, 2.0, 3.0)));
  given->Add("__PinMapEnabled", NTZR::NewVal(true));
  given->Add("Value", NTZR::NewVal(0.25));
  const CBrush brush(*given);

  EXPECT_EQ(brush.GetNode("Radius")->GetType(), CVal::TYPE_DOUBLE);
  EXPECT_DOUBLE_EQ(brush.GetRadius(), 3.0);
  EXPECT_EQ(brush.GetCenter(), CVector3(1.0, 2.0, 3.0));
  // This key is not in the schema, yet it is kept instead of being rejected like "Radious" below.
  // "Value" is declared but has no default, so it is present only because it was given.
  EXPECT_TRUE(brush.GetBoolByPath("__PinMapEnabled"));
  EXPECT_DOUBLE_EQ(brush.GetDoubleByPath("Value"), 0.25);
  // The caller's table is not touched by the brush.
  EXPECT_EQ(given->GetNode("Radius")->GetType(), CVal::TYPE_INT);
}

TEST(Brush, FromTableRejectsAnUndeclaredKey) {
  CRef given = EmptyTable();
  // One letter more than the declared "Radius". The message must quote the key as the caller wrote
  // it, so that the misspelling can be found.
  given->Add("Radious", NTZR::NewVal(2.0));
  try {
    CBrush brush(*given);
    FAIL() << "an undeclared key was accepted";
  } catch (const CVal::CExNotFound& error) {
    EXPECT_EQ(error.GetMessage(), "Error: The parameter 'Radious' is not recognized.");
  }
}

TEST(Brush, FromTableRejectsAnInconvertibleValue) {
  CRef given = EmptyTable();
  given->Add("Radius", NTZR::NewVal(std::string("large")));
  // Conversion to the declared type has limits: the int 3 became a double above, but text given
  // for a double is an error and not a silent default.
  EXPECT_THROW(CBrush brush(*given), CVal::CExBadType);
}

TEST(Brush, FromRadiusPressureAndValue) {
  // An empty handle means that no value was given, so the key is left out instead of being stored
  // as an empty entry.
  const CBrush withoutValue(2.0, 0.3, CRef());
  EXPECT_EQ(Keys(withoutValue),
            (std::vector<std::string>{"Radius", "Pressure", "Center", "ProfileType"}));
  EXPECT_DOUBLE_EQ(withoutValue.GetRadius(), 2.0);
  EXPECT_DOUBLE_EQ(withoutValue.GetPressure(), 0.3);

  // A value of type none counts as not given, just like the empty handle.
  const CBrush withNone(1.0, 1.0, NTZR::NewValOfType(CVal::TYPE_NONE));
  EXPECT_FALSE(withNone.Exists("Value"));

  const CRef value = NTZR::NewVal(0.75);
  const CBrush withValue(2.0, 0.3, value);
  // "Value" comes last although the schema declares it third, because it is appended after the
  // defaults are in place.
  EXPECT_EQ(Keys(withValue),
            (std::vector<std::string>{"Radius", "Pressure", "Center", "ProfileType", "Value"}));
  EXPECT_DOUBLE_EQ(withValue.GetDoubleByPath("Value"), 0.75);
}

TEST(Brush, RefAccessorsWriteInPlace) {
  CBrush brush(*EmptyTable());
  brush.RefRadius() = 4.0;
  brush.RefPressure() = 0.9;
  brush.RefCenter() = CVector3(1.0, 1.0, 0.0);
  EXPECT_DOUBLE_EQ(brush.GetRadius(), 4.0);
  EXPECT_DOUBLE_EQ(brush.GetPressure(), 0.9);
  EXPECT_EQ(brush.GetCenter(), CVector3(1.0, 1.0, 0.0));
  // Once the key is gone there is nothing to refer to, so the accessor throws and does not create
  // the entry again.
  brush.Remove("Radius");
  EXPECT_THROW(brush.RefRadius(), CVal::CExNotFound);
}

TEST(Brush, CloneIsAnIndependentBrush) {
  CBrush brush(1.5, 0.2, NTZR::NewVal(0.5));
  const CRef clone(brush.Clone());
  // Comparing contents alone would not show that the clone still has the brush's own type, so the
  // dynamic type is checked first.
  ASSERT_NE(dynamic_cast<CBrush*>(clone.Get()), nullptr);
  EXPECT_TRUE(*clone == brush);
  // Written only after the equality check. The clone must keep 1.5, which proves that it has its
  // own radius node and does not share the original's.
  brush.RefRadius() = 9.0;
  EXPECT_DOUBLE_EQ(clone->GetDoubleByPath("Radius"), 1.5);
}

TEST(Brush, CloneOfASubclassIsAPlainBrush) {
  class CAppBrush : public CBrush {
   public:
    CAppBrush() : CBrush(1.0, 1.0, CRef()) {}
  };
  // CAppBrush does not override Clone, so the inherited one builds a CBrush and the derived type
  // is lost. A subclass that has to survive cloning needs its own override.
  const CAppBrush brush;
  const CRef clone(brush.Clone());
  EXPECT_EQ(typeid(*clone), typeid(CBrush));
}

TEST(Brush, SchemaIsNewOnEveryCall) {
  const CRef first = CBrush::MakeSchema();
  const CRef second = CBrush::MakeSchema();
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_EQ(Keys(*first),
            (std::vector<std::string>{"Radius", "Pressure", "Value", "Center", "ProfileType",
                                      "UserProfile", "PyramidalFrustum", "Apex", "Height"}));
  // Type none without the add-default flag is why a brush made from an empty table has no "Value",
  // while "Radius" carries the flag and gets its 1.0.
  EXPECT_EQ(first->GetNode("Value")->GetType(), CVal::TYPE_NONE);
  EXPECT_EQ(first->GetNode("Value")->GetFlags(), CVal::FLAG_NONE);
  EXPECT_EQ(first->GetNode("Radius")->GetFlags(), CVal::FLAG_ADD_DEFAULT);
}

// The radius is fixed at 1 in these cases, so the distance is also the ratio of distance to
// radius.
struct ProfileCase {
  unsigned profile;
  double distance;
  double expected;
};

TEST(Brush, ProfilesAtRadiusOne) {
  // The expected values fit 1 - d for profile 1 (0.25 gives 0.75), 1 - d² for profile 3 (0.5 gives
  // 0.75) and the square root of 1 - d² for profile 4. For profile 5 they fit exp(-4d²) -
  // d·exp(-4), where the second term brings the curve to exactly 0 at d = 1.
  const ProfileCase cases[] = {
      {0, 1.0, 1.0},  // the range test keeps d = r inside
      {0, 1.5, 0.0},   {1, 1.0, 0.0},
      {1, 0.25, 0.75}, {2, 0.5, 0.25},
      {3, 0.5, 0.75},  {4, 0.5, std::sqrt(0.75)},
      {4, 2.0, 0.0},   {5, 0.0, 1.0},
      {5, 1.0, 0.0},   {5, 0.5, std::exp(-1.0) - std::exp(-4.0) * 0.5},
  };
  for (const ProfileCase& c : cases) {
    EXPECT_NEAR(CBrush::GetProfileValue(c.distance, 1.0, c.profile), c.expected, kTolerance)
        << "profile " << c.profile << " at distance " << c.distance;
  }
  // The gaussian has no range test: slightly negative beyond the radius.
  EXPECT_LT(CBrush::GetProfileValue(1.5, 1.0, 5), 0.0);
}

TEST(Brush, UnknownProfilesFail) {
  // 6 is the first number past the known profiles, and 0xFFFFFFFF is what an int of -1 becomes
  // when it is passed as unsigned.
  for (const unsigned profile : {6u, 7u, 0xFFFFFFFFu}) {
    try {
      CBrush::GetProfileValue(0.0, 1.0, profile);
      FAIL() << "profile " << profile << " was accepted";
    } catch (const NTZR::CEx& error) {
      EXPECT_EQ(error.GetMessage(), "Brush Profile not implemented");
    }
  }
}

TEST(Brush, ZeroRadiusActsNowhere) {
  // Dividing the distance by a radius of 0 would give 0/0, which is not a number. Every profile
  // must return a plain 0 instead, even the ones that give 1 at the centre of a normal brush.
  for (const unsigned profile : {0u, 1u, 2u, 3u, 4u, 5u}) {
    const double value = CBrush::GetProfileValue(0.0, 0.0, profile);
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_EQ(value, 0.0) << "profile " << profile;
  }
  CBrush brush(0.0, 1.0, CRef());
  // Starts at a value no distance can have, so the last check shows that IsInside writes the
  // distance even when it returns false.
  double distance = -1.0;
  EXPECT_FALSE(brush.IsInside(CVector3(0.0, 0.0, 0.0), distance));
  EXPECT_EQ(distance, 0.0);
}

TEST(Brush, FallOffUsesRadiusAndProfile) {
  CBrush brush(2.0, 1.0, CRef());
  // With radius 2, a distance of 0.5 is a quarter of the radius, and the linear profile gives 1 -
  // 0.25 = 0.75.
  brush.GetIntRefByPath("ProfileType") = 1;
  EXPECT_NEAR(brush.GetFallOff(0.5), 0.75, kTolerance);
  // The entry is a signed int but the profile argument is unsigned, so -1 arrives as a huge number
  // and fails as an unknown profile.
  brush.GetIntRefByPath("ProfileType") = -1;
  EXPECT_THROW(brush.GetFallOff(0.5), NTZR::CEx);
}

TEST(Brush, RegionTestIsStrictAtTheRadius) {
  CBrush brush(1.0, 1.0, CRef());
  brush.RefCenter() = CVector3(1.0, 0.0, 0.0);
  double distance = 0.0;
  // The point lies exactly one radius from the centre. The region test leaves it out, while
  // profile 0 below still gives the full weight for the same distance.
  EXPECT_FALSE(brush.IsInside(CVector3(2.0, 0.0, 0.0), distance));
  EXPECT_DOUBLE_EQ(distance, 1.0);
  EXPECT_EQ(CBrush::GetProfileValue(distance, 1.0, 0), 1.0);
  EXPECT_TRUE(brush.IsInside(CVector3(1.5, 0.5, 0.0), distance));
  EXPECT_NEAR(distance, std::sqrt(0.5), kTolerance);
}

TEST(Brush, FrustumMeasuresToTheViewingRay) {
  CBrush brush(0.5, 1.0, CRef());
  brush.RefCenter() = CVector3(0.0, 0.0, 0.0);
  const CVector3 farAlongTheRay(0.3, 0.0, -10.0);
  double distance = 0.0;
  // Without a frustum the distance is the one to the centre, about 10.004 here, far beyond the
  // radius of 0.5.
  EXPECT_FALSE(brush.IsInside(farAlongTheRay, distance));

  CRef frustum = EmptyTable();
  // Apex (0, 0, 5) and centre (0, 0, 0) make the z axis the viewing ray, so only the x and y
  // offset of a point counts: 0.3 for the point above, however deep it lies.
  frustum->Add("Apex", NTZR::NewVal(CVector3(0.0, 0.0, 5.0)));
  brush.Add("PyramidalFrustum", frustum);
  EXPECT_TRUE(brush.IsInside(farAlongTheRay, distance));
  EXPECT_NEAR(distance, 0.3, kTolerance);
  // Behind the apex too: the ray is not clamped to the apex-centre segment.
  EXPECT_TRUE(brush.IsInside(CVector3(0.0, 0.4, 20.0), distance));
  EXPECT_NEAR(distance, 0.4, kTolerance);

  // The caller's centre does not move the axis, only the radius counts.
  EXPECT_TRUE(brush.IsInside(farAlongTheRay, CVector3(9.0, 9.0, 9.0), 0.5, distance, true));
  // Still 0.3 from the ray, which is now more than the radius passed in.
  EXPECT_FALSE(brush.IsInside(farAlongTheRay, CVector3(9.0, 9.0, 9.0), 0.2, distance, true));
  // With the last argument false the stored frustum is ignored and the distance to the given
  // centre counts again.
  EXPECT_FALSE(brush.IsInside(farAlongTheRay, CVector3(0.0, 0.0, 0.0), 0.5, distance, false));
}

TEST(Brush, FrustumWithApexOnTheCentreMeasuresToTheApex) {
  CBrush brush(1.0, 1.0, CRef());
  CRef frustum = EmptyTable();
  // Apex and centre coincide, so the ray has no direction to project on. The distance to the apex
  // itself, 3 here, is used instead of dividing by a zero length.
  frustum->Add("Apex", NTZR::NewVal(CVector3(0.0, 0.0, 0.0)));
  brush.Add("PyramidalFrustum", frustum);
  double distance = 0.0;
  EXPECT_FALSE(brush.IsInside(CVector3(0.0, 0.0, 3.0), distance));
  EXPECT_DOUBLE_EQ(distance, 3.0);
}

}  // namespace
