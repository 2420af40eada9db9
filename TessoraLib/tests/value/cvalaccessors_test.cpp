// Typed accessors: getters convert, write accessors demand the exact type.
#include <gtest/gtest.h>

#include "value/cval.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using NTZR::NewValOfType;

// The (name, expected, present) of the CExBadType that action throws.
template <class F>
std::string BadTypeOf(F action) {
  // Only CExBadType is caught here, so an exception of another type leaves the helper and fails
  // the calling test.
  try {
    action();
  } catch (const CVal::CExBadType& error) {
    // Expected type comes before present type: asking an int 3 for a bool gives "'?' bool int".
    return "'" + error.GetName() + "' " + CVal::TypeName(error.GetExpected()) + " " +
           CVal::TypeName(error.GetPresent());
  }
  return "<no exception>";
}

TEST(CValAccessors, GettersConvertOnlyWhatTheyAccept) {
  const CVal number(3);
  EXPECT_EQ(number.GetDouble(), 3.0);
  EXPECT_EQ(number.GetFloat(), 3.0f);
  // 0.25 is exact in binary floating point, so widening the float to double permits an exact
  // comparison.
  EXPECT_EQ(CVal(0.25f).GetDouble(), 0.25);
  const CVal real(2.5);
  // Reads without a path report '?' as the name. Narrowing is refused even where the value would
  // fit: 2.5 is exact as a float, yet GetFloat throws.
  EXPECT_EQ(BadTypeOf([&] { real.GetInt(); }), "'?' int double");
  EXPECT_EQ(BadTypeOf([&] { real.GetFloat(); }), "'?' float double");
  EXPECT_EQ(BadTypeOf([&] { number.GetBool(); }), "'?' bool int");
  EXPECT_EQ(BadTypeOf([&] { number.GetString(); }), "'?' string int");
  EXPECT_EQ(BadTypeOf([&] { number.GetTable(); }), "'?' table int");

  const CVal ints(std::vector<int>{1, 2, 3});
  EXPECT_EQ(ints.GetDoubles(), (std::vector<double>{1.0, 2.0, 3.0}));
  // The same ints that GetDoubles has just converted are refused here, because the const-reference
  // form demands stored doubles.
  EXPECT_EQ(BadTypeOf([&] { ints.GetDoublesConstRef(); }), "'?' doubles ints");
  EXPECT_EQ(BadTypeOf([&] { ints.GetFloats(); }), "'?' floats ints");
  EXPECT_EQ(ints.GetVector3d(), NTZR::CVector3(1, 2, 3));
  // Comparing addresses shows that both getters return a reference to one vector, not a copy.
  EXPECT_EQ(&ints.GetIntsNoRefresh(), &ints.GetInts());
  EXPECT_EQ(BadTypeOf([&] { real.GetIntsNoRefresh(); }), "'?' ints double");

  const CVal six(std::vector<double>{0, 1, 0, 2, 0, 3});
  EXPECT_EQ(six.GetBox3d(), NTZR::CBox3D(0, 1, 0, 2, 0, 3));
  EXPECT_TRUE(six.GetBox3d().IsValid());
  EXPECT_EQ(CVal(std::vector<int>{0, 1, 2, 3}).GetBox2d(), NTZR::CBox2D(0, 1, 2, 3));
  // Nine elements fill the 3x3 matrix, and (2, 2) is its last cell.
  EXPECT_EQ(CVal(std::vector<double>(9, 1.0)).GetMatrix3d()(2, 2), 1.0);
}

TEST(CValAccessors, WrongLengthArraysThrowTheGeometryError) {
  const CVal two(std::vector<int>{1, 2});
  try {
    two.GetVector3d();
    FAIL() << "no exception";
  } catch (const NTZR::CCodeEx& error) {
    EXPECT_EQ(error.GetCodeMessage(), "CVector3 needs vector<int> of size 3");
  }
  EXPECT_THROW(CVal(std::vector<double>{1, 2, 3}).GetBox2d(), NTZR::CCodeEx);
  EXPECT_THROW(CVal(std::vector<double>{1, 2, 3}).GetMatrix3d(), NTZR::CCodeEx);
}

TEST(CValAccessors, WriteAccessorsDemandTheExactTypeAndAlwaysStamp) {
  CVal number(3);
  const std::uint32_t stamp = number.GetVersion();
  // The returned reference is dropped without a write, yet the stamp must move.
  number.GetIntRef();
  EXPECT_NE(number.GetVersion(), stamp);
  // GetDouble would convert this int, but a double reference to it is refused. The name is empty
  // here, not '?'.
  EXPECT_EQ(BadTypeOf([&] { number.GetDoubleRef(); }), "'' double int");
  CVal vector{NTZR::CVector3(1, 2, 3)};
  vector.GetVector3dRef().z = 9;
  EXPECT_EQ(vector.GetVector3d().z, 9.0);
  CVal bools(CVal::TYPE_BOOLS);
  bools.GetBoolsRef().push_back(true);
  EXPECT_EQ(bools.GetBools().size(), 1u);
}

TEST(CValAccessors, ByPathFormsNameThePathAndNeverCreate) {
  CRef root = NewValOfType(CVal::TYPE_TABLE);
  root->Add("x", NewVal(1));
  // Adding a dotted path creates the table "a" on the way; the next line reuses it, hence its size
  // of 2 below.
  root->Add("a.d", NewVal(2.0));
  root->Add("a.v", NewVal(std::vector<int>{4, 5, 6}));

  EXPECT_EQ(BadTypeOf([&] { root->GetBoolByPath("x"); }), "'x' bool int");
  EXPECT_EQ(BadTypeOf([&] { root->GetIntRefByPath("a.d"); }), "'a.d' int double");
  EXPECT_EQ(BadTypeOf([&] { root->GetDoubleRefByPath("x"); }), "'x' double int");
  EXPECT_EQ(root->GetDoubleByPath("x"), 1.0);
  EXPECT_EQ(root->GetVector3dByPath("a.v"), NTZR::CVector3(4, 5, 6));
  EXPECT_EQ(root->GetDoublesByPath("a.v"), (std::vector<double>{4, 5, 6}));
  root->GetDoubleRefByPath("a.d") = 7.5;
  EXPECT_EQ(root->GetDoubleByPath("a.d"), 7.5);
  EXPECT_EQ(root->GetTableByPath("a").Size(), 2u);
  // The root itself is an int, so the failure is CExNotATable, not CExNotFound.
  EXPECT_THROW(NewVal(1)->GetIntByPath("x"), CVal::CExNotATable);

  const std::uint32_t rootStamp = root->GetVersion();
  const std::uint32_t aStamp = root->GetNode("a")->GetVersion();
  try {
    root->GetIntRefByPath("a.b");
    FAIL() << "no exception";
  } catch (const CVal::CExNotFound& error) {
    // A failed lookup names just the missing segment, "b", whereas the type errors above carry the
    // whole path, "a.d".
    EXPECT_EQ(error.GetName(), "b");
  }
  EXPECT_FALSE(root->Exists("a.b"));
  // Although nothing was found or created, both tables on the path have new stamps.
  EXPECT_NE(root->GetVersion(), rootStamp);
  EXPECT_NE(root->GetNode("a")->GetVersion(), aStamp);
}

}  // namespace
