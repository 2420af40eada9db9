/*
 * Checks the task that lays islands out in UV space from their 3D positions, on flat patches of
 * known size and on a mesh file. The UVs are scrambled before each run, so that UVs which already
 * match the positions cannot pass for a projection. Islands that are not projected are expected to
 * shift by the same offset as the projected ones, and undo must restore them too.
 */
#include "edit/ctaskxyztouvw.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "testsupport/editdocuments.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "value/cbox3d.h"
#include "value/ctransform2.h"
#include "value/cval.h"

namespace {

using NTZR::CBox3D;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CTaskXYZToUVW;
using NTZR::CTessora;
using NTZR::CVector3;
using NTZRTest::RunTask;

// Leaves room for rounding only; the expected coordinates are at most a few units.
constexpr double kTolerance = 1e-12;

// A flag is added only when true, so the false cases test what the task does when the key is
// absent.
CRef Params(bool useSelection, bool rescale) {
  CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  if (useSelection) params->Add("UseIslandSelection", NTZR::NewVal(true));
  if (rescale) params->Add("Rescale", NTZR::NewVal(true));
  return params;
}

// The UVW box of one island's vertices.
CBox3D UVBoxOf(const CMultiMeshUV& mesh, std::uint32_t island) {
  CBox3D box;
  const CSubMesh& sub = mesh.GetIsland(island);
  for (std::uint32_t v = 0; v < sub.GetVertsNB(); ++v) box.Extend(sub.GetVert(v).GetUVW());
  return box;
}

void ExpectBox(const CBox3D& box, const CVector3& minimum, const CVector3& maximum) {
  EXPECT_NEAR(box.GetXMin(), minimum.x, kTolerance);
  EXPECT_NEAR(box.GetYMin(), minimum.y, kTolerance);
  EXPECT_NEAR(box.GetZMin(), minimum.z, kTolerance);
  EXPECT_NEAR(box.GetXMax(), maximum.x, kTolerance);
  EXPECT_NEAR(box.GetYMax(), maximum.y, kTolerance);
  EXPECT_NEAR(box.GetZMax(), maximum.z, kTolerance);
}

// Moves every UV away from its XYZ, so that a projection shows.
void ScrambleUVs(CMultiMeshUV& mesh) {
  // A scale and a rotation change the size and direction of an island as well as its place.
  mesh.TransformIslandsUV(NTZR::CScale2(0.3, 0.1, 0.2));
  mesh.TransformIslandsUV(NTZR::CRot2(0.7, 0.0, 0.0));
}

TEST(CTaskXYZToUVW, ProjectsAFlatIslandToTheOriginOrIntoTheUnitTile) {
  for (const bool rescale : {false, true}) {
    CTessora lib;
    NTZRTest::BuildPatches(lib, {{4, 2, {2, 3, 0}}});
    CMultiMeshUV& mesh = lib.GetMesh();
    ScrambleUVs(mesh);
    const CRef result = RunTask(lib, new CTaskXYZToUVW(Params(false, rescale)));
    if (rescale) {
      // The longer side, 4, gives a factor of 1/4, so the 4 by 2 patch becomes 1 by 0.5.
      ExpectBox(UVBoxOf(mesh, 0), {0, 0, -0.5}, {1, 0.5, -0.5});
      // A rescaled run must not return a box; no result, or a result that is not a table, passes
      // as well.
      EXPECT_FALSE(result && result->IsTable() && result->Exists("BBoxUV"));
    } else {
      ExpectBox(UVBoxOf(mesh, 0), {0, 0, 0}, {4, 2, 0});
      ASSERT_TRUE(result && result->Exists("BBoxUV"));
      ExpectBox(result->GetBox3dByPath("BBoxUV"), {0, 0, 0}, {4, 2, 0});
    }
    // The shape is the 3D shape: every vertex at XYZ moved and scaled alike.
    const double scale = rescale ? 0.25 : 1.0;
    for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
      const CVector3& xyz = mesh.GetVert(v).GetXYZ();
      const CVector3& uvw = mesh.GetVert(v).GetUVW();
      // For example the far corner (6, 5) gives (4, 2) unscaled and (1, 0.5) with the factor 0.25.
      EXPECT_NEAR(uvw.x, (xyz.x - 2) * scale, kTolerance) << v;
      EXPECT_NEAR(uvw.y, (xyz.y - 3) * scale, kTolerance) << v;
    }
  }
}

TEST(CTaskXYZToUVW, WithTheSelectionOnlySelectedIslandsProjectAndTheOthersFollowTheOffset) {
  CTessora lib;
  NTZRTest::BuildPatches(lib, {{1, 1, {0, 0, 0}}, {2, 1, {3, 1, 2}}, {1, 1, {7, 0, 0}}});
  CMultiMeshUV& mesh = lib.GetMesh();
  ScrambleUVs(mesh);
  // Island 1 is the 2 by 1 patch with its corner at (3, 1, 2); the selection must be set before
  // the task runs.
  mesh.GetIsland(1).SetProperty(CSubMesh::PROPERTY_SELECTED);
  // Taken after the scramble and before the task, because the other islands are expected to move
  // from these UVs, not from their 3D positions.
  const CBox3D other0 = UVBoxOf(mesh, 0);
  const CBox3D other2 = UVBoxOf(mesh, 2);

  RunTask(lib, new CTaskXYZToUVW(Params(true, false)));
  ExpectBox(UVBoxOf(mesh, 1), {0, 0, 0}, {2, 1, 0});
  // This offset brings the corner (3, 1, 2) of the selected island to the origin, and the other
  // islands must take the same shift, z included.
  const CVector3 offset(-3, -1, -2);
  ExpectBox(UVBoxOf(mesh, 0),
            CVector3(other0.GetXMin(), other0.GetYMin(), other0.GetZMin()) + offset,
            CVector3(other0.GetXMax(), other0.GetYMax(), other0.GetZMax()) + offset);
  ExpectBox(UVBoxOf(mesh, 2),
            CVector3(other2.GetXMin(), other2.GetYMin(), other2.GetZMin()) + offset,
            CVector3(other2.GetXMax(), other2.GetYMax(), other2.GetZMax()) + offset);
}

TEST(CTaskXYZToUVW, UndoAndRedoBringBackHiddenIslandsThatTheOffsetMoved) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(4);
  NTZRTest::BuildDocument(lib, "suzanne_uv.obj");
  CMultiMeshUV& mesh = lib.GetMesh();
  // Island 1 gets hidden below, so at least one other island must remain to be projected.
  ASSERT_GE(mesh.GetIslandsNB(), 2u);
  ScrambleUVs(mesh);
  mesh.GetIsland(1).ClearProperty(CSubMesh::PROPERTY_VISIBLE);
  const std::vector<CVector3> before = NTZRTest::ReadUVWs(mesh);

  RunTask(lib, new CTaskXYZToUVW(Params(false, false)));
  const std::vector<CVector3> after = NTZRTest::ReadUVWs(mesh);
  // Rebuilds the box that the hidden island had before the task, using global vertex IDs as
  // indices into the saved UVs. Without a real move, the undo check below would prove nothing
  // about hidden islands.
  ASSERT_NE(UVBoxOf(mesh, 1), [&] {
    CBox3D box;
    const CSubMesh& hidden = mesh.GetIsland(1);
    for (std::uint32_t v = 0; v < hidden.GetVertsNB(); ++v) {
      box.Extend(before[hidden.GetVert(v).GetID()]);
    }
    return box;
  }()) << "the hidden island did not move";

  ASSERT_TRUE(NTZRTest::UndoLast(lib));
  // Compares the UVs of the whole mesh, so the hidden island is covered along with the projected
  // ones.
  EXPECT_EQ(NTZRTest::ReadUVWs(lib.GetMesh()), before);
  ASSERT_TRUE(NTZRTest::RedoNext(lib));
  EXPECT_EQ(NTZRTest::ReadUVWs(lib.GetMesh()), after);
}

}  // namespace
