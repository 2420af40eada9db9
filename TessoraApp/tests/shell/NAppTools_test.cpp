/*
 * Checks the AppTools path helpers by passing strings and comparing the returned ones: numbering a
 * new version, adding the save suffix, finding the extension and tidying a path typed by a user.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/NAppTools.h"

namespace {

struct SVersionCase {
  std::string path;
  std::string extension;
  std::string expected;
};

// Three digits right before the extension are counted up, and 999 grows to 1000. With fewer, as in
// "x09", 001 is appended instead. The very short "a.b" comes back unchanged.
TEST(NAppToolsTest, NewVersionCountsTheLastThreeDigitsOrStartsAtOne) {
  const SVersionCase cases[] = {
      {"scene_009.fbx", "fbx", "scene_010.fbx"},
      {"scene_999.obj", "obj", "scene_1000.obj"},
      {"ab.obj", "obj", "ab001.obj"},
      {"scene_x09.obj", "obj", "scene_x09001.obj"},
      {"a.b", "b", "a.b"},
      {"/m/model_uv.obj", "obj", "/m/model_uv001.obj"},
      {"/m/model_007.obj", "obj", "/m/model_008.obj"},
      // The real extension, not four characters, is cut.
      {"/m/scene_041.gltf", "gltf", "/m/scene_042.gltf"},
  };
  for (const SVersionCase& c : cases) {
    EXPECT_EQ(AppTools::MakeNewVersionPath(c.path, c.extension), c.expected) << c.path;
  }
}

// A dot in a folder name, as in "/m.v2/mesh", or at the start of a file name does not begin an
// extension. The extension's case is kept.
TEST(NAppToolsTest, SavePathAddsTheSuffixOnceBeforeTheRealExtension) {
  EXPECT_EQ(AppTools::MakeSavePath("/m/model.obj", "_uv"), "/m/model_uv.obj");
  EXPECT_EQ(AppTools::MakeSavePath("/m/model_uv.obj", "_uv"), "/m/model_uv.obj");
  EXPECT_EQ(AppTools::MakeSavePath("/m/model.obj", ""), "/m/model.obj");
  EXPECT_EQ(AppTools::MakeSavePath("/m/scene.gltf", "_uv"), "/m/scene_uv.gltf");
  EXPECT_EQ(AppTools::MakeSavePath("/m.v2/mesh", "_uv"), "/m.v2/mesh_uv");
  EXPECT_EQ(AppTools::GetFileExtension("/m.v2/mesh"), "");
  EXPECT_EQ(AppTools::GetFileExtension("/m/.hidden"), "");
  EXPECT_EQ(AppTools::GetFileExtension("/m/a.FBX"), "FBX");
}

TEST(NAppToolsTest, UserPathsLoseQuotesAndBlanksAndUseForwardSlashes) {
  EXPECT_EQ(AppTools::CleanUserPath("\"C:\\m\\model.obj\""), "C:/m/model.obj");
  EXPECT_EQ(AppTools::CleanUserPath("  \"C:\\my files\\model.obj\" \n"), "C:/my files/model.obj");
  // Blanks inside the quotes go as well, so nothing remains.
  EXPECT_EQ(AppTools::CleanUserPath(" \" \" "), "");
}

}  // namespace
