#include "value/nmathtools.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kTolerance = 1e-12;

TEST(Remap, MapsOneRangeOntoAnother) {
  const struct {
    double x, a, b, c, d;
    bool clamp;
    double expected;
  } cases[] = {
      {5, 0, 10, 100, 200, false, 150}, {5, 0, 10, 100, 200, true, 150},
      {-1, 0, 10, 100, 200, true, 100}, {-1, 0, 10, 100, 200, false, 90},
      {11, 0, 10, 100, 200, true, 200}, {11, 0, 10, 100, 200, false, 210},
      {0.25, 0, 1, 1, 0, false, 0.75},  {0, -1, 0, 127, 0, false, 0},
      {-1, -1, 0, 127, 0, false, 127},  {0.75, 0.5, 1, 0, 128, true, 64},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(NTZR::Remap(c.x, c.a, c.b, c.c, c.d, c.clamp), c.expected, kTolerance)
        << c.x << " from [" << c.a << ", " << c.b << "] clamp " << c.clamp;
  }
}

TEST(LinearCoefficients, LineGoesThroughBothPoints) {
  const struct {
    double x0, x1, y0, y1;
  } cases[] = {{0, 1, 0, 1}, {1, 3, 5, -1}, {-2, 2, 4, 4}, {0.25, 512, 0.0001, 2}};
  for (const auto& c : cases) {
    double slope = 0;
    double intercept = 0;
    NTZR::LinearCoefficients(c.x0, c.x1, c.y0, c.y1, slope, intercept);
    EXPECT_NEAR(slope * c.x0 + intercept, c.y0, kTolerance);
    EXPECT_NEAR(slope * c.x1 + intercept, c.y1, kTolerance);
  }
}

TEST(PackRGBA, PutsEachChannelInItsByte) {
  EXPECT_EQ(NTZR::PackRGBA(0x12, 0x34, 0x56, 0x78), 0x78563412u);
  EXPECT_EQ(NTZR::PackRGBA(255, 0, 0, 255), 0xFF0000FFu);
  // Only the low 8 bits of each channel count.
  EXPECT_EQ(NTZR::PackRGBA(0x1FF, 0x100, 0xFFFFFFFFu, 0), 0x00FF00FFu);
}

TEST(Round, RoundsHalvesAwayFromZero) {
  const struct {
    double x, expected;
  } cases[] = {
      {2.5, 3},
      {-2.5, -3},
      {0, 0},
      {-0.4, 0},
      {0.4, 0},
      {0.5, 1},
      {-0.5, -1},
      {1.49, 1},
      {-1.5, -2},
      {7, 7},
      {2147483646.5, 2147483647},
      {-2147483647.4, -2147483647},
  };
  for (const auto& c : cases) EXPECT_EQ(NTZR::Round(c.x), c.expected) << c.x;
  // Zero comes back as +0, as it did when rounding went through an int.
  EXPECT_FALSE(std::signbit(NTZR::Round(-0.4)));
  EXPECT_FALSE(std::signbit(NTZR::Round(-0.0)));
}

TEST(Round, IsDefinedBeyondTheIntRange) {
  const double twoTo52 = 4503599627370496.0;
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double x, expected;
  } cases[] = {
      {2147483648.0, 2147483648.0},
      {3e9 + 0.5, 3000000001.0},
      {-3e9 - 0.5, -3000000001.0},
      {-3e9 - 0.25, -3e9},
      {twoTo52 - 0.5, twoTo52},
      {twoTo52 + 1, twoTo52 + 1},
      {-(twoTo52 + 1), -(twoTo52 + 1)},
      {1e300, 1e300},
      {inf, inf},
      {-inf, -inf},
  };
  for (const auto& c : cases) EXPECT_EQ(NTZR::Round(c.x), c.expected) << std::fixed << c.x;
  EXPECT_TRUE(std::isnan(NTZR::Round(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Round, MatchesRoundingThroughAnIntInsideItsRange) {
  // Stored layouts were snapped with the int-based rounding: inside the int
  // range every result, including the neighbours of each half, must agree.
  const auto throughInt = [](double x) {
    return static_cast<double>(x > 0 ? static_cast<int>(x + 0.5) : static_cast<int>(x - 0.5));
  };
  for (double base : {0.0, 0.5, 1.5, 2.5, 12.5, 1023.5, 65535.5, 2147483000.5}) {
    for (double sign : {1.0, -1.0}) {
      const double half = sign * base;
      for (double x : {half, std::nextafter(half, 0.0), std::nextafter(half, sign * 1e10),
                       half + 0.25, half - 0.25, 0.49999999999999994 * sign}) {
        EXPECT_EQ(NTZR::Round(x), throughInt(x)) << std::hexfloat << x;
      }
    }
  }
}

TEST(Solve2x2, SolvesARegularSystem) {
  const struct {
    double a, b, c, d, e, f;
  } cases[] = {{2, 1, 5, 1, 3, 10}, {1, 0, 4, 0, 1, -2}, {0, 2, 6, 3, 0, 9}, {1e-3, 1, 1, 1, 1, 2}};
  for (const auto& s : cases) {
    double x = 0;
    double y = 0;
    ASSERT_TRUE(NTZR::Solve2x2(s.a, s.b, s.c, s.d, s.e, s.f, x, y));
    EXPECT_NEAR(s.a * x + s.b * y, s.c, kTolerance);
    EXPECT_NEAR(s.d * x + s.e * y, s.f, kTolerance);
  }
}

TEST(Solve2x2, ReportsASingularSystemAndGivesZero) {
  const struct {
    double a, b, c, d, e, f;
  } cases[] = {{1, 2, 3, 2, 4, 5}, {1, 2, 3, 2, 4, 6}, {0, 0, 1, 0, 0, 1}, {0, 1, 2, 0, 3, 4}};
  for (const auto& s : cases) {
    double x = 7;
    double y = 7;
    EXPECT_FALSE(NTZR::Solve2x2(s.a, s.b, s.c, s.d, s.e, s.f, x, y));
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
  }
}

using Matrix4 = std::array<double, 16>;

Matrix4 Multiply(const Matrix4& l, const Matrix4& r) {
  Matrix4 product{};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      for (int k = 0; k < 4; ++k) product[row * 4 + col] += l[row * 4 + k] * r[k * 4 + col];
  return product;
}

Matrix4 Transpose(const Matrix4& m) {
  Matrix4 t{};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) t[col * 4 + row] = m[row * 4 + col];
  return t;
}

void ExpectIdentity(const Matrix4& m) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], i % 5 == 0 ? 1.0 : 0.0, 1e-9) << "entry " << i;
}

TEST(InvertMatrix4x4, InverseTimesMatrixIsIdentity) {
  const Matrix4 matrices[] = {
      {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
      // scale and translation (column-major, as a model-view matrix)
      {2, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 4, 0, 3, -1, 7, 1},
      // a perspective projection: zero on the diagonal's last entry
      {1.5, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1.02, -1, 0, 0, -0.202, 0},
      // dense, with no zero
      {4, 7, 2, 3, 1, 5, 9, 2, 6, 3, 8, 1, 2, 9, 4, 7},
  };
  for (const Matrix4& m : matrices) {
    Matrix4 inverse{};
    ASSERT_TRUE(NTZR::InvertMatrix4x4(m.data(), inverse.data()));
    ExpectIdentity(Multiply(m, inverse));
    ExpectIdentity(Multiply(inverse, m));
    // The storage order does not matter: the inverse of the transpose is the
    // transpose of the inverse.
    const Matrix4 transposed = Transpose(m);
    Matrix4 inverseOfTransposed{};
    ASSERT_TRUE(NTZR::InvertMatrix4x4(transposed.data(), inverseOfTransposed.data()));
    const Matrix4 expected = Transpose(inverse);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(inverseOfTransposed[i], expected[i], 1e-12);
  }
}

TEST(InvertMatrix4x4, CanWriteOverItsInput) {
  const Matrix4 m = {4, 7, 2, 3, 1, 5, 9, 2, 6, 3, 8, 1, 2, 9, 4, 7};
  Matrix4 inPlace = m;
  ASSERT_TRUE(NTZR::InvertMatrix4x4(inPlace.data(), inPlace.data()));
  ExpectIdentity(Multiply(m, inPlace));
}

TEST(InvertMatrix4x4, SingularMatrixLeavesOutputUntouched) {
  const Matrix4 singular[] = {
      {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 0, 0, 0, 1},  // rows 0 and 2 equal
      {},                                                // all zero
      {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0},  // row 1 twice row 0
  };
  for (const Matrix4& m : singular) {
    Matrix4 out;
    out.fill(-3.0);
    EXPECT_FALSE(NTZR::InvertMatrix4x4(m.data(), out.data()));
    for (double entry : out) EXPECT_EQ(entry, -3.0);
  }
}

}  // namespace
