/*
 * Converts lengths and print resolutions between unit codes, maps the codes to texts and back, and
 * works out the whole-pixel size of an image. Each conversion passes through a middle value:
 * resolutions through pixels per millimetre, lengths through pixels. The codes index the text
 * tables directly, so tables and codes must change together. No state is kept, and an unusable
 * unit or resolution hands the value back unchanged, so a caller that needs to know must test for
 * it, as GetImagePixels does.
 */
#include "io/layoutunits.h"

#include <array>
#include <cmath>

namespace NTZR {

namespace {

using namespace NLayoutUnits;

constexpr std::array<const char*, 3> kLengthTexts = {"px", "mm", "in"};
constexpr std::array<const char*, 3> kResolutionTexts = {"px/cm", "px/mm", "px/in"};
constexpr char kUndefinedText[] = "Undef";

// Serves size and resolution codes alike, since both run from 0 to 2; kUnknown (3) falls outside.
bool IsKnown(int unit) { return unit >= 0 && unit <= 2; }

// Pixels per millimetre of a resolution; an unknown unit counts as px/mm.
double PixelsPerMillimetre(int resolutionUnit, double resolution) {
  switch (resolutionUnit) {
    case kPerCentimetre:
      return resolution / 10.0;
    case kPerInch:
      // 300 px/in gives 300 x 39.3700787402 / 1000, about 11.811 px/mm.
      return resolution * kInchesPerMetre / 1000.0;
    default:
      return resolution;
  }
}

template <std::size_t N>
std::string TextOf(const std::array<const char*, N>& texts, int unit) {
  // The range test comes before the cast, which would turn a negative code into a huge index.
  return IsKnown(unit) ? texts[static_cast<std::size_t>(unit)] : kUndefinedText;
}

template <std::size_t N>
int CodeOf(const std::array<const char*, N>& texts, const std::string& text) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (text == texts[i]) return static_cast<int>(i);
  }
  return kUnknown;
}

}  // namespace

bool NLayoutUnits::IsUsableResolution(double resolution) {
  return std::isfinite(resolution) && resolution > 0.0;
}

double ConvertPrintResolution(int from, int to, double value) {
  if (!IsKnown(from) || !IsKnown(to) || !IsUsableResolution(value)) return value;
  const double perMillimetre = PixelsPerMillimetre(from, value);
  switch (to) {
    case kPerCentimetre:
      return perMillimetre * 10.0;
    case kPerInch:
      return perMillimetre / kInchesPerMetre * 1000.0;
    default:
      return perMillimetre;
  }
}

double ConvertLength(int from, int to, int resolutionUnit, double resolution, double value) {
  if (!IsKnown(from) || !IsKnown(to) || from == to) return value;
  if (!IsUsableResolution(resolution)) return value;
  const double perMetre = PixelsPerMillimetre(resolutionUnit, resolution) * 1000.0;
  // A length already in pixels skips both steps below. 25.4 mm at 300 px/in: perMetre is about
  // 11811.02, giving about 300 pixels.
  double pixels = value;
  if (from == kMillimetres) pixels = value * perMetre / 1000.0;
  if (from == kInches) pixels = value * perMetre / kInchesPerMetre;
  if (to == kMillimetres) return pixels / perMetre * 1000.0;
  if (to == kInches) return pixels / perMetre * kInchesPerMetre;
  return pixels;
}

std::string LengthUnitToText(int unit) { return TextOf(kLengthTexts, unit); }

std::string PrintResolutionUnitToText(int unit) { return TextOf(kResolutionTexts, unit); }

int LengthUnitFromText(const std::string& text) { return CodeOf(kLengthTexts, text); }

int PrintResolutionUnitFromText(const std::string& text) { return CodeOf(kResolutionTexts, text); }

bool GetImagePixels(int sizeUnit, int resolutionUnit, double resolution, double width,
                    double height, double& widthPixels, double& heightPixels) {
  const int from = IsKnown(sizeUnit) ? sizeUnit : kPixels;
  const auto toPixels = [&](double length) {
    // 210 mm at 300 px/in is about 2480.3 pixels, so 2480.
    return std::trunc(ConvertLength(from, kPixels, resolutionUnit, resolution, length));
  };
  widthPixels = toPixels(width);
  heightPixels = toPixels(height);
  // Needed because ConvertLength returns the length unconverted here: 210 mm would pass the range
  // test below as 210 pixels.
  if (from != kPixels && !IsUsableResolution(resolution)) return false;
  return widthPixels >= 1.0 && heightPixels >= 1.0 && widthPixels <= kLargestImageSide &&
         heightPixels <= kLargestImageSide;
}

}  // namespace NTZR
