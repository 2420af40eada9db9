/*
 * Checks the textures the application hands out: a generated checker, a grid image read from the
 * program folder, and a user image loaded from disk. The fixture builds a whole application and
 * registers the image handlers; each test then loads files and reads back pixels. A successful
 * user load must change the image, the values under Vars.UserTexture and the generation counter
 * together, and a failed one must leave them as they were. Rows are expected bottom first, so row
 * 0 of a loaded image is the last row of its file.
 */
#include <gtest/gtest.h>
#include <tiffio.h>
#include <wx/image.h>

#include <filesystem>
#include <fstream>

#include "shell/CApp.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "support/tifffiles.h"

namespace {

using NTZRAppTest::CAppWithWorker;
using NTZRAppTest::CCapturedLog;
using NTZRAppTest::CTempFolder;
using NTZRAppTest::STIFFPage;

class AppTexturesTest : public testing::Test {
 protected:
  // Skipping returns before the application is made, and gtest then leaves out the test body, so
  // no test reaches through a null app.
  void SetUp() override {
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "no display";
    app = std::make_unique<CAppWithWorker>();
    CApp::RegisterImageHandlers();
  }
  // The star unwraps the unique_ptr, and the arrow of the helper then leads to the application
  // itself.
  std::string VarsPath() { return (*app)->GetStringByPath("Vars.UserTexture.Path"); }
  int VarsWidth() { return (*app)->GetIntByPath("Vars.UserTexture.PixelWidth"); }

  // A 3 x 2 grey image with alpha, min-is-white: stored grey 0 and alpha 0
  // in the top-left pixel, 40 and 255 in the bottom-left one.
  std::string WriteGreyAlpha(const std::string& name) {
    STIFFPage page;
    page.width = 3;
    page.height = 2;
    page.samplesPerPixel = 2;
    page.photometric = PHOTOMETRIC_MINISWHITE;
    page.extraSamples = std::vector<std::uint16_t>{EXTRASAMPLE_UNASSALPHA};
    // Grey and alpha alternate, so a row of 3 pixels takes 6 values and the bottom row starts at
    // index 6 with 40, 255.
    page.samples = {0, 0, 9, 9, 9, 9, 40, 255, 9, 9, 9, 9};
    const std::string path = folder / name;
    NTZRAppTest::WriteTIFF(path, {page});
    return path;
  }

  // libtiff's warnings reach the toolkit's log once its TIFF handler was
  // used, and the log's default target would show them in a modal box.
  NTZRAppTest::CCapturedLog quietLog;
  // Members go in reverse order: the application first, while the folder and the log capture still
  // exist.
  CTempFolder folder;
  std::unique_ptr<CAppWithWorker> app;
};

TEST_F(AppTexturesTest, CheckerIsGrey100Where255IsCrossed) {
  const wxImage& checker = (*app)->GetDefaultTexture();
  ASSERT_EQ(checker.GetSize(), wxSize(512, 512));
  EXPECT_FALSE(checker.HasAlpha());
  // The samples lie around the 255/256 edge: grey is 100 where neither or both coordinates are
  // past it, and 255 where just one is.
  EXPECT_EQ(checker.GetRed(255, 255), 100);
  EXPECT_EQ(checker.GetGreen(256, 255), 255);
  EXPECT_EQ(checker.GetBlue(256, 256), 100);
  EXPECT_EQ(checker.GetRed(0, 511), 255);
  // The same address twice shows that the checker is kept, not built again for each call.
  EXPECT_EQ(&(*app)->GetDefaultTexture(), &checker);
}

TEST_F(AppTexturesTest, NumberedGridComesFromTheProgramFolderBottomRowFirst) {
  const wxImage& grid = (*app)->GetNumberedGridImage();
  ASSERT_TRUE(grid.IsOk()) << "numberedGrid.jpg beside the test program";
  wxImage file(wxString::FromUTF8(CIconAtlas::GetProgramDirectory() + "numberedGrid.jpg"));
  ASSERT_EQ(grid.GetSize(), file.GetSize());
  // Row 0 of the grid has to match the last row of the file. Column 512 needs an image at least
  // 513 pixels wide.
  const int last = file.GetHeight() - 1;
  for (int x : {0, 37, 512}) EXPECT_EQ(grid.GetRed(x, 0), file.GetRed(x, last)) << x;
}

TEST_F(AppTexturesTest, UserTiffIsReadByOurReaderMirroredAndRecorded) {
  const std::string path = WriteGreyAlpha("user.tif");
  const unsigned generation = (*app)->GetUserTextureGeneration();
  ASSERT_TRUE((*app)->LoadUserTexture(wxString::FromUTF8(path)));
  const wxImage& image = (*app)->GetUserTextureImage();
  ASSERT_EQ(image.GetSize(), wxSize(3, 2));
  // Bottom row first: the file's top-left pixel is now at (0, 1).
  EXPECT_EQ(image.GetRed(0, 1), 255);
  // The stored alpha is 0, yet the loaded pixel has to be opaque.
  EXPECT_EQ(image.GetAlpha(0, 1), 255);
  // Min-is-white turns the grey round: 255 - 40 = 215, just as the stored 0 above became 255.
  EXPECT_EQ(image.GetRed(0, 0), 215);
  EXPECT_EQ(VarsPath(), path);
  EXPECT_EQ(VarsWidth(), 3);
  EXPECT_EQ((*app)->GetIntByPath("Vars.UserTexture.PixelHeight"), 2);
  EXPECT_EQ((*app)->GetUserTextureGeneration(), generation + 1);
}

TEST_F(AppTexturesTest, TheCommandLoadsAtOnceWithBackslashesAsSlashes) {
  app->AddCommand(7, "TZRID_CMD_LOAD_USER_TEXTURE", NTZR::NewVal(std::string()));
  std::filesystem::create_directory(folder / "sub");
  WriteGreyAlpha("sub/grey.tif");
  // On a POSIX file system a backslash is an ordinary character of a name, so this file is found
  // only if the command turns it into a slash.
  const NTZR::CRef path = NTZR::NewVal(folder / "sub\\grey.tif");
  const CCommandRequest request = (*app)->ExecuteCommand(7, *path, false, 0, false);
  EXPECT_FALSE(request.workerResult.valid()) << "acts at once";
  EXPECT_EQ(VarsPath(), folder / "sub/grey.tif");
  EXPECT_EQ((*app)->GetUserTextureImage().GetSize(), wxSize(3, 2));
}

TEST_F(AppTexturesTest, UpperCaseTifGoesThroughTheToolkitsTIFFHandler) {
  const std::string toolkits = folder / "grey.TIF";
  std::filesystem::copy_file(WriteGreyAlpha("grey.tif"), toolkits);
  CCapturedLog log;
  // Taking the handler out shows which reader serves ".TIF": the load fails without it and works
  // once the handlers are registered again.
  wxImage::RemoveHandler("TIFF file");
  EXPECT_FALSE((*app)->LoadUserTexture(wxString::FromUTF8(toolkits))) << "no TIFF handler";
  CApp::RegisterImageHandlers();
  ASSERT_TRUE((*app)->LoadUserTexture(wxString::FromUTF8(toolkits)));
  EXPECT_EQ((*app)->GetUserTextureImage().GetSize(), wxSize(3, 2));
  EXPECT_EQ(VarsPath(), toolkits);

  // Only the exact lower-case extension goes to our TIFF reader: a PNG so
  // named fails there, and loads under any other name.
  wxImage png(2, 2);
  // The explicit type makes wx write PNG bytes whatever the extension says.
  ASSERT_TRUE(png.SaveFile(wxString::FromUTF8(folder / "png.TIF"), wxBITMAP_TYPE_PNG));
  std::filesystem::copy_file(folder / "png.TIF", folder / "png.tif");
  // Drops the earlier messages, so that the last line checked below comes from this load.
  log.lines.clear();
  EXPECT_FALSE((*app)->LoadUserTexture(wxString::FromUTF8(folder / "png.tif")));
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.back().text, "TIFF: Error loading image.") << log.lines[0].text;
  EXPECT_TRUE((*app)->LoadUserTexture(wxString::FromUTF8(folder / "png.TIF")));
  EXPECT_EQ((*app)->GetUserTextureImage().GetSize(), wxSize(2, 2));
}

TEST_F(AppTexturesTest, UnreadableFilesLeaveTheTextureAndSayWhy) {
  ASSERT_TRUE((*app)->LoadUserTexture(wxString::FromUTF8(WriteGreyAlpha("good.tif"))));
  const unsigned generation = (*app)->GetUserTextureGeneration();
  const std::string before = VarsPath();
  std::ofstream(folder / "broken.png") << "not a png";
  STIFFPage huge;
  // 65536 x 16384 is 2^30 pixels, claimed by a file that holds a strip of two bytes; the refusal
  // has to come from the size.
  huge.width = 65536;
  huge.height = 16384;
  huge.rawStrip = std::vector<unsigned char>{0x81, 0x00};
  NTZRAppTest::WriteTIFF(folder / "huge.tif", {huge});

  struct SCase {
    std::string file;
    std::string message;
  };
  for (const SCase& bad : {SCase{"missing.tif", "TIFF: Error loading image."},
                           SCase{"huge.tif", "TIFF: Image size is abnormally big."},
                           SCase{"missing.png", "can't open file"}, SCase{"broken.png", "image"}}) {
    // A new capture for each case keeps the message of one file from satisfying the next.
    CCapturedLog log;
    EXPECT_FALSE((*app)->LoadUserTexture(wxString::FromUTF8(folder / bad.file))) << bad.file;
    bool said = false;
    for (const auto& line : log.lines) said |= line.text.find(bad.message) != std::string::npos;
    EXPECT_TRUE(said) << bad.file << ": " << (log.lines.empty() ? "" : log.lines[0].text);
    EXPECT_EQ((*app)->GetUserTextureImage().GetSize(), wxSize(3, 2)) << bad.file;
    EXPECT_EQ(VarsPath(), before) << bad.file;
    EXPECT_EQ((*app)->GetUserTextureGeneration(), generation) << bad.file;
  }
  EXPECT_FALSE((*app)->LoadUserTexture(""));
}

}  // namespace
