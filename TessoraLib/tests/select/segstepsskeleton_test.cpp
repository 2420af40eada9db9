/*
 * Checks the step that turns an island's skeleton into seams, and the step that uses skeleton
 * groups to cut out overlapping polygons. For the first, a direct Action call returns edge
 * sub-ids, and CutIntoPieces applies them and measures the resulting islands, so the tests judge
 * topology and position and not exact edge lists. The second reads the overlap flags of the runner
 * that owns it, so its tests always place it in a CSerialSegment and set the flags beforehand.
 * Flat grids serve for the cases that must return nothing or throw, and meshes from the mesh
 * folder for the rest.
 */
#include "select/segstepsskeleton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "select/cserialsegment.h"
#include "testsupport/meshfolder.h"
#include "testsupport/quadtubes.h"
#include "testsupport/testdocuments.h"
#include "testsupport/valuedescription.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CProgress;
using NTZR::CRef;
using NTZR::CSegStep;
using NTZR::CSegStepSkeleton;
using NTZR::CSegStepSkeletonUnoverlap;
using NTZR::CSerialSegment;
using NTZR::CSubMesh;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::NewVal;
using NTZR::NValueTest::Table;

using Ids = std::vector<std::uint32_t>;

// Plain mean over vertices, so densely meshed regions pull it towards them. The island must have
// at least one vertex.
CVector3 MeanPosition(const CSubMesh& island) {
  CVector3 sum;
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) sum += island.GetVert(v).GetXYZ();
  return sum / static_cast<double>(island.GetVertsNB());
}

// One island of a mesh cut along seams.
struct SPiece {
  std::uint32_t Polys = 0;
  std::size_t Loops = 0;
  // Vertices minus edges plus triangles: 2 for a closed sphere, 1 for a disk, 0 for an open tube.
  int Euler = 0;
  // Counts a seam edge once for each side of it that belongs to this piece.
  std::uint32_t FrontierEdges = 0;
  // Distance of its mean vertex from the uncut mesh's, over the uncut mesh's
  // mean vertex distance from there: above 1 for a piece far out.
  double Remoteness = 0.0;
};

// Cuts mesh (one island) along the seams (edge sub-ids of that island) and
// describes the pieces, largest first.
std::vector<SPiece> CutIntoPieces(CMultiMeshUV& mesh, const Ids& seams) {
  const CSubMesh& whole = mesh.GetIsland(0);
  // The centre, the mean distance and the seam ids are all taken before the cut, because
  // afterwards island 0 is just one of the pieces.
  const CVector3 centre = MeanPosition(whole);
  double meanDistance = 0.0;
  for (std::uint32_t v = 0; v < whole.GetVertsNB(); ++v) {
    meanDistance += (whole.GetVert(v).GetXYZ() - centre).Length();
  }
  meanDistance /= whole.GetVertsNB();
  // Turns sub-ids of the island into edge ids of the mesh, which the cut expects. The set also
  // drops seams listed twice.
  std::set<std::uint32_t> edges;
  for (const std::uint32_t e : seams) edges.insert(whole.GetEdge(e).GetID());

  CProgress progress;
  mesh.CutOrWeld(progress, Ids(edges.begin(), edges.end()), true, false);
  std::vector<SPiece> pieces;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const CSubMesh& island = mesh.GetIsland(i);
    SPiece piece;
    piece.Polys = island.GetPolysNB();
    piece.Loops = island.GetOpeningEdgeSubIDs().size();
    // Cast to signed first, since edges usually outnumber vertices and an unsigned difference
    // would wrap. A single quad gives 4 - 5 + 2 = 1, its diagonal counted among the edges.
    piece.Euler = static_cast<int>(island.GetVertsNB()) - static_cast<int>(island.GetEdgesNB()) +
                  static_cast<int>(island.GetTrisNB());
    for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
      if (island.IsEdgeOnFrontier(e)) ++piece.FrontierEdges;
    }
    piece.Remoteness = (MeanPosition(island) - centre).Length() / meanDistance;
    pieces.push_back(piece);
  }
  // Puts the body in front for the tests; pieces of equal size may come in either order.
  std::ranges::sort(pieces, [](const SPiece& a, const SPiece& b) { return a.Polys > b.Polys; });
  return pieces;
}

CRef SegLevels(const std::vector<int>& levels) {
  return Table({{"Auto.Skeleton.SegLevels", NewVal(levels)}});
}

// ---- Ske ----------------------------------------------------------------------

TEST(SkeletonStepTest, LevelOneCutsTheArmadillosLimbsFromItsBody) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto mesh = NTZRTest::LoadDocument("armadillo.obj");
  ASSERT_EQ(mesh->GetIslandsNB(), 1u);
  CSubMesh& island = mesh->GetIsland(0);
  // Read now because the island no longer covers the whole mesh once the seams are cut.
  const std::uint32_t polys = island.GetPolysNB();

  CSegStepSkeleton step;
  CProgress progress;
  const Ids seams = step.Action(island, progress, *SegLevels({1}));
  EXPECT_EQ(progress.GetValue(), 1.0);
  ASSERT_FALSE(seams.empty());
  // CutIntoPieces uses these numbers as indices, so a number out of range has to stop the test
  // here.
  for (const std::uint32_t e : seams) ASSERT_LT(e, island.GetEdgesNB());

  const std::vector<SPiece> pieces = CutIntoPieces(*mesh, seams);
  // Hands, feet, ears, snout and tail tips come off; the body keeps almost
  // everything, with one opening where each of them was.
  ASSERT_GE(pieces.size(), 9u);
  const SPiece& body = pieces.front();
  EXPECT_GT(body.Polys, 0.9 * polys);
  EXPECT_EQ(body.Loops, pieces.size() - 1);
  // A cut edge becomes two frontier edges, one on each side. A seam of 10 edges between body and
  // limb adds 10 to both totals, while one between two limbs would add 20 here and none to the
  // body, breaking the equality below.
  std::uint32_t limbBorders = 0;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].Loops, 1u) << "piece " << i;
    EXPECT_EQ(pieces[i].Euler, 1) << "piece " << i;  // a disk
    EXPECT_GT(pieces[i].Remoteness, 1.0) << "piece " << i;
    limbBorders += pieces[i].FrontierEdges;
  }
  // Every seam runs between the body and a limb: none inside a piece, none
  // between two limbs.
  EXPECT_EQ(body.FrontierEdges, limbBorders);
}

TEST(SkeletonStepTest, OpenJoinsTheExtremitiesWithATreeOfSeams) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto mesh = NTZRTest::LoadDocument("spot_quadrangulated.obj");
  CSegStepSkeleton step;
  CProgress progress;
  const Ids seams =
      step.Action(mesh->GetIsland(0), progress, *Table({{"Auto.Open", NewVal(true)}}));
  EXPECT_EQ(progress.GetValue(), 1.0);
  ASSERT_FALSE(seams.empty());
  // A tree of seams opens the closed genus-0 cow into one disk.
  const std::vector<SPiece> pieces = CutIntoPieces(*mesh, seams);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].Loops, 1u);
  // Cutting along a tree of n edges adds n edges but only n - 1 vertices, so the closed surface
  // drops from 2 to 1.
  EXPECT_EQ(pieces[0].Euler, 1);
}

TEST(SkeletonStepTest, NetworkCrossesNoSkeletonSeam) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto mesh = NTZRTest::LoadDocument("spot_quadrangulated.obj");
  CSubMesh& island = mesh->GetIsland(0);
  CSegStepSkeleton step;
  CProgress progress;
  const Ids skeletonSeams = step.Action(island, progress, *SegLevels({1}));
  ASSERT_FALSE(skeletonSeams.empty());

  // The same level again, now with the network. The mesh is not cut between the two calls, so the
  // edge numbers of both results can be compared.
  const CRef both = SegLevels({1});
  both->Add("Auto.Open", NewVal(true));
  const Ids seams = step.Action(island, progress, *both);
  // Also keeps std::equal below from reading past the end of the longer list.
  ASSERT_GT(seams.size(), skeletonSeams.size());
  // The skeleton seams must come first and in the same order, so that everything after them is
  // known to be network.
  ASSERT_TRUE(std::equal(skeletonSeams.begin(), skeletonSeams.end(), seams.begin()));
  const std::set<std::uint32_t> forbidden(skeletonSeams.begin(), skeletonSeams.end());
  for (std::size_t i = skeletonSeams.size(); i < seams.size(); ++i) {
    EXPECT_FALSE(forbidden.contains(seams[i])) << "network edge " << seams[i];
  }
}

struct SNothingCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  std::string name;
  // A function and not a finished table, so that the table is built when the test runs and no two
  // tests share one.
  std::function<CRef()> params;
};

class SkeletonStepNothingTest : public testing::TestWithParam<SNothingCase> {};

TEST_P(SkeletonStepNothingTest, ReturnsNoSeams) {
  // A flat grid: nothing to contract and no tip, so no network either.
  const auto mesh = NTZRTest::BuildQuadGrid(4);
  CSegStepSkeleton step;
  CProgress progress;
  EXPECT_EQ(step.Action(mesh->GetIsland(0), progress, *GetParam().params()), Ids{});
}

INSTANTIATE_TEST_SUITE_P(
    Grid, SkeletonStepNothingTest,
    testing::Values(SNothingCase{"NoLevelsAndNotOpen", [] { return Table(); }},
                    SNothingCase{"EmptyLevelList", [] { return SegLevels({}); }},
                    SNothingCase{"OpenFalse",
                                 [] {
                                   // An explicit false has to act like the missing entry of the
                                   // first case.
                                   return Table({{"Auto.Open", NewVal(false)}});
                                 }},
                    SNothingCase{"OpenWithoutTwoExtremities",
                                 [] {
                                   // The network joins extremities, and with fewer than two there
                                   // is nothing to join.
                                   return Table({{"Auto.Open", NewVal(true)}});
                                 }}),
    [](const testing::TestParamInfo<SNothingCase>& info) { return info.param.name; });

TEST(SkeletonStepTest, WrongParameterTypeThrows) {
  const auto mesh = NTZRTest::BuildQuadGrid(2);
  CSegStepSkeleton step;
  CProgress progress;
  // A string holding a digit is not converted to a list of levels.
  EXPECT_THROW(step.Action(mesh->GetIsland(0), progress,
                           *Table({{"Auto.Skeleton.SegLevels", NewVal(std::string("1"))}})),
               NTZR::CEx);
}

// Static storage lets the callback fill it without a capture. It keeps its content between runs,
// so each log level clears it first.
std::vector<std::string> g_messages;

TEST(SkeletonStepTest, GroupCountsAreLoggedAboveLevelOne) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  NTZRTest::BuildDocument(lib, "spot_quadrangulated.obj");
  CTessora::Callbacks callbacks;
  callbacks.Message = [](const std::string& text, std::uint32_t level) {
    // Other message levels are dropped so that the count of two below covers debug output alone.
    if (level == CTessora::MESSAGE_DEBUG) g_messages.push_back(text);
  };
  lib.SetCallbacks(callbacks);

  for (const int logLevel : {1, 2}) {
    g_messages.clear();
    const CRef params = SegLevels({1});
    params->Add("Auto.Skeleton.Smooth", NewVal(3));
    params->Add("Auto.LogLevel", NewVal(logLevel));
    CSegStepSkeleton step;
    CProgress progress;
    step.Action(lib.GetMesh().GetIsland(0), progress, *params);
    if (logLevel == 1) {
      EXPECT_TRUE(g_messages.empty());
      continue;
    }
    ASSERT_EQ(g_messages.size(), 2u);
    // Takes whatever follows the label, for example 12, and the next check rebuilds the full
    // message from it. That check fails if the label has changed, even to one of the same length.
    const std::string count = g_messages[0].substr(std::string("groups          : ").size());
    EXPECT_EQ(g_messages[0], "groups          : " + count);
    EXPECT_GT(std::stoi(count), 1);
    // Smoothing moves polygons between groups but keeps their number.
    EXPECT_EQ(g_messages[1], "groups smoothed : " + count);
  }
}

// ---- SkeletonGroup --------------------------------------------------------------

// Flags the given polygons as overlapping, as the overlap step does.
class CFlagOverlapsStep : public CSegStep {
 public:
  // Takes the place of the real overlap step and must be queued before the step that reads the
  // flags.
  explicit CFlagOverlapsStep(Ids polys)
      : CSegStep("FlagOverlaps", false), m_polys(std::move(polys)) {}
  std::vector<std::uint32_t> Action(CSubMesh& /*island*/, CProgress& /*progress*/,
                                    CVal& /*params*/) override {
    // Owner() is the runner, so this step cannot be used through a bare Action call. Flags are
    // indexed by polygon number and must already be sized by then; 2 marks an overlap.
    for (const std::uint32_t p : m_polys) Owner().OverlapFlags[p] = 2;
    return {};
  }

 private:
  Ids m_polys;
};

struct SGroupCase {
  std::string name;
  // Given to the step's constructor. With 0 the level comes from the parameters, and if they name
  // none, nothing is cut.
  int level;
  std::function<CRef()> params;
  Ids overlapping;
  // Islands expected after the run, starting from a mesh of one.
  std::uint32_t islands;
};

class SkeletonGroupStepTest : public testing::TestWithParam<SGroupCase> {};

TEST_P(SkeletonGroupStepTest, CutsOutOnlyTheGroupsThatOverlap) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const SGroupCase& test = GetParam();
  CTessora lib;
  NTZRTest::BuildDocument(lib, "spot_quadrangulated.obj");
  CSerialSegment runner;
  runner.AddStep(std::make_unique<CFlagOverlapsStep>(test.overlapping));
  runner.AddStep(std::make_unique<CSegStepSkeletonUnoverlap>(test.level));
  std::unordered_set<std::uint32_t> cut;
  CProgress progress;
  runner.Run(cut, lib.GetMesh(), progress, *test.params());
  EXPECT_EQ(lib.GetMesh().GetIslandsNB(), test.islands);
  // On this mesh a cut always frees a group, so edges are cut exactly when the island count rises
  // above one.
  EXPECT_EQ(cut.empty(), test.islands == 1);
}

INSTANTIATE_TEST_SUITE_P(
    Spot, SkeletonGroupStepTest,
    testing::Values(SGroupCase{"NoOverlappingPolygonCutsNothing", 1, [] { return Table(); }, {}, 1},
                    SGroupCase{"LevelZeroCutsNothing", 0, [] { return Table(); }, {0}, 1},
                    // The segment group of polygon 0 comes off; the other groups stay
                    // together.
                    SGroupCase{"OverlappingGroupIsCutOut", 1, [] { return Table(); }, {0}, 2},
                    SGroupCase{"LevelFromTheParameters",
                               0,
                               [] {
                                 // Must give the same two islands as level 1 passed to the
                                 // constructor.
                                 return Table({{"Auto.SkeletonUnoverlap.SegLevel", NewVal(1)}});
                               },
                               {0},
                               2}),
    [](const testing::TestParamInfo<SGroupCase>& info) { return info.param.name; });

struct SCoarserCase {
  std::string name;
  std::string mesh;
  // The selection type given, or -1 for none.
  int type;
};

class SkeletonGroupCoarserTest : public testing::TestWithParam<SCoarserCase> {};

// From the ninth pass on, level 1 acts as level 3, and the type defaults to 1.
TEST_P(SkeletonGroupCoarserTest, NinthPassCutsAsLevelThree) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const SCoarserCase& test = GetParam();
  CTessora lib;
  NTZRTest::BuildDocument(lib, test.mesh);
  CMultiMeshUV& mesh = lib.GetMesh();
  // A negative type leaves the entry out altogether, so that the step's own default is what gets
  // tested.
  const CRef params =
      test.type < 0 ? Table() : Table({{"Auto.SkeletonUnoverlap.InternalType", NewVal(test.type)}});
  // Never run: it only owns the two steps and supplies the flags they read.
  CSerialSegment runner;
  runner.AddStep(std::make_unique<CSegStepSkeletonUnoverlap>(1));
  runner.AddStep(std::make_unique<CSegStepSkeletonUnoverlap>(3));
  // Flags every polygon, because without an overlap the step returns nothing and the comparisons
  // would be empty.
  runner.OverlapFlags.assign(mesh.GetPolysNB(), 2);
  CSegStep& step = *runner.GetSteps()[0];
  CSegStep& levelThree = *runner.GetSteps()[1];
  CProgress progress;

  const Ids first = step.Action(mesh.GetIsland(0), progress, *params);
  // Each call closes one pass. Eight of them without any Action in between make the next Action
  // the ninth pass, still on the uncut mesh.
  for (int pass = 0; pass < 8; ++pass) step.LogProcessed(mesh, *params);
  const Ids ninth = step.Action(mesh.GetIsland(0), progress, *params);
  // If both passes gave the same seams, the match with level 3 below would not show any switch.
  EXPECT_NE(ninth, first);
  // Spells out the type the ninth pass should use: 1 where none was given, otherwise the given
  // one, which stays in force.
  const CRef coarser =
      Table({{"Auto.SkeletonUnoverlap.InternalType", NewVal(test.type < 0 ? 1 : test.type)}});
  // The comparison step is still on its first pass, so it works at its own level 3.
  EXPECT_EQ(ninth, levelThree.Action(mesh.GetIsland(0), progress, *coarser));
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, SkeletonGroupCoarserTest,
    testing::Values(
        // Type 0 at level 1 leaves the blob whole; type 1 cuts it.
        SCoarserCase{"DefaultTypeBecomesOne", "blobby_shuffled_orientation.obj", -1},
        // Type 0 at level 3 reaches past the cow's short skeleton.
        SCoarserCase{"LevelIsTripled", "spot_quadrangulated.obj", 0}),
    [](const testing::TestParamInfo<SCoarserCase>& info) { return info.param.name; });

}  // namespace
