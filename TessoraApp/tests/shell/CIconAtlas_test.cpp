/*
 * Checks how 32-pixel icons are cut from AllIcons.png and recoloured, by comparing pixels. The
 * tests of real icons share one atlas, and Icon() turns its bitmaps into images so that single
 * channels can be read. The fixture keeps a test body from running without a display or a loaded
 * picture. The last two tests point an atlas of their own at a temporary folder, which leaves the
 * shared one untouched.
 */
#include "shell/CIconAtlas.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "support/gui.h"

namespace {

// The atlas the build copies beside the test program.
CIconAtlas& BuiltAtlas() {
  // Built on the first call, which SetUp makes only after EnsureGui has succeeded.
  static CIconAtlas atlas(CIconAtlas::GetProgramDirectory());
  return atlas;
}

wxImage Icon(int row, int column, bool greyed = false, bool hueShift = false, bool small = false) {
  return BuiltAtlas().GetIconBitmap(row, column, greyed, hueShift, small).ConvertToImage();
}

bool SamePixels(const wxImage& a, const wxImage& b) {
  // The loop indexes b with a's bounds, so the sizes must agree first.
  if (a.GetSize() != b.GetSize()) return false;
  for (int y = 0; y < a.GetHeight(); ++y) {
    for (int x = 0; x < a.GetWidth(); ++x) {
      // Colour counts even where alpha is 0, so two invisible pixels can still differ.
      if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
          a.GetBlue(x, y) != b.GetBlue(x, y) || a.GetAlpha(x, y) != b.GetAlpha(x, y)) {
        return false;
      }
    }
  }
  return true;
}

// Any alpha above 0 counts, so faint edge pixels weigh as much as solid ones. The image must have
// an alpha channel.
int OpaquePixels(const wxImage& image) {
  int count = 0;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) count += image.GetAlpha(x, y) > 0 ? 1 : 0;
  }
  return count;
}

class IconAtlasTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(BuiltAtlas().GetIconAtlas().IsOk()) << "AllIcons.png missing beside the tests";
  }
};

}  // namespace

TEST_F(IconAtlasTest, AtlasHoldsWholeCells) {
  const wxImage& atlas = BuiltAtlas().GetIconAtlas();
  EXPECT_EQ(atlas.GetWidth() % 32, 0);
  EXPECT_EQ(atlas.GetHeight() % 32, 0);
  EXPECT_TRUE(atlas.HasAlpha());
}

TEST_F(IconAtlasTest, MinusOneInRowOrColumnGivesTheFallbackCell) {
  const wxImage fallback = Icon(9, 5);
  // A blank fallback would match any other blank cell and prove nothing.
  ASSERT_GT(OpaquePixels(fallback), 0);
  EXPECT_TRUE(SamePixels(Icon(-1, 4), fallback));
  EXPECT_TRUE(SamePixels(Icon(3, -1), fallback));
  // Rules out a -1 that is merely clamped to 0.
  EXPECT_FALSE(SamePixels(Icon(-1, 4), Icon(0, 4)));
}

TEST_F(IconAtlasTest, CellIsCutAtColumnAndRowTimes32) {
  const wxImage& atlas = BuiltAtlas().GetIconAtlas();
  const wxImage icon = Icon(12, 3);
  ASSERT_EQ(icon.GetSize(), wxSize(32, 32));
  // Icon() takes the row first, wxRect the x offset: row 12, column 3 starts at x = 96, y = 384.
  EXPECT_TRUE(SamePixels(icon, atlas.GetSubImage(wxRect(3 * 32, 12 * 32, 32, 32))));
}

TEST_F(IconAtlasTest, GreyedUsesLuminanceWeights) {
  const wxImage colour = Icon(0, 7);  // the red stop sign
  const wxImage grey = Icon(0, 7, true);
  const int x = 6, y = 16;
  ASSERT_GT(colour.GetAlpha(x, y), 0);
  const double luminance =
      0.299 * colour.GetRed(x, y) + 0.587 * colour.GetGreen(x, y) + 0.114 * colour.GetBlue(x, y);
  // The tolerance admits rounding or truncation: pure red gives 76.245, stored as 76.
  EXPECT_NEAR(grey.GetRed(x, y), luminance, 1.0);
  EXPECT_EQ(grey.GetRed(x, y), grey.GetGreen(x, y));
  EXPECT_EQ(grey.GetRed(x, y), grey.GetBlue(x, y));
  EXPECT_EQ(grey.GetAlpha(x, y), colour.GetAlpha(x, y));
}

TEST_F(IconAtlasTest, HueShiftTurnsOrangeToBlueAndEnlarges) {
  const wxImage plain = Icon(6, 8);  // an orange plus
  const wxImage shifted = Icon(6, 8, false, true);
  ASSERT_EQ(shifted.GetSize(), wxSize(32, 32));
  EXPECT_GT(plain.GetRed(16, 16), plain.GetBlue(16, 16));
  EXPECT_LT(shifted.GetRed(16, 16), shifted.GetBlue(16, 16));
  // The bitmap stays 32 by 32, so the enlargement shows only as more covered pixels inside it.
  EXPECT_GT(OpaquePixels(shifted), OpaquePixels(plain));
}

TEST_F(IconAtlasTest, GreyedHueShiftedSmallIconIsGreyAnd16Pixels) {
  const wxImage icon = Icon(6, 8, true, true, true);
  ASSERT_EQ(icon.GetSize(), wxSize(16, 16));
  // An all-transparent icon could pass the grey check below unnoticed.
  ASSERT_GT(OpaquePixels(icon), 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(icon.GetRed(x, y), icon.GetGreen(x, y)) << x << "," << y;
      EXPECT_EQ(icon.GetRed(x, y), icon.GetBlue(x, y)) << x << "," << y;
    }
  }
}

TEST_F(IconAtlasTest, CellOutsideTheAtlasIsEmpty) {
  EXPECT_FALSE(BuiltAtlas().GetIconBitmap(200, 0, false, false, false).IsOk());
  // With every effect requested, an invalid sheet must still give an empty result.
  EXPECT_FALSE(CIconAtlas::IconFromAtlas(wxImage(), 0, 0, true, true, true).IsOk());
}

TEST_F(IconAtlasTest, MissingFileLeavesIconsEmptyAndIsRetried) {
  // The process id keeps test programs running in parallel out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tessora-atlas-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  CIconAtlas atlas(folder.string() + "/");
  EXPECT_FALSE(atlas.GetIconAtlas().IsOk());
  EXPECT_FALSE(atlas.GetIconBitmap(0, 0, false, false, false).IsOk());

  std::filesystem::copy_file(CIconAtlas::GetProgramDirectory() + "AllIcons.png",
                             folder / "AllIcons.png");
  // The same object failed twice above, so a failed load must not be remembered.
  EXPECT_TRUE(atlas.GetIconBitmap(0, 0, false, false, false).IsOk());
  std::filesystem::remove_all(folder);
}

TEST_F(IconAtlasTest, BrokenFileLeavesIconsEmpty) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tessora-broken-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "AllIcons.png") << "not a picture"; }
  // The inner braces have closed the stream, so the text is written out before the atlas reads it.
  CIconAtlas atlas(folder.string() + "/");
  EXPECT_FALSE(atlas.GetIconBitmap(0, 0, false, false, false).IsOk());
  // EXPECT, unlike ASSERT, lets a failed check still reach this clean-up.
  std::filesystem::remove_all(folder);
}
