/*
 * Checks which textures CViewportTextures uploads, and how it binds and applies them, by calling
 * Select and then asking OpenGL what state it left behind. The fixture needs a current GL context,
 * so it builds on the canvas test and creates the application before the textures made from it.
 * Texture 0 is a built-in checker; texture 2 is the user's image, which has to be uploaded again
 * after each new load.
 */
#include "viewport/CViewportTextures.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <vector>

#include "feature/CAppException.h"
#include "support/appwithworker.h"
#include "support/gltestcanvas.h"
#include "support/tifffiles.h"

namespace {

using NTZRAppTest::STIFFPage;

class ViewportTexturesTest : public NTZRAppTest::CGLCanvasTest {
 protected:
  void SetUp() override {
    CGLCanvasTest::SetUp();
    // The base set-up can skip the test; nothing is created then, and the resets in TearDown do
    // nothing on empty pointers.
    if (IsSkipped()) return;
    app = std::make_unique<NTZRAppTest::CAppWithWorker>();
    textures = std::make_unique<CViewportTextures>(**app);
  }
  void TearDown() override {
    // The textures were built from the application, so they go first, and both go before the
    // canvas is torn down.
    textures.reset();
    app.reset();
    CGLCanvasTest::TearDown();
  }
  // Level 0 of the bound 2D texture as RGBA bytes, with its size.
  std::vector<unsigned char> BoundTexels(int& width, int& height) {
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<unsigned char> texels(static_cast<size_t>(width) * height * 4);
    // Rows without padding fill exactly width * height * 4 bytes; an alignment of 8 left by other
    // code would pad rows of odd width past the buffer's end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!texels.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return texels;
  }
  int BoundName() {
    GLint name = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
  }
  int EnvironmentMode() {
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    return mode;
  }

  // libtiff's warnings reach the toolkit's log once its TIFF handler was
  // used, and the log's default target would show them in a modal box.
  NTZRAppTest::CCapturedLog quietLog;
  NTZRAppTest::CTempFolder folder;
  std::unique_ptr<NTZRAppTest::CAppWithWorker> app;
  std::unique_ptr<CViewportTextures> textures;
};

TEST_F(ViewportTexturesTest, CheckerIsUploadedAtItsFirstSelection) {
  EXPECT_FALSE(textures->IsBuilt(0));
  textures->Select(0, true);
  EXPECT_TRUE(textures->IsBuilt(0));
  EXPECT_EQ(BoundName(), 0);
  EXPECT_EQ(EnvironmentMode(), GL_MODULATE);
  EXPECT_EQ((*app)->GetIntByPath("Vars.Viewport.TextureID"), 0);
  int width = 0, height = 0;
  const std::vector<unsigned char> texels = BoundTexels(width, height);
  ASSERT_EQ(width, 512);
  ASSERT_EQ(height, 512);
  const auto red = [&](int x, int y) { return texels[4 * (static_cast<size_t>(y) * 512 + x)]; };
  // Three texels around the point where four squares meet: one step in x from (255, 255) changes
  // the shade, and one more step in y changes it back.
  EXPECT_EQ(red(255, 255), 100);
  EXPECT_EQ(red(256, 255), 255);
  EXPECT_EQ(red(256, 256), 100);
  EXPECT_THROW(textures->Select(3, false), CAppException);
}

TEST_F(ViewportTexturesTest, UserImageIsOpaqueReplacesWhenLitAndFollowsANewLoad) {
  textures->Select(2, false);
  EXPECT_EQ(BoundName(), 2);
  // Starts at -1 so that the 0 checked below must have come from OpenGL.
  int width = -1, height = -1;
  BoundTexels(width, height);
  EXPECT_EQ(width, 0) << "no user image yet: nothing defined";

  // Four RGB samples with a stored alpha of 40 and 50: an alpha channel.
  STIFFPage page;
  page.width = 2;
  page.samplesPerPixel = 4;
  page.photometric = PHOTOMETRIC_RGB;
  page.samples = {10, 20, 30, 40, 200, 150, 100, 50};
  NTZRAppTest::WriteTIFF(folder / "rgba.tif", {page});
  ASSERT_TRUE((*app)->LoadUserTexture(wxString::FromUTF8(folder / "rgba.tif")));
  ASSERT_TRUE((*app)->GetUserTextureImage().HasAlpha());
  // Loading changes only the application's image; the upload waits for the next Select.
  EXPECT_FALSE(textures->IsBuilt(2));
  textures->Select(2, true);
  // The flag alone does not decide the mode: with true the checker modulates but the user image
  // replaces.
  EXPECT_EQ(EnvironmentMode(), GL_REPLACE);
  GLint format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ(format, 4) << "four components";
  std::vector<unsigned char> texels = BoundTexels(width, height);
  ASSERT_EQ(width, 2);
  EXPECT_EQ(texels[0], 10);
  EXPECT_EQ(texels[3], 255) << "uploaded opaque";
  EXPECT_EQ(texels[7], 255);

  // Selecting the unchanged image once more leaves it built, so the next Select has to notice the
  // new load by itself.
  textures->Select(2, true);
  page.width = 4;
  NTZRAppTest::WriteTIFF(folder / "wider.tif", {page});
  ASSERT_TRUE((*app)->LoadUserTexture(wxString::FromUTF8(folder / "wider.tif")));
  textures->Select(2, false);
  EXPECT_EQ(EnvironmentMode(), GL_MODULATE);
  BoundTexels(width, height);
  EXPECT_EQ(width, 4);
}

}  // namespace
