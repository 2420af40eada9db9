/*
 * Writes small TIFF files with chosen tags and samples, reads them back through
 * AppTools::LoadTIFFImage and checks pixels, alpha, image options and logged errors. The fixture's
 * image starts as a recognisable sentinel, so a failed read can be shown to have left it alone.
 * The log is captured for the whole test, and a test that makes several failing reads clears it
 * between them.
 */
#include "shell/AppToolsTIFF.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <wx/image.h>

#include <fstream>

#include "support/tifffiles.h"

namespace {

using NTZRAppTest::CCapturedLog;
using NTZRAppTest::CTempFolder;
using NTZRAppTest::STIFFPage;
using NTZRAppTest::WriteTIFF;

// A 1 x 1 image, so that a test can tell whether a failed read touched it.
wxImage Sentinel() {
  wxImage image(1, 1);
  image.SetRGB(0, 0, 1, 2, 3);
  return image;
}

class LoadTIFFImageTest : public testing::Test {
 protected:
  // Reads page `index` of the pages written to a file; the read's result.
  bool Read(const std::vector<STIFFPage>& pages, int index = 0) {
    const std::string path = folder / "image.tif";
    WriteTIFF(path, pages);
    // The `true` asks for errors to be logged; with false the same failures are silent, as the
    // missing-file check below shows.
    return AppTools::LoadTIFFImage(image, path, true, index);
  }
  void ExpectPixel(int x, int y, unsigned char grey, unsigned char alpha) {
    EXPECT_EQ(image.GetRed(x, y), grey) << x << "," << y;
    EXPECT_EQ(image.GetGreen(x, y), grey);
    EXPECT_EQ(image.GetBlue(x, y), grey);
    // Fatal, because reading an alpha value from an image that has no alpha channel is not valid
    // in wxImage.
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.GetAlpha(x, y), alpha) << x << "," << y;
  }
  // The one error line the read logged.
  std::string OnlyError() const {
    // Anything but exactly one line at error level gives a text that matches no expected message,
    // so extra warnings fail the comparison too.
    if (log.lines.size() != 1 || log.lines[0].level != wxLOG_Error) return "<not one error>";
    return log.lines[0].text;
  }

  CTempFolder folder;
  CCapturedLog log;
  wxImage image = Sentinel();
};

TEST_F(LoadTIFFImageTest, GreyWithAlphaMinIsWhiteInvertsGreyAndAlpha) {
  STIFFPage page;
  page.width = 3;
  page.samplesPerPixel = 2;
  page.photometric = PHOTOMETRIC_MINISWHITE;
  page.extraSamples = std::vector<std::uint16_t>{EXTRASAMPLE_UNASSALPHA};
  // Three (value, alpha) pairs, both inverted as 255 - v: (0, 0) gives (255, 255), (100, 255)
  // gives (155, 0) and (255, 55) gives (0, 200).
  page.samples = {0, 0, 100, 255, 255, 55};
  ASSERT_TRUE(Read({page}));
  ExpectPixel(0, 0, 255, 255);
  ExpectPixel(1, 0, 155, 0);
  ExpectPixel(2, 0, 0, 200);
  EXPECT_EQ(image.GetOption("Photometric"), "0");
  EXPECT_EQ(image.GetOption("SamplesPerPixel"), "2");
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(LoadTIFFImageTest, OneBitGreyWithAlphaTakesTwoBitsPerPixel) {
  // Pixels (grey, alpha): (1, 1), (0, 1), (1, 0), (0, 0) -> bits 11 01 10 00.
  STIFFPage page;
  page.width = 4;
  page.samplesPerPixel = 2;
  page.bitsPerSample = 1;
  page.extraSamples = std::vector<std::uint16_t>{EXTRASAMPLE_ASSOCALPHA};
  // Four pixels of two one-bit samples fill exactly one byte, first pixel in the high bits. A set
  // bit widens to 255, a clear one to 0.
  page.samples = {0b11011000};
  ASSERT_TRUE(Read({page}));
  ExpectPixel(0, 0, 255, 255);
  ExpectPixel(1, 0, 0, 255);
  ExpectPixel(2, 0, 255, 0);
  ExpectPixel(3, 0, 0, 0);
}

TEST_F(LoadTIFFImageTest, FourRGBSamplesWithoutExtraSampleTypesHaveAlpha) {
  STIFFPage page;
  page.width = 2;
  page.samplesPerPixel = 4;
  page.photometric = PHOTOMETRIC_RGB;
  // No extraSamples are set, so the file never says what the fourth sample of each pixel is; the
  // reader must still take it as alpha.
  page.samples = {10, 20, 30, 40, 200, 150, 100, 50};
  ASSERT_TRUE(Read({page}));
  EXPECT_TRUE(image.HasAlpha());
  EXPECT_EQ(image.GetRed(0, 0), 10);
  EXPECT_EQ(image.GetGreen(0, 0), 20);
  EXPECT_EQ(image.GetBlue(1, 0), 100);
}

TEST_F(LoadTIFFImageTest, RowsStayTopDownAndPagesAreChosenByIndex) {
  STIFFPage first;
  first.height = 2;
  first.samples = {10, 90};
  STIFFPage second;
  second.height = 2;
  second.samples = {200, 201};
  ASSERT_TRUE(Read({first, second}));
  EXPECT_FALSE(image.HasAlpha());
  EXPECT_EQ(image.GetRed(0, 0), 10);
  EXPECT_EQ(image.GetRed(0, 1), 90);
  // The second read goes into the image the first one filled, so 200 also shows that a successful
  // read replaces the earlier content.
  ASSERT_TRUE(Read({first, second}, 1));
  EXPECT_EQ(image.GetRed(0, 0), 200);
}

TEST_F(LoadTIFFImageTest, ResolutionOptionsAreKept) {
  STIFFPage page;
  page.samples = {7};
  page.resolutionUnit = RESUNIT_CENTIMETER;
  page.resolution = 118.5f;
  ASSERT_TRUE(Read({page}));
  // The option uses wxImage's numbering, where centimetres are 2, and not the TIFF tag's own
  // value, which is 3.
  EXPECT_EQ(image.GetOption("ResolutionUnit"), "2");
  EXPECT_EQ(image.GetOption("ResolutionX"), "118.5");
  EXPECT_EQ(image.GetOption("ResolutionY"), "118.5");
  EXPECT_EQ(image.GetOption("Compression"), "1");
}

TEST_F(LoadTIFFImageTest, FailuresSayWhyAndLeaveTheImage) {
  STIFFPage page;
  page.samples = {7};
  // The file holds one page, so index 1 is the first one out of range.
  EXPECT_FALSE(Read({page}, 1));
  EXPECT_EQ(OnlyError(), "Invalid TIFF image index.");
  EXPECT_EQ(image.GetRed(0, 0), 1);

  log.lines.clear();
  EXPECT_FALSE(AppTools::LoadTIFFImage(image, folder / "missing.tif", true, 0));
  EXPECT_EQ(OnlyError(), "TIFF: Error loading image.");

  log.lines.clear();
  std::ofstream(folder / "garbage.tif") << "II* not a tiff at all";
  EXPECT_FALSE(AppTools::LoadTIFFImage(image, folder / "garbage.tif", true, 0));
  EXPECT_EQ(OnlyError(), "TIFF: Error loading image.");

  log.lines.clear();
  EXPECT_FALSE(AppTools::LoadTIFFImage(image, folder / "missing.tif", false, 0));
  EXPECT_TRUE(log.lines.empty()) << "not verbose";
  EXPECT_EQ(image.GetRed(0, 0), 1);
  EXPECT_EQ(image.GetWidth(), 1);
}

TEST_F(LoadTIFFImageTest, ARasterOfFourGigabytesIsRefusedBeforeAllocating) {
  // 65536 x 16384 x 4 bytes = 2^32; the strip is never decoded.
  STIFFPage page;
  page.width = 65536;
  page.height = 16384;
  // A two-byte strip keeps the file tiny although the header claims 2^30 pixels. Their 2^32 bytes
  // would wrap to 0 in a 32-bit product, so the size check has to work in wider arithmetic.
  page.rawStrip = std::vector<unsigned char>{0x81, 0x00};
  EXPECT_FALSE(Read({page}));
  EXPECT_EQ(OnlyError(), "TIFF: Image size is abnormally big.");
  EXPECT_EQ(image.GetWidth(), 1);
}

}  // namespace
