/*
 * Checks the growing array CVBO and the primitive set CDispPrimSet, which is filled through
 * several such arrays. The first tests draw nothing and look at capacity, version numbers, the
 * vertices of a UV box and the exception for an invalid kind. The drawing tests fill a set, call
 * Display with a flag word, a colour row and a label row, and then read pixels back from the GL
 * canvas. The storage tests repeat one drawing for each way of handing arrays to GL and watch a
 * static upload counter, so they compare differences and not absolute counts.
 */
#include "feature/CDispPrimSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feature/CAppException.h"
#include "support/gltestcanvas.h"
#include "support/recordinghost.h"

namespace {

using NTZRAppTest::CGLCanvasTest;

TEST(CVBOTest, GrowsToThreeHalvesPlusOneAndNeverShrinks) {
  CVBO<float> array;
  array.Resize(10, 1.0f);
  // 10 * 3 / 2 + 1 = 16.
  EXPECT_EQ(array.GetCapacity(), 16u);
  for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(std::as_const(array)[i], 1.0f) << i;

  array.Resize(5, 2.0f);
  EXPECT_EQ(array.GetSize(), 5u);
  EXPECT_EQ(array.GetCapacity(), 16u);
  for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(std::as_const(array)[i], 1.0f) << i;

  // Elements 5 to 9 were in use before the shrink. They must come back as 3.0 and not as the old
  // 1.0, so growth fills everything past the current size.
  array.Resize(17, 3.0f);
  // The new capacity comes from the requested size: 17 * 3 / 2 is 25 in integers, plus 1 gives 26.
  // Starting from the old capacity of 16 would give 25.
  EXPECT_EQ(array.GetCapacity(), 26u);
  for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(std::as_const(array)[i], 1.0f) << i;
  for (unsigned i = 5; i < 17; ++i) EXPECT_EQ(std::as_const(array)[i], 3.0f) << i;
}

TEST(CVBOTest, EveryWriteMovesTheVersionAndReadsDoNot) {
  CVBO<unsigned> array;
  array.Resize(3);
  // The read below goes through as_const to pick the const operator[]. The non-const one hands out
  // a writable reference and therefore has to count as a write.
  std::uint64_t version = array.GetVersion();
  (void)std::as_const(array)[1];
  EXPECT_EQ(array.GetVersion(), version);
  array[1] = 7;
  EXPECT_GT(array.GetVersion(), version);
  version = array.GetVersion();
  CVBO<unsigned> copy(array);
  copy = array;
  EXPECT_EQ(std::as_const(copy)[1], 7u);
  array.PushBack(1);
  EXPECT_GT(array.GetVersion(), version);
}

struct SBoxCase {
  const char* name;
  int kind;
  int expectedKind;
  unsigned expectedCount;
  std::vector<float> expectedUV;
};

class SetBox2DTest : public testing::TestWithParam<SBoxCase> {};

TEST_P(SetBox2DTest, FillsTheUVPositionsOfTheKind) {
  const SBoxCase& box = GetParam();
  CDispPrimSet set;
  set.GetPositions3D().AddVertex({9, 9, 9});
  // A 2D point is stored as three floats with 0 as the third, hence {5, 5, 0} in the unchanged
  // case.
  set.GetPositionsUV().AddPoint2D(5, 5);
  set.SetPrimitives(3, 7, 1);
  set.SetBox2D(box.kind, NTZR::CBox2D(0, 1, 2, 4));
  EXPECT_EQ(set.GetKind(), box.expectedKind);
  EXPECT_EQ(set.GetCount(), box.expectedCount);
  // Kinds 1 and 2 put the slot back to 0, while kind 3 leaves the slot, the count and the UV
  // positions as they were.
  EXPECT_EQ(set.GetSlot(), box.kind == 3 ? 7 : 0);
  const CVBO<float>& uv = std::as_const(set).GetPositionsUV();
  EXPECT_EQ(std::vector<float>(uv.begin(), uv.end()), box.expectedUV);
  EXPECT_EQ(std::as_const(set).GetPositions3D().GetSize(), 3u);
}

// The box spans u from 0 to 1 and v from 2 to 4. Its outline is 4 lines of 2 vertices, so 24
// floats; filled, it is 2 triangles of 3 vertices, so 18 floats.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SetBox2DTest,
    testing::Values(SBoxCase{"Outline", 2, 2, 4, {0, 2, 0, 1, 2, 0, 1, 2, 0, 1, 4, 0,
                                                  1, 4, 0, 0, 4, 0, 0, 4, 0, 0, 2, 0}},
                    SBoxCase{
                        "Filled", 1, 1, 2, {0, 2, 0, 1, 2, 0, 1, 4, 0, 0, 2, 0, 1, 4, 0, 0, 4, 0}},
                    SBoxCase{"PointsUnchanged", 3, 3, 1, {5, 5, 0}}),
    [](const testing::TestParamInfo<SBoxCase>& info) { return std::string(info.param.name); });

TEST(CDispPrimSetTest, KindOutsideOneToThreeThrowsFromValenceAndDisplay) {
  // A fresh set has kind 0, which is as invalid as the 4 set further down.
  CDispPrimSet set;
  EXPECT_THROW(set.Valence(), CAppException);
  try {
    set.Display(0x8, 0, 0);
    FAIL() << "Display of kind 0 drew";
  } catch (const CAppException& error) {
    EXPECT_EQ(error.GetSource(), "CDispPrimSet");
    EXPECT_NE(error.GetFunction().find("CDispPrimSet::Display"), std::string::npos);
  }
  set.SetPrimitives(4, 0, 0);
  EXPECT_THROW(set.Display(0, 0, 0), CAppException);
}

// Height of the centre of pixel row `row` of the test canvas.
double RowCentre(int row) { return (row + 0.5) / 64.0; }

// Four horizontal lines across the canvas, on pixel rows 8, 24, 40 and 56.
CDispPrimSet FourLines() {
  CDispPrimSet set;
  for (int i = 0; i < 4; ++i) {
    set.GetPositions3D().AddVertex({0.0, RowCentre(8 + 16 * i), 0.0});
    set.GetPositions3D().AddVertex({1.0, RowCentre(8 + 16 * i), 0.0});
  }
  // Kind 2 takes two vertices per primitive, so the eight vertices above make four lines.
  set.SetPrimitives(2, 0, 4);
  return set;
}

using CDispPrimSetDrawTest = CGLCanvasTest;

// Flag 0x10 draws the labels without the lines, otherwise the first count of lit pixels could not
// be 0. A label row that does not fit or does not exist is skipped, and Display still returns
// true.
TEST_F(CDispPrimSetDrawTest, LabelsDrawOnlyWhenTheRowHoldsOneLabelPerPrimitive) {
  CDispPrimSet set = FourLines();
  set.GetLabelRows().push_back({"7", "8", "9"});
  EXPECT_TRUE(set.Display(0x10, 0, 0));
  EXPECT_EQ(CountLitPixels(), 0) << "3 labels on 4 lines";

  set.GetLabelRows()[0].push_back("10");
  EXPECT_TRUE(set.Display(0x10, 0, 0));
  EXPECT_GT(CountLitPixels(), 0) << "4 labels on 4 lines";

  ClearToBlack();
  EXPECT_TRUE(set.Display(0x10, 0, 1)) << "no label row 1";
  EXPECT_EQ(CountLitPixels(), 0);
}

TEST_F(CDispPrimSetDrawTest, TrianglesTakeTheColourRowAndTheUVPositionsWithBitTwo) {
  CDispPrimSet set;
  set.SetBox2D(1, NTZR::CBox2D(0.5, 1, 0, 1));                                 // right half in UV
  // With all six vertices in one point the 3D positions cover no area, so a coloured pixel proves
  // that the UV positions were used.
  for (int i = 0; i < 6; ++i) set.GetPositions3D().AddVertex({0.25, 0.5, 0});  // degenerate in 3D
  set.GetColourRows().emplace_back();
  set.GetColourRows()[0].Resize(6, 0xFF2080C0u);  // bytes C0 80 20 FF: R, G, B, A in memory
  EXPECT_TRUE(set.Display(0x2, 0, 0));
  const auto right = ReadPixel(48, 32);
  EXPECT_EQ(right[0], 0xC0);
  EXPECT_EQ(right[1], 0x80);
  EXPECT_EQ(right[2], 0x20);
  EXPECT_EQ(ReadPixel(16, 32)[0], 0) << "left half stays clear";

  ClearToBlack();
  EXPECT_TRUE(set.Display(0x2, 5, 0)) << "a missing colour row draws uncoloured";
  // Uncoloured means white: green is 255 here, where the colour row gave 0x80.
  EXPECT_EQ(ReadPixel(48, 32)[1], 255);
}

TEST_F(CDispPrimSetDrawTest, ACountPastTheArraysDrawsNothingAndSaysSoOnce) {
  NTZRAppTest::CRecordingHost host;
  CDispPrimSet set;
  set.SetBox2D(1, NTZR::CBox2D(0, 1, 0, 1));
  // Both position arrays now hold six vertices, so the call with flag 0 and the one with 0x2 each
  // meet an array that is too short.
  set.GetPositions3D() = set.GetPositionsUV();
  set.SetPrimitives(1, 0, 3);  // the arrays hold two triangles
  EXPECT_FALSE(set.Display(0, 0, 0));
  EXPECT_FALSE(set.Display(0x2, 0, 0));
  EXPECT_EQ(CountLitPixels(), 0);
  // Two refused calls with the same cause leave one line. The later short colours and short
  // normals add one each, which makes 3 at the end.
  ASSERT_EQ(host.errorLines.size(), 1u);
  EXPECT_NE(host.errorLines[0].find("3 primitives need 9 vertices"), std::string::npos);

  // Short colour and normal arrays count too.
  set.SetPrimitives(1, 0, 2);
  set.GetColourRows().emplace_back();
  // Two triangles need six colours, one per vertex.
  set.GetColourRows()[0].Resize(5, 0xFFFFFFFFu);
  EXPECT_FALSE(set.Display(0, 0, 0));
  EXPECT_TRUE(set.Display(0, 1, 0)) << "row 1 does not exist: no colours";
  set.GetNormals().Resize(3, 0.0f);
  EXPECT_FALSE(set.Display(0, 1, 0));
  EXPECT_EQ(host.errorLines.size(), 3u);
}

// Each way of handing the arrays to GL draws what they hold now; buffer
// objects are uploaded only after a change (a copy has buffers of its own),
// client arrays are never uploaded.
struct SStorageCase {
  const char* name;
  EVertexArrayStorage storage;
  std::uint64_t uploadsPerChange;
};

class CDispPrimSetStorageTest : public CGLCanvasTest,
                                public testing::WithParamInterface<SStorageCase> {
 protected:
  void SetUp() override {
    CGLCanvasTest::SetUp();
    SetVertexArrayStorage(GetParam().storage);
  }
  void TearDown() override {
    // The storage choice is made by a free function and outlasts the fixture, so it is put back
    // for the tests that follow.
    SetVertexArrayStorage(EVertexArrayStorage::Auto);
    CGLCanvasTest::TearDown();
  }
};

TEST_P(CDispPrimSetStorageTest, DrawsTheArraysAsTheyAreAndUploadsOnlyAfterAChange) {
  const std::uint64_t step = GetParam().uploadsPerChange;
  CDispPrimSet set = FourLines();
  const std::uint64_t before = CVBO<float>::GetUploadCount();
  set.Display(0, 0, 0);
  EXPECT_EQ(CVBO<float>::GetUploadCount(), before + step);
  set.Display(0, 0, 0);
  EXPECT_EQ(CVBO<float>::GetUploadCount(), before + step);
  EXPECT_EQ(ReadPixel(32, 8)[0], 255) << "first line";

  ClearToBlack();
  // Positions are x, y, z triples, so elements 1 and 4 are the heights of the first line's two
  // ends. The two writes together cost one upload at the next Display.
  set.GetPositions3D()[1] = static_cast<float>(RowCentre(32));  // first line moves to row 32
  set.GetPositions3D()[4] = static_cast<float>(RowCentre(32));
  set.Display(0, 0, 0);
  EXPECT_EQ(CVBO<float>::GetUploadCount(), before + 2 * step);
  EXPECT_EQ(ReadPixel(32, 8)[0], 0);
  EXPECT_EQ(ReadPixel(32, 32)[0], 255);

  CDispPrimSet copy(set);
  ClearToBlack();
  copy.Display(0, 0, 0);
  EXPECT_EQ(CVBO<float>::GetUploadCount(), before + 3 * step);
  EXPECT_EQ(ReadPixel(32, 32)[0], 255);
}

INSTANTIATE_TEST_SUITE_P(
    Storages, CDispPrimSetStorageTest,
    testing::Values(SStorageCase{"BufferObjects", EVertexArrayStorage::BufferObjects, 1},
                    SStorageCase{"ClientArrays", EVertexArrayStorage::ClientArrays, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VertexArrayStorageTest, RenderersOnTheCpuAreTold) {
  EXPECT_TRUE(IsSoftwareRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(IsSoftwareRenderer("softpipe"));
  EXPECT_TRUE(IsSoftwareRenderer("Software Rasterizer"));
  EXPECT_FALSE(IsSoftwareRenderer("NVIDIA GeForce RTX 3060/PCIe/SSE2"));
  // This name contains LLVM although the renderer is a graphics card, so a search for "LLVM" alone
  // would answer wrongly. A null name counts as not software.
  EXPECT_FALSE(IsSoftwareRenderer("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)"));
  EXPECT_FALSE(IsSoftwareRenderer(nullptr));
}

}  // namespace
