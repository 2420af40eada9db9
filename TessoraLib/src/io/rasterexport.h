#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ctask.h"
#include "value/cref.h"

namespace NTZR {

class CBox2D;
class CMultiMeshUV;
class CTessora;

// Draws the UV layout as black one-pixel lines on a white 8-bit image and
// writes it as TIFF. It never holds the image: it keeps the linear index
// (row x width + column) of every drawn pixel, sorts them when writing, and
// produces the rows one at a time, so memory grows with the drawn pixels, not
// with the image (images of many gigapixels go out as BigTIFF).
//
// The unit square of UV space covers the image: u = 0 is the left column,
// v = 1 the top row. Runs on the worker thread, owned by one task run.
class CLayoutRaster {
 public:
  // TIFF values: resolution unit 2 inch, 3 centimetre; compression 1 none,
  // 5 LZW; BigTIFF 2 forces the 64-bit format.
  struct SSettings {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint32_t BitsPerSample = 8;
    std::uint32_t SamplesPerPixel = 1;
    float XResolution = 72.0f;
    float YResolution = 72.0f;
    std::uint32_t ResolutionUnit = 2;
    std::uint32_t BigTIFF = 0;
    std::uint32_t Compression = 1;
  };

  // Above this many pixels the file is written as BigTIFF.
  static constexpr std::uint64_t kBigTIFFPixels = 4000000000ull;

  // No pixels, default settings.
  void Reset();
  // Takes the settings; the drawn pixels stay.
  void Init(const SSettings& settings);
  const SSettings& GetSettings() const { return m_settings; }

  // Draws the part of segment (ua, va)-(ub, vb) that lies inside the unit
  // square. Returns false, drawing nothing, when the segment misses the open
  // square (it may still touch its border: a segment along u = 0 is not
  // drawn). Needs a size of at least one pixel each way.
  bool DrawSegment(double ua, double va, double ub, double vb);

  // Clips the segment to the closed unit square in place. Returns false
  // (leaving the ends unspecified) when no part of it lies inside the open
  // square. Exactness: a coordinate that is already 0 or 1 stays so.
  static bool ClipSegment(double& ua, double& va, double& ub, double& vb);

  // The pixels of the line from (xa, ya) to (xb, yb), in order, both ends
  // included (Bresenham; ties step toward increasing coordinates).
  static std::vector<std::pair<std::int64_t, std::int64_t>> ScanLine(std::int64_t xa,
                                                                     std::int64_t ya,
                                                                     std::int64_t xb,
                                                                     std::int64_t yb);

  // Adds the pixels of ScanLine between the two pixels.
  void AddLinePixels(std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb);

  // The drawn pixel indices, repeats included, in the order drawn.
  const std::vector<std::uint64_t>& GetPixels() const { return m_pixels; }

  // Writes the image to path through a temporary file that replaces path
  // only when the whole image was written. Returns false, with a reason in
  // error, when the size is 0, the file cannot be made or libtiff refuses a
  // field or a row; the previous file at path is then untouched.
  bool WriteTIFF(const std::filesystem::path& path, std::string& error);

 private:
  SSettings m_settings;
  std::vector<std::uint64_t> m_pixels;
};

// The library task "Raster Export": the UV edges of the document (or only
// the island borders) drawn by CLayoutRaster, written as a TIFF file. The
// image size comes from "Width" and "Height" in "WidthHeightUnit" and the
// print resolution (converted by io/layoutunits.h); "CroppingBox", when
// given, is the UV box mapped onto the image. Not undoable; the document
// is not changed. Runs on the worker.
class CTaskRasterExport : public CTask {
 public:
  // Builds "Params" from given (the raster export schema merged with it); a
  // null handle gives the defaults. Throws the schema's errors for unknown
  // or mistyped parameters.
  explicit CTaskRasterExport(CRef given);
  CTaskRasterExport(const CTaskRasterExport& other);
  ~CTaskRasterExport() override;

  CVal* Clone() const override;
  // Draws and writes the layout. An unknown "PrintResolutionUnit" throws CEx
  // "Parameter print resolution unit doest have a known value"; a size of no
  // pixels, a cropping box without width or height and a file that cannot be
  // written become the result's "Error" entry. With "NoExportIfEmpty" and
  // nothing drawn no file is written.
  void Do(CTessora& lib) override;

  const CVal& GetParams() const;
};

}  // namespace NTZR
