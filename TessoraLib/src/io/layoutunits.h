#pragma once

#include <string>

namespace NTZR {

// The units of the layout image exports: the image size in pixels,
// millimetres or inches at a print resolution in pixels per centimetre,
// millimetre or inch. The exporter's settings store the codes, the raster
// export task reads the texts; both convert with the functions below, so the
// image size agrees wherever it is computed.
namespace NLayoutUnits {

// Size units.
inline constexpr int kPixels = 0;
inline constexpr int kMillimetres = 1;
inline constexpr int kInches = 2;
// Resolution units.
inline constexpr int kPerCentimetre = 0;
inline constexpr int kPerMillimetre = 1;
inline constexpr int kPerInch = 2;
// Not yet known (the exporter's first refresh) or not recognised: converts
// nothing.
inline constexpr int kUnknown = 3;

// The program's own constant for inches per metre.
inline constexpr double kInchesPerMetre = 39.3700787402;

// Whether a print resolution can scale a conversion: finite and above 0.
bool IsUsableResolution(double resolution);

}  // namespace NLayoutUnits

// value, a print resolution in unit from, in unit to (0 px/cm, 1 px/mm,
// 2 px/in): taken to px/mm (from px/cm / 10, from px/in x 39.3700787402 /
// 1000), then to the target (to px/cm x 10, to px/in / 39.3700787402 x 1000).
// Unchanged when either unit is not 0 to 2 or value is not a usable
// resolution (a 0 would turn every later size conversion into a division by
// zero).
double ConvertPrintResolution(int from, int to, double value);

// value, a length in unit from, in unit to (0 px, 1 mm, 2 in), at the print
// resolution in resolutionUnit (0 px/cm, 1 px/mm, 2 px/in; any other counts
// as px/mm): with R the resolution in pixels per metre, mm become pixels by
// x R / 1000 and inches by x R / 39.3700787402, and the pixels the target by
// the inverse. Unchanged when either unit is not 0 to 2, and when the
// resolution is not usable and a unit other than pixels is involved.
double ConvertLength(int from, int to, int resolutionUnit, double resolution, double value);

// The texts the raster export reads: 0 "px", 1 "mm", 2 "in", any other
// "Undef"; 0 "px/cm", 1 "px/mm", 2 "px/in", any other "Undef".
std::string LengthUnitToText(int unit);
std::string PrintResolutionUnitToText(int unit);
// The inverse: a text of the lists above (exact, case-sensitive) gives its
// code, any other text kUnknown.
int LengthUnitFromText(const std::string& text);
int PrintResolutionUnitFromText(const std::string& text);

// The largest image side the TIFF writer takes, and the message of a size
// outside [1, kLargestImageSide] pixels.
inline constexpr double kLargestImageSide = 4294967295.0;
inline constexpr char kImageSizeMessage[] =
    "The image size must be at least one pixel and at most 4294967295 pixels.";

// The sides in whole pixels (truncated toward zero, as the raster export
// takes them) of an image of width x height in sizeUnit (one not 0 to 2
// counts as pixels) at the print resolution. False when that is no size the
// TIFF writer takes: a side below 1 or above kLargestImageSide, NaN, or
// lengths in mm or in at a resolution that is not usable.
bool GetImagePixels(int sizeUnit, int resolutionUnit, double resolution, double width,
                    double height, double& widthPixels, double& heightPixels);

}  // namespace NTZR
