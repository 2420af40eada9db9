/*
 * Draws the UV edges of a mesh as thin black lines on a white greyscale image and saves it as a
 * TIFF file. The task works out the pixel size, scales each edge from the cropping box to the unit
 * square and passes it to CLayoutRaster, which clips it, scans it and appends pixel indices to
 * m_pixels. The image is not held in memory: WriteTIFF sorts the indices and builds one row at a
 * time from them. Init has to come before the first segment, because the indices depend on the
 * image width.
 */
#include "io/rasterexport.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "engine/ctessora.h"
#include "engine/ioparams.h"
#include "io/atomicfilewriter.h"
#include "io/layoutunits.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cvertexuv.h"
#include "value/cbox2d.h"
#include "value/cex.h"
#include "value/cval.h"

namespace NTZR {

namespace {

constexpr char kParams[] = "Params";
// These numbers are fixed by the TIFF format and go into the file as they are.
constexpr std::uint32_t kTIFFUnitInch = 2;
constexpr std::uint32_t kTIFFUnitCentimetre = 3;
constexpr std::uint32_t kTIFFNoCompression = 1;
constexpr std::uint32_t kTIFFLZW = 5;

const char* const kOpenFailedMessage =
    "Failed to open file for writing, please check access rights.";

// libtiff's messages for one file, collected instead of printed.
int CollectTIFFMessage(TIFF*, void* user, const char* module, const char* format, va_list args) {
  // user is the string given to OpenTIFF. It must outlive the TIFF handle, since messages can
  // still arrive while the file is being closed.
  auto& text = *static_cast<std::string*>(user);
  char message[512];
  // Longer messages are cut to 511 characters; the text is terminated either way.
  std::vsnprintf(message, sizeof(message), format, args);
  if (!text.empty()) text += "; ";
  if (module != nullptr && *module != '\0') text += std::string(module) + ": ";
  text += message;
  // A non-zero return tells libtiff that the message is dealt with, so the process-wide handler is
  // not called as well.
  return 1;
}

int IgnoreTIFFWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Opens path for writing with libtiff, its errors going to errors and its
// warnings nowhere (the process-wide handlers stay as they are).
TIFF* OpenTIFF(const std::filesystem::path& path, const char* mode, std::string& errors) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, &CollectTIFFMessage, &errors);
  TIFFOpenOptionsSetWarningHandlerExtR(options, &IgnoreTIFFWarning, nullptr);
  TIFF* tiff = TIFFOpenExt(path.string().c_str(), mode, options);
  // libtiff has taken over the handlers when the open call returns, so the options can go whether
  // it succeeded or not.
  TIFFOpenOptionsFree(options);
  return tiff;
}

CRef ErrorResult(const std::string& message) {
  CRef result = NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE);
  result->Add("Error.Msg", NewVal(message));
  result->Add("Error.Code", NewVal(0));
  return result;
}

}  // namespace

// ---- CLayoutRaster ------------------------------------------------------------

void CLayoutRaster::Reset() {
  m_settings = SSettings{};
  m_pixels.clear();
  // clear alone keeps the capacity, which can be large after a dense layout; this asks for the
  // memory to be given back.
  m_pixels.shrink_to_fit();
}

// Pixels already collected stay, and their indices belong to the width in force when they were
// added. Call Reset first when a raster is used again.
void CLayoutRaster::Init(const SSettings& settings) { m_settings = settings; }

// Cuts the segment to the unit square in place and returns whether it reaches the inside. For
// (-0.5, 0.5) to (0.5, 0.5) the left side gives enter = 0.5, so the start moves to (0, 0.5) and
// the end stays. After false the ends may already be changed and must not be drawn.
bool CLayoutRaster::ClipSegment(double& ua, double& va, double& ub, double& vb) {
  if (!std::isfinite(ua) || !std::isfinite(va) || !std::isfinite(ub) || !std::isfinite(vb)) {
    return false;
  }
  // Liang-Barsky: the part t in [enter, leave] of a + t (b - a) meets every
  // half-plane of the square; an empty range is rejected outright.
  const double du = ub - ua;
  const double dv = vb - va;
  double enter = 0.0;
  double leave = 1.0;
  const auto inside = [&](double p, double q) {  // p t <= q
    // The segment runs parallel to this side, so it lies wholly within the half-plane or wholly
    // outside it.
    if (p == 0.0) return q >= 0.0;
    const double t = q / p;
    // A negative p means the segment comes in across this side and can only raise enter; a
    // positive p means it goes out and can only lower leave.
    if (p < 0.0) {
      if (t > leave) return false;
      enter = std::max(enter, t);
    } else {
      if (t < enter) return false;
      leave = std::min(leave, t);
    }
    return true;
  };
  if (!inside(-du, ua) || !inside(du, 1.0 - ua) || !inside(-dv, va) || !inside(dv, 1.0 - va)) {
    return false;
  }
  // The second end is also computed from the original start, which the first one may overwrite.
  const double u0 = ua, v0 = va;
  // A coordinate along which the segment does not move is kept exactly.
  const auto at = [](double start, double delta, double t) {
    // The clamp catches rounding that would put a cut end just outside the square and so off the
    // image.
    return delta == 0.0 ? start : std::clamp(start + t * delta, 0.0, 1.0);
  };
  if (enter > 0.0) {
    ua = at(u0, du, enter);
    va = at(v0, dv, enter);
  }
  if (leave < 1.0) {
    ub = at(u0, du, leave);
    vb = at(v0, dv, leave);
  }
  // What is left lies in the closed square; it reaches the open square
  // unless it runs along one side.
  const bool onOneSide = (ua == 0.0 && ub == 0.0) || (ua == 1.0 && ub == 1.0) ||
                         (va == 0.0 && vb == 0.0) || (va == 1.0 && vb == 1.0);
  // A segment from (0, 0.2) to (0, 0.8) is refused here, while the diagonal from (0, 0) to (1, 1)
  // passes. One that merely touches a corner has shrunk to a point there and is refused too.
  return !onOneSide;
}

// Bresenham's line in whole numbers, both ends included. From (0, 0) to (4, 2) it gives (0, 0),
// (1, 1), (2, 1), (3, 2), (4, 2). Equal ends give a single point.
std::vector<std::pair<std::int64_t, std::int64_t>> CLayoutRaster::ScanLine(std::int64_t xa,
                                                                           std::int64_t ya,
                                                                           std::int64_t xb,
                                                                           std::int64_t yb) {
  std::vector<std::pair<std::int64_t, std::int64_t>> points;
  // The distances are doubled so that the halves taken below are exact.
  const std::int64_t dx = 2 * (xb > xa ? xb - xa : xa - xb);
  const std::int64_t dy = 2 * (yb > ya ? yb - ya : ya - yb);
  const std::int64_t sx = (xb > xa) - (xb < xa);
  const std::int64_t sy = (yb > ya) - (yb < ya);
  // The longer axis moves one pixel per step, so this is the exact number of points.
  points.reserve(static_cast<std::size_t>(std::max(dx, dy) / 2 + 1));
  std::int64_t x = xa;
  std::int64_t y = ya;
  points.emplace_back(x, y);
  if (dx < dy) {
    std::int64_t e = dx - dy / 2;
    while (y != yb) {
      // The tie at e == 0 is settled by direction, so a line covers the same pixels whichever end
      // it starts from. Neighbouring polygons may give an edge in opposite directions.
      if (e > 0 || (e == 0 && sy > 0)) {
        e -= dy;
        x += sx;
      }
      y += sy;
      points.emplace_back(x, y);
      e += dx;
    }
  } else {
    std::int64_t e = dy - dx / 2;
    while (x != xb) {
      // The same tie rule with the axes swapped: (4, 2) to (0, 0) meets the pixels of (0, 0) to
      // (4, 2) in reverse.
      if (e > 0 || (e == 0 && sx > 0)) {
        e -= dx;
        y += sy;
      }
      x += sx;
      points.emplace_back(x, y);
      e += dy;
    }
  }
  return points;
}

void CLayoutRaster::AddLinePixels(std::int64_t xa, std::int64_t ya, std::int64_t xb,
                                  std::int64_t yb) {
  const auto width = static_cast<std::int64_t>(m_settings.Width);
  const auto height = static_cast<std::int64_t>(m_settings.Height);
  for (const auto& [x, y] : ScanLine(xa, ya, xb, yb)) {
    // The ends come from clipped coordinates; a pixel off the image would
    // land in another row, so it is dropped rather than wrapped.
    if (x < 0 || y < 0 || x >= width || y >= height) continue;
    // Row by row index, so sorting puts the pixels in file order: at width 100 the pixel x = 3, y
    // = 2 becomes 203. It is 64 bits wide because width times height can exceed 32.
    m_pixels.push_back(static_cast<std::uint64_t>(y) * m_settings.Width +
                       static_cast<std::uint64_t>(x));
  }
}

bool CLayoutRaster::DrawSegment(double ua, double va, double ub, double vb) {
  // An empty image would make the subtractions below wrap around.
  if (m_settings.Width == 0 || m_settings.Height == 0) return false;
  if (!ClipSegment(ua, va, ub, vb)) return false;
  const double right = static_cast<double>(m_settings.Width - 1);
  const double bottom = static_cast<double>(m_settings.Height - 1);
  // v points up and rows count down, hence 1 - v. In an image of 101 by 101 pixels u = 1 falls in
  // column 100 and v = 0.75 in row 25; fractions are cut off.
  AddLinePixels(
      static_cast<std::int64_t>(right * ua), static_cast<std::int64_t>((1.0 - va) * bottom),
      static_cast<std::int64_t>(right * ub), static_cast<std::int64_t>((1.0 - vb) * bottom));
  return true;
}

bool CLayoutRaster::WriteTIFF(const std::filesystem::path& path, std::string& error) {
  error.clear();
  const SSettings& s = m_settings;
  if (s.Width == 0 || s.Height == 0 || s.SamplesPerPixel == 0) {
    error = "The image has no pixels.";
    return false;
  }
  CAtomicFileWriter file(path);
  // libtiff opens the temporary file by its path, so no data passes through file.Write here.
  if (!file.Open() || !file.HandOver()) {
    error = kOpenFailedMessage;
    return false;
  }
  const std::uint64_t pixelCount = std::uint64_t{s.Width} * s.Height;
  // "w8" asks libtiff for BigTIFF, whose 64-bit offsets allow files beyond 4 GB. A setting of 2
  // forces it; otherwise the pixel count decides.
  const char* mode = s.BigTIFF == 2 || pixelCount > kBigTIFFPixels ? "w8" : "w";
  std::string tiffErrors;
  TIFF* tiff = OpenTIFF(file.GetTemporaryPath(), mode, tiffErrors);
  if (tiff == nullptr) {
    error = kOpenFailedMessage;
    return false;
  }
  const std::uint64_t rowBytes = std::uint64_t{s.Width} * s.SamplesPerPixel;
  // TIFFSetField is variadic and converts nothing, so arguments are cast to the type their tag
  // expects. The first failure ends the chain, and good then keeps the row loop from starting.
  bool good =
      TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, s.Width) == 1 &&
      TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, s.Height) == 1 &&
      TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(s.SamplesPerPixel)) ==
          1 &&
      TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(8)) == 1 &&
      TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<double>(s.XResolution)) == 1 &&
      TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<double>(s.YResolution)) == 1 &&
      TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, static_cast<std::uint16_t>(s.ResolutionUnit)) ==
          1 &&
      TIFFSetField(tiff, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(ORIENTATION_TOPLEFT)) ==
          1 &&
      TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, static_cast<std::uint16_t>(PLANARCONFIG_CONTIG)) ==
          1 &&
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(PHOTOMETRIC_MINISBLACK)) ==
          1 &&
      TIFFSetField(tiff, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(s.Compression)) == 1 &&
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                   TIFFDefaultStripSize(tiff, static_cast<std::uint32_t>(rowBytes))) == 1;

  // Rows from the top; a pixel drawn several times is written once.
  std::sort(m_pixels.begin(), m_pixels.end());
  std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
  // Moves forward once over the sorted indices across all rows, so none is searched for twice.
  auto next = m_pixels.cbegin();
  for (std::uint32_t y = 0; good && y < s.Height; ++y) {
    // The buffer is shared by all rows, so the black pixels of the row before must be wiped.
    std::fill(row.begin(), row.end(), static_cast<unsigned char>(255));
    // At width 100 row 2 owns the indices 200 to 299, so rowEnd is 300 and index 203 turns back
    // into x = 3.
    const std::uint64_t rowEnd = (std::uint64_t{y} + 1) * s.Width;
    for (; next != m_pixels.cend() && *next < rowEnd; ++next) {
      const std::uint64_t x = *next - std::uint64_t{y} * s.Width;
      std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(x * s.SamplesPerPixel),
                  s.SamplesPerPixel, static_cast<unsigned char>(0));
    }
    good = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
  }
  // TIFFClose returns nothing, so flushing first is what lets a late write error show up in good.
  good = good && TIFFFlush(tiff) == 1;
  // Closed on success and failure alike, and before the file is committed or discarded.
  TIFFClose(tiff);
  if (!good || !file.Commit()) {
    file.Discard();
    error = "Failed to write the TIFF file";
    if (!tiffErrors.empty()) error += ": " + tiffErrors;
    return false;
  }
  return true;
}

// ---- CTaskRasterExport --------------------------------------------------------

CTaskRasterExport::CTaskRasterExport(CRef given) : CTask(0, "Raster Export", false) {
  const CRef empty = NewValOfType(TYPE_TABLE, FLAG_NONE);
  // The parameters are stored as a node of the task, from which GetParams reads them back.
  Add(kParams, CRef(new CTaskRasterExportParams(given ? *given : *empty)));
}

CTaskRasterExport::CTaskRasterExport(const CTaskRasterExport& other) : CTask(other) {}

CTaskRasterExport::~CTaskRasterExport() = default;

CVal* CTaskRasterExport::Clone() const { return new CTaskRasterExport(*this); }

const CVal& CTaskRasterExport::GetParams() const { return *GetNode(kParams); }

void CTaskRasterExport::Do(CTessora& lib) {
  CTask::Do(lib);
  const CVal& params = GetParams();
  const int sizeUnit = LengthUnitFromText(params.GetStringByPath("WidthHeightUnit"));
  const int resolutionUnit =
      PrintResolutionUnitFromText(params.GetStringByPath("PrintResolutionUnit"));
  const double resolution = params.GetDoubleByPath("PrintResolution");
  // This one throws, while a bad image size or cropping box further down ends as an error result.
  if (resolutionUnit == NLayoutUnits::kUnknown) {
    throw CEx("Parameter print resolution unit doest have a known value");
  }

  double width = 0.0;
  double height = 0.0;
  // The counts come back as doubles and are cast to 32 bits only once this check has passed.
  if (!GetImagePixels(sizeUnit, resolutionUnit, resolution, params.GetDoubleByPath("Width"),
                      params.GetDoubleByPath("Height"), width, height)) {
    SetResult(ErrorResult(kImageSizeMessage));
    EndUndoCapture(lib);
    return;
  }

  CLayoutRaster::SSettings settings;
  settings.Width = static_cast<std::uint32_t>(width);
  settings.Height = static_cast<std::uint32_t>(height);
  settings.BitsPerSample = 8;
  settings.SamplesPerPixel = 1;
  // TIFF knows inch and centimetre but no millimetre, so 30 pixels per millimetre are stored as
  // 300 per centimetre.
  const double tiffResolution =
      resolutionUnit == NLayoutUnits::kPerMillimetre ? resolution * 10.0 : resolution;
  settings.XResolution = static_cast<float>(tiffResolution);
  settings.YResolution = static_cast<float>(tiffResolution);
  settings.ResolutionUnit =
      resolutionUnit == NLayoutUnits::kPerInch ? kTIFFUnitInch : kTIFFUnitCentimetre;
  // Leaves the choice between classic TIFF and BigTIFF to the pixel count in WriteTIFF.
  settings.BigTIFF = 0;
  settings.Compression = params.IsEnabled("LZW") ? kTIFFLZW : kTIFFNoCompression;
  CLayoutRaster raster;
  raster.Reset();
  raster.Init(settings);

  // The cropping box (or the unit square) is mapped onto the image.
  double uMin = 0.0, vMin = 0.0, uScale = 1.0, vScale = 1.0;
  // The presence of the entry switches cropping on; there is no separate flag.
  if (params.Exists("CroppingBox")) {
    const CBox2D box = params.GetBox2dByPath("CroppingBox");
    const double uSize = box.GetSizeX();
    const double vSize = box.GetSizeY();
    if (!(std::isfinite(uSize) && std::isfinite(vSize) && uSize != 0.0 && vSize != 0.0)) {
      SetResult(ErrorResult("The cropping box has no width or no height."));
      EndUndoCapture(lib);
      return;
    }
    uMin = box.GetXMin();
    vMin = box.GetYMin();
    // A box from 1 to 3 in u gives a scale of 0.5, so u = 2 lands at 0.5, the middle of the image.
    uScale = 1.0 / uSize;
    vScale = 1.0 / vSize;
  }

  const bool frontierOnly = params.IsEnabled("FrontierOnly");
  const CMultiMeshUV& mesh = lib.GetMesh();
  bool drawn = false;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    const std::uint32_t properties = edge.GetProperties();
    // Edges with the interior bit are left out whatever "FrontierOnly" says.
    if ((properties & CEdgeUV::PROPERTY_POLY_INTERIOR) != 0) continue;
    if (frontierOnly && (properties & CEdgeUV::FRONTIER_MASK) == 0) continue;
    const CVector3& a = mesh.GetVert(edge.GetVertID(0)).GetUVW();
    const CVector3& b = mesh.GetVert(edge.GetVertID(1)).GetUVW();
    // DrawSegment has to stand left of the ||. With drawn first, the short circuit would stop all
    // drawing after the first visible edge.
    drawn = raster.DrawSegment((a.x - uMin) * uScale, (a.y - vMin) * vScale, (b.x - uMin) * uScale,
                               (b.y - vMin) * vScale) ||
            drawn;
  }

  // drawn stays false unless some edge reached the inside of the image. Leaving here touches no
  // file and sets no result.
  if (params.IsEnabled("NoExportIfEmpty") && !drawn) {
    EndUndoCapture(lib);
    return;
  }
  std::string error;
  // A result is set only on failure.
  if (!raster.WriteTIFF(params.GetStringByPath("FilePath"), error)) SetResult(ErrorResult(error));
  EndUndoCapture(lib);
}

}  // namespace NTZR
