/*
 * Checks the four-component vector and the 4x4 matrix built from such vectors as columns: element
 * access, sums, products, inversion, solving and rotation. Expected results come from sums written
 * out by hand, from multiplying an inverse back to the identity, or from the 3x3 matrix that
 * builds the same rotation. Inverse and Solve report a singular matrix through a flag and not by
 * an exception, so the tests read the flag after each call.
 */
#include "value/cmatrix4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "value/cmatrix3.h"
#include "value/cvector4.h"

namespace {

using NTZR::CMatrix3;
using NTZR::CMatrix4;
using NTZR::CVector4;

constexpr double kTolerance = 1e-12;

// Compares element by element, so a failure names the index that is off, and allows for the
// rounding that an inversion brings.
void ExpectNear(const CMatrix4& actual, const CMatrix4& expected, double tolerance = kTolerance) {
  for (unsigned i = 0; i < 16; ++i)
    EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

// A well-conditioned matrix with no zero and no symmetry, so that a swapped
// index or sign in the adjugate shows.
CMatrix4 GeneralMatrix() {
  return CMatrix4(CVector4(4.0, -1.0, 2.0, 0.5), CVector4(1.0, 3.0, -2.0, 1.5),
                  CVector4(-0.5, 2.0, 5.0, -1.0), CVector4(2.0, 0.25, 1.0, 6.0));
}

TEST(CVector4Test, OutOfRangeIndexMeansX) {
  CVector4 v(1.0, 2.0, 3.0, 4.0);
  EXPECT_EQ(v.Get(3), 4.0);
  // An index past 3 neither throws nor reads beyond the vector. It falls back to x, for writing as
  // well as for reading.
  EXPECT_EQ(v.Get(7), 1.0);
  v[7] = 9.0;
  EXPECT_EQ(v, CVector4(9.0, 2.0, 3.0, 4.0));
}

TEST(CVector4Test, ArithmeticAndNorms) {
  CVector4 a(1.0, 2.0, 2.0, 4.0);
  const CVector4 b(0.5, -1.0, 0.0, 1.0);
  EXPECT_EQ(a * 2.0, CVector4(2.0, 4.0, 4.0, 8.0));
  EXPECT_EQ(a - b, CVector4(0.5, 3.0, 2.0, 3.0));
  EXPECT_DOUBLE_EQ(a.Dot(b), 0.5 - 2.0 + 4.0);
  // 1 + 4 + 4 + 16 = 25, chosen so that the norm is exactly 5.
  EXPECT_DOUBLE_EQ(a.SquaredNorm(), 25.0);
  EXPECT_DOUBLE_EQ(a.Norm(), 5.0);
  a -= b;
  EXPECT_EQ(a, CVector4(0.5, 3.0, 2.0, 3.0));
}

TEST(CMatrix4Test, VectorsAreColumns) {
  const CMatrix4 identity(CVector4(1, 0, 0, 0), CVector4(0, 1, 0, 0), CVector4(0, 0, 1, 0),
                          CVector4(0, 0, 0, 1));
  EXPECT_EQ(identity, CMatrix4::Identity());
  const CVector4 v(1.5, -2.0, 3.0, 0.25);
  EXPECT_EQ(identity.Multiply(v), v);

  // The identity is symmetric and cannot tell rows from columns. Here At(0, 3) is the x of the
  // fourth vector and At(3, 0) the w of the first, which fixes the argument order as row, then
  // column.
  const CMatrix4 general = GeneralMatrix();
  EXPECT_EQ(general.At(0, 3), 2.0);
  EXPECT_EQ(general.At(3, 0), 0.5);
  EXPECT_EQ(general.At(2, 1), -2.0);
}

TEST(CMatrix4Test, AddToItselfDoubles) {
  CMatrix4 matrix = GeneralMatrix();
  // The argument is the matrix being changed. Each element must be read before it is overwritten,
  // so that the result is exactly twice the original.
  matrix.Add(matrix);
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(matrix.m[i], 2.0 * GeneralMatrix().m[i]);
}

TEST(CMatrix4Test, ProductsAgainstHandSums) {
  const CMatrix4 a = GeneralMatrix();
  const CMatrix4 b = CMatrix4::MakeRotation(0.3, -1.1);
  const CMatrix4 product = a * b;
  for (unsigned r = 0; r < 4; ++r) {
    for (unsigned c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (unsigned k = 0; k < 4; ++k) sum += a.At(r, k) * b.At(k, c);
      EXPECT_DOUBLE_EQ(product.At(r, c), sum);
    }
  }
  const CVector4 v(1.0, 2.0, -3.0, 0.5);
  const CVector4 av = a.Multiply(v);
  // Row 1 of the matrix is made of the y components of its four columns, -1, 3, 2 and 0.25, each
  // multiplied by the matching component of v.
  EXPECT_DOUBLE_EQ(av.y, -1.0 * 1.0 + 3.0 * 2.0 + 2.0 * -3.0 + 0.25 * 0.5);
}

TEST(CMatrix4Test, InverseOfIdentityZeroAndGeneral) {
  // Starts as true so that the check below proves that Inverse clears the flag and does not only
  // set it.
  bool singular = true;
  EXPECT_EQ(CMatrix4::Identity().Inverse(1e-10, singular), CMatrix4::Identity());
  EXPECT_FALSE(singular);

  EXPECT_EQ(CMatrix4().Inverse(1e-10, singular), CMatrix4());
  EXPECT_TRUE(singular);

  const CMatrix4 general = GeneralMatrix();
  const CMatrix4 inverse = general.Inverse(1e-10, singular);
  EXPECT_FALSE(singular);
  // Multiplied from both sides, because a mistake in the order of the factors could show on one
  // side only.
  ExpectNear(general * inverse, CMatrix4::Identity());
  ExpectNear(inverse * general, CMatrix4::Identity());

  const CVector4 b(1.0, -2.0, 0.5, 3.0);
  // Solve takes the flag before the threshold, the other way round from Inverse.
  const CVector4 x = general.Solve(b, singular, 1e-10);
  EXPECT_FALSE(singular);
  const CVector4 back = general.Multiply(x);
  for (unsigned i = 0; i < 4; ++i) EXPECT_NEAR(back[i], b[i], kTolerance);
}

TEST(CMatrix4Test, SingularGivesUnscaledAdjugate) {
  // Rank 3: the last column is the sum of the first two, so A adj(A) = det I = 0
  // while the adjugate itself is not zero.
  const CVector4 a(1.0, 2.0, 0.0, 1.0);
  const CVector4 b(0.0, 1.0, 3.0, -1.0);
  const CMatrix4 rank3(a, b, CVector4(2.0, 0.0, 1.0, 1.0), CVector4(1.0, 3.0, 3.0, 0.0));
  bool singular = false;
  const CMatrix4 adjugate = rank3.Inverse(1e-10, singular);
  EXPECT_TRUE(singular);
  ExpectNear(rank3 * adjugate, CMatrix4());
  double largest = 0.0;
  for (double element : adjugate.m) largest = std::max(largest, std::abs(element));
  // Without this an all-zero result would pass the product check above as well.
  EXPECT_GT(largest, 0.1);

  // The threshold is strict on both sides: det(2 I) = 16.
  const CMatrix4 twice = CMatrix4::Identity().Add(CMatrix4::Identity());
  // A determinant equal to the threshold still counts as invertible; only a smaller one sets the
  // flag, as the slightly higher threshold below shows.
  twice.Inverse(16.0, singular);
  EXPECT_FALSE(singular);
  twice.Inverse(16.000001, singular);
  EXPECT_TRUE(singular);
}

TEST(CMatrix4Test, RotationMatchesTheThreeByThree) {
  EXPECT_EQ(CMatrix4::MakeRotation(0.0, 0.0), CMatrix4::Identity());
  const double alpha = 0.7;
  const double beta = -2.2;
  const CMatrix4 rotation = CMatrix4::MakeRotation(alpha, beta);
  CMatrix3 expected;
  expected.SetRotation(alpha, beta);
  for (unsigned r = 0; r < 3; ++r) {
    // The upper left 3x3 block must agree with CMatrix3, while the fourth row and column stay
    // those of the identity, so the rotation moves nothing by translation.
    for (unsigned c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(rotation.At(r, c), expected(r, c));
    EXPECT_EQ(rotation.At(r, 3), 0.0);
    EXPECT_EQ(rotation.At(3, r), 0.0);
  }
  EXPECT_EQ(rotation.At(3, 3), 1.0);
  // Rx first: the x axis is untouched by Rx and turned to (cos b, 0, -sin b) by Ry.
  const CVector4 turned = rotation.Multiply(CVector4(1.0, 0.0, 0.0, 1.0));
  EXPECT_NEAR(turned.x, std::cos(beta), kTolerance);
  EXPECT_NEAR(turned.z, -std::sin(beta), kTolerance);
}

}  // namespace
