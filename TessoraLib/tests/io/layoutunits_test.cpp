/*
 * Checks the conversions between pixels, millimetres and inches that a layout's size and print
 * resolution go through, and the texts of these units. Units are plain numbers, 0 to 2, and
 * numbers outside that range are tried in each group to pin down what becomes of them. The tests
 * share no state: length conversions run as one named case per table row, the others call the
 * functions directly with results worked out by hand.
 */
#include "io/layoutunits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace NTZR;

constexpr double kTolerance = 1e-9;

TEST(LayoutUnits, TextsAndCodesAreOneTable) {
  // Goes one below and two above the known units 0 to 2: an unknown number must become a text that
  // reads back as kUnknown, not as the number it came from.
  for (int unit = -1; unit <= 4; ++unit) {
    SCOPED_TRACE(unit);
    const bool known = unit >= 0 && unit <= 2;
    EXPECT_EQ(LengthUnitFromText(LengthUnitToText(unit)), known ? unit : NLayoutUnits::kUnknown);
    EXPECT_EQ(PrintResolutionUnitFromText(PrintResolutionUnitToText(unit)),
              known ? unit : NLayoutUnits::kUnknown);
  }
  EXPECT_EQ(LengthUnitToText(1), "mm");
  EXPECT_EQ(LengthUnitToText(7), "Undef");
  EXPECT_EQ(PrintResolutionUnitToText(2), "px/in");
  EXPECT_EQ(PrintResolutionUnitToText(-1), "Undef");
  EXPECT_EQ(LengthUnitFromText("MM"), NLayoutUnits::kUnknown) << "case-sensitive";
  EXPECT_EQ(PrintResolutionUnitFromText("dpi"), NLayoutUnits::kUnknown);
}

struct SConversion {
  const char* name;
  int from;
  int to;
  int resolutionUnit;
  double resolution;
  double value;
  double expected;
};

class LayoutLengths : public testing::TestWithParam<SConversion> {};

// 210 mm at 300 pixels per inch is 210 / 25.4 * 300 = 2480.31496 pixels. An unknown length unit or
// a resolution of zero or less gives the value back unchanged, while an unknown resolution unit
// counts as pixels per millimetre: 10 mm at 4 gives 40.
TEST_P(LayoutLengths, Convert) {
  const SConversion& c = GetParam();
  EXPECT_NEAR(ConvertLength(c.from, c.to, c.resolutionUnit, c.resolution, c.value), c.expected,
              1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutLengths,
    testing::Values(SConversion{"A4WidthAt300Dpi", 1, 0, 2, 300.0, 210.0, 2480.31496},
                    SConversion{"PixelsToInches", 0, 2, 2, 300.0, 600.0, 2.0},
                    SConversion{"InchesToMillimetres", 2, 1, 0, 72.0, 1.0, 25.4},
                    SConversion{"PixelsToInchesAt72Dpi", 0, 2, 2, 72.0, 1024.0, 14.2222222},
                    SConversion{"UnknownUnitUnchanged", 3, 1, 0, 72.0, 5.0, 5.0},
                    SConversion{"OutOfRangeUnitUnchanged", 0, 9, 0, 72.0, 5.0, 5.0},
                    SConversion{"ZeroResolutionUnchanged", 1, 0, 2, 0.0, 210.0, 210.0},
                    SConversion{"NegativeResolutionUnchanged", 0, 2, 0, -3.0, 8.0, 8.0},
                    SConversion{"UnknownResolutionUnitIsPerMillimetre", 1, 0, 3, 4.0, 10.0, 40.0}),
    [](const testing::TestParamInfo<SConversion>& info) { return info.param.name; });

TEST(LayoutUnits, PixelsSurviveARoundTripThroughInches) {
  const double inches = ConvertLength(0, 2, 2, 72.0, 1024.0);
  // Adding 0.5 before the floor rounds to the nearest pixel, so a tiny error from dividing and
  // multiplying by 72 cannot turn 1024 into 1023.
  EXPECT_EQ(std::floor(ConvertLength(2, 0, 2, 72.0, inches) + 0.5), 1024.0);
  EXPECT_TRUE(std::isnan(ConvertLength(0, 2, 2, 72.0, std::nan(""))));
}

TEST(LayoutUnits, PrintResolutions) {
  // Resolution unit 0 is pixels per centimetre: 254 per inch / 2.54 = 100. Unit 1 is per
  // millimetre: 10 * 25.4 = 254 per inch.
  EXPECT_NEAR(ConvertPrintResolution(2, 0, 254.0), 100.0, kTolerance);
  EXPECT_NEAR(ConvertPrintResolution(1, 2, 10.0), 254.0, kTolerance);
  EXPECT_NEAR(ConvertPrintResolution(2, 0, 72.0), 28.3464567, 1e-6);
  EXPECT_EQ(ConvertPrintResolution(3, 2, 7.0), 7.0) << "the exporter's first refresh";
  EXPECT_EQ(ConvertPrintResolution(0, 2, 0.0), 0.0);
  EXPECT_EQ(ConvertPrintResolution(0, 2, -1.0), -1.0);
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(ConvertPrintResolution(0, 2, inf), inf);
}

TEST(LayoutUnits, ImagePixels) {
  struct SCase {
    const char* name;
    int unit;
    double resolution;
    double width;
    double height;
    bool writable;
    double widthPixels;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const SCase cases[] = {
      {"the largest sides", 0, 72.0, 1.0, 4294967295.0, true, 1.0},
      {"truncated", 0, 72.0, 1.9, 512.4, true, 1.0},
      {"A4 at 300 dpi", 1, 300.0, 210.0, 297.0, true, 2480.0},
      {"an unknown unit is pixels", 7, 0.0, 64.0, 32.0, true, 64.0},
      {"below one pixel", 0, 72.0, 0.99, 512.0, false, 0.0},
      {"past 32 bits", 0, 72.0, 512.0, 4294967296.0, false, 512.0},
      {"not a number", 0, 72.0, std::nan(""), 512.0, false, std::nan("")},
      {"minus infinity", 0, 72.0, 512.0, -inf, false, 512.0},
      {"millimetres at no resolution", 1, 0.0, 210.0, 297.0, false, 210.0},
      {"inches at an infinite resolution", 2, inf, 2.0, 2.0, false, 2.0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // No row expects -1, so an output left unset shows up, also in the rows that are refused.
    double width = -1.0, height = -1.0;
    EXPECT_EQ(GetImagePixels(c.unit, 2, c.resolution, c.width, c.height, width, height),
              c.writable);
    // NaN compares unequal to itself, so the row that expects it checks just the returned answer.
    if (!std::isnan(c.widthPixels)) {
      EXPECT_EQ(width, c.widthPixels);
    }
  }
}

}  // namespace
