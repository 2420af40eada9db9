/*
 * Decodes one page of a TIFF file into a wxImage and records its tags as image options.
 * LoadTIFFImage opens the file and hands it to ReadPage, which selects the page, reads its layout,
 * checks the size, fills a raster of 32-bit ABGR words and copies that into the image. The reads
 * act on the handle's current page, so selecting it must come first. Failures travel as
 * CTIFFFailure up to LoadTIFFImage, which turns them into false and, if asked, a log line.
 */
#include "shell/AppToolsTIFF.h"

#include <tiffio.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cstdint>
#include <locale>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <vector>

namespace AppTools {
namespace {

// What the reader needs of the page's tags.
struct STIFFLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samplesPerPixel = 1;
  std::uint16_t bitsPerSample = 1;
  std::uint16_t extraSampleCount = 0;
  std::uint16_t firstExtraSample = 0;
  std::uint16_t photometric = 0;
  std::uint16_t planarConfig = PLANARCONFIG_CONTIG;
};

struct STIFFCloser {
  void operator()(TIFF* file) const { TIFFClose(file); }
};
using TIFFFile = std::unique_ptr<TIFF, STIFFCloser>;

// Keeps the pointer, not a copy of the text, so throw it only with string literals or other text
// that outlives the handler.
class CTIFFFailure {
 public:
  explicit CTIFFFailure(const char* text) : m_text(text) {}
  const char* GetText() const { return m_text; }

 private:
  const char* m_text;
};

void Log(wxLogLevel level, bool verbose, const wxString& text) {
  if (!verbose) return;
  wxLogger(level, __FILE__, __LINE__, "AppTools::LoadTIFFImage", "NAppTools").Log("%s", text);
}

STIFFLayout ReadLayout(TIFF* file) {
  STIFFLayout layout;
  TIFFGetField(file, TIFFTAG_IMAGEWIDTH, &layout.width);
  TIFFGetField(file, TIFFTAG_IMAGELENGTH, &layout.height);
  TIFFGetFieldDefaulted(file, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
  TIFFGetFieldDefaulted(file, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
  std::uint16_t* extraTypes = nullptr;
  TIFFGetFieldDefaulted(file, TIFFTAG_EXTRASAMPLES, &layout.extraSampleCount, &extraTypes);
  if (layout.extraSampleCount > 0 && extraTypes != nullptr) layout.firstExtraSample = extraTypes[0];
  // 0 is also PHOTOMETRIC_MINISWHITE, so ReadGreyAlphaLines inverts a page that lacks this tag.
  if (!TIFFGetField(file, TIFFTAG_PHOTOMETRIC, &layout.photometric)) layout.photometric = 0;
  TIFFGetFieldDefaulted(file, TIFFTAG_PLANARCONFIG, &layout.planarConfig);
  return layout;
}

// Declared extra samples decide alone: type 0, 1 or 2 in the first one means alpha. Without them,
// four samples count as alpha for RGB but not for CMYK, whose fourth sample is ink.
bool HasAlpha(const STIFFLayout& layout) {
  if (layout.extraSampleCount > 0) return layout.firstExtraSample <= EXTRASAMPLE_UNASSALPHA;
  return layout.samplesPerPixel == 4 && layout.photometric == PHOTOMETRIC_RGB;
}

// An ABGR raster word of a grey value and an alpha value.
std::uint32_t GreyWord(unsigned grey, unsigned alpha) {
  return (alpha << 24) | (grey << 16) | (grey << 8) | grey;
}

// Grey-and-alpha pages, line by line; min-is-white inverts both values.
bool ReadGreyAlphaLines(TIFF* file, const STIFFLayout& layout, std::vector<std::uint32_t>& raster) {
  std::vector<unsigned char> line(static_cast<size_t>(TIFFScanlineSize(file)));
  const bool invert = layout.photometric == PHOTOMETRIC_MINISWHITE;
  const auto value = [invert](unsigned v) { return invert ? 255 - v : v; };
  for (std::uint32_t row = 0; row < layout.height; ++row) {
    if (TIFFReadScanline(file, line.data(), row, 0) < 0) return false;
    std::uint32_t* out = raster.data() + static_cast<size_t>(row) * layout.width;
    for (std::uint32_t x = 0; x < layout.width; ++x) {
      if (layout.bitsPerSample == 8) {
        out[x] = GreyWord(value(line[2 * x]), value(line[2 * x + 1]));
      } else {
        // 1-bit: two bits per pixel, grey then alpha.
        const unsigned bit = 2 * x;
        // Pixel 5 starts at bit 10, so byte 1 is shifted left by 2, which puts grey at 0x80 and
        // alpha at 0x40. Pairs start on even bits and so never straddle two bytes.
        const unsigned shifted = static_cast<unsigned>(line[bit / 8]) << (bit % 8);
        out[x] = GreyWord(value((shifted & 0x80) ? 255 : 0), value((shifted & 0x40) ? 255 : 0));
      }
    }
  }
  return true;
}

bool ReadRaster(TIFF* file, const STIFFLayout& layout, std::vector<std::uint32_t>& raster) {
  char refusal[1024] = {};
  // Pages of 8 bits are decoded here even if libtiff would accept them, other depths only when it
  // refuses. libtiff writes its reason into the buffer, which must hold 1024 characters.
  const bool greyAlpha = layout.planarConfig == PLANARCONFIG_CONTIG &&
                         layout.samplesPerPixel == 2 && layout.extraSampleCount == 1 &&
                         (!TIFFRGBAImageOK(file, refusal) || layout.bitsPerSample == 8);
  if (greyAlpha) return ReadGreyAlphaLines(file, layout, raster);
  return TIFFReadRGBAImageOriented(file, layout.width, layout.height, raster.data(),
                                   ORIENTATION_TOPLEFT, 0) != 0;
}

// Splits 0x80332211 into red 0x11, green 0x22, blue 0x33 and alpha 0x80. Image and raster must
// have the same pixel count, which ReadPage ensures by sizing both from one layout.
void CopyRaster(const std::vector<std::uint32_t>& raster, wxImage& image) {
  unsigned char* rgb = image.GetData();
  unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
  for (size_t i = 0; i < raster.size(); ++i) {
    const std::uint32_t word = raster[i];
    rgb[3 * i] = static_cast<unsigned char>(word & 0xFF);
    rgb[3 * i + 1] = static_cast<unsigned char>((word >> 8) & 0xFF);
    rgb[3 * i + 2] = static_cast<unsigned char>((word >> 16) & 0xFF);
    if (alpha != nullptr) alpha[i] = static_cast<unsigned char>(word >> 24);
  }
}

// The classic locale keeps the decimal point, so 72.5 does not become "72,5" under another global
// locale.
wxString DecimalText(float value) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << value;
  return wxString::FromUTF8(text.str());
}

void SetOptions(TIFF* file, const STIFFLayout& layout, bool verbose, wxImage& image) {
  image.SetOption("Photometric", layout.photometric);
  if (layout.samplesPerPixel != 0) image.SetOption("SamplesPerPixel", layout.samplesPerPixel);
  if (layout.bitsPerSample != 0) image.SetOption("BitsPerSample", layout.bitsPerSample);
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(file, TIFFTAG_COMPRESSION, &compression);
  image.SetOption("Compression", compression);
  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(file, TIFFTAG_RESOLUTIONUNIT, &unit);
  int unitOption = 0;
  if (unit >= RESUNIT_NONE && unit <= RESUNIT_CENTIMETER) {
    // The TIFF codes 1, 2 and 3 become 0, 1 and 2; any other code leaves 0.
    unitOption = unit - RESUNIT_NONE;
  } else {
    Log(wxLOG_Warning, verbose, wxString::Format("Unknown TIFF resolution unit %d ignored", unit));
  }
  image.SetOption("ResolutionUnit", unitOption);
  float resolution = 0;
  if (TIFFGetField(file, TIFFTAG_XRESOLUTION, &resolution)) {
    image.SetOption("ResolutionX", DecimalText(resolution));
  }
  if (TIFFGetField(file, TIFFTAG_YRESOLUTION, &resolution)) {
    image.SetOption("ResolutionY", DecimalText(resolution));
  }
}

wxImage ReadPage(TIFF* file, int index, bool verbose) {
  // The sign is tested before the cast, as a negative index would turn into a large page number.
  if (index < 0 || !TIFFSetDirectory(file, static_cast<tdir_t>(index))) {
    throw CTIFFFailure("Invalid TIFF image index.");
  }
  const STIFFLayout layout = ReadLayout(file);
  const bool alpha = HasAlpha(layout);
  // Computed in double because the 32-bit product can wrap: 65536 x 65536 would come out as 0. A
  // 32768 x 32768 page needs 4294967296 bytes and is refused.
  if (static_cast<double>(layout.width) * layout.height * 4 >= 4294967295.0) {
    throw CTIFFFailure("TIFF: Image size is abnormally big.");
  }
  const size_t pixels = static_cast<size_t>(layout.width) * layout.height;
  std::vector<std::uint32_t> raster;
  try {
    raster.resize(pixels);
  } catch (const std::bad_alloc&) {
    throw CTIFFFailure("TIFF: Couldn't allocate memory.");
  }
  wxImage image(static_cast<int>(layout.width), static_cast<int>(layout.height), false);
  if (!image.IsOk()) throw CTIFFFailure("TIFF: Couldn't allocate memory.");
  // Must precede CopyRaster, which writes alpha only if the image already has the channel.
  if (alpha) image.SetAlpha();
  if (!ReadRaster(file, layout, raster)) throw CTIFFFailure("TIFF: Error reading image.");
  CopyRaster(raster, image);
  SetOptions(file, layout, verbose, image);
  return image;
}

}  // namespace

bool LoadTIFFImage(wxImage& image, const std::string& path, bool verbose, int index) {
  try {
    TIFFFile file(TIFFOpen(path.c_str(), "r"));
    if (!file) throw CTIFFFailure("TIFF: Error loading image.");
    // Assigned only once the page is complete, so an exception leaves the caller's image alone.
    image = ReadPage(file.get(), index, verbose);
    return true;
  } catch (const CTIFFFailure& failure) {
    Log(wxLOG_Error, verbose, failure.GetText());
    return false;
  }
}

}  // namespace AppTools
