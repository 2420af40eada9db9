/*
 * Checks the symmetry plane value, which is a table with a fixed set of declared entries that
 * callers read through the ordinary value-tree accessors. The tests begin with the declared
 * defaults, then build planes in two ways: from a switch and a threshold, or from a table whose
 * gaps are filled from those defaults. The rest work on a finished plane, choosing its normal,
 * reading its switch and cloning it. Each test builds its own values, so they can run in any
 * order.
 */
#include "value/csymplane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using NTZR::CRef;
using NTZR::CSymPlane;
using NTZR::CVal;
using NTZR::CVector3;

// Keys come back in stored order, so comparing the result checks the order of the entries as well
// as their presence.
std::vector<std::string> Keys(const CVal& table) {
  std::vector<std::string> keys;
  for (auto it = table.GetTable().begin(); it != table.GetTable().end(); ++it) {
    keys.push_back(it.Key());
  }
  return keys;
}

const std::vector<std::string> kPlaneKeys = {"Point",   "Normal", "Threshold",
                                             "Enabled", "UPos",   "LocalMode"};

TEST(SymPlane, DefaultsAreDeclaredWithTheirDefaults) {
  const CRef defaults = CSymPlane::BuildDefaults();
  EXPECT_EQ(Keys(*defaults), kPlaneKeys);
  EXPECT_EQ(defaults->GetFlags(), CVal::FLAG_NONE);
  for (const std::string& key : kPlaneKeys) {
    // The entries carry the add-default flag while the table that holds them carries none.
    EXPECT_EQ(defaults->GetNode(key)->GetFlags(), CVal::FLAG_ADD_DEFAULT) << key;
  }
  EXPECT_EQ(defaults->GetVector3dByPath("Point"), CVector3(0.0, 0.0, 0.0));
  EXPECT_EQ(defaults->GetVector3dByPath("Normal"), CVector3(0.0, 0.0, 0.0));
  EXPECT_DOUBLE_EQ(defaults->GetDoubleByPath("Threshold"), 0.0001);
  EXPECT_FALSE(defaults->GetBoolByPath("Enabled"));
  EXPECT_DOUBLE_EQ(defaults->GetDoubleByPath("UPos"), 0.5);
  EXPECT_FALSE(defaults->GetBoolByPath("LocalMode"));
  // Two calls must yield two separate tables, otherwise a change made through one would show up in
  // the other.
  EXPECT_NE(CSymPlane::BuildDefaults().Get(), defaults.Get());
}

TEST(SymPlane, FromSwitchAndThreshold) {
  const CSymPlane plane(false, 0.01);
  EXPECT_EQ(Keys(plane), kPlaneKeys);
  EXPECT_EQ(plane.GetVector3dByPath("Normal"), CVector3(1.0, 0.0, 0.0));
  EXPECT_EQ(plane.GetVector3dByPath("Point"), CVector3(0.0, 0.0, 0.0));
  EXPECT_DOUBLE_EQ(plane.GetDoubleByPath("Threshold"), 0.01);
  EXPECT_FALSE(plane.IsEnabled());
  EXPECT_DOUBLE_EQ(plane.GetDoubleByPath("UPos"), 0.5);
  EXPECT_FALSE(plane.GetBoolByPath("LocalMode"));
  EXPECT_TRUE(CSymPlane(true, 0.5).IsEnabled());
}

TEST(SymPlane, FromTableCompletesTheGivenEntries) {
  CRef given = NTZR::NewValOfType(CVal::TYPE_TABLE);
  given->Add("Enabled", NTZR::NewVal(true));
  given->Add("UPos", NTZR::NewVal(1));  // an int for a declared double
  given->Add("__Panel", NTZR::NewVal(std::string("Symmetry")));
  const CSymPlane plane(*given);

  // Declared entries take their declared places, whatever order they were given in. The undeclared
  // "__Panel" is kept and goes last, whereas "Enable" in the next test is refused.
  EXPECT_EQ(Keys(plane), (std::vector<std::string>{"Point", "Normal", "Threshold", "Enabled",
                                                   "UPos", "LocalMode", "__Panel"}));
  EXPECT_TRUE(plane.IsEnabled());
  EXPECT_EQ(plane.GetNode("UPos")->GetType(), CVal::TYPE_DOUBLE);
  EXPECT_DOUBLE_EQ(plane.GetDoubleByPath("UPos"), 1.0);
  EXPECT_DOUBLE_EQ(plane.GetDoubleByPath("Threshold"), 0.0001);
  // A whole plane passes through unchanged.
  const CSymPlane copy(plane);
  EXPECT_TRUE(CSymPlane(copy) == plane);
}

TEST(SymPlane, FromTableRejectsAnUndeclaredKey) {
  CRef given = NTZR::NewValOfType(CVal::TYPE_TABLE);
  given->Add("Enable", NTZR::NewVal(true));
  try {
    CSymPlane plane(*given);
    FAIL() << "an undeclared key was accepted";
  } catch (const CVal::CExNotFound& error) {
    EXPECT_EQ(error.GetMessage(), "Error: The parameter 'Enable' is not recognized.");
  }
}

TEST(SymPlane, SetNormalAxis) {
  CSymPlane plane(false, 0.01);
  // One plane runs through all rows in order, so the rows for 3 and -1 expect the y normal left by
  // axis 2. Axis 1 comes last because a new plane already points along x and the change would not
  // show earlier.
  const struct {
    int axis;
    CVector3 normal;
  } cases[] = {
      {0, CVector3(0.0, 0.0, 1.0)},  {2, CVector3(0.0, 1.0, 0.0)},
      {3, CVector3(0.0, 1.0, 0.0)},  // unknown axes change nothing
      {-1, CVector3(0.0, 1.0, 0.0)}, {1, CVector3(1.0, 0.0, 0.0)},
  };
  for (const auto& c : cases) {
    plane.SetNormalAxis(c.axis);
    EXPECT_EQ(plane.GetVector3dByPath("Normal"), c.normal) << "axis " << c.axis;
  }
}

TEST(SymPlane, IsEnabledReadsTheSwitchAndKeepsTheNamedForm) {
  CSymPlane plane(true, 0.01);
  EXPECT_TRUE(plane.IsEnabled());
  EXPECT_FALSE(plane.IsEnabled("LocalMode"));  // the value tree's own test by name
  // Adding under an existing key replaces the bool with an int, which the switch refuses to
  // convert.
  plane.Add("Enabled", NTZR::NewVal(1));
  EXPECT_THROW(plane.IsEnabled(), CVal::CExBadType);
  plane.Remove("Enabled");
  EXPECT_THROW(plane.IsEnabled(), CVal::CExNotFound);
}

TEST(SymPlane, CloneIsAnIndependentPlane) {
  CSymPlane plane(true, 0.02);
  const CRef clone(plane.Clone());
  // Clone must keep the derived class, not just copy the entries into a plain table.
  ASSERT_NE(dynamic_cast<CSymPlane*>(clone.Get()), nullptr);
  EXPECT_TRUE(*clone == plane);
  EXPECT_EQ(clone->GetParent(), nullptr);
  plane.SetNormalAxis(0);
  EXPECT_EQ(clone->GetVector3dByPath("Normal"), CVector3(1.0, 0.0, 0.0));
}

}  // namespace
