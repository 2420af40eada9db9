/*
 * Checks the raster export from the finished TIFF down to the drawing steps below it. The fixture
 * builds a mesh in the library object and runs the task on a parameter table, and ReadTiff and
 * BlackPixels turn the written file back into pixels. Other tests call CLayoutRaster directly:
 * ClipSegment cuts a segment to the unit square, ScanLine lists the pixels between two points, and
 * DrawSegment appends pixel indices that WriteTIFF turns into an image. Column 0 is u = 0, the
 * last column is u = 1, and rows run downwards from v = 1.
 */
#include "io/rasterexport.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "testsupport/tempfoldertest.h"
#include "value/cbox2d.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CLayoutRaster;
using NTZR::CRef;
using NTZR::CTaskRasterExport;
using NTZR::CTessora;
using NTZR::NewVal;
namespace fs = std::filesystem;

// What a written TIFF holds, read back through libtiff.
struct STiff {
  // Stays false when libtiff cannot open the file; the other fields then keep their zeros.
  bool Opened = false;
  std::uint32_t Width = 0, Height = 0;
  // The widths of these types matter: TIFFGetField writes through untyped pointers, 16 bits for
  // these tags, 32 bits for the image sizes and a float for the resolutions.
  std::uint16_t Compression = 0, ResolutionUnit = 0, Photometric = 0, Bits = 0, Samples = 0;
  float XResolution = 0, YResolution = 0;
  bool BigTIFF = false;
  std::vector<std::vector<unsigned char>> Rows;
};

STiff ReadTiff(const fs::path& path) {
  STiff image;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) return image;
  image.Opened = true;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &image.Width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &image.Height);
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &image.Compression);
  TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &image.ResolutionUnit);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &image.Photometric);
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &image.Bits);
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &image.Samples);
  TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &image.XResolution);
  TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &image.YResolution);
  image.BigTIFF = TIFFIsBigTIFF(tiff) != 0;
  // Larger images keep their tags but get no Rows, which bounds the memory used. The cast makes
  // the product 64 bits wide, so that two large sizes cannot wrap. The A4 image below has 2480 x
  // 3507 = 8697360 pixels, under the limit of 16777216.
  if (static_cast<std::uint64_t>(image.Width) * image.Height <= 4096 * 4096) {
    for (std::uint32_t y = 0; y < image.Height; ++y) {
      // One byte per pixel, which fits 8-bit images with one sample. Rows are read from the top
      // down, the order that suits compressed data.
      std::vector<unsigned char> row(image.Width);
      TIFFReadScanline(tiff, row.data(), y, 0);
      image.Rows.push_back(row);
    }
  }
  TIFFClose(tiff);
  return image;
}

// The black pixels of an image as (x, y).
std::vector<std::pair<int, int>> BlackPixels(const STiff& image) {
  std::vector<std::pair<int, int>> black;
  for (std::size_t y = 0; y < image.Rows.size(); ++y) {
    for (std::size_t x = 0; x < image.Rows[y].size(); ++x) {
      // Only 0 and 255 may occur; another value is reported as a failure without stopping the
      // scan. An image without rows gives an empty list.
      if (image.Rows[y][x] == 0)
        black.emplace_back(static_cast<int>(x), static_cast<int>(y));
      else
        EXPECT_EQ(image.Rows[y][x], 255);
    }
  }
  return black;
}

class RasterExportTest : public NTZRTest::CTempFolderTest {
 protected:
  // The document: polygons over the given UV (= XYZ) positions.
  void Build(const std::vector<NTZR::CVector3>& positions,
             const std::vector<std::vector<std::uint32_t>>& polygons) {
    NTZR::CProgress progress;
    m_lib.GetMesh().BuildFromPolygons(progress, positions, NTZRTest::MakePolygons(polygons));
  }
  // A square from 0.25 to 0.75 in the middle of the tile.
  void BuildMiddleQuad() {
    Build({{0.25, 0.25, 0}, {0.75, 0.25, 0}, {0.75, 0.75, 0}, {0.25, 0.75, 0}}, {{0, 1, 2, 3}});
  }

  CRef Params(const std::string& file) {
    CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    params->Add("FilePath", NewVal((m_folder / file).string()));
    return params;
  }
  // Makes a new task on each call, so a test can edit its table and run it again. Exceptions from
  // the constructor or from Do pass through to the caller, while reported failures arrive in the
  // result.
  CRef Run(CRef params) {
    CTaskRasterExport task(params);
    task.Do(m_lib);
    return task.GetResult();
  }
  // A null result counts as no error.
  static bool HasError(const CRef& result) {
    return result && result->IsTable() && result->Exists("Error");
  }

  CTessora m_lib;
};

TEST_F(RasterExportTest, A4WidthAt300PixelsPerInch) {
  BuildMiddleQuad();
  CRef params = Params("a4.tif");
  params->Add("Width", NewVal(210.0));
  params->Add("Height", NewVal(297.0));
  params->Add("WidthHeightUnit", NewVal("mm"));
  params->Add("PrintResolution", NewVal(300.0));
  params->Add("PrintResolutionUnit", NewVal("px/in"));
  ASSERT_FALSE(HasError(Run(params)));
  const STiff image = ReadTiff(m_folder / "a4.tif");
  ASSERT_TRUE(image.Opened);
  EXPECT_EQ(image.Width, 2480u);  // 210 x 300 / 25.4 = 2480.3
  // 297 x 300 / 25.4 = 3507.87, so the size is cut off and not rounded to 3508.
  EXPECT_EQ(image.Height, 3507u);
  EXPECT_EQ(image.ResolutionUnit, RESUNIT_INCH);
  EXPECT_FLOAT_EQ(image.XResolution, 300.0f);
  EXPECT_FLOAT_EQ(image.YResolution, 300.0f);
  EXPECT_EQ(image.Compression, COMPRESSION_NONE);
  EXPECT_EQ(image.Photometric, PHOTOMETRIC_MINISBLACK);
  EXPECT_EQ(image.Bits, 8);
  EXPECT_EQ(image.Samples, 1);
  EXPECT_FALSE(image.BigTIFF);
  // The quad's sides: columns 619 and 1859, rows 876 and 2629.
  EXPECT_EQ(image.Rows[876][1234], 0);
  // Rows count from the top, so v = 0.25 gives (1 - 0.25) x 3506 = 2629.5 and row 2629. Columns
  // need no flip: 0.25 x 2479 = 619.75 gives column 619.
  EXPECT_EQ(image.Rows[2629][1234], 0);
  EXPECT_EQ(image.Rows[1000][619], 0);
  EXPECT_EQ(image.Rows[1000][1859], 0);
  // Inside the quad the image stays white: edges are drawn, faces are not filled.
  EXPECT_EQ(image.Rows[1000][1000], 255);
  EXPECT_EQ(image.Rows[0][1234], 255);

  // The same figures as tiffinfo prints them.
  if (std::system("command -v tiffinfo > /dev/null 2>&1") == 0) {
    // Reached only where the tool is installed. The quotes keep a folder name with spaces in one
    // piece.
    const std::string command = "tiffinfo '" + (m_folder / "a4.tif").string() + "' 2>&1";
    // The deleter closes the pipe at the end of the block and is not called when popen returned
    // null.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    ASSERT_TRUE(pipe);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe.get()) != nullptr) text += buffer;
    EXPECT_NE(text.find("Image Width: 2480 Image Length: 3507"), std::string::npos) << text;
    EXPECT_NE(text.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << text;
  }
}

TEST_F(RasterExportTest, ResolutionUnitsAndLZW) {
  BuildMiddleQuad();
  CRef params = Params("mm.tif");
  params->Add("Width", NewVal(64.0));
  params->Add("Height", NewVal(32.0));
  params->Add("PrintResolution", NewVal(5.0));
  params->Add("PrintResolutionUnit", NewVal("px/mm"));
  params->Add("LZW", NewVal(true));
  ASSERT_FALSE(HasError(Run(params)));
  const STiff image = ReadTiff(m_folder / "mm.tif");
  EXPECT_EQ(image.ResolutionUnit, RESUNIT_CENTIMETER);
  // TIFF has no unit for millimetres, so 5 pixels per mm are stored as 50 per centimetre.
  EXPECT_FLOAT_EQ(image.XResolution, 50.0f);
  EXPECT_EQ(image.Compression, COMPRESSION_LZW);
  EXPECT_EQ(image.Width, 64u);  // "px" by default
  EXPECT_EQ(image.Height, 32u);
  // The quad: columns 15 and 47, rows 7 and 23: 2 x 33 + 2 x 17 - 4 pixels.
  EXPECT_EQ(BlackPixels(image).size(), 96u);

  params->GetStringRefByPath("PrintResolutionUnit") = "dpi";
  try {
    Run(params);
    FAIL() << "no exception";
  } catch (const NTZR::CEx& error) {
    // The text is compared to the letter, spelling included, so the task's message and this string
    // have to change together.
    EXPECT_STREQ(error.what(), "Parameter print resolution unit doest have a known value");
  }
}

struct SClipCase {
  const char* name;
  // Both arrays hold the two ends as u, v, u, v; clipped is read only when drawn is true.
  std::array<double, 4> segment;
  bool drawn;
  std::array<double, 4> clipped;
};

class RasterClipCases : public ::testing::TestWithParam<SClipCase> {};

TEST_P(RasterClipCases, ClipsOrRejects) {
  // ClipSegment moves the ends in place, so it gets a copy of the constant parameter.
  std::array<double, 4> s = GetParam().segment;
  ASSERT_EQ(CLayoutRaster::ClipSegment(s[0], s[1], s[2], s[3]), GetParam().drawn);
  if (!GetParam().drawn) return;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(s[i], GetParam().clipped[i], 1e-12) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Segments, RasterClipCases,
    ::testing::Values(
        SClipCase{"Inside", {0.2, 0.3, 0.4, 0.5}, true, {0.2, 0.3, 0.4, 0.5}},
        SClipCase{"VerticalOutTheTop", {0.5, 0.5, 0.5, 1.5}, true, {0.5, 0.5, 0.5, 1.0}},
        SClipCase{"SlantedOutTheTop", {0.5, 0.5, 0.7, 1.5}, true, {0.5, 0.5, 0.6, 1.0}},
        SClipCase{"OutsideToTheRight", {1.2, 0.5, 1.5, 0.8}, false, {}},
        SClipCase{"AlongTheLeftSide", {0.0, 0.0, 0.0, 1.0}, false, {}},
        SClipCase{"AlongTheTopBeyondTheCorners", {-1.0, 1.0, 2.0, 1.0}, false, {}},
        SClipCase{"AcrossWithNoEndInside", {-0.5, 0.25, 1.5, 0.75}, true, {0.0, 0.375, 1.0, 0.625}},
        SClipCase{"DiagonalThroughBothCorners", {-1.0, -1.0, 2.0, 2.0}, true, {0.0, 0.0, 1.0, 1.0}},
        SClipCase{"PastACornerOutside", {0.5, -1.0, 2.0, 0.4}, false, {}},
        SClipCase{"TouchingACorner", {-1.0, 1.0, 1.0, -1.0}, false, {}},
        SClipCase{"NotANumber", {NAN, 0.5, 0.5, 0.5}, false, {}}),
    [](const ::testing::TestParamInfo<SClipCase>& info) { return std::string(info.param.name); });

TEST(RasterScanLine, EndsExactlyWithConnectedSteps) {
  std::mt19937 random(3);
  for (int i = 0; i < 20000; ++i) {
    // Coordinates run from -20 to 20, so both ends may also coincide, which gives a list of one
    // point. The fixed seed repeats the same pairs in each run.
    const std::int64_t xa = random() % 41 - 20, ya = random() % 41 - 20;
    const std::int64_t xb = random() % 41 - 20, yb = random() % 41 - 20;
    const auto points = CLayoutRaster::ScanLine(xa, ya, xb, yb);
    ASSERT_EQ(points.front(), std::make_pair(xa, ya));
    ASSERT_EQ(points.back(), std::make_pair(xb, yb));
    // One point for each step along the longer axis, plus the start: (0, 0) to (3, 1) gives max(3,
    // 1) + 1 = 4 points.
    ASSERT_EQ(points.size(),
              static_cast<std::size_t>(std::max(std::abs(xb - xa), std::abs(yb - ya)) + 1));
    for (std::size_t k = 1; k < points.size(); ++k) {
      ASSERT_LE(std::abs(points[k].first - points[k - 1].first), 1);
      ASSERT_LE(std::abs(points[k].second - points[k - 1].second), 1);
    }
    // Every pixel lies within half a pixel of the ideal line, across its
    // major axis.
    for (const auto& [x, y] : points) {
      // The cross product divided by the longer extent is the distance measured along the shorter
      // axis. For (0, 0) to (4, 2) the pixel (1, 1) gives (4 x 1 - 2 x 1) / 4 = 0.5, right at the
      // limit. When both ends coincide the extent is 0 and the division is left out.
      const double cross =
          std::abs(static_cast<double>((xb - xa) * (y - ya) - (yb - ya) * (x - xa)));
      const double major = static_cast<double>(std::max(std::abs(xb - xa), std::abs(yb - ya)));
      if (major > 0) {
        ASSERT_LE(cross / major, 0.5 + 1e-12);
      }
    }
  }
}

TEST(RasterDraw, PixelsStayOnTheImageAndOnTheLine) {
  // Random segments around and across the square on a 37 x 23 image: every
  // pixel lies on the image and near the segment's part inside the square,
  // and a segment through the square's interior always leaves pixels.
  CLayoutRaster raster;
  CLayoutRaster::SSettings settings;
  settings.Width = 37;
  settings.Height = 23;
  raster.Init(settings);
  std::mt19937 random(9);
  std::uniform_real_distribution<double> coordinate(-1.0, 2.0);
  for (int i = 0; i < 5000; ++i) {
    const double ua = coordinate(random), va = coordinate(random);
    const double ub = coordinate(random), vb = coordinate(random);
    // DrawSegment appends to one growing list, so this segment's pixels are those from this index
    // onwards.
    const std::size_t before = raster.GetPixels().size();
    const bool drawn = raster.DrawSegment(ua, va, ub, vb);
    // Crosses the interior: some sample point strictly inside.
    bool crosses = false;
    // Sampling can miss a short cut across a corner, so a hit proves that the segment must be
    // drawn, while no hit proves nothing. The 1e-9 margin leaves out segments that only touch the
    // border.
    for (int k = 0; k <= 2000 && !crosses; ++k) {
      const double t = k / 2000.0, u = ua + t * (ub - ua), v = va + t * (vb - va);
      crosses = u > 1e-9 && u < 1 - 1e-9 && v > 1e-9 && v < 1 - 1e-9;
    }
    if (crosses) {
      ASSERT_TRUE(drawn) << ua << ' ' << va << ' ' << ub << ' ' << vb;
    }
    ASSERT_EQ(drawn, raster.GetPixels().size() > before);
    for (std::size_t k = before; k < raster.GetPixels().size(); ++k) {
      const std::uint64_t index = raster.GetPixels()[k];
      ASSERT_LT(index, 37u * 23u);
      // Pixels are numbered row by row as y x 37 + x, so index 40 is column 3 of row 1.
      const double x = static_cast<double>(index % 37), y = static_cast<double>(index / 37);
      // Back to UV: within a pixel diagonal (the truncation) and half a pixel
      // (the stepping) of the line.
      const double u = x / 36.0, v = 1.0 - y / 22.0;
      const double du = ub - ua, dv = vb - va;
      // The cross product over the length is the perpendicular distance to the line in UV units.
      // The limit below is 1.5 x hypot(0.0278, 0.0455), about 0.08.
      const double distance = std::abs(du * (v - va) - dv * (u - ua)) / std::hypot(du, dv);
      ASSERT_LE(distance, 1.5 * std::hypot(1.0 / 36.0, 1.0 / 22.0));
    }
  }
}

TEST_F(RasterExportTest, EdgeAcrossTheTileIsDrawnAndSharedPixelsWrittenOnce) {
  // A long thin triangle whose sides cross the whole tile with no corner in it.
  Build({{-1, 0.5, 0}, {2, 0.25, 0}, {2, 0.75, 0}}, {{0, 1, 2}});
  CRef params = Params("across.tif");
  params->Add("Width", NewVal(11.0));
  params->Add("Height", NewVal(11.0));
  // With this set, a raster that found nothing would write no file, and the row count below would
  // fail.
  params->Add("NoExportIfEmpty", NewVal(true));
  ASSERT_FALSE(HasError(Run(params)));
  const STiff image = ReadTiff(m_folder / "across.tif");
  ASSERT_EQ(image.Rows.size(), 11u);
  // Two sides cross the tile from the left edge to the right edge.
  for (int x = 0; x < 11; ++x) {
    // The sides enter at v = 0.417 and 0.583 and leave at 0.333 and 0.667, so each of the 11
    // columns is crossed.
    int black = 0;
    for (int y = 0; y < 11; ++y) black += image.Rows[y][x] == 0;
    EXPECT_GE(black, 1) << x;
  }

  CLayoutRaster raster;
  CLayoutRaster::SSettings settings;
  settings.Width = 1;
  settings.Height = 1;
  raster.Init(settings);
  EXPECT_TRUE(raster.DrawSegment(0.2, 0.2, 0.8, 0.8));
  EXPECT_TRUE(raster.DrawSegment(0.8, 0.8, 0.3, 0.1));
  // The list keeps repeats: both segments fall on pixel 0 of the 1 x 1 image. The written file
  // still has to hold one row of one byte.
  EXPECT_EQ(raster.GetPixels(), (std::vector<std::uint64_t>{0, 0}));
  std::string error;
  ASSERT_TRUE(raster.WriteTIFF(m_folder / "one.tif", error)) << error;
  const STiff one = ReadTiff(m_folder / "one.tif");
  EXPECT_EQ(one.Rows, (std::vector<std::vector<unsigned char>>{{0}}));
}

TEST_F(RasterExportTest, CroppingBoxAndNothingToExport) {
  BuildMiddleQuad();
  CRef params = Params("crop.tif");
  params->Add("Width", NewVal(16.0));
  params->Add("Height", NewVal(16.0));
  // The box has sides of length 1, so it shifts the UVs by 0.5 without scaling them.
  params->Add("CroppingBox", NewVal(NTZR::CBox2D(0.5, 1.5, 0.5, 1.5)));
  ASSERT_FALSE(HasError(Run(params)));
  // Only the corner (0.75, 0.75) of the quad lies in the box, at (0.25, 0.25)
  // of the tile: row 11 from the left edge and column 3 down to the bottom.
  const STiff image = ReadTiff(m_folder / "crop.tif");
  const auto black = BlackPixels(image);
  // 0.25 x 15 = 3.75 gives column 3 and 0.75 x 15 = 11.25 gives row 11. Four pixels in the row and
  // five in the column share one: 4 + 5 - 1 = 8.
  EXPECT_EQ(black.size(), 8u);
  for (const auto& [x, y] : black) {
    EXPECT_TRUE((y == 11 && x <= 3) || (x == 3 && y >= 11)) << x << ',' << y;
  }

  // Far away: nothing inside, no file with NoExportIfEmpty, an empty image without.
  params->GetBox2dRefByPath("CroppingBox") = NTZR::CBox2D(5, 6, 5, 6);
  params->GetStringRefByPath("FilePath") = (m_folder / "empty.tif").string();
  params->Add("NoExportIfEmpty", NewVal(true));
  // Having nothing to export is not an error; the missing file is the only sign of it.
  EXPECT_FALSE(HasError(Run(params)));
  EXPECT_FALSE(fs::exists(m_folder / "empty.tif"));
  params->GetBoolRefByPath("NoExportIfEmpty") = false;
  EXPECT_FALSE(HasError(Run(params)));
  EXPECT_TRUE(BlackPixels(ReadTiff(m_folder / "empty.tif")).empty());

  // A box without width maps nothing: an error, no division by zero.
  params->GetBox2dRefByPath("CroppingBox") = NTZR::CBox2D(0.5, 0.5, 0, 1);
  params->GetStringRefByPath("FilePath") = (m_folder / "flat.tif").string();
  EXPECT_TRUE(HasError(Run(params)));
  EXPECT_FALSE(fs::exists(m_folder / "flat.tif"));
}

TEST_F(RasterExportTest, FailedWritesAreReportedAndKeepThePreviousFile) {
  BuildMiddleQuad();
  CRef params = Params("no/such/folder/x.tif");
  CRef result = Run(params);
  ASSERT_TRUE(HasError(result));
  EXPECT_EQ(result->GetStringByPath("Error.Msg"),
            "Failed to open file for writing, please check access rights.");

  params->GetStringRefByPath("FilePath") = (m_folder / "keep.tif").string();
  params->Add("Width", NewVal(4.0));
  params->Add("Height", NewVal(4.0));
  ASSERT_FALSE(HasError(Run(params)));
  std::ifstream in(m_folder / "keep.tif", std::ios::binary);
  // The bytes of the small image are kept here, before the failing run aims at the same path.
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // The file system refuses everything past 64 kB: the big image fails half way.
  params->GetDoubleRefByPath("Width") = 2000.0;
  params->GetDoubleRefByPath("Height") = 2000.0;
  // 2000 x 2000 pixels are 4000000 bytes without compression, far past the limit of 65536, so
  // opening works and writing fails.
  NTZRTest::WithFileSizeLimit(64 * 1024, [&] { result = Run(params); });
  ASSERT_TRUE(HasError(result));
  // rfind with position 0 tests only the beginning, so the detail after it may vary.
  EXPECT_EQ(result->GetStringByPath("Error.Msg").rfind("Failed to write the TIFF file", 0), 0u);
  std::ifstream again(m_folder / "keep.tif", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()),
            good);
  // One entry means that the failed runs left no partial or temporary file beside the good one.
  // The count relies on the folder being empty at the start.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);

  // A size of no pixels.
  params->GetDoubleRefByPath("Width") = 0.5;
  EXPECT_TRUE(HasError(Run(params)));
}

TEST_F(RasterExportTest, SharedMeshBordersOnly) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup("spot_quadrangulated.obj");
  NTZR::CProgress progress;
  m_lib.GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
  CRef params = Params("spot.tif");
  params->Add("Width", NewVal(256.0));
  params->Add("Height", NewVal(256.0));
  // The positions double as UVs, and this box maps the range from -1 to 1 in both directions onto
  // the image.
  params->Add("CroppingBox", NewVal(NTZR::CBox2D(-1, 1, -1, 1)));
  ASSERT_FALSE(HasError(Run(params)));
  // Counted before the second run, which writes to the same path.
  const std::size_t all = BlackPixels(ReadTiff(m_folder / "spot.tif")).size();
  params->Add("FrontierOnly", NewVal(true));
  ASSERT_FALSE(HasError(Run(params)));
  const std::size_t borders = BlackPixels(ReadTiff(m_folder / "spot.tif")).size();
  EXPECT_GT(all, 1000u);
  // The closed mesh has no border edges.
  EXPECT_EQ(borders, 0u);
}

// A size the TIFF writer cannot take (none, past 32 bits, or lengths with no
// resolution to turn them into pixels) is refused with the message, and no
// file is written.
TEST_F(RasterExportTest, SizesWithoutAWritablePixelCountAreRefused) {
  struct SCase {
    const char* name;
    double width;
    const char* unit;
    double resolution;
  };
  // Only the width varies. In px it is taken as it stands and the resolution plays no part; in mm
  // or in it is multiplied by the resolution, so 210 x 0 / 25.4 gives 0 pixels and an infinite
  // resolution gives an infinite size.
  const SCase cases[] = {
      {"no pixel", 0.0, "px", 72.0},
      {"past 32 bits", 5e9, "px", 72.0},
      {"not a number", std::nan(""), "px", 72.0},
      {"millimetres at no resolution", 210.0, "mm", 0.0},
      {"inches at an infinite resolution", 2.0, "in", INFINITY},
  };
  BuildMiddleQuad();
  for (const SCase& c : cases) {
    // Adds the case's name to failure messages, which otherwise look the same for each pass of the
    // loop.
    SCOPED_TRACE(c.name);
    CRef params = Params("refused.tif");
    params->Add("Width", NewVal(c.width));
    params->Add("WidthHeightUnit", NewVal(c.unit));
    params->Add("PrintResolution", NewVal(c.resolution));
    params->Add("PrintResolutionUnit", NewVal("px/in"));
    const CRef result = Run(params);
    ASSERT_TRUE(HasError(result));
    EXPECT_EQ(result->GetStringByPath("Error.Msg"),
              "The image size must be at least one pixel and at most 4294967295 pixels.");
    EXPECT_FALSE(std::filesystem::exists(m_folder / "refused.tif"));
  }
}

}  // namespace
