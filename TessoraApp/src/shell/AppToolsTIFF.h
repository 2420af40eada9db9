#pragma once

#include <string>

class wxImage;

namespace AppTools {

// Reads page `index` of the TIFF file at `path` (8-bit file-system string)
// into `image`, with an alpha channel when the file has one (an alpha extra
// sample, or four RGB samples without extra-sample types), and the image
// options "Photometric", "SamplesPerPixel", "BitsPerSample", "Compression",
// "ResolutionUnit" (0 none, 1 inch, 2 cm), "ResolutionX" and "ResolutionY".
// Grey images with alpha are decoded here (libtiff's RGBA reader drops or
// refuses them); everything else goes through libtiff's RGBA reader.
//
// Returns false on failure; with verbose the reason goes to the toolkit's
// error log ("TIFF: Error loading image.", "Invalid TIFF image index.",
// "TIFF: Image size is abnormally big.", "TIFF: Couldn't allocate memory.",
// "TIFF: Error reading image."). Images whose 32-bit raster would reach
// 4 GiB are refused before any allocation. `image` is left untouched on
// failure. Any thread: it touches nothing but the file and `image`.
bool LoadTIFFImage(wxImage& image, const std::string& path, bool verbose, int index);

}  // namespace AppTools
