#include "pack/ngrouppack.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "mesh/cvertexuv.h"
#include "testsupport/islandoutlinecheck.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "testsupport/packtestdocuments.h"
#include "value/ctransform2.h"

namespace {

using NTZR::CBox2D;
using NTZR::CEx;
using NTZR::CRef;
using NTZR::CSubMeshGroup;
using NTZR::CVector2;
using NTZR::CVector3;
using NTZR::NewVal;
using NTZR::NewValOfType;
using NTZR::NFinalPack::PackGroup;
using NTZR::NFinalPack::SOrderEntry;

constexpr double kPi = std::numbers::pi;

int g_meshSends = 0;
void CountMeshSends(const std::string& kind, CRef) {
  if (kind == "Mesh") ++g_meshSends;
}

CRef NewTable() { return NewValOfType(NTZR::CVal::TYPE_TABLE); }

class GroupPackTest : public ::testing::Test {
 protected:
  NTZR::CMultiMeshUV& Mesh() { return Lib().GetMesh(); }
  CRef RootRef() { return Mesh().Get("RootGroup"); }
  std::vector<CVector3> UVs() {
    std::vector<CVector3> uvs;
    for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v)
      uvs.push_back(Mesh().GetVert(v).GetUVW());
    return uvs;
  }
  CBox2D IslandBox(std::uint32_t i) {
    return Mesh().GetIsland(i).GetBox3dByPath("BBoxUV").GetBox2D();
  }
  // Packs the first tile into the unit square with the root's settings and
  // the given parameters.
  void PackTile(const CRef& params, bool layoutFit = false) {
    PackGroup(Lib(), params, RootRef(), NTZRTest::FillFirstTile(Lib()), layoutFit,
              CBox2D(0, 1, 0, 1));
  }
  static CRef TranslateParams() {
    CRef params = NewTable();
    params->Add("Translate", NewVal(true));
    return params;
  }

  // A fresh library with an empty document.
  void Reset() { m_owner = std::make_unique<NTZR::CTessora>(); }

  std::unique_ptr<NTZR::CTessora> m_owner = std::make_unique<NTZR::CTessora>();
  NTZR::CTessora& Lib() { return *m_owner; }
};

TEST(NextMutation, WalksThePermutationsOfTheKeys) {
  // Sorted largest first; each mutation reorders the larger items first.
  std::vector<SOrderEntry> order = {{0, 3}, {1, 2}, {2, 1}};
  std::vector<std::vector<int>> seen;
  do {
    std::vector<int> indices;
    for (const SOrderEntry& e : order) indices.push_back(e.Index);
    seen.push_back(indices);
  } while (NTZR::NFinalPack::NextMutation(order));
  EXPECT_EQ(seen, (std::vector<std::vector<int>>{
                      {0, 1, 2}, {1, 0, 2}, {0, 2, 1}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}}));

  std::vector<SOrderEntry> equal = {{0, 1}, {1, 1}, {2, 1}};
  EXPECT_FALSE(NTZR::NFinalPack::NextMutation(equal));
  EXPECT_EQ(equal[0].Index, 0);
  EXPECT_EQ(equal[2].Index, 2);
}

// About fifty separate patches end up apart, inside a layout of the target's
// aspect, and the same packing comes out twice.
TEST_F(GroupPackTest, FiftyPatchesDoNotOverlapAndKeepTheSpacing) {
  std::vector<double> sides;
  for (int k = 0; k < 50; ++k) sides.push_back(0.05 + 0.01 * ((k * 37) % 11));
  NTZRTest::BuildSquares(Lib(), sides);
  const std::vector<CVector3> before = UVs();
  CRef params = TranslateParams();
  params->Add("Rotate.Step", NewVal(90.0));
  PackTile(params);

  const double spacing = 1.0 / 256;  // the root's default
  const NTZRTest::SOutlineCheck check = NTZRTest::CheckOutlines(Mesh(), 0.1);
  EXPECT_EQ(check.Crossings, 0);
  EXPECT_EQ(check.Containments, 0);
  EXPECT_GE(check.MinDistance, spacing);

  CBox2D all;
  double area = 0.0;
  for (std::uint32_t i = 0; i < Mesh().GetIslandsNB(); ++i) {
    all.Extend(IslandBox(i));
    area += IslandBox(i).GetArea();
    EXPECT_GE(IslandBox(i).GetXMin(), -1e-9);
    EXPECT_GE(IslandBox(i).GetYMin(), -1e-9);
  }
  EXPECT_NEAR(all.GetSizeX() / all.GetSizeY(), 1.0, 0.25);
  EXPECT_GT(area / all.GetArea(), 0.6);

  // Reproducible: from the same start the same layout, bit for bit.
  const std::vector<CVector3> first = UVs();
  for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v) Mesh().GetVert(v).SetUVW(before[v]);
  PackTile(params);
  EXPECT_EQ(UVs(), first);
}

// The UV shells of real meshes: their own outlines, concave and with holes.
TEST_F(GroupPackTest, RealShellsDoNotOverlap) {
  TESSORA_REQUIRE_MESH_FOLDER();
  for (const char* file : {"suzanne_uv.obj", "spot_quadrangulated.obj"}) {
    Reset();
    NTZRTest::BuildUVShells(Lib(), file);
    ASSERT_GT(Mesh().GetIslandsNB(), 1u) << file;
    CRef params = TranslateParams();
    params->Add("Rotate.Step", NewVal(90.0));
    params->Add("SpacingSize", NewVal(0.01));
    PackTile(params);
    const NTZRTest::SOutlineCheck check = NTZRTest::CheckOutlines(Mesh(), 0.05);
    EXPECT_EQ(check.Crossings, 0) << file;
    EXPECT_EQ(check.Containments, 0) << file;
    EXPECT_GE(check.MinDistance, 0.01) << file;
  }
}

// The trial rotations of an item are tried on all cores (at a resolution
// that makes the shapes wide enough for it): one thread or all of them, the
// layout is the same, bit for bit, over rotation steps, spacings and the
// layout fit.
TEST_F(GroupPackTest, TheLayoutDoesNotDependOnTheThreadCount) {
  struct SCase {
    double step;
    double spacing;
    bool layoutFit;
    // With more than one, several orders are placed at once and weighed in
    // order, where one thread places them one after another.
    int mutations = 1;
  };
  for (const SCase& c :
       {SCase{0.0, 0.0, false}, SCase{90.0, 0.01, false}, SCase{15.0, 0.0, true},
        SCase{45.0, 0.02, true}, SCase{90.0, 0.01, false, 7}, SCase{30.0, 0.02, true, 4}}) {
    SCOPED_TRACE("step " + std::to_string(c.step) + " spacing " + std::to_string(c.spacing) +
                 " mutations " + std::to_string(c.mutations));
    std::vector<std::vector<CVector3>> layouts;
    for (const int threads : {1, omp_get_max_threads()}) {
      Reset();
      NTZRTest::BuildStarsAndLShapes(Lib(), 40);
      CRef params = TranslateParams();
      params->Add("Rotate.Step", NewVal(c.step));
      params->Add("SpacingSize", NewVal(c.spacing));
      params->Add("Resolution", NewVal(1000));
      params->Add("MaxMutations", NewVal(c.mutations));
      const int before = omp_get_max_threads();
      omp_set_num_threads(threads);
      PackTile(params, c.layoutFit);
      omp_set_num_threads(before);
      layouts.push_back(UVs());
    }
    EXPECT_EQ(layouts[0], layouts[1]);
  }
}

TEST_F(GroupPackTest, MutationRunsAreCountedAndStop) {
  NTZR::CTessora::Callbacks callbacks;
  callbacks.LiveData = &CountMeshSends;
  struct SCase {
    std::vector<double> sides;
    int mutations;
    int runs;
  };
  const SCase cases[] = {
      {{0.3, 0.2, 0.1}, 1, 1},     // the default: one run
      {{0.3, 0.2, 0.1}, 0, 1},     // none asked for: still the one run
      {{0.3, 0.2, 0.1}, 5, 5},     // six orders exist, five are allowed
      {{0.3, 0.2, 0.1}, 9, 6},     // all six orders
      {{0.25, 0.25, 0.25}, 5, 1},  // one size (exact in binary): no other order
  };
  for (const SCase& c : cases) {
    Reset();
    Lib().SetCallbacks(callbacks);
    NTZRTest::BuildSquares(Lib(), c.sides);
    CRef params = TranslateParams();
    params->Add("MaxMutations", NewVal(c.mutations));
    params->Add("DisplayLevel", NewVal(1));  // every run is shown
    g_meshSends = 0;
    PackTile(params);
    EXPECT_EQ(g_meshSends, c.runs) << c.mutations;
    EXPECT_EQ(Lib().GetState().Step.load(), c.runs - 1);
  }
}

TEST_F(GroupPackTest, LockedItemsStayAndBlockSpace) {
  NTZRTest::BuildSquares(Lib(), {0.5, 0.3, 0.3});
  // The large square sits on the target's corner, locked.
  Mesh().GetIsland(0).TransformUV(NTZR::CTransl2(-IslandBox(0).GetXMin(), 0));
  Mesh().GetIslandRef(0)->Add("TopoStable.Pack.Locked", NewVal(true));
  const CBox2D lockedBox = IslandBox(0);
  CRef params = TranslateParams();
  params->Add("Scaling.Mode", NewVal(1));
  PackTile(params);
  EXPECT_EQ(IslandBox(0), lockedBox);
  const NTZRTest::SOutlineCheck check = NTZRTest::CheckOutlines(Mesh(), 0.1);
  EXPECT_EQ(check.Crossings, 0);
  EXPECT_EQ(check.Containments, 0);

  // All locked: nothing moves at all.
  Mesh().GetIslandRef(1)->Add("TopoStable.Pack.Locked", NewVal(true));
  Mesh().GetIslandRef(2)->Add("TopoStable.Pack.Locked", NewVal(true));
  const std::vector<CVector3> before = UVs();
  PackTile(params);
  EXPECT_EQ(UVs(), before);
}

// A group with no visible child has nothing to measure or move: no error,
// whatever slice width its settings would give.
TEST_F(GroupPackTest, GroupWithoutVisibleChildrenIsLeftAlone) {
  NTZRTest::BuildSquares(Lib(), {0.5, 0.3});
  const CRef tile = RootRef()->Get("Children.Tile_0_0");
  tile->GetIntsRefByPath("IslandIDs").clear();
  const std::vector<CVector3> before = UVs();
  for (const bool layoutFit : {false, true}) {
    EXPECT_NO_THROW(
        PackGroup(Lib(), TranslateParams(), RootRef(), tile, layoutFit, CBox2D(0, 1, 0, 1)))
        << layoutFit;
  }
  // Hidden islands are no children either.
  NTZRTest::FillFirstTile(Lib());
  for (std::uint32_t i = 0; i < Mesh().GetIslandsNB(); ++i) {
    Mesh().GetIsland(i).ClearProperty(NTZR::CSubMesh::PROPERTY_VISIBLE);
  }
  EXPECT_NO_THROW(PackGroup(Lib(), TranslateParams(), RootRef(), tile, true, CBox2D(0, 1, 0, 1)));
  EXPECT_EQ(UVs(), before);
}

TEST_F(GroupPackTest, WithoutTranslateItemsAreOnlyOrientedAndScaled) {
  // A thin 2 x 0.2 rectangle turned by 30 degrees (UVW = XYZ, so its 3D area
  // is its UV area until the UVs are scaled down).
  const double c = std::cos(kPi / 6);
  const double s = std::sin(kPi / 6);
  const auto at = [&](double x, double y) { return CVector3(c * x - s * y, s * x + c * y, 0); };
  NTZR::CProgress progress;
  Mesh().BuildFromPolygons(progress, {at(0, 0), at(2, 0), at(2, 0.2), at(0, 0.2)},
                           NTZRTest::MakePolygons({{0, 1, 2, 3}}));
  Mesh().GetIsland(0).TransformUV(NTZR::CScale2(0.5, CVector2(0, 0)));

  struct SCase {
    int rotateMode;
    double width, height;  // of the UV box afterwards
  };
  // Scaling mode 1 gives the UV area back its 3D size (x 2); rotate mode 1
  // lays the long side along U, mode 2 along V, mode 0 keeps the turn.
  const SCase cases[] = {{1, 2.0, 0.2}, {2, 0.2, 2.0}, {0, 2 * c + 0.2 * s, 2 * s + 0.2 * c}};
  const std::vector<CVector3> start = UVs();
  for (const SCase& k : cases) {
    for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v) Mesh().GetVert(v).SetUVW(start[v]);
    CRef params = NewTable();
    params->Add("Rotate.Mode", NewVal(k.rotateMode));
    params->Add("Scaling.Mode", NewVal(1));
    PackTile(params);
    EXPECT_NEAR(IslandBox(0).GetSizeX(), k.width, 1e-9) << k.rotateMode;
    EXPECT_NEAR(IslandBox(0).GetSizeY(), k.height, 1e-9) << k.rotateMode;
    EXPECT_NEAR(Mesh().GetIsland(0).GetDoubleByPath("AreaUV"), 0.4, 1e-9);
  }
}

TEST_F(GroupPackTest, BadSettingsAreRefusedBeforeAnythingMoves) {
  NTZRTest::BuildSquares(Lib(), {0.5, 0.3});
  struct SCase {
    const char* key;
    double value;
    const char* message;
  };
  const double nan = std::nan("");
  const SCase cases[] = {
      {"Resolution", 0, "Error: The parameter 'Resolution' must be -1 or between 1 and 100000."},
      {"Resolution", -5, "Error: The parameter 'Resolution' must be -1 or between 1 and 100000."},
      {"Resolution", 2e9, "Error: The parameter 'Resolution' must be -1 or between 1 and 100000."},
      {"Accuracy", 0, "Error: The parameter 'Accuracy' must be a positive finite number."},
      {"Accuracy", -0.1, "Error: The parameter 'Accuracy' must be a positive finite number."},
      {"Accuracy", nan, "Error: The parameter 'Accuracy' must be a positive finite number."},
      {"Accuracy", 1e-300,
       "Error: The parameter 'Accuracy' gives slices that do not suit this group's size and "
       "spacing."},
      {"SpacingSize", -0.01,
       "Error: The parameter 'SpacingSize' must be a finite number, zero or positive."},
      {"SpacingSize", nan,
       "Error: The parameter 'SpacingSize' must be a finite number, zero or positive."},
      {"SpacingSize", 1e300, "Error: The parameter 'SpacingSize' is larger than the target box."},
      {"Rotate.Step", -90, "Error: The parameter 'Rotate.Step' must not be negative."},
  };
  const std::vector<CVector3> before = UVs();
  for (const SCase& k : cases) {
    CRef params = TranslateParams();
    // Scaling and orientation would change the islands before placement.
    params->Add("Scaling.Mode", NewVal(1));
    params->Add("Rotate.Mode", NewVal(1));
    if (std::string(k.key) == "Resolution") {
      params->Add(k.key, NewVal(static_cast<int>(std::max(-2e9, std::min(2e9, k.value)))));
    } else {
      params->Add(k.key, NewVal(k.value));
    }
    if (std::string(k.key) == "Accuracy") params->Add("Resolution", NewVal(-1));
    try {
      PackTile(params);
      ADD_FAILURE() << k.key << " " << k.value << " accepted";
    } catch (const CEx& e) {
      EXPECT_EQ(e.GetMessage(), k.message) << k.key << " " << k.value;
    }
    EXPECT_EQ(UVs(), before) << k.key << " " << k.value;
  }

  // Target boxes.
  const CBox2D targets[] = {CBox2D(1, 0, 0, 1), CBox2D(0, 1, 1, 0), CBox2D(0, nan, 0, 1),
                            CBox2D(0, 0, 0, 1), CBox2D(0, INFINITY, 0, 1)};
  for (const CBox2D& target : targets) {
    EXPECT_THROW(PackGroup(Lib(), TranslateParams(), RootRef(), NTZRTest::FillFirstTile(Lib()),
                           false, target),
                 CEx);
    EXPECT_EQ(UVs(), before);
  }
}

TEST_F(GroupPackTest, StackedGroupIsLeftAlone) {
  NTZRTest::BuildSquares(Lib(), {0.5, 0.3});
  CRef tile = NTZRTest::FillFirstTile(Lib());
  tile->Add("TopoStable.Pack.Stacked", NewVal(true));
  const std::vector<CVector3> before = UVs();
  PackGroup(Lib(), TranslateParams(), RootRef(), tile, false, CBox2D(0, 1, 0, 1));
  EXPECT_EQ(UVs(), before);
}

TEST_F(GroupPackTest, LayoutFitWidensTheSpacing) {
  // Packed for a later fit into the unit tile, the spacing is scaled with the
  // layout, so after fitting it the islands keep at least the requested gap.
  NTZRTest::BuildSquares(Lib(), {3, 2, 2, 1, 1, 1});
  CRef params = TranslateParams();
  params->Add("SpacingSize", NewVal(0.02));
  PackTile(params, true);
  CBox2D all;
  for (std::uint32_t i = 0; i < Mesh().GetIslandsNB(); ++i) all.Extend(IslandBox(i));
  const double fit = 1.0 / std::max(all.GetSizeX(), all.GetSizeY());
  const NTZRTest::SOutlineCheck check = NTZRTest::CheckOutlines(Mesh(), 1.0);
  EXPECT_EQ(check.Crossings, 0);
  EXPECT_GE(check.MinDistance * fit, 0.02);
}

}  // namespace
