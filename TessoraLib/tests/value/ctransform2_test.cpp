/*
 * Checks planar and spatial transforms by mapping points whose images can be worked out by hand.
 * The planar tests run from single rotations, scales and translations through general
 * constructors, composition, assignment, matrix forms, box fitting and inversion; the spatial ones
 * cover composition, determinants, matrix forms and box fitting again. The third component of a
 * CVector3, called W in the planar tests, is checked separately because it has a scale factor of
 * its own. The tests share no state, so they can run in any order.
 */
#include "value/ctransform2.h"

#include <gtest/gtest.h>

#include <numbers>
#include <typeinfo>
#include <vector>

namespace {

using NTZR::CBox3D;
using NTZR::CBoxTransform2;
using NTZR::CBoxTransform3;
using NTZR::CMatrix3;
using NTZR::CRot2;
using NTZR::CScale2;
using NTZR::CTransform2;
using NTZR::CTransform3;
using NTZR::CTransl2;
using NTZR::CVector2;
using NTZR::CVector3;

constexpr double kPi = std::numbers::pi;
constexpr double kTolerance = 1e-12;

// Takes the base class by reference, so one helper serves both the CTransform2 and the CTransform3
// families. The source point is added to a failure message, which tells apart calls made from a
// loop.
void ExpectMaps(const NTZR::CTransform& transform, CVector2 from, CVector2 to) {
  const CVector2 mapped = transform.Apply(from);
  EXPECT_NEAR(mapped.x, to.x, kTolerance) << "(" << from.x << ", " << from.y << ")";
  EXPECT_NEAR(mapped.y, to.y, kTolerance) << "(" << from.x << ", " << from.y << ")";
}

TEST(CTransform2, KindsKeepTheirCentreFixed) {
  const CRot2 rotation(kPi / 2, 1, 1);
  // The point lies one unit to the right of the centre (1, 1), and a quarter turn puts it one unit
  // above, at (1, 2). Positive angles therefore turn from x towards y.
  ExpectMaps(rotation, {2, 1}, {1, 2});
  ExpectMaps(rotation, {1, 1}, {1, 1});
  EXPECT_NEAR(rotation.GetDeterminant(), 1.0, kTolerance);
  EXPECT_EQ(rotation.Apply(CVector3(2, 1, 5)).z, 5.0);

  const CScale2 scale(2, 1, 1);
  ExpectMaps(scale, {2, 1}, {3, 1});
  ExpectMaps(scale, {1, 1}, {1, 1});
  // A uniform scale acts on W too, so 3 becomes 6. The determinant is still 2 * 2 = 4, because it
  // covers the plane and leaves W's factor out.
  EXPECT_EQ(scale.Apply(CVector3(2, 1, 3)).z, 6.0);
  EXPECT_EQ(scale.GetDeterminant(), 4.0);
  EXPECT_EQ(scale.GetDeterminant2D(), 4.0);

  const CTransl2 translation(5, -7);
  ExpectMaps(translation, {1, 1}, {6, -6});
  EXPECT_EQ(translation.Apply(CVector3(0, 0, 3)).z, 3.0);

  // The default is the identity, and a lone vector is a translation: (3, 4) + (1, 2) = (4, 6).
  ExpectMaps(CTransform2(), {3, 4}, {3, 4});
  ExpectMaps(CTransform2(CVector2(1, 2)), {3, 4}, {4, 6});
}

TEST(CTransform2, RotationAndScaleRotationConstructors) {
  // Rotation by pi/2 about (1, 1), then translation by (10, 0).
  const CTransform2 rotation(kPi / 2, CVector2(1, 1), CVector2(10, 0));
  ExpectMaps(rotation, {2, 1}, {11, 2});
  EXPECT_EQ(rotation.Apply(CVector3(0, 0, 4)).z, 4.0);

  const CTransform2 scaled(2, 3, 0, CVector2(0, 0), CVector2(1, 0));
  ExpectMaps(scaled, {1, 1}, {3, 3});
  // With separate factors for the two axes, W takes their product, 2 * 3 = 6. A box fit uses the
  // mean instead.
  EXPECT_EQ(scaled.Apply(CVector3(1, 1, 1)).z, 6.0);

  // Scale along U and V first, then rotate, both about the centre; then move.
  const CTransform2 full(2, 3, kPi / 2, CVector2(1, 1), CVector2(0, 5));
  // Scaling and rotation leave the centre (1, 1) in place, so only the move shows: (1, 1) + (0, 5)
  // = (1, 6). The offsets worked out on the next two lines are added to this point.
  ExpectMaps(full, {1, 1}, {1, 6});
  ExpectMaps(full, {2, 1}, {1, 8});   // (1, 0) from the centre -> (2, 0) -> (0, 2)
  ExpectMaps(full, {1, 2}, {-2, 6});  // (0, 1) -> (0, 3) -> (-3, 0)
  EXPECT_NEAR(full.GetDeterminant(), 6.0, kTolerance);
}

TEST(CTransform2, ComposeAppliesTheArgumentFirst) {
  const CTransl2 move(1, 0);
  const CRot2 turn(kPi / 2, 0, 0);
  // Turning first gives (1, 0) -> (0, 1) -> (1, 1). Moving first, as on the next line, gives (1,
  // 0) -> (2, 0) -> (0, 2).
  ExpectMaps(move.Compose(turn), {1, 0}, {1, 1});
  ExpectMaps(turn.Compose(move), {1, 0}, {0, 2});

  // For any pair, composing equals applying one after the other, W included.
  const std::vector<CTransform2> transforms = {
      CRot2(0.7, 1, -2), CScale2(-1.5, 0.5, 3), CTransl2(2, 9),
      CTransform2(0.5, 4, -2.1, CVector2(3, 1), CVector2(-1, 2)), CTransform2()};
  const CVector3 points[] = {{0, 0, 1}, {1, -2, 0.5}, {-3.5, 7, -2}};
  // Five transforms give 25 ordered pairs, including each one with itself and with the identity.
  // For z to agree, the composed W factor must be the product of the two single ones.
  for (const CTransform2& second : transforms) {
    for (const CTransform2& first : transforms) {
      const CTransform2 composed = second.Compose(first);
      for (const CVector3& p : points) {
        const CVector3 expected = second.Apply(first.Apply(p));
        const CVector3 actual = composed.Apply(p);
        EXPECT_NEAR(actual.x, expected.x, 1e-12);
        EXPECT_NEAR(actual.y, expected.y, 1e-12);
        EXPECT_NEAR(actual.z, expected.z, 1e-12);
      }
    }
  }
}

TEST(CTransform2, ComposingGivesAPlainTransformAndAssignmentKeepsTheKind) {
  const CRot2 a(0.3, 0, 0);
  const CRot2 b(0.4, 1, 1);
  // Declared with auto so that the variable has exactly the type Compose returns. Two rotations
  // could be expected to give a CRot2, but the result is the plain base class.
  const auto composed = a.Compose(b);
  EXPECT_EQ(typeid(composed), typeid(CTransform2));

  CRot2 target(0.1, 0, 0);
  // Assignment replaces the numbers but cannot change an object's class, so a CRot2 now
  // translates. Code must not infer the mapping from the dynamic type.
  target = CTransl2(3, 4);
  EXPECT_EQ(typeid(target), typeid(CRot2));
  ExpectMaps(target, {0, 0}, {3, 4});

  // Assignment through the base reaches the target's fields whatever its kind.
  CScale2 scale(2, 0, 0);
  CTransform2& asBase = scale;
  asBase = CRot2(kPi, 0, 0);
  ExpectMaps(scale, {1, 0}, {-1, 0});
  // W's factor is assigned along with the matrix: the scale's 2 is replaced by the rotation's 1.
  // Had it stayed behind, 3 would have become 6.
  EXPECT_EQ(scale.Apply(CVector3(0, 0, 3)).z, 3.0);
}

TEST(CTransform2, MatrixFormsCarryThePlaneOnly) {
  const CTransl2 translation(5, 7);
  double columnMajor[16];
  double rowMajor[16];
  translation.GetGLMatrix(columnMajor);
  translation.GetMatrix4(rowMajor);
  // The translation sits at indices 12 and 13 when columns are stored one after another, and at 3
  // and 7 when rows are.
  EXPECT_EQ(columnMajor[12], 5.0);
  EXPECT_EQ(columnMajor[13], 7.0);
  EXPECT_EQ(rowMajor[3], 5.0);
  EXPECT_EQ(rowMajor[7], 7.0);

  // W's scale stays out of the 4x4 forms; the two forms are transposes.
  const CTransform2 general(2, 3, 0.5, CVector2(1, -1), CVector2(4, 0));
  general.GetGLMatrix(columnMajor);
  general.GetMatrix4(rowMajor);
  // This transform scales W by 2 * 3 = 6, yet the entry for the third axis remains 1.
  EXPECT_EQ(rowMajor[10], 1.0);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(columnMajor[4 * c + r], rowMajor[4 * r + c]);
  }
  const CVector2 p(0.25, -3);
  const CVector2 mapped = general.Apply(p);
  // Multiplies the first two rows by (x, y, 0, 1) by hand. The third column is left out because
  // the point's z is 0.
  EXPECT_NEAR(rowMajor[0] * p.x + rowMajor[1] * p.y + rowMajor[3], mapped.x, kTolerance);
  EXPECT_NEAR(rowMajor[4] * p.x + rowMajor[5] * p.y + rowMajor[7], mapped.y, kTolerance);

  const CMatrix3 homogeneous = general.GetMatrix3();
  const CVector3 image = homogeneous * CVector3(p.x, p.y, 1);
  EXPECT_NEAR(image.x, mapped.x, kTolerance);
  EXPECT_NEAR(image.y, mapped.y, kTolerance);
  // Exact comparison works here: the bottom row is 0, 0, 1, so the third component passes through
  // without rounding.
  EXPECT_EQ(image.z, 1.0);
  EXPECT_EQ(homogeneous(2, 0), 0.0);
  EXPECT_EQ(homogeneous(2, 1), 0.0);
}

TEST(CBoxTransform2, CarriesOneRectangleOntoAnother) {
  // The arguments are low and high bounds per axis. The source is 2 by 1 and the target 4 by 3,
  // which gives the factors 2 and 3. The third pair has no influence on the planar fit.
  const CBox3D from(1, 3, 0, 1, 7, 9);
  const CBox3D to(10, 14, -2, 1, 0, 0);
  const CBoxTransform2 fit(from, to);
  for (unsigned corner = 0; corner < 4; ++corner) {
    const CVector3 source = from.GetCorner(corner);
    const CVector3 target = to.GetCorner(corner);
    ExpectMaps(fit, source.GetXY(), target.GetXY());
  }
  // W is scaled by the mean of the two planar factors (2 and 3).
  EXPECT_EQ(fit.Apply(CVector3(0, 0, 2)).z, 5.0);

  // A source of zero width counts as one unit wide: its points land on the
  // target's centre line rather than being blown up.
  const CBox3D flat(2, 2, 0, 1, 0, 0);
  const CBoxTransform2 flatFit(flat, to);
  ExpectMaps(flatFit, {2, 0}, {12, -2});
  // Half a unit right of the source centre becomes 0.5 * 4 = 2 units right of the target centre
  // 12, hence 14. The vertical axis is not flat and maps 0..1 onto -2..1 as usual.
  ExpectMaps(flatFit, {2.5, 1}, {14, 1});
}

TEST(CBoxTransform2, FlatSourceAndSelfFit) {
  // Width 0 counts as 1: sx = 4, sy = 1 / 2, W by their mean.
  const CBox3D from(1, 1, 0, 2, 0, 0);
  const CBox3D to(10, 14, 5, 6, 0, 0);
  const CBoxTransform2 fit(from, to);
  EXPECT_NEAR(fit.GetMatrix().a, 4.0, kTolerance);
  EXPECT_NEAR(fit.GetMatrix().d, 0.5, kTolerance);
  EXPECT_EQ(fit.GetMatrix().b, 0.0);
  EXPECT_EQ(fit.GetMatrix().c, 0.0);
  EXPECT_NEAR(fit.GetScaleW(), 2.25, kTolerance);
  // Centre goes to centre: (1, 1) is the middle of the source, (12, 5.5) that of the target.
  ExpectMaps(fit, {1, 1}, {12, 5.5});

  const CBox3D box(-3, 5, 2, 2.5, -1, 4);
  const CBoxTransform2 self(box, box);
  // Points outside the box count as well, since the fit is a map of the whole plane and does not
  // clip.
  for (const CVector2 p : {CVector2(0, 0), CVector2(-3, 2), CVector2(7, -9)})
    ExpectMaps(self, p, p);
  EXPECT_EQ(self.GetScaleW(), 1.0);
}

TEST(CTransform2, VectorConstructorsAndMatrixForm) {
  const CRot2 rotation(kPi / 2, CVector2(1, 0));
  ExpectMaps(rotation, {2, 0}, {1, 1});
  EXPECT_EQ(rotation.Apply(CVector3(2, 0, 7)).z, 7.0);
  const CScale2 scale(2, CVector2(1, 1));
  ExpectMaps(scale, {2, 2}, {3, 3});
  EXPECT_EQ(scale.Apply(CVector3(2, 2, 1.5)).z, 3.0);
  ExpectMaps(CTransl2(CVector2(-1, 4)), {1, 1}, {0, 5});

  // The upper-left block and the last column; the third row plays no part.
  CMatrix3 homogeneous;
  homogeneous(0, 0) = 2;
  homogeneous(0, 1) = -1;
  homogeneous(0, 2) = 5;
  homogeneous(1, 0) = 3;
  homogeneous(1, 1) = 0.5;
  homogeneous(1, 2) = -2;
  homogeneous(2, 0) = 99;
  homogeneous(2, 2) = 42;
  const CTransform2 fromMatrix(homogeneous);
  // x = 2 * 1 - 1 * 2 + 5 = 5 and y = 3 * 1 + 0.5 * 2 - 2 = 2. The 99 and 42 would show up in the
  // results if the third row were read.
  ExpectMaps(fromMatrix, {1, 2}, {5, 2});
  EXPECT_EQ(fromMatrix.Apply(CVector3(0, 0, 3)).z, 3.0);
}

TEST(CTransform2, InverseUndoesTheTransform) {
  const CTransform2 general(2, 0.5, 0.7, CVector2(1, -1), CVector2(4, 3));
  // The inverse has to account for scale, rotation, centre and translation together, so each point
  // is sent forward and back and compared with itself.
  const CTransform2 inverse = general.GetInverse();
  for (const CVector3& p : {CVector3(0, 0, 1), CVector3(-2, 5, 3)}) {
    const CVector3 back = inverse.Apply(general.Apply(p));
    EXPECT_NEAR(back.x, p.x, kTolerance);
    EXPECT_NEAR(back.y, p.y, kTolerance);
    EXPECT_NEAR(back.z, p.z, kTolerance);
  }
}

TEST(CTransform3, DefaultTwoDimensionalPointsAndDeterminants) {
  // Unlike CTransform2, whose default is the identity, a default CTransform3 sends every 3D point
  // to the origin. It needs a matrix before it is useful.
  const CTransform3 zero;
  const CVector3 image = zero.Apply(CVector3(3, -4, 5));
  EXPECT_EQ(image, CVector3(0, 0, 0));

  // A 2D point is returned as is whatever the matrix.
  CTransform3 general(CMatrix3(CVector3(2, 1, 0), CVector3(3, 4, 0), CVector3(0, 0, 5)),
                      CVector3(1, 1, 1));
  ExpectMaps(general, {7, -8}, {7, -8});
  // The three vectors are the matrix columns. The planar block gives 2 * 4 - 3 * 1 = 5, and the
  // third axis multiplies that by 5 to make 25.
  EXPECT_NEAR(general.GetDeterminant(), 25.0, kTolerance);
  EXPECT_NEAR(general.GetDeterminant2D(), 5.0, kTolerance);

  double columnMajor[16];
  double rowMajor[16];
  general.GetGLMatrix(columnMajor);
  general.GetMatrix4(rowMajor);
  const double expectedRows[16] = {2, 3, 0, 1, 1, 4, 0, 1, 0, 0, 5, 1, 0, 0, 0, 1};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(rowMajor[4 * r + c], expectedRows[4 * r + c]);
      EXPECT_EQ(columnMajor[4 * c + r], expectedRows[4 * r + c]);
    }
  }
}

TEST(CTransform3, ComposeAppliesTheArgumentFirst) {
  // A quarter turn about z that also doubles z, followed by a move. For the origin, b gives (-1,
  // 0, 3), and a turns that into (0, -1, 6) and then (1, 1, 9).
  const CTransform3 a(CMatrix3(CVector3(0, 1, 0), CVector3(-1, 0, 0), CVector3(0, 0, 2)),
                      CVector3(1, 2, 3));
  const CTransform3 b(CVector3(2, 3, 4), CVector3(1, 0, -1));
  for (const CVector3& p : {CVector3(0, 0, 0), CVector3(1, -2, 3), CVector3(-5, 0.5, 2)}) {
    const CVector3 expected = a.Apply(b.Apply(p));
    const CVector3 actual = a.Compose(b).Apply(p);
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
  }
  // The scale constructor keeps its centre.
  EXPECT_EQ(b.Apply(CVector3(1, 0, -1)), CVector3(1, 0, -1));
}

TEST(CBoxTransform3, CarriesACubeOntoTheUnitTile) {
  // Edges of 4 shrink to 1, a factor of 1/4 per axis, so opposite corners are enough to fix the
  // whole map.
  const CBoxTransform3 fit(CBox3D(2, 6, 2, 6, 2, 6), CBox3D(0, 1, 0, 1, -0.5, 0.5));
  const CVector3 low = fit.Apply(CVector3(2, 2, 2));
  const CVector3 high = fit.Apply(CVector3(6, 6, 6));
  EXPECT_NEAR(low.x, 0.0, kTolerance);
  EXPECT_NEAR(low.y, 0.0, kTolerance);
  EXPECT_NEAR(low.z, -0.5, kTolerance);
  EXPECT_NEAR(high.x, 1.0, kTolerance);
  EXPECT_NEAR(high.y, 1.0, kTolerance);
  EXPECT_NEAR(high.z, 0.5, kTolerance);

  // A point-like source keeps its scale at 1 and lands on the target's centre.
  const CBoxTransform3 point(CBox3D(3, 3, 3, 3, 3, 3), CBox3D(0, 1, 0, 1, -0.5, 0.5));
  EXPECT_EQ(point.Apply(CVector3(3, 3, 3)), CVector3(0.5, 0.5, 0));
  // One unit along x stays one unit: 3 goes to 0.5 and 4 to 1.5.
  EXPECT_EQ(point.Apply(CVector3(4, 3, 3)), CVector3(1.5, 0.5, 0));
}

}  // namespace
