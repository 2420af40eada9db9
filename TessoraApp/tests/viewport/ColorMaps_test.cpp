/*
 * Checks the viewport's colour maps, from the ramps that turn one number into a colour up to whole
 * islands coloured corner by corner. The functions under test find their settings in the tree of
 * the recording host, so a test first writes settings there, then asks for a range or a context,
 * and passes the context to ComputeCornerColors with an island and a list of its triangles. A
 * context is a snapshot: one made before a range setting changes keeps its old scale and offset.
 * Expected colours are worked out again from the mesh's own values, so most mesh tests compare
 * packed words for equality.
 */
#include "viewport/ColorMaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/ntaskresult.h"
#include "io/ctaskimportexport.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "shell/CAppPrefs.h"
#include "shell/CAppVars.h"
#include "support/recordinghost.h"
#include "testsupport/meshfolder.h"
#include "testsupport/thrownmessage.h"
#include "value/ctransform2.h"

// Lets a failed comparison print the channels. They are cast to int because unsigned char would be
// written as a character. It stands outside the unnamed namespace so that argument-dependent
// lookup finds it from inside the test library.
std::ostream& operator<<(std::ostream& out, const CColour& c) {
  return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

namespace {

using NTZR::CRef;
using NTZR::CVal;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using Ramp = CColour (*)(float);

// One input and its exact colour; the ramp's name serves only to label the case when it is
// printed.
struct SRampCase {
  const char* ramp;
  Ramp colour;
  float value;
  CColour expected;
};

std::ostream& operator<<(std::ostream& out, const SRampCase& c) {
  return out << c.ramp << "(" << c.value << ")";
}

class RampTest : public testing::TestWithParam<SRampCase> {};

TEST_P(RampTest, ColoursTheValue) {
  EXPECT_EQ(GetParam().colour(GetParam().value), GetParam().expected);
}

// The density ramp is a chain of straight pieces with grey at 1: red climbs to 128 by 0.5, green
// to 128 by 1 and to 255 by 2, then red goes on to 255 at 4. At 3, halfway along the last piece,
// red is 128 + 127 / 2, cut to 191. The texel case at 1.00005 pins the colour just above neutral,
// which differs from neutral by one step in red and green.
INSTANTIATE_TEST_SUITE_P(
    DomainValues, RampTest,
    testing::Values(SRampCase{"density", DensityRampColor, 0.0f, {0, 0, 128}},
                    SRampCase{"density", DensityRampColor, 0.25f, {64, 0, 128}},
                    SRampCase{"density", DensityRampColor, 0.5f, {128, 0, 128}},
                    SRampCase{"density", DensityRampColor, 0.75f, {128, 64, 128}},
                    SRampCase{"density", DensityRampColor, 1.0f, {128, 128, 128}},
                    SRampCase{"density", DensityRampColor, 1.5f, {128, 191, 128}},
                    SRampCase{"density", DensityRampColor, 2.0f, {128, 255, 128}},
                    SRampCase{"density", DensityRampColor, 3.0f, {191, 255, 128}},
                    SRampCase{"density", DensityRampColor, 4.0f, {255, 255, 128}},
                    SRampCase{"grey", GreyRampColor, 0.0f, {128, 128, 128}},
                    SRampCase{"grey", GreyRampColor, 0.5f, {64, 64, 64}},
                    SRampCase{"grey", GreyRampColor, 1.0f, {0, 0, 0}},
                    SRampCase{"signed", SignedRampColor, -1.0f, {0, 254, 0}},
                    SRampCase{"signed", SignedRampColor, -0.5f, {64, 190, 64}},
                    SRampCase{"signed", SignedRampColor, 0.0f, {127, 127, 127}},
                    SRampCase{"signed", SignedRampColor, 0.5f, {190, 64, 64}},
                    SRampCase{"signed", SignedRampColor, 1.0f, {254, 0, 0}},
                    SRampCase{"texel", TexelDensityRampColor, 1.0f, {120, 130, 120}},
                    SRampCase{"texel", TexelDensityRampColor, 0.0f, {196, 6, 6}},
                    SRampCase{"texel", TexelDensityRampColor, 2.0f, {6, 92, 196}},
                    SRampCase{"texel", TexelDensityRampColor, -1.0f, {30, 32, 30}},
                    SRampCase{"texel", TexelDensityRampColor, 1.00005f, {119, 129, 120}}));

// Past the domain the channels stay at the ramp's end instead of keeping the
// low 8 bits (density 5 used to show red 62).
INSTANTIATE_TEST_SUITE_P(
    PastTheDomain, RampTest,
    testing::Values(SRampCase{"density", DensityRampColor, 5.0f, {255, 255, 128}},
                    SRampCase{"density", DensityRampColor, 100.0f, {255, 255, 128}},
                    SRampCase{"density", DensityRampColor, -1.0f, {0, 0, 128}},
                    SRampCase{"grey", GreyRampColor, 2.0f, {0, 0, 0}},
                    SRampCase{"grey", GreyRampColor, -1.0f, {255, 255, 255}},
                    SRampCase{"signed", SignedRampColor, -3.0f, {0, 255, 0}},
                    SRampCase{"signed", SignedRampColor, 3.0f, {255, 0, 0}},
                    SRampCase{"texel", TexelDensityRampColor, 50.0f, {6, 92, 196}},
                    SRampCase{"density", DensityRampColor, INFINITY, {255, 255, 128}},
                    SRampCase{"grey", GreyRampColor, -INFINITY, {255, 255, 255}}));

// A value that is not a number shows as the ramp's neutral value would.
INSTANTIATE_TEST_SUITE_P(
    NotANumber, RampTest,
    testing::Values(SRampCase{"density", DensityRampColor, kNaN, {128, 128, 128}},
                    SRampCase{"grey", GreyRampColor, kNaN, {128, 128, 128}},
                    SRampCase{"signed", SignedRampColor, kNaN, {127, 127, 127}},
                    SRampCase{"texel", TexelDensityRampColor, kNaN, {120, 130, 120}}));

// Packs through the same function as the code under test, so the expected words do not depend on
// the byte order of a packed colour.
unsigned Word(unsigned char r, unsigned char g, unsigned char b) {
  return PackColour(CColour(r, g, b));
}

// The settings of a running program (default preferences and state) and a
// library whose document is a shared mesh, behind a host that records the
// error log.
class ColorMapsTest : public testing::Test {
 protected:
  void SetUp() override {
    CVal& root = *host.root;
    // Entries of these names are taken out first, so that the tests see only the default objects
    // added below.
    for (const char* name : {"Lib", "Prefs", "Vars"}) root.Remove(name);
    root.Add("Lib", CRef(new NTZR::CTessora()));
    root.Add("Prefs", CRef(new CAppPrefs()));
    root.Add("Vars", CRef(new CAppVars()));
  }

  CVal& Tree() { return *host.root; }
  // The cast to a reference throws if the node is of another type, so a wrong set-up cannot go on
  // with a null library.
  NTZR::CTessora& Lib() { return dynamic_cast<NTZR::CTessora&>(*Tree().GetNodeForWrite("Lib")); }
  NTZR::CMultiMeshUV& Mesh() { return Lib().GetMesh(); }

  // Suzanne with her UV islands (head and two eyes cut along seams).
  void ImportSuzanne() {
    CRef params = NTZR::NewValOfType(CVal::TYPE_TABLE);
    params->Add("File.Path", NTZR::NewVal(NTZRTest::MeshPath("suzanne_uv.obj")));
    params->Add("File.XYZUVW", NTZR::NewVal(true));
    NTZR::CDataRepport report;
    const CRef result = Lib().Do(CRef(new NTZR::CTaskImport(params)), report);
    // A failed import is reported in the returned value, whose text is then printed with the
    // failure.
    ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << result->ToString();
    // Other tests use island 1 or compare islands with each other, so a single island would not
    // do.
    ASSERT_GT(Mesh().GetIslandsNB(), 1u);
  }

  // Writes through a reference into the stored setting, so the next range or context that is made
  // reads the new mode.
  void SetRangeMode(int mode) { Tree().GetIntRefByPath("Prefs.UI.TexelDensity.RangeMode") = mode; }

  // Every listed triangle's three corners, in list order.
  static std::vector<unsigned> Colour(const SColorMapContext& context, const NTZR::CSubMesh& island,
                                      const std::vector<unsigned>& tris) {
    CVBO<unsigned> row;
    ComputeCornerColors(context, island, tris, row);
    // The function sizes the row itself, three words to a triangle: corner c of the triangle at
    // list position k is word 3 * k + c.
    EXPECT_EQ(row.GetSize(), 3 * tris.size());
    // Reading through a const reference limits the access to the buffer's const members.
    const CVBO<unsigned>& read = row;
    return std::vector<unsigned>(read.Data(), read.Data() + read.GetSize());
  }

  // The indices count within the island, from 0 to GetTrisNB() - 1; they are not the mesh-wide IDs
  // that GetID returns.
  static std::vector<unsigned> AllTris(const NTZR::CSubMesh& island) {
    std::vector<unsigned> tris(island.GetTrisNB());
    for (unsigned k = 0; k < tris.size(); ++k) tris[k] = k;
    return tris;
  }

  // The test library makes a new fixture for each test, so the settings and log lines of one test
  // do not reach the next.
  NTZRAppTest::CRecordingHost host;
};

TEST_F(ColorMapsTest, RangesComeFromTheMeshTheMapsAndTheTexelDensitySettings) {
  TESSORA_REQUIRE_MESH_FOLDER();
  ImportSuzanne();
  const double sMax = Mesh().GetDoubleByPath("SMax"), sMin = Mesh().GetDoubleByPath("SMin");
  ASSERT_GT(sMax, sMin);
  // The stretch map's range: every triangle's stretch over its island's.
  double relativeMax = -1e300, relativeMin = 1e300;
  for (std::uint32_t i = 0; i < Mesh().GetIslandsNB(); ++i) {
    const NTZR::CSubMesh& island = Mesh().GetIsland(i);
    // The island's average linear scale from 3D to UV. Dividing by it leaves only the distortion
    // within the island: with a UV area of 4 for a 3D area of 1 the ratio is 2, and a triangle
    // stretched by 3 counts as 1.5.
    const double ratio =
        std::sqrt(island.GetDoubleByPath("AreaUV") / island.GetDoubleByPath("Area3D"));
    for (const double stretch : island.GetDoublesByPath("TrisS")) {
      relativeMax = std::max(relativeMax, stretch / ratio);
      relativeMin = std::min(relativeMin, stretch / ratio);
    }
  }
  // Neutral must lie strictly inside the range; otherwise an undistorted mesh would make the
  // comparison below prove little.
  ASSERT_GT(relativeMax, 1.0);
  ASSERT_LT(relativeMin, 1.0);
  Tree().GetDoubleRefByPath("Vars.TexelDensity") = 3.0;
  Tree().GetDoubleRefByPath("Prefs.UI.TexelDensity.UserMax") = 700.0;
  Tree().GetDoubleRefByPath("Prefs.UI.TexelDensity.UserMin") = 20.0;
  Tree().GetIntRefByPath("Prefs.PackOptions.MapResolution") = 512;
  // The box spans 0 to 2 in its first direction, which gives the tile width of 2 that the expected
  // values divide by.
  Mesh().GetBox3dRefByPath("RootGroup.TopoStable.Box") = NTZR::CBox3D(0, 2, 0, 1, 0, 1);

  struct SCase {
    int id;
    int rangeMode;
    double max, min;
  };
  // A value that none of the expected ranges contains, so finding it again shows that nothing was
  // written.
  const double kUntouched = -7.0;
  // Maps 0, 6 and 7 have no range and leave the arguments alone. Map 3 depends on the mode: 0
  // takes the user's bounds; 1 takes 0 up to twice the target, here 512 * 3 / 2 = 768 pixels per
  // unit, so up to 1536; 2 takes the mesh's own extremes in the same unit. Twice the target puts
  // the target itself in the middle of the ramp.
  for (const SCase& c : {SCase{0, 0, kUntouched, kUntouched}, SCase{6, 0, kUntouched, kUntouched},
                         SCase{7, 0, kUntouched, kUntouched}, SCase{1, 0, relativeMax, relativeMin},
                         SCase{2, 0, 4.0, 0.1}, SCase{4, 0, 1.0, 0.0}, SCase{5, 0, 1.0, -1.0},
                         SCase{3, 0, 700.0, 20.0}, SCase{3, 1, 512 * 3.0 / 2 * 2, 0.0},
                         SCase{3, 2, sMax * 512 / 2, sMin * 512 / 2}}) {
    SetRangeMode(c.rangeMode);
    double max = kUntouched, min = kUntouched;
    GetColorMapRange(c.id, max, min);
    EXPECT_DOUBLE_EQ(max, c.max) << "map " << c.id << " range mode " << c.rangeMode;
    EXPECT_DOUBLE_EQ(min, c.min) << "map " << c.id << " range mode " << c.rangeMode;
  }
  // Every mode used above is a known one, so nothing may be logged.
  EXPECT_TRUE(host.errorLines.empty());
}

TEST_F(ColorMapsTest, AnUnknownRangeModeIsLoggedAndLeavesTheRange) {
  SetRangeMode(3);
  double max = 5.0, min = 4.0;
  GetColorMapRange(3, max, min);
  EXPECT_EQ(max, 5.0);
  EXPECT_EQ(min, 4.0);
  EXPECT_EQ(host.errorLines, std::vector<std::string>{"Prefs.UI.TexelDensity.Range mode unknown"});
  // The map's context then shows every value neutral, as for an empty range.
  const SColorMapContext context = MakeColorMapContext(3);
  // With these two numbers any finite value becomes value * 0 + 1 = 1, the neutral point of the
  // texel density ramp.
  EXPECT_EQ(context.Scale, 0.0);
  EXPECT_EQ(context.Offset, 1.0);
  // Making the context asks for the range again, which logs the same complaint a second time.
  EXPECT_EQ(host.errorLines.size(), 2u);
}

TEST_F(ColorMapsTest, MapIdsOutsideTheEightAreRefused) {
  // The nearest ids on either side of the valid 0 to 7.
  for (int id : {-1, 8}) {
    double max = 1.0, min = 0.0;
    EXPECT_EQ(NTZRTest::ThrownMessage([&] { GetColorMapRange(id, max, min); }),
              "Color Map unhandled.")
        << id;
    EXPECT_EQ(NTZRTest::ThrownMessage([&] { MakeColorMapContext(id); }), "Color Map unhandled.")
        << id;
    // The refusal comes before anything is written to the range.
    EXPECT_EQ(max, 1.0);
  }
}

TEST_F(ColorMapsTest, ContextsCarryTheSamplingAndRampOfTheirMap) {
  struct SCase {
    int id;
    int sampling;
    Ramp ramp;
  };
  // Maps 0, 6 and 7 choose their colours without a ramp, so their contexts carry none.
  for (const SCase& c :
       {SCase{0, 0, nullptr}, SCase{1, 3, TexelDensityRampColor}, SCase{2, 4, DensityRampColor},
        SCase{3, 3, TexelDensityRampColor}, SCase{4, 1, GreyRampColor},
        SCase{5, 1, SignedRampColor}, SCase{6, 0, nullptr}, SCase{7, 0, nullptr}}) {
    const SColorMapContext context = MakeColorMapContext(c.id);
    EXPECT_EQ(context.Mode, c.id);
    EXPECT_EQ(context.Sampling, c.sampling) << c.id;
    // Gives a pointer to the stored function, or null if the context holds no ramp; comparing the
    // function addresses shows which ramp was chosen.
    const Ramp* ramp = context.Ramp.target<Ramp>();
    EXPECT_EQ(ramp ? *ramp : nullptr, c.ramp) << c.id;
    // Map 3 alone is scaled by its range. The other maps hand their values on as they are; the
    // stretch map's division by the island's ratio takes place during the colouring, not here.
    if (c.id != 3) {
      EXPECT_EQ(context.Scale, 1.0) << c.id;
      EXPECT_EQ(context.Offset, 0.0) << c.id;
    }
  }
}

TEST_F(ColorMapsTest, TheTargetTexelDensityIsDrawnNextToNeutral) {
  SetRangeMode(1);
  Tree().GetDoubleRefByPath("Vars.TexelDensity") = 2.5;
  const SColorMapContext context = MakeColorMapContext(3);
  // A target of 2.5 gives a range of 0 to 5, which is laid onto 0.0001 to 2. The target is
  // halfway: 0.0001 + 1.9999 / 2 = 1.00005, one colour step away from the neutral of exactly 1.
  // The two checks at the end cover both ends of the range.
  const double onRamp = context.Scale * 2.5 + context.Offset;
  EXPECT_NEAR(onRamp, 1.00005, 1e-12);
  EXPECT_EQ(context.Ramp(float(onRamp)), CColour(119, 129, 120));
  EXPECT_NEAR(context.Scale * 0.0 + context.Offset, 0.0001, 1e-12);
  EXPECT_NEAR(context.Scale * 5.0 + context.Offset, 2.0, 1e-12);
}

// A range with equal ends used to make the scale infinite and cast NaN to a
// channel; now every value shows the colour of 1.
TEST_F(ColorMapsTest, ARangeWithEqualEndsColoursNeutral) {
  TESSORA_REQUIRE_MESH_FOLDER();
  ImportSuzanne();
  const NTZR::CSubMesh& island = Mesh().GetIsland(0);
  const unsigned neutral = PackColour(TexelDensityRampColor(1.0f));
  const auto expectNeutral = [&](const char* what) {
    // Made anew at each call, because the context takes over the range as it is set at that
    // moment.
    const SColorMapContext context = MakeColorMapContext(3);
    // Checked apart from the colours, since an infinite or undefined scale could still happen to
    // end in the neutral colour.
    EXPECT_TRUE(std::isfinite(context.Scale) && std::isfinite(context.Offset)) << what;
    for (unsigned word : Colour(context, island, AllTris(island))) {
      ASSERT_EQ(word, neutral) << what;
    }
  };
  // In this mode the range is 0 to twice the target, so a target of 0 makes both ends 0.
  SetRangeMode(1);
  Tree().GetDoubleRefByPath("Vars.TexelDensity") = 0.0;
  expectNeutral("a target density of 0");
  // Back to the user's bounds, which reach the same case with equal ends that are not 0.
  SetRangeMode(0);
  Tree().GetDoubleRefByPath("Prefs.UI.TexelDensity.UserMax") = 300.0;
  Tree().GetDoubleRefByPath("Prefs.UI.TexelDensity.UserMin") = 300.0;
  expectNeutral("equal user bounds");
}

TEST_F(ColorMapsTest, TheLegendMapsTheTexelDensityRangeOntoTheRamp) {
  // The state's range starts empty (both ends 0): neutral.
  EXPECT_EQ(TexelDensityRangeColor(0.0f), TexelDensityRampColor(1.0f));
  EXPECT_EQ(TexelDensityRangeColor(kNaN), TexelDensityRampColor(1.0f));
  // The legend reads its range from the program's state, not from the preferences that
  // GetColorMapRange uses.
  Tree().GetDoubleRefByPath("Vars.Maps.TexelDensity.Max") = 600.0;
  Tree().GetDoubleRefByPath("Vars.Maps.TexelDensity.Min") = 200.0;
  // 200 to 600 is laid onto 0 to 2: 500 gives (500 - 200) / 400 * 2 = 1.5. Values outside, such as
  // 50 and 9000, take the colour of the nearer end. The middle, 400, is exactly neutral, without
  // the small lift that the map's context adds.
  for (const std::pair<float, float>& c : {std::pair{200.0f, 0.0f},
                                          {400.0f, 1.0f},
                                          {500.0f, 1.5f},
                                          {600.0f, 2.0f},
                                          {50.0f, 0.0f},
                                          {9000.0f, 2.0f}}) {
    EXPECT_EQ(TexelDensityRangeColor(c.first), TexelDensityRampColor(c.second)) << c.first;
  }
}

TEST_F(ColorMapsTest, ParametersAreTheSettingsTheColouringDependsOn) {
  TESSORA_REQUIRE_MESH_FOLDER();
  ImportSuzanne();
  Tree().GetIntRefByPath("Vars.Viewport.ColorMapIDDisplayMode") = 3;
  Tree().GetIntRefByPath("Prefs.PackOptions.MapResolution") = 2048;
  // The box starts at 1 and not at 0, so the expected tile width of 3.5 - 1 = 2.5 tells a width
  // from an upper edge.
  Mesh().GetBox3dRefByPath("RootGroup.TopoStable.Box") = NTZR::CBox3D(1, 3.5, 0, 1, 0, 1);
  Tree().GetDoubleRefByPath("Vars.TexelDensity") = 4.0;
  Tree().GetDoubleRefByPath("Prefs.UI.TexelDensity.UserMax") = 90.0;
  Tree().GetDoubleRefByPath("Prefs.UI.TexelDensity.UserMin") = 10.0;
  SetRangeMode(2);

  const SColorMapParams params = ReadColorMapParams(Mesh());
  EXPECT_EQ(params.ColorMapID, 3);
  EXPECT_EQ(params.SMax, Mesh().GetDoubleByPath("SMax"));
  EXPECT_EQ(params.SMin, Mesh().GetDoubleByPath("SMin"));
  EXPECT_EQ(params.MapResolution, 2048.0);
  EXPECT_EQ(params.TileSizeU, 2.5);
  EXPECT_EQ(params.TexelDensity, 4.0);
  EXPECT_EQ(params.UserMax, 90.0);
  EXPECT_EQ(params.UserMin, 10.0);
  EXPECT_EQ(params.RangeMode, 2);
  // Two readings without a change in between are equal, and changing a single setting makes them
  // differ, so comparing them tells whether the colouring is out of date.
  EXPECT_EQ(ReadColorMapParams(Mesh()), params);
  Tree().GetDoubleRefByPath("Vars.TexelDensity") = 4.5;
  EXPECT_FALSE(ReadColorMapParams(Mesh()) == params);
}

TEST_F(ColorMapsTest, PlainGreyDarkensTrianglesOnTheNegativeSide) {
  TESSORA_REQUIRE_MESH_FOLDER();
  ImportSuzanne();
  const NTZR::CSubMesh& island = Mesh().GetIsland(0);
  // The list given to Colour counts within the island, but the property is set through the mesh,
  // so the triangle's index is first turned into its mesh ID.
  Mesh().GetTri(island.GetTri(1).GetID()).SetProperty(NTZR::CTriUV::PROPERTY_SYM_NEGATIVE);
  const std::vector<unsigned> words = Colour(MakeColorMapContext(0), island, {0, 1, 2});
  // A triangle on the negative side gets half the grey, 64 instead of 128, on all three corners.
  const unsigned grey = Word(128, 128, 128), dark = Word(64, 64, 64);
  EXPECT_EQ(words, (std::vector<unsigned>{grey, grey, grey, dark, dark, dark, grey, grey, grey}));
}

TEST_F(ColorMapsTest, StretchColoursEachListedTriangleByItsOwnValue) {
  TESSORA_REQUIRE_MESH_FOLDER();
  ImportSuzanne();
  const NTZR::CSubMesh& island = Mesh().GetIsland(0);
  const std::vector<double> stretch = island.GetDoublesByPath("TrisS");
  ASSERT_EQ(stretch.size(), island.GetTrisNB());
  // A part of the island, in another order than its own.
  std::vector<unsigned> tris;
  // Every third triangle from the back; for 7 triangles the list would be 6, 3, 0. The list
  // position and the triangle's index then differ, which shows up code that mixes up the two.
  for (unsigned k = island.GetTrisNB(); k-- > 0;) {
    if (k % 3 == 0) tris.push_back(k);
  }
  const std::vector<unsigned> words = Colour(MakeColorMapContext(1), island, tris);
  const double ratio =
      std::sqrt(island.GetDoubleByPath("AreaUV") / island.GetDoubleByPath("Area3D"));
  std::set<unsigned> distinct;
  for (unsigned k = 0; k < tris.size(); ++k) {
    // The value is looked up by the triangle's own index, while the word is found by its place in
    // the list.
    const unsigned expected = PackColour(TexelDensityRampColor(float(stretch[tris[k]] / ratio)));
    for (unsigned corner = 0; corner < 3; ++corner) {
      ASSERT_EQ(words[3 * k + corner], expected) << "triangle " << tris[k];
    }
    distinct.insert(expected);
  }
  // Without this, a map that gave all triangles one colour could pass.
  EXPECT_GT(distinct.size(), 3u);
}

// An island scaled as a whole is no more and no less distorted: the stretch
// map and its legend read the same at an eighth, at the import's size and at
// eight times it, while the texel density map follows the scale. (Powers of
// two about the origin scale every area exactly.)
TEST_F(ColorMapsTest, StretchColoursDoNotChangeWhenAnIslandIsScaledAsAWhole) {
  TESSORA_REQUIRE_MESH_FOLDER();
  ImportSuzanne();
  NTZR::CSubMesh& island = Mesh().GetIsland(0);
  const std::vector<unsigned> tris = AllTris(island);
  std::vector<std::vector<unsigned>> stretchWords, densityWords;
  std::vector<std::pair<double, double>> legends;
  double applied = 1.0;
  for (const double scale : {0.125, 1.0, 8.0}) {
    // Transforms add up, so each step applies only the change from the scale already reached:
    // 0.125, then 8, then 8 again, for totals of 0.125, 1 and 8.
    island.TransformUV(NTZR::CScale2(scale / applied, 0.0, 0.0));
    applied = scale;
    stretchWords.push_back(Colour(MakeColorMapContext(1), island, tris));
    densityWords.push_back(Colour(MakeColorMapContext(3), island, tris));
    double max = 0.0, min = 0.0;
    GetColorMapRange(1, max, min);
    legends.emplace_back(max, min);
  }
  for (std::size_t k = 1; k < stretchWords.size(); ++k) {
    EXPECT_EQ(stretchWords[k], stretchWords[0]) << "scale " << k;
    // The legend's ends are compared with a small tolerance, whereas the colour words must match
    // exactly.
    EXPECT_NEAR(legends[k].first, legends[0].first, 1e-9);
    EXPECT_NEAR(legends[k].second, legends[0].second, 1e-9);
    EXPECT_NE(densityWords[k], densityWords[0]) << "scale " << k;
  }
}

TEST_F(ColorMapsTest, DensityIsPerPolygonAndPinPerCorner) {
  TESSORA_REQUIRE_MESH_FOLDER();
  ImportSuzanne();
  NTZR::CSubMesh& island = Mesh().GetIsland(0);
  std::vector<double> density(island.GetPolysNB()), pin(island.GetVertsNB());
  // Spread from 0 to just below 4, the domain of the density ramp; the pins below go from 0 to
  // just below 1, that of the grey ramp. The 4.0 comes first so that the division is not done in
  // whole numbers.
  for (unsigned p = 0; p < density.size(); ++p) density[p] = 4.0 * p / density.size();
  for (unsigned v = 0; v < pin.size(); ++v) pin[v] = double(v) / pin.size();
  density[0] = std::numeric_limits<double>::quiet_NaN();
  // Both maps must be absent, so that the values added next are the ones being drawn.
  ASSERT_FALSE(island.Exists("Density") || island.Exists("Pin"));
  island.Add("Density", NTZR::NewVal(density));
  island.Add("Pin", NTZR::NewVal(pin));
  const std::vector<unsigned> tris = AllTris(island);

  const std::vector<unsigned> densityWords = Colour(MakeColorMapContext(2), island, tris);
  const std::vector<unsigned> pinWords = Colour(MakeColorMapContext(4), island, tris);
  for (unsigned k = 0; k < tris.size(); ++k) {
    const NTZR::CTriUV& tri = island.GetTri(k);
    // The added lists have one entry for each polygon or vertex of the island, so the mesh IDs
    // that a triangle holds must be turned into the island's own indices before they are used.
    const unsigned polygon = island.GetPolySubID(tri.GetPolyID());
    const unsigned polygonWord = polygon == 0
                                     ? Word(128, 128, 128)  // not a number: neutral
                                     : PackColour(DensityRampColor(float(density[polygon])));
    for (unsigned corner = 0; corner < 3; ++corner) {
      ASSERT_EQ(densityWords[3 * k + corner], polygonWord) << "triangle " << k;
      // Neighbouring corners can have different pins, so the colour is checked corner by corner,
      // unlike the density, which is one value for the whole polygon.
      const unsigned vertex = island.GetVertSubID(tri.GetVertID(corner));
      ASSERT_EQ(pinWords[3 * k + corner], PackColour(GreyRampColor(float(pin[vertex]))))
          << "triangle " << k << " corner " << corner;
    }
  }
}

TEST_F(ColorMapsTest, AnIslandWithoutTheMapIsFlatGrey) {
  TESSORA_REQUIRE_MESH_FOLDER();
  ImportSuzanne();
  const NTZR::CSubMesh& island = Mesh().GetIsland(1);
  ASSERT_FALSE(island.Exists("Pin"));
  Mesh().GetTri(island.GetTri(0).GetID()).SetProperty(NTZR::CTriUV::PROPERTY_SYM_NEGATIVE);
  // The fallback grey is 126, and half of it, 63, on the negative side; this sets it apart from
  // the 128 and 64 of the plain grey map.
  for (int id : {2, 4, 5}) {
    const std::vector<unsigned> words = Colour(MakeColorMapContext(id), island, {0, 1});
    EXPECT_EQ(words, (std::vector<unsigned>{Word(63, 63, 63), Word(63, 63, 63), Word(63, 63, 63),
                                            Word(126, 126, 126), Word(126, 126, 126),
                                            Word(126, 126, 126)}))
        << id;
  }
}

TEST_F(ColorMapsTest, IslandsOfEqualCountsShareTheirColour) {
  TESSORA_REQUIRE_MESH_FOLDER();
  ImportSuzanne();
  const SColorMapContext context = MakeColorMapContext(6);
  // Each entry pairs an island's triangle and edge counts with its colour.
  std::vector<std::pair<std::pair<unsigned, unsigned>, unsigned>> islands;
  for (unsigned i = 0; i < Mesh().GetIslandsNB(); ++i) {
    const NTZR::CSubMesh& island = Mesh().GetIsland(i);
    const std::vector<unsigned> words = Colour(context, island, AllTris(island));
    ASSERT_FALSE(words.empty());
    for (unsigned word : words) ASSERT_EQ(word, words[0]) << "island " << i;
    islands.push_back({{island.GetTrisNB(), island.GetEdgesNB()}, words[0]});
  }
  // Records that at least one pair of equal counts was compared; with none, the loops would pass
  // without checking anything.
  bool sawTwins = false;
  for (unsigned i = 0; i < islands.size(); ++i) {
    for (unsigned j = i + 1; j < islands.size(); ++j) {
      if (islands[i].first != islands[j].first) continue;
      sawTwins = true;
      EXPECT_EQ(islands[i].second, islands[j].second) << i << " and " << j;
    }
  }
  EXPECT_TRUE(sawTwins) << "Suzanne's eyes should be alike";
}

TEST_F(ColorMapsTest, IslandColourFollowsTheHueOfItsCounts) {
  TESSORA_REQUIRE_MESH_FOLDER();
  ImportSuzanne();
  const NTZR::CSubMesh& island = Mesh().GetIsland(0);
  const unsigned tris = island.GetTrisNB(), edges = island.GetEdgesNB();
  // HSV with saturation 0.15: the largest channel is the value, the
  // smallest 85 percent of it.
  const double value = 0.5 + 0.25 * double((5 * edges) % 36) / 36.0;
  // One triangle is enough, as the whole island has one colour.
  const unsigned word = Colour(MakeColorMapContext(6), island, {0})[0];
  // The three low bytes are the colour channels. Only their largest and smallest are compared, so
  // their order in the word does not matter.
  const std::vector<int> channels = {int(word & 0xFF), int((word >> 8) & 0xFF),
                                     int((word >> 16) & 0xFF)};
  const int high = *std::max_element(channels.begin(), channels.end());
  const int low = *std::min_element(channels.begin(), channels.end());
  EXPECT_EQ(high, int(value * 255)) << tris << " triangles, " << edges << " edges";
  EXPECT_EQ(low, int(value * 0.85 * 255));
}

// Material 0 is no material: grey wherever it comes in the triangle order,
// not the hue of 0 once another material was met.
TEST_F(ColorMapsTest, MaterialColoursDependOnTheMaterialAlone) {
  TESSORA_REQUIRE_MESH_FOLDER();
  ImportSuzanne();
  const NTZR::CSubMesh& island = Mesh().GetIsland(0);
  // A reference to the list inside the mesh: what is assigned here, and the shortening further
  // down, is what the colouring reads.
  std::vector<int>& materials = Mesh().GetIntsRefByPath("MaterialsPolyIDs");
  materials.assign(Mesh().GetPolysNB(), 0);
  for (unsigned p = 0; p < materials.size(); ++p) materials[p] = int(p % 3);
  std::vector<unsigned> tris = AllTris(island);
  const SColorMapContext context = MakeColorMapContext(7);

  // The second pass goes through the same triangles backwards; a colour that depended on the
  // materials met before would change between the passes.
  for (bool reversed : {false, true}) {
    if (reversed) std::reverse(tris.begin(), tris.end());
    const std::vector<unsigned> words = Colour(context, island, tris);
    std::vector<std::set<unsigned>> byMaterial(3);
    for (unsigned k = 0; k < tris.size(); ++k) {
      const int material = materials[island.GetTri(tris[k]).GetPolyID()];
      byMaterial[material].insert(words[3 * k]);
    }
    // The set must hold grey and nothing else, so this also fails if no triangle with material 0
    // was met.
    EXPECT_EQ(byMaterial[0], std::set<unsigned>{Word(128, 128, 128)}) << reversed;
    ASSERT_EQ(byMaterial[1].size(), 1u) << reversed;
    ASSERT_EQ(byMaterial[2].size(), 1u) << reversed;
    EXPECT_NE(*byMaterial[1].begin(), *byMaterial[2].begin());
    EXPECT_NE(*byMaterial[1].begin(), Word(128, 128, 128));
  }

  // Polygons past the list repeat the colour of the triangle before them.
  tris = AllTris(island);
  std::vector<unsigned> polygons;
  for (unsigned k : tris) polygons.push_back(island.GetTri(k).GetPolyID());
  // Half of the highest polygon ID used by this island, so that some of its triangles surely lie
  // past the end of the shortened list.
  const unsigned cut = *std::max_element(polygons.begin(), polygons.end()) / 2;
  materials.resize(cut);
  const std::vector<unsigned> words = Colour(context, island, tris);
  unsigned repeated = 0;
  // Starts at 1 because the first triangle has none before it to repeat.
  for (unsigned k = 1; k < tris.size(); ++k) {
    if (polygons[k] < cut) continue;
    // Word 3 * k is the first corner of this triangle and 3 * k - 1 the last corner of the one
    // before it in the list.
    EXPECT_EQ(words[3 * k], words[3 * k - 1]) << k;
    ++repeated;
  }
  // Makes sure that the loop compared something.
  EXPECT_GT(repeated, 0u);
}

TEST_F(ColorMapsTest, AContextOfAnUnknownMapFailsAfterSizingTheRow) {
  TESSORA_REQUIRE_MESH_FOLDER();
  ImportSuzanne();
  SColorMapContext context;
  // Set by hand, because MakeColorMapContext already refuses this id. Its message has a small u
  // where the one expected here has a capital, which tells the two refusals apart.
  context.Mode = 8;
  CVBO<unsigned> row;
  EXPECT_EQ(NTZRTest::ThrownMessage([&] {
              ComputeCornerColors(context, Mesh().GetIsland(0), {0, 1}, row);
            }),
            "Color Map Unhandled.");
  // Two triangles of three corners: the row has its full size before the map's id is looked at, so
  // a caller that catches the exception finds a resized row.
  EXPECT_EQ(row.GetSize(), 6u);
}

}  // namespace
