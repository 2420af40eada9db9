#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <locale>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "testsupport/thrownmessage.h"
#include "value/cbox2d.h"
#include "value/cbox3d.h"
#include "value/cex.h"
#include "value/cmatrix2.h"
#include "value/cmatrix3.h"
#include "value/cvector2.h"
#include "value/cvector3.h"

namespace {

using NTZR::CBox2D;
using NTZR::CBox3D;
using NTZR::CMatrix2;
using NTZR::CMatrix3;
using NTZR::CVector2;
using NTZR::CVector3;

constexpr double kPi = std::numbers::pi;
constexpr double kTiny = 1.1754943508222875e-38;
constexpr double kTolerance = 1e-12;

void ExpectNear(const CVector3& actual, const CVector3& expected, double tolerance = kTolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNear(const CMatrix3& actual, const CMatrix3& expected, double tolerance = kTolerance) {
  for (unsigned i = 0; i < 9; ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

// Positions and triangles of an OBJ file holding only triangles ("v x y z",
// "f a b c" with optional "/vt/vn" parts); enough for geometry checks on real shapes.
struct TriangleSoup {
  std::vector<CVector3> positions;
  std::vector<std::array<int, 3>> triangles;
};

TriangleSoup ReadTriangles(const std::string& fileName) {
  const NTZRTest::SObjSoup obj = NTZRTest::ReadObjSoup(fileName);
  TriangleSoup soup;
  soup.positions = obj.positions;
  for (const auto& polygon : obj.polygons) {
    soup.triangles.push_back(
        {static_cast<int>(polygon[0]), static_cast<int>(polygon[1]), static_cast<int>(polygon[2])});
  }
  return soup;
}

// --- construction and its failures -------------------------------------------

TEST(GeometryConstruction, WrongVectorSizesThrowWithTheTypeInTheMessage) {
  EXPECT_EQ(NTZRTest::CodeExMessage([] {
              (void)CVector3(std::vector<int>{1, 2});
            }),
            "CVector3 needs vector<int> of size 3");
  EXPECT_EQ(NTZRTest::CodeExMessage([] {
              (void)CVector3(std::vector<float>{1, 2, 3, 4});
            }),
            "CVector3 needs vector<float> of size 3");
  EXPECT_EQ(NTZRTest::CodeExMessage([] {
              (void)CVector3(std::vector<double>{1, 2});
            }),
            "CVector3 needs vector<double> of size 3");
  EXPECT_EQ(NTZRTest::CodeExMessage([] { (void)CMatrix3(std::vector<int>(8)); }),
            "CMatrix3 needs vector<int> of size 9");
  EXPECT_EQ(NTZRTest::CodeExMessage([] { (void)CMatrix3(std::vector<float>(10)); }),
            "CMatrix3 needs vector<float> of size 9");
  EXPECT_EQ(NTZRTest::CodeExMessage([] { (void)CMatrix3(std::vector<double>{}); }),
            "CMatrix3 needs vector<double> of size 9");
  EXPECT_EQ(NTZRTest::CodeExMessage([] { (void)CBox2D(std::vector<int>(6)); }),
            "C2DBox needs vector<int> of size 4");
  EXPECT_EQ(NTZRTest::CodeExMessage([] { (void)CBox2D(std::vector<float>(3)); }),
            "C2DBox needs vector<float> of size 4");
  EXPECT_EQ(NTZRTest::CodeExMessage([] { (void)CBox2D(std::vector<double>(5)); }),
            "C2DBox needs vector<double> of size 4");
  EXPECT_EQ(NTZRTest::CodeExMessage([] { (void)CBox3D(std::vector<int>(4)); }),
            "C3DBox needs vector<int> of size 6");
  EXPECT_EQ(NTZRTest::CodeExMessage([] { (void)CBox3D(std::vector<float>(7)); }),
            "C3DBox needs vector<float> of size 6");
  EXPECT_EQ(NTZRTest::CodeExMessage([] { (void)CBox3D(std::vector<double>(9)); }),
            "C3DBox needs vector<double> of size 6");
  // The message is also the plain exception text, so a catch of CEx shows it.
  try {
    CVector3 v(std::vector<double>{1.0});
    FAIL() << "no throw";
  } catch (const NTZR::CEx& error) {
    EXPECT_STREQ(error.what(), "CVector3 needs vector<double> of size 3");
  }
}

TEST(GeometryConstruction, VectorsOfTheRightSizeFillInFieldOrder) {
  EXPECT_EQ(CVector3(std::vector<float>{1.5f, -2.f, 3.f}), CVector3(1.5, -2, 3));
  CMatrix3 matrix(std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(matrix(1, 2), 5.0);
  EXPECT_EQ(matrix(2, 0), 6.0);
  EXPECT_EQ(CBox2D(std::vector<double>{0, 1, 2, 3}), CBox2D(0, 1, 2, 3));
  const CBox3D box(std::vector<int>{0, 1, 2, 3, 4, 5});
  EXPECT_TRUE(box.IsValid());
  EXPECT_EQ(box, CBox3D(0, 1, 2, 3, 4, 5));
  EXPECT_EQ(box, CBox3D(CVector3(0, 2, 4), CVector3(1, 3, 5)));
}

TEST(GeometryConstruction, DefaultsAreZeroAndBoxesInvalidAndEqualityReadsTheFlag) {
  EXPECT_TRUE(CVector3().IsZero());
  EXPECT_EQ(CMatrix3(), CMatrix3(std::vector<double>(9, 0.0)));
  EXPECT_TRUE(CMatrix2().IsIdentity());
  EXPECT_FALSE(CBox2D().IsValid());
  EXPECT_FALSE(CBox3D().IsValid());
  // Same bounds, different validity: not equal.
  EXPECT_NE(CBox2D(), CBox2D(0, 0, 0, 0));
  EXPECT_NE(CBox3D(), CBox3D(0, 0, 0, 0, 0, 0));
  CBox3D cleared(1, 2, 3, 4, 5, 6);
  cleared.Clear();
  EXPECT_EQ(cleared, CBox3D());
  // A NaN coordinate is never equal, not even to itself.
  const CVector3 withNaN(std::nan(""), 0, 0);
  EXPECT_FALSE(withNaN == withNaN);
}

// --- CVector3 ------------------------------------------------------------------

TEST(CVector3, IndexOneIsYTwoIsZAndEveryOtherIndexIsX) {
  CVector3 v(1, 2, 3);
  EXPECT_EQ(v[0], 1.0);
  EXPECT_EQ(v[1], 2.0);
  EXPECT_EQ(v[2], 3.0);
  EXPECT_EQ(v[7], 1.0);
  v[5] = 9.0;
  EXPECT_EQ(v, CVector3(9, 2, 3));
}

TEST(CVector3, DivisionIsGuardedByTinyWithDifferentBoundaries) {
  struct Case {
    double divisor;
    CVector3 quotient;  // operator/
    CVector3 inPlace;   // operator/=
  };
  const CVector3 v(1, 2, 3);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {1e-40, v, v},
      {-1e-40, v, v},
      {kTiny, CVector3(1 / kTiny, 2 / kTiny, 3 / kTiny), v},
      {2.0, CVector3(0.5, 1, 1.5), CVector3(0.5, 1, 1.5)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(v / c.divisor, c.quotient) << c.divisor;
    CVector3 w = v;
    w /= c.divisor;
    EXPECT_EQ(w, c.inPlace) << c.divisor;
  }
  CVector3 w = v;
  w /= nan;
  EXPECT_EQ(w, v);
  EXPECT_TRUE(std::isnan((v / nan).x));
}

TEST(CVector3, NormalizeReturnsTheOldLengthAndTurnsZeroIntoTheXAxis) {
  CVector3 v(3, 0, 4);
  EXPECT_EQ(v.Normalize(), 5.0);
  ExpectNear(v, CVector3(0.6, 0, 0.8));

  CVector3 zero;
  EXPECT_EQ(zero.Normalize(), 0.0);
  EXPECT_EQ(zero, CVector3(1, 0, 0));

  CVector3 kept;
  EXPECT_EQ(kept.Normalize(true), 0.0);
  EXPECT_TRUE(kept.IsZero());
}

TEST(CVector3, ArithmeticAndProducts) {
  const CVector3 a(1, 2, 3);
  const CVector3 b(-4, 5, 0.5);
  EXPECT_EQ(a.Cross(b), CVector3(2 * 0.5 - 3 * 5, 3 * -4 - 1 * 0.5, 1 * 5 - 2 * -4));
  EXPECT_EQ(a.Cross(b).Dot(a), 0.0);
  EXPECT_EQ(a.Dot(b), -4 + 10 + 1.5);
  EXPECT_EQ(-a + a * 2.0 - a, CVector3());
  EXPECT_EQ(a.SquaredDistance(b), 25 + 9 + 6.25);
  EXPECT_NEAR(a.Distance(b), std::sqrt(40.25), kTolerance);
  EXPECT_EQ(b.MaxComponent(), 5.0);
  EXPECT_EQ(b.MinComponent(), -4.0);
  EXPECT_EQ(a.GetXY().x, 1.0);
  EXPECT_EQ(a.GetXY().y, 2.0);
}

TEST(CVector3, AngleCoversTheWholeRangeAndKeepsSmallAnglesAccurate) {
  struct Case {
    CVector3 a, b;
    double angle;
  };
  const Case cases[] = {
      {{1, 0, 0}, {-1, 0, 0}, kPi},
      {{1, 0, 0}, {0, 1, 0}, kPi / 2},
      {{1, 0, 0}, {3, 0, 0}, 0.0},
      {{1, 0, 0}, {-1, 1, 0}, 3 * kPi / 4},
      {{2, 0, 0}, {0, 0, -5}, kPi / 2},
      // A cosine-based formula returns 0 here.
      {{1, 0, 0}, {1, 1e-9, 0}, 1e-9},
      {{1, 0, 0}, {-1, 1e-9, 0}, kPi - 1e-9},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.a.Angle(c.b), c.angle, 1e-15) << c.a << "/ " << c.b;
    EXPECT_NEAR(c.b.Angle(c.a), c.angle, 1e-15) << c.a << "/ " << c.b;
  }
}

TEST(CVector3, TriangleAnglesOfDegenerateTriangles) {
  const CVector3 p(1, 2, 3);
  ExpectNear(p.TriangleAngles(p, p), CVector3(kPi / 3, kPi / 3, kPi / 3));
  // A = B != C
  ExpectNear(p.TriangleAngles(p, CVector3(4, 2, 3)), CVector3(0, 0, kPi));
  // B = C != A: the collapsed side is opposite A.
  ExpectNear(p.TriangleAngles(CVector3(0, 0, 0), CVector3(0, 0, 0)), CVector3(0, 0, kPi));
  // A = C != B
  ExpectNear(p.TriangleAngles(CVector3(0, 0, 0), p), CVector3(0, 0, kPi));
  // Collinear, B between A and C.
  ExpectNear(CVector3(0, 0, 0).TriangleAngles(CVector3(1, 0, 0), CVector3(3, 0, 0)),
             CVector3(0, kPi, 0));
  // Right angle at A, sides 1 and sqrt(3).
  ExpectNear(CVector3(0, 0, 0).TriangleAngles(CVector3(1, 0, 0), CVector3(0, std::sqrt(3.0), 0)),
             CVector3(kPi / 2, kPi / 3, kPi / 6));
}

// The cosine-rule angles agree with the sine-based vector angle on every corner
// of a CAD mesh (long slivers and sharp corners included).
TEST(CVector3, TriangleAnglesMatchVectorAnglesOnARealMesh) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const TriangleSoup soup = ReadTriangles("fandisk.obj");
  ASSERT_EQ(soup.triangles.size(), 12946u);
  double worst = 0.0;
  for (const auto& t : soup.triangles) {
    const CVector3& a = soup.positions[t[0]];
    const CVector3& b = soup.positions[t[1]];
    const CVector3& c = soup.positions[t[2]];
    const CVector3 angles = a.TriangleAngles(b, c);
    worst = std::max(worst, std::abs(angles.x - (b - a).Angle(c - a)));
    worst = std::max(worst, std::abs(angles.y - (a - b).Angle(c - b)));
    worst = std::max(worst, std::abs(angles.z - (a - c).Angle(b - c)));
  }
  EXPECT_LT(worst, 1e-6);
}

// Every face normal of a real mesh (directions all over the sphere, many near
// the axis-selection thresholds) gets a unit vector orthogonal to it.
TEST(CVector3, GetOrthogonalGivesAUnitOrthogonalVectorForRealNormals) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const TriangleSoup soup = ReadTriangles("armadillo.obj");
  ASSERT_FALSE(soup.triangles.empty());
  std::vector<CVector3> normals = {{0, 0, 2}, {0, -3, 0}, {1e-3, 0, 0}, {1, 0.04, 0.049}, {}};
  for (const auto& t : soup.triangles) {
    const CVector3& a = soup.positions[t[0]];
    normals.push_back((soup.positions[t[1]] - a).Cross(soup.positions[t[2]] - a));
  }
  for (const CVector3& normal : normals) {
    CVector3 orthogonal;
    CVector3::GetOrthogonal(normal, orthogonal);
    EXPECT_NEAR(orthogonal.Length(), 1.0, 1e-12) << normal;
    CVector3 unitNormal = normal;
    unitNormal.Normalize();
    EXPECT_NEAR(orthogonal.Dot(unitNormal), 0.0, 1e-12) << normal;
  }
  // One per branch: the dominant axis picks the free coordinates.
  CVector3 u;
  CVector3::GetOrthogonal(CVector3(0, 0, 2), u);
  EXPECT_EQ(u, CVector3(1, 0, 0));
  CVector3::GetOrthogonal(CVector3(0, -3, 0), u);
  EXPECT_EQ(u, CVector3(1, 0, 0));
  CVector3::GetOrthogonal(CVector3(4, 0, 0), u);
  EXPECT_EQ(u, CVector3(0, 1, 0));
  // The zero vector is treated as the x axis.
  CVector3::GetOrthogonal(CVector3(), u);
  EXPECT_EQ(u, CVector3(0, 1, 0));
}

TEST(CVector3, PerturbedMovesAlongSinesOfKTakenInSinglePrecision) {
  const CVector3 p(1, 1, 1);
  const CVector3 moved = p.Perturbed(0.5, 3);
  const CVector3 expected(1 + 0.5 * double(std::sin(3.0f)), 1 + 0.5 * double(std::sin(4.0f)),
                          1 + 0.5 * double(std::sin(5.0f)));
  EXPECT_EQ(moved, expected);
  const CVector3 d1 = p.Perturbed(1, 1) - p;
  const CVector3 d2 = p.Perturbed(1, 2) - p;
  EXPECT_GT(d1.Angle(d2), 0.1);
  EXPECT_EQ(p.Perturbed(0.0, 7), p);
}

// --- CVector2 ------------------------------------------------------------------

TEST(CVector2, PolarAngleLiesInMinusPiToPi) {
  struct Case {
    CVector2 v;
    double angle;
  };
  const Case cases[] = {
      {{0, 0}, kPi},
      {{-1, 0}, kPi},
      {{1, 0}, 0.0},
      {{0, -1}, -kPi / 2},
      {{0, 2}, kPi / 2},
      {{1, 1}, kPi / 4},
      {{-1, -1}, -3 * kPi / 4},
      {{1, 1e-10}, 1e-10},
      {{1e-200, 1e-200}, kPi / 4},
      {{-1e200, -1e200}, -3 * kPi / 4},
      {{1, std::nan("")}, 0.0},
      {{-1, std::nan("")}, kPi},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.v.GetAngle(), c.angle, 1e-15) << c.v.x << ", " << c.v.y;
  }
  const CVector2 sum = CVector2(1, 2) + CVector2(3, -5);
  EXPECT_EQ(sum.x, 4.0);
  EXPECT_EQ(sum.y, -3.0);
}

// Unlike CVector3::Normalize, a vector too short to divide by stays as it is
// (the zero vector included) and nothing becomes the x axis.
TEST(CVector2, NormalizeLeavesVectorsAtOrBelowTinyAlone) {
  struct Case {
    CVector2 v;
    double length;
    CVector2 after;
  };
  const Case cases[] = {
      {{3, -4}, 5.0, {0.6, -0.8}},
      {{0, 0}, 0.0, {0, 0}},
      {{kTiny, 0}, kTiny, {kTiny, 0}},
      {{0, -2 * kTiny}, 2 * kTiny, {0, -1}},
  };
  for (const Case& c : cases) {
    CVector2 v = c.v;
    EXPECT_EQ(v.Normalize(), c.length) << c.v.x << ", " << c.v.y;
    EXPECT_NEAR(v.x, c.after.x, 1e-15);
    EXPECT_NEAR(v.y, c.after.y, 1e-15);
  }
}

// --- CMatrix2 ------------------------------------------------------------------

TEST(CMatrix2, InverseOfASingularMatrixIsTheIdentityAndIsReported) {
  const CMatrix2 singular(CVector2(1, 2), CVector2(2, 4));  // [[1, 2], [2, 4]]
  EXPECT_TRUE(singular.Inverse().IsIdentity());
  bool flag = false;
  EXPECT_TRUE(singular.Inverse(flag).IsIdentity());
  EXPECT_TRUE(flag);
  const CVector2 unchanged = singular.Solve(CVector2(3, 4), flag);
  EXPECT_TRUE(flag);
  EXPECT_EQ(unchanged.x, 3.0);
  EXPECT_EQ(unchanged.y, 4.0);

  // Determinant exactly tiny counts as zero; just above does not.
  const CMatrix2 atTiny(CVector2(kTiny, 0), CVector2(0, 1));
  atTiny.Inverse(flag);
  EXPECT_TRUE(flag);
  const CMatrix2 aboveTiny(CVector2(2 * kTiny, 0), CVector2(0, 1));
  EXPECT_EQ(aboveTiny.Inverse(flag).a, 1 / (2 * kTiny));
  EXPECT_FALSE(flag);
}

TEST(CMatrix2, InverseSolveAndProducts) {
  const CMatrix2 m(CVector2(2, 1), CVector2(-1, 3));  // [[2, -1], [1, 3]]
  EXPECT_EQ(m.a, 2.0);
  EXPECT_EQ(m.b, -1.0);
  EXPECT_EQ(m.c, 1.0);
  EXPECT_EQ(m.d, 3.0);
  EXPECT_EQ(m.Determinant(), 7.0);
  bool singular = true;
  const CMatrix2 product = m * m.Inverse(singular);
  EXPECT_FALSE(singular);
  EXPECT_NEAR(product.a, 1, kTolerance);
  EXPECT_NEAR(product.b, 0, kTolerance);
  EXPECT_NEAR(product.c, 0, kTolerance);
  EXPECT_NEAR(product.d, 1, kTolerance);
  const CVector2 x = m.Solve(CVector2(1, 10));  // 2x - y = 1, x + 3y = 10
  EXPECT_NEAR(x.x, 13.0 / 7, kTolerance);
  EXPECT_NEAR(x.y, 19.0 / 7, kTolerance);

  const CVector2 mv = m * CVector2(1, 2);
  EXPECT_EQ(mv.x, 0.0);
  EXPECT_EQ(mv.y, 7.0);
  CMatrix2 sum = m + m * 2.0;
  EXPECT_EQ(sum.b, -3.0);
  sum *= CMatrix2(CVector2(0, 1), CVector2(1, 0));  // swaps the columns
  EXPECT_EQ(sum.a, -3.0);
  EXPECT_EQ(sum.d, 3.0);
  CMatrix2 transposed = m;
  transposed.Transpose();
  EXPECT_EQ(transposed.b, 1.0);
  EXPECT_EQ(transposed.c, -1.0);
}

TEST(CMatrix2, ClosestSimilarity) {
  // A rotation by 30 degrees scaled by 2 is its own closest similarity.
  const double c = 2 * std::cos(kPi / 6);
  const double s = 2 * std::sin(kPi / 6);
  const CMatrix2 similarity(CVector2(c, s), CVector2(-s, c));
  const CMatrix2 same = similarity.ClosestSimilarity(false);
  EXPECT_EQ(same.a, c);
  EXPECT_EQ(same.c, s);
  const CMatrix2 rotation = similarity.ClosestSimilarity(true);
  EXPECT_NEAR(rotation.a, c / 2, kTolerance);
  EXPECT_NEAR(rotation.c, s / 2, kTolerance);
  EXPECT_NEAR(rotation.Determinant(), 1.0, kTolerance);

  // A shear keeps only its similar part: [[1, 2], [0, 1]] -> s = 1, r = -1.
  const CMatrix2 shear = CMatrix2(CVector2(1, 0), CVector2(2, 1)).ClosestSimilarity(false);
  EXPECT_EQ(shear.a, 1.0);
  EXPECT_EQ(shear.b, 1.0);
  EXPECT_EQ(shear.c, -1.0);
  EXPECT_EQ(shear.d, 1.0);
  // A reflection has no similar part; normalising leaves the zero matrix alone.
  const CMatrix2 zero = CMatrix2(CVector2(1, 0), CVector2(0, -1)).ClosestSimilarity(true);
  EXPECT_EQ(zero.a, 0.0);
  EXPECT_EQ(zero.c, 0.0);
}

// --- CMatrix3 ------------------------------------------------------------------

TEST(CMatrix3, InverseReportsSingularStrictlyInsideEps) {
  const CMatrix3 m(std::vector<double>{2, -1, 0, 1, 3, 2, 0, 1, 4});
  EXPECT_EQ(m.Determinant(), 2 * (12 - 2) - 1 * (-4 - 0) + 0);
  bool singular = true;
  const CMatrix3 inverse = m.Inverse(singular, 1e-10);
  EXPECT_FALSE(singular);
  CMatrix3 identity;
  identity.SetIdentity();
  ExpectNear(m * inverse, identity);
  ExpectNear(inverse * m, identity);

  struct Case {
    double determinant;
    bool singular;
  };
  for (const Case& c : {Case{1e-11, true}, Case{-1e-11, true}, Case{0.0, true}, Case{1e-10, false},
                        Case{-1e-10, false}}) {
    CMatrix3 diagonal;
    diagonal.SetIdentity();
    diagonal(0, 0) = c.determinant;
    ASSERT_EQ(diagonal.Determinant(), c.determinant);
    singular = !c.singular;
    const CMatrix3 result = diagonal.Inverse(singular, 1e-10);
    EXPECT_EQ(singular, c.singular) << c.determinant;
    if (c.singular) {
      EXPECT_EQ(result, CMatrix3()) << c.determinant;
    } else {
      EXPECT_EQ(result(0, 0), 1 / c.determinant);
    }
  }
}

TEST(CMatrix3, ColumnsProductsAndTranspose) {
  const CVector3 x(1, 2, 3), y(4, 5, 6), z(7, 8, 10);
  const CMatrix3 m(x, y, z);
  EXPECT_EQ(m(1, 0), 2.0);
  EXPECT_EQ(m[5], 8.0);  // (row 1, column 2)
  EXPECT_EQ(m.GetColumnX(), x);
  EXPECT_EQ(m.GetColumnY(), y);
  EXPECT_EQ(m.GetColumnZ(), z);
  // m * e_i is column i.
  EXPECT_EQ(m * CVector3(0, 1, 0), y);
  const CMatrix3 t = m.Transposed();
  EXPECT_EQ(t.GetColumnX(), CVector3(1, 4, 7));
  EXPECT_EQ(t.Transposed(), m);
  EXPECT_NEAR(m.Determinant(), t.Determinant(), kTolerance);
  EXPECT_NEAR(m.Determinant(), x.Cross(y).Dot(z), kTolerance);

  // (A B) v = A (B v)
  const CVector3 v(0.5, -1, 2);
  ExpectNear((m * t) * v, m * (t * v));

  CMatrix3 outer;
  outer.OuterProduct(x, y);
  EXPECT_EQ(outer(2, 0), 3.0 * 4.0);
  EXPECT_EQ(outer(0, 2), 1.0 * 6.0);
  EXPECT_EQ(outer * v, x * y.Dot(v));

  CMatrix3 sum = m;
  sum += m;
  sum *= 3.0;
  sum /= 6.0;
  EXPECT_EQ(sum, m);
}

TEST(CMatrix3, SetRotationTurnsAboutXFirstThenAboutY) {
  CMatrix3 rotation;
  rotation.SetRotation(kPi / 2, kPi / 2);
  // y -> z about x, then z -> x about y.
  ExpectNear(rotation * CVector3(0, 1, 0), CVector3(1, 0, 0));
  // x is fixed by the first turn, then x -> -z about y.
  ExpectNear(rotation * CVector3(1, 0, 0), CVector3(0, 0, -1));

  const double ax = 0.3, ay = -1.1;
  CMatrix3 aboutX, aboutY;
  aboutX.SetRotation(ax, 0);
  aboutY.SetRotation(0, ay);
  rotation.SetRotation(ax, ay);
  ExpectNear(rotation, aboutY * aboutX);
  EXPECT_NEAR(rotation.Determinant(), 1.0, kTolerance);
}

// --- CBox2D --------------------------------------------------------------------

TEST(CBox2D, GrowthFromInvalidAndWithInvalid) {
  CBox2D box;
  box.Extend(CBox2D());
  EXPECT_EQ(box, CBox2D());
  box.Extend(2.0, -1.0);
  EXPECT_EQ(box, CBox2D(2, 2, -1, -1));
  box.Extend(CVector2(-1, 3));
  EXPECT_EQ(box, CBox2D(-1, 2, -1, 3));
  box.Extend(CBox2D());
  EXPECT_EQ(box, CBox2D(-1, 2, -1, 3));
  box.Extend(CBox2D(0, 5, -4, 0));
  EXPECT_EQ(box, CBox2D(-1, 5, -4, 3));

  CBox2D taken;
  taken.Extend(CBox2D(1, 2, 3, 4));
  EXPECT_EQ(taken, CBox2D(1, 2, 3, 4));

  CBox2D inflated;
  inflated.Inflate(0.5);
  EXPECT_EQ(inflated, CBox2D(-0.5, 0.5, -0.5, 0.5));
  inflated.Inflate(1.0);
  EXPECT_EQ(inflated, CBox2D(-1.5, 1.5, -1.5, 1.5));

  CBox2D byRef;
  byRef.XMaxRef() = 4.0;
  byRef.YMaxRef() = 2.0;
  EXPECT_EQ(byRef, CBox2D(0, 4, 0, 2));
}

TEST(CBox2D, MeasuresCornersAndContainment) {
  const CBox2D box(1, 5, 2, 4);
  EXPECT_EQ(box.GetSizeX(), 4.0);
  EXPECT_EQ(box.GetSize().y, 2.0);
  EXPECT_EQ(box.GetCenter().x, 3.0);
  EXPECT_EQ(box.GetCenter().y, 3.0);
  EXPECT_EQ(box.GetArea(), 8.0);
  EXPECT_EQ(box.GetAspectRatio(), 2.0);
  EXPECT_EQ(box.GetMaxExtent(), 4.0);
  EXPECT_EQ(box.GetMinExtent(), 2.0);
  EXPECT_EQ(box.ToVector(), (std::vector<double>{1, 5, 2, 4}));
  const double corners[5][2] = {{1, 2}, {5, 2}, {5, 4}, {1, 4}, {0, 0}};
  for (unsigned i = 0; i < 5; ++i) {
    EXPECT_EQ(box.GetCorner(i).x, corners[i][0]) << i;
    EXPECT_EQ(box.GetCorner(i).y, corners[i][1]) << i;
  }
  EXPECT_TRUE(box.Contains(CVector2(1, 4)));
  EXPECT_FALSE(box.ContainsStrictly(CVector2(1, 3)));
  EXPECT_TRUE(box.ContainsStrictly(CVector2(1.5, 3)));
  EXPECT_FALSE(box.Contains(CVector2(0.99, 3)));

  EXPECT_TRUE(box.Intersects(CBox2D(5, 6, 4, 5)));    // touching at a corner
  EXPECT_TRUE(box.Intersects(CBox2D(2, 3, 2.5, 3)));  // inside
  EXPECT_FALSE(box.Intersects(CBox2D(5.01, 6, 2, 4)));
  EXPECT_FALSE(CBox2D(0, 1, 5, 6).Intersects(box));

  EXPECT_EQ(box.Offset(CVector2(1, -2)), CBox2D(2, 6, 0, 2));
  EXPECT_TRUE(box.IsNumeric());
  EXPECT_FALSE(CBox2D(0, std::nan(""), 0, 1).IsNumeric());
}

// --- CBox3D --------------------------------------------------------------------

TEST(CBox3D, LargestExtentAxisPrefersTheLaterAxisOnTies) {
  struct Case {
    CBox3D box;
    double extent;
    int axis;
  };
  const Case cases[] = {
      {{0, 1, 0, 1, 0, 1}, 1, 2}, {{0, 2, 0, 2, 0, 1}, 2, 1},  {{0, 3, 0, 2, 0, 1}, 3, 0},
      {{0, 1, 0, 2, 0, 2}, 2, 2}, {{0, 1, -1, 2, 0, 2}, 3, 1},
  };
  for (const Case& c : cases) {
    int axis = -1;
    EXPECT_EQ(c.box.GetMaxExtentAxis(axis), c.extent) << c.box;
    EXPECT_EQ(axis, c.axis) << c.box;
    EXPECT_EQ(c.box.GetMaxExtent(), c.extent) << c.box;
  }
}

TEST(CBox3D, CornersAndDerivedBoxes) {
  const CBox3D box(1, 2, 3, 5, 6, 9);
  const CVector3 corners[9] = {{1, 3, 6}, {2, 3, 6}, {2, 5, 6}, {1, 5, 6}, {1, 3, 9},
                               {2, 3, 9}, {2, 5, 9}, {1, 5, 9}, {0, 0, 0}};
  for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(box.GetCorner(i), corners[i]) << i;
  EXPECT_EQ(box.GetSize(), CVector3(1, 2, 3));
  EXPECT_EQ(box.GetCenter(), CVector3(1.5, 4, 7.5));
  EXPECT_EQ(box.GetCubeHull(), CBox3D(1, 4, 3, 6, 6, 9));
  EXPECT_EQ(box.GetBox2D(), CBox2D(1, 2, 3, 5));
  EXPECT_TRUE(CBox3D().GetBox2D().IsValid());
  EXPECT_EQ(box.ToVector(), (std::vector<double>{1, 2, 3, 5, 6, 9}));
}

TEST(CBox3D, OffsetAndTranslateMoveEveryBound) {
  const CBox3D unit(0, 1, 0, 1, 0, 1);
  const CBox3D expected(1, 2, 2, 3, 3, 4);
  EXPECT_EQ(unit.Offset(CVector3(1, 2, 3)), expected);
  CBox3D moved = unit;
  moved.Translate(CVector3(1, 2, 3));
  EXPECT_EQ(moved, expected);
}

TEST(CBox3D, GrowthFromInvalidAndWithInvalid) {
  CBox3D box;
  box.Extend(CBox3D());
  EXPECT_EQ(box, CBox3D());
  box.Extend(CVector3(1, 2, 3));
  EXPECT_EQ(box, CBox3D(1, 1, 2, 2, 3, 3));
  box.Extend(CVector3(0, 5, 3));
  EXPECT_EQ(box, CBox3D(0, 1, 2, 5, 3, 3));
  box.Extend(CBox3D());
  EXPECT_EQ(box, CBox3D(0, 1, 2, 5, 3, 3));
  box.Extend(CBox3D(-1, 0.5, 3, 4, -2, 8));
  EXPECT_EQ(box, CBox3D(-1, 1, 2, 5, -2, 8));
  CBox3D taken;
  taken.Extend(box);
  EXPECT_EQ(taken, box);

  CBox3D byRef;
  byRef.ZMaxRef() = 1.0;
  EXPECT_TRUE(byRef.IsValid());
  byRef.Clear();
  byRef.SetValid();
  EXPECT_EQ(byRef, CBox3D(0, 0, 0, 0, 0, 0));
  byRef.YMinRef() = -1;
  byRef.XMaxRef() = 2;
  byRef.YMaxRef() = 3;
  byRef.ZMinRef() = -4;
  EXPECT_EQ(byRef, CBox3D(0, 2, -1, 3, -4, 0));
}

TEST(CBox3D, SetSizeAndRelativePosition) {
  CBox3D box(0, 1, 0, 1, 0, 1);
  box.SetSize(1, 3, false);
  EXPECT_EQ(box, CBox3D(0, 1, 0, 3, 0, 1));
  box.SetSize(2, 4, true);
  EXPECT_EQ(box, CBox3D(0, 1, 0, 3, -3, 1));
  box.SetSize(3, 9, false);
  box.SetSize(-1, 9, true);
  EXPECT_EQ(box, CBox3D(0, 1, 0, 3, -3, 1));

  const CBox3D flat(0, 2, -1, 1, 5, 5);
  EXPECT_EQ(flat.GetRelativePosition(CVector3(1, 1, 123)), CVector3(0.5, 1, 0));
  EXPECT_EQ(flat.GetRelativePosition(CVector3(4, -3, 5)), CVector3(2, -1, 0));
}

// --- text form -----------------------------------------------------------------

template <typename T>
std::string Written(const T& value) {
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream << value;
  return stream.str();
}

template <typename T>
T ReadBack(const std::string& text, T value = T()) {
  std::istringstream stream(text);
  stream.imbue(std::locale::classic());
  stream >> value;
  EXPECT_FALSE(stream.fail()) << text;
  return value;
}

TEST(GeometryText, WritesTheValueTreeFormAndReadsItBack) {
  EXPECT_EQ(Written(CVector3(1, -2.5, 3)), "1 -2.5 3 ");
  EXPECT_EQ(Written(CMatrix3(std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9})), "1 2 3 4 5 6 7 8 9 ");
  EXPECT_EQ(Written(CBox2D(0, 1, 2, 3)), "0 1 2 3 ");
  EXPECT_EQ(Written(CBox3D(0, 1, 2, 3, 4, 5)), "0 1 2 3 4 5");
  // An invalid box writes its zero bounds; the flag is not part of the text.
  EXPECT_EQ(Written(CBox2D()), "0 0 0 0 ");

  const CVector3 v(0.1, -1e-300, 12345.678);
  std::ostringstream precise;
  precise.imbue(std::locale::classic());
  precise.precision(17);
  precise << v;
  EXPECT_EQ(ReadBack<CVector3>(precise.str()), v);
  const CMatrix3 m(std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9.5});
  EXPECT_EQ(ReadBack<CMatrix3>(Written(m)), m);
  // Reading marks a box valid.
  EXPECT_EQ(ReadBack<CBox2D>("0 1 2 3 "), CBox2D(0, 1, 2, 3));
  EXPECT_EQ(ReadBack<CBox3D>("0 1 2 3 4 5"), CBox3D(0, 1, 2, 3, 4, 5));
  EXPECT_EQ(ReadBack<CBox3D>("0 0 0 0 0 0"), CBox3D(0, 0, 0, 0, 0, 0));
}

}  // namespace
