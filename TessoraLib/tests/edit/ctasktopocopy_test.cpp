/*
 * Checks the task that finds islands with the same topology and carries UVs, edge selection or
 * island selection from a selected source island to its copies. The tests place patches at known x
 * offsets, look islands up by the left end of their 3D box, select a source and run one mode. They
 * then compare the copy with the source vertex by vertex or edge by edge. The signature behind the
 * matching is also tested directly, as are undo, the size threshold and the parameter checks in
 * the constructor.
 */
#include "edit/ctasktopocopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "mesh/elementid.h"
#include "testsupport/thrownmessage.h"
#include "testsupport/topologypatches.h"
#include "value/cbox3d.h"
#include "value/cex.h"
#include "value/cval.h"

namespace {

using NTZR::CDataRepport;
using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CTaskTopoCopy;
using NTZR::CTessora;
using NTZR::CVector3;
using NTZRTest::SObjSoup;

constexpr double kTolerance = 1e-12;

// A null threshold leaves the AreaThreshold key out altogether, which is a different request from
// passing 0.
CRef Params(const std::string& mode, const double* threshold = nullptr) {
  CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("Mode", NTZR::NewVal(mode));
  if (threshold != nullptr) params->Add("AreaThreshold", NTZR::NewVal(*threshold));
  return params;
}

CRef RunTopoCopy(CTessora& lib, const std::string& mode, const double* threshold = nullptr) {
  CDataRepport report;
  return lib.Do(CRef(new CTaskTopoCopy(Params(mode, threshold))), report);
}

// The island whose 3D box starts at x.
std::uint32_t IslandAtX(const CMultiMeshUV& mesh, double x) {
  // Patches are placed with distinct left ends, so the smallest x is enough to name an island
  // whatever id the import gave it.
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    if (std::abs(mesh.GetIsland(i).GetBox3dByPath("BBox3D").GetXMin() - x) < 1e-9) return i;
  }
  // This failure is not fatal: the test is marked failed but goes on with island 0.
  ADD_FAILURE() << "no island at x = " << x;
  return 0;
}

void Select(CMultiMeshUV& mesh, std::uint32_t island) {
  mesh.GetIsland(island).SetProperty(CSubMesh::PROPERTY_SELECTED);
}

// The vertex of island at 3D position p.
const NTZR::CVertexUV& VertexAt(const CMultiMeshUV& mesh, std::uint32_t island, const CVector3& p) {
  const CSubMesh& sub = mesh.GetIsland(island);
  for (std::uint32_t v = 0; v < sub.GetVertsNB(); ++v) {
    if ((sub.GetVert(v).GetXYZ() - p).Length() < 1e-9) return sub.GetVert(v);
  }
  // The function returns a reference, so with no matching vertex there is nothing valid to return,
  // and it throws.
  throw NTZR::CEx("no vertex there");
}

// Each group under "Similars" is one class: the ids of islands that match each other. The order
// inside a group is left as the task gave it.
std::vector<std::vector<int>> Classes(const CRef& result) {
  std::vector<std::vector<int>> out;
  for (const CRef& group : result->GetTableByPath("Similars")) out.push_back(group->GetInts());
  return out;
}

// Two copies of a 3 x 3 triangle patch, at x = 0 and x = 10, and a lone
// triangle at x = 20.
SObjSoup TwoPatchesAndATriangle() {
  // The offsets leave gaps between the pieces, so they stay separate islands with left ends 0, 10
  // and 20.
  SObjSoup soup;
  const SObjSoup patch = NTZRTest::TrianglePatch(3);
  NTZRTest::AppendPlaced(soup, patch, [](const CVector3& p) { return p; });
  NTZRTest::AppendPlaced(soup, patch, [](const CVector3& p) { return p + CVector3(10, 0, 0); });
  NTZRTest::AppendPlaced(soup, NTZRTest::TrianglePatch(1),
                         [](const CVector3& p) { return p + CVector3(20, 0, 0); });
  return soup;
}

TEST(CTaskTopoCopy, CopiesTheSelectedPatchsUVsOntoItsCopyAndReportsTheClasses) {
  CTessora lib;
  lib.SetTaskQueueSize(4);
  NTZRTest::BuildLibraryDocument(lib, TwoPatchesAndATriangle());
  CMultiMeshUV& mesh = lib.GetMesh();
  const std::uint32_t source = IslandAtX(mesh, 0);
  const std::uint32_t copy = IslandAtX(mesh, 10);
  const std::uint32_t lone = IslandAtX(mesh, 20);
  // The source's layout: its 3D shape turned a quarter and moved.
  for (std::uint32_t v = 0; v < mesh.GetIsland(source).GetVertsNB(); ++v) {
    NTZR::CVertexUV& vertex = mesh.GetIsland(source).GetVert(v);
    // Position (1, 2) gets UV (5 - 2, 1) = (3, 1). The layout must differ from the 3D positions,
    // which the copy has as its UVs, or a task that did nothing would pass.
    vertex.SetUVW(CVector3(5 - vertex.GetXYZ().y, vertex.GetXYZ().x, 0));
  }
  Select(mesh, source);

  const CRef result = RunTopoCopy(lib, "CopyCoordinates");
  ASSERT_FALSE(result->Exists("Error"));
  for (std::uint32_t v = 0; v < mesh.GetIsland(copy).GetVertsNB(); ++v) {
    const NTZR::CVertexUV& target = mesh.GetIsland(copy).GetVert(v);
    // Moving the target back by 10 gives the position of its counterpart in the source; the UV
    // itself is expected without any offset.
    const CVector3 expected = VertexAt(mesh, source, target.GetXYZ() - CVector3(10, 0, 0)).GetUVW();
    EXPECT_LT((target.GetUVW() - expected).Length(), kTolerance) << "vertex " << v;
  }
  std::vector<int> pair = {static_cast<int>(source), static_cast<int>(copy)};
  std::vector<std::vector<int>> classes = Classes(result);
  ASSERT_EQ(classes.size(), 2u);
  // Only the members of the class count, not their order. The pair it is compared with is in
  // ascending order when the source has the lower id.
  std::sort(classes[0].begin(), classes[0].end());
  EXPECT_EQ(classes[0], pair);
  // The triangle matches neither patch, but it is still reported, as a class of its own.
  EXPECT_EQ(classes[1], std::vector<int>{static_cast<int>(lone)});

  // Undo gives the copy its own UVs (still its 3D positions) back.
  CDataRepport report;
  lib.Undo(report);
  for (std::uint32_t v = 0; v < mesh.GetIsland(copy).GetVertsNB(); ++v) {
    const NTZR::CVertexUV& vertex = lib.GetMesh().GetIsland(copy).GetVert(v);
    EXPECT_LT((vertex.GetUVW() - vertex.GetXYZ()).Length(), kTolerance);
  }
}

// Doubling the lengths makes the area four times as large while the connections stay the same.
// Without a threshold only topology decides and the copy is selected; with 0.1 the difference in
// size keeps it out.
TEST(CTaskTopoCopy, TheSizeTestSeparatesACopyTwiceAsLarge) {
  struct SCase {
    const char* name;
    bool withThreshold;
    bool similar;
  };
  for (const SCase& c : {SCase{"no threshold", false, true}, SCase{"threshold 0.1", true, false}}) {
    SCOPED_TRACE(c.name);
    CTessora lib;
    lib.SetTaskQueueSize(4);
    SObjSoup soup;
    const SObjSoup patch = NTZRTest::TrianglePatch(2);
    NTZRTest::AppendPlaced(soup, patch, [](const CVector3& p) { return p; });
    NTZRTest::AppendPlaced(soup, patch,
                           [](const CVector3& p) { return p * 2.0 + CVector3(10, 0, 0); });
    NTZRTest::BuildLibraryDocument(lib, soup);
    CMultiMeshUV& mesh = lib.GetMesh();
    Select(mesh, IslandAtX(mesh, 0));
    const double threshold = 0.1;
    RunTopoCopy(lib, "SelectSimilarIsland", c.withThreshold ? &threshold : nullptr);
    // The scaled copy still starts at 2 * 0 + 10 = 10, so the lookup by x holds.
    EXPECT_EQ(mesh.GetIsland(IslandAtX(mesh, 10)).HasProperty(CSubMesh::PROPERTY_SELECTED),
              c.similar);
  }
}

TEST(CTaskTopoCopy, AClosedCubeMatchesATurnedCopyAndUndoDeselectsIt) {
  CTessora lib;
  lib.SetTaskQueueSize(4);
  SObjSoup soup;
  NTZRTest::AppendPlaced(soup, NTZRTest::ClosedCube(), [](const CVector3& p) { return p; });
  // A quarter turn about z, then moved: same topology, other vertex order
  // around every face.
  NTZRTest::AppendPlaced(soup, NTZRTest::ClosedCube(),
                         [](const CVector3& p) { return CVector3(11 - p.y, p.x, p.z); });
  NTZRTest::BuildLibraryDocument(lib, soup);
  CMultiMeshUV& mesh = lib.GetMesh();
  ASSERT_EQ(mesh.GetIslandsNB(), 2u);
  Select(mesh, IslandAtX(mesh, 0));
  // The cube's largest y is 1, so after the turn its smallest x is 11 - 1 = 10.
  const std::uint32_t turned = IslandAtX(mesh, 10);

  const CRef result = RunTopoCopy(lib, "SelectSimilarIsland");
  EXPECT_TRUE(mesh.GetIsland(turned).HasProperty(CSubMesh::PROPERTY_SELECTED));
  // One class for two islands means that the cubes were grouped together.
  EXPECT_EQ(Classes(result).size(), 1u);
  CDataRepport report;
  lib.Undo(report);
  EXPECT_FALSE(lib.GetMesh().GetIsland(turned).HasProperty(CSubMesh::PROPERTY_SELECTED));
}

TEST(CTaskTopoCopy, APatchWithOneDiagonalFlippedIsNotACopy) {
  CTessora lib;
  SObjSoup soup;
  const SObjSoup patch = NTZRTest::TrianglePatch(3);
  NTZRTest::AppendPlaced(soup, patch, [](const CVector3& p) { return p; });
  NTZRTest::AppendPlaced(soup, NTZRTest::FlipDiagonal(patch, 4),
                         [](const CVector3& p) { return p + CVector3(10, 0, 0); });
  NTZRTest::BuildLibraryDocument(lib, soup);
  const CMultiMeshUV& mesh = lib.GetMesh();
  const CSubMesh& source = mesh.GetIsland(IslandAtX(mesh, 0));
  const CSubMesh& flipped = mesh.GetIsland(IslandAtX(mesh, 10));
  // Flipping a diagonal keeps both counts, so the mismatch below has to come from how the vertices
  // are connected, not from a difference in size.
  ASSERT_EQ(source.GetVertsNB(), flipped.GetVertsNB());
  ASSERT_EQ(source.GetEdgesNB(), flipped.GetEdgesNB());

  NTZR::STopoSignature signature;
  // The signature must be built from the source first; Matches then tests another island against
  // it and fills matched with the vertices it visited.
  signature.Build(source);
  NTZR::STopoSignature matched;
  EXPECT_FALSE(signature.Matches(flipped, matched));
  // Against an unflipped copy of itself every vertex is listed once.
  ASSERT_TRUE(signature.Matches(source, matched));
  std::vector<std::uint32_t> listed;
  for (const auto& visit : matched.Visits) listed.push_back(visit.Vertex);
  std::sort(listed.begin(), listed.end());
  // On a sorted list, unique returns the end only if there are no duplicates. Together with the
  // size check below, this proves that each vertex was visited exactly once.
  EXPECT_EQ(std::unique(listed.begin(), listed.end()), listed.end());
  EXPECT_EQ(listed.size(), source.GetVertsNB());
}

TEST(CTaskTopoCopy, CopiesTheEdgeSelectionOntoTheCopy) {
  CTessora lib;
  lib.SetTaskQueueSize(4);
  NTZRTest::BuildLibraryDocument(lib, TwoPatchesAndATriangle());
  CMultiMeshUV& mesh = lib.GetMesh();
  const std::uint32_t source = IslandAtX(mesh, 0);
  const std::uint32_t copy = IslandAtX(mesh, 10);
  // Finds an edge by the positions of its ends. The check inside is an EXPECT because a fatal
  // ASSERT cannot be used in a function that returns a value.
  const auto edgeOf = [&](std::uint32_t island, const CVector3& a, const CVector3& b) {
    const std::uint32_t e = VertexAt(mesh, island, a).FindEdgeTo(VertexAt(mesh, island, b).GetID());
    EXPECT_NE(e, NTZR::kNoID);
    return e;
  };
  mesh.GetEdge(edgeOf(source, {1, 1, 0}, {2, 1, 0})).SetProperty(CEdgeUV::PROPERTY_SELECTED);

  RunTopoCopy(lib, "EdgeSelection");
  EXPECT_TRUE(
      mesh.GetEdge(edgeOf(copy, {11, 1, 0}, {12, 1, 0})).HasProperty(CEdgeUV::PROPERTY_SELECTED));
  // A count of 1 shows that no other edge of the copy was selected along with the expected one.
  EXPECT_EQ(mesh.GetIsland(copy).CountWithProperty(NTZR::PRIMTYPE_EDGE, CEdgeUV::PROPERTY_SELECTED),
            1u);
}

// With no edge selected there is no source to copy from. The task is still filed under its name,
// so undo and redo must cope with an entry that changed nothing.
TEST(CTaskTopoCopy, WithoutASourceNothingChangesAndUndoDoesNothing) {
  CTessora lib;
  lib.SetTaskQueueSize(4);
  NTZRTest::BuildLibraryDocument(lib, TwoPatchesAndATriangle());
  RunTopoCopy(lib, "EdgeSelection");
  ASSERT_EQ(lib.GetUndoTaskName(), "TopoCopy");
  CDataRepport report;
  EXPECT_NO_THROW(lib.Undo(report));
  EXPECT_NO_THROW(lib.Redo(report));
  for (std::uint32_t i = 0; i < lib.GetMesh().GetIslandsNB(); ++i) {
    EXPECT_EQ(lib.GetMesh().GetIsland(i).CountWithProperty(NTZR::PRIMTYPE_EDGE,
                                                           CEdgeUV::PROPERTY_SELECTED),
              0u);
  }
}

// The constructor itself does the checking, so no engine or document is needed to provoke the
// errors.
TEST(CTaskTopoCopy, RefusesBadParametersAtConstruction) {
  struct SCase {
    const char* mode;
    double threshold;
    bool withThreshold;
    const char* message;
  };
  const double nan = std::nan("");
  // The 0 in the first case is never passed on, because withThreshold is false; only the mode is
  // wrong there.
  for (const SCase& c : {SCase{"X", 0, false, "Unknown TopoCopy Mode"},
                         SCase{"CopyCoordinates", -0.1, true,
                               "TopoCopy: AreaThreshold must be a number not below 0: -0.1"},
                         SCase{"SelectSimilarIsland", nan, true,
                               "TopoCopy: AreaThreshold must be a number not below 0: nan"}}) {
    SCOPED_TRACE(c.mode);
    const std::string message = NTZRTest::ThrownMessage(
        [&] { CTaskTopoCopy task(Params(c.mode, c.withThreshold ? &c.threshold : nullptr)); });
    // Only the start of the message is compared, so text may follow it. A message that is too
    // short gives a shorter substring and fails the test.
    EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message);
  }
  // The undo flags follow what each mode changes: edge selection, island selection or UVs. Undo
  // can restore only what was saved, so a mode that changes more needs its flags widened too.
  EXPECT_EQ(CTaskTopoCopy(Params("EdgeSelection")).GetUndoFlags(),
            NTZR::CTask::UNDO_FLAGS | NTZR::CTask::UNDO_EDGES);
  EXPECT_EQ(CTaskTopoCopy(Params("SelectSimilarIsland")).GetUndoFlags(),
            NTZR::CTask::UNDO_FLAGS | NTZR::CTask::UNDO_ISLANDS);
  EXPECT_EQ(CTaskTopoCopy(Params("CopyCoordinates")).GetUndoFlags(), NTZR::CTask::UNDO_UVS);
}

}  // namespace
