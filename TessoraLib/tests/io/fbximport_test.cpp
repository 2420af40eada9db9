#include "io/fbximport.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testsupport/hostilescenefiles.h"
#include "testsupport/meshfolder.h"
#include "testsupport/scenefiletestscenes.h"
#include "value/cex.h"

namespace NTZR {
namespace {

using namespace NSceneFileTest;

constexpr double kTolerance = 1e-9;

std::vector<std::uint32_t> Ids(const CMeshIO::CPolygon& polygon) {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t k = 0; k < polygon.size(); ++k) ids.push_back(polygon[k]);
  return ids;
}

using NTZRTest::MeshPath;

// The shared FBX files: each imports with its UV sets by name, or fails with
// a code the import task turns into a clear message, leaving no scene.
TEST(FbxImportTest, SharedFbxFiles) {
  TESSORA_REQUIRE_MESH_FOLDER();
  struct SCase {
    std::string File;
    int Code;
    std::vector<std::string> Sets;
    std::size_t Polygons;
  };
  const std::vector<SCase> cases = {{"suzanne_uv_7400_binary.fbx", IMPORT_SUCCESS, {"UVMap"}, 500},
                                    {"ngon_maze_7700_binary.fbx", IMPORT_SUCCESS, {"UVMap"}, 789},
                                    // FBX 6.1 (before 2011): not a format version we read.
                                    {"blob_6100_ascii.fbx", IMPORT_UNSUPPORTED_VERSION, {}, 0}};
  for (const SCase& c : cases) {
    CMeshIO record;
    std::string detail;
    EXPECT_EQ(c.Code, ImportFBX(record, MeshPath(c.File), &detail)) << c.File;
    std::vector<std::string> sets;
    for (const auto& set : record.UVSets) sets.push_back(set.Name);
    EXPECT_EQ(c.Sets, sets) << c.File;
    EXPECT_EQ(c.Polygons, record.Polygons.size()) << c.File;
    if (c.Code != IMPORT_SUCCESS) {
      EXPECT_FALSE(record.KeptScene) << c.File;
      EXPECT_FALSE(detail.empty()) << c.File;
      continue;
    }
    ASSERT_TRUE(record.KeptScene);
    for (const auto& set : record.UVSets) {
      ASSERT_EQ(record.Polygons.size(), set.UVPolygons.size());
      for (std::size_t p = 0; p < record.Polygons.size(); ++p) {
        ASSERT_EQ(record.Polygons[p].size(), set.UVPolygons[p].size());
        for (std::uint32_t k = 0; k < set.UVPolygons[p].size(); ++k) {
          ASSERT_LT(set.UVPolygons[p][k], set.UVW.size());
          ASSERT_LT(record.Polygons[p][k], record.Positions.size());
        }
      }
    }
  }
}

TEST(FbxImportTest, SuzanneMatchesItsObjTwin) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CMeshIO record;
  ASSERT_EQ(IMPORT_SUCCESS, ImportFBX(record, MeshPath("suzanne_uv_7400_binary.fbx")));
  // 507 control points of which two repeat a position: all kept, as the
  // file has them; 556 UVs in the file.
  EXPECT_EQ(507u, record.Positions.size());
  EXPECT_EQ(556u, record.UVSets[0].UVW.size());
  EXPECT_EQ((CMeshIO::CPolygonMap{{0, "Suzanne"}}), record.Objects);
  EXPECT_EQ(record.Polygons.size(), record.NormalPolygons.size());
}

TEST(FbxImportTest, MissingAndUnreadableFilesFail) {
  const std::string garbage =
      (fs::temp_directory_path() / "tessora_fbximport_garbage.fbx").string();
  std::ofstream(garbage, std::ios::binary) << "Kaydara? no";
  CMeshIO record;
  EXPECT_EQ(IMPORT_CANNOT_OPEN, ImportFBX(record, MeshPath("no_such_file.fbx")));
  EXPECT_FALSE(record.KeptScene);
  EXPECT_EQ(IMPORT_UNEXPECTED_FORMAT, ImportFBX(record, garbage));
  EXPECT_FALSE(record.KeptScene);
  EXPECT_TRUE(record.Polygons.empty());
  fs::remove(garbage);
}

// A scene that reads but holds no polygon (here three empty nodes) is no
// mesh: a failure that names the file, not an empty success.
TEST(FbxImportTest, SceneWithoutPolygonsFails) {
  const std::string path = (fs::temp_directory_path() / "tessora_fbximport_empty.fbx").string();
  std::ofstream(path, std::ios::binary) << NTZRTest::AsciiFbxModelChain(3);
  CMeshIO record;
  std::string detail;
  EXPECT_EQ(IMPORT_UNEXPECTED_FORMAT, ImportFBX(record, path, &detail));
  EXPECT_EQ(path + ": the file holds no polygon.", detail);
  EXPECT_FALSE(record.KeptScene);
  fs::remove(path);
}

// Root -> A (cube) -> C (quad), root -> B (quad): one record, ids raised per
// node, objects by path, the first mesh's first UV set (the map it renders
// with) first and the others in ascending name order.
TEST(FbxImportTest, NodesFlattenIntoOneRecord) {
  CMeshIO record;
  ASSERT_EQ(IMPORT_SUCCESS, ImportScene(record, MakeScene()));
  ASSERT_EQ(2u, record.UVSets.size());
  EXPECT_EQ("map1", record.UVSets[0].Name);
  EXPECT_EQ("UVMap", record.UVSets[1].Name);
  EXPECT_EQ(16u, record.Positions.size());
  ASSERT_EQ(8u, record.Polygons.size());
  EXPECT_EQ((CMeshIO::CPolygonMap{{0, "A"}, {6, "A/C"}, {7, "B"}}), record.Objects);
  EXPECT_EQ((std::vector<std::uint32_t>{8, 9, 10, 11}), Ids(record.Polygons[6]));
  EXPECT_EQ((std::vector<std::uint32_t>{12, 13, 14, 15}), Ids(record.Polygons[7]));
  // A is moved by (10, 0, 0); C by A's move and its own turn, scale and move.
  const CVector3& cubeCorner = record.Positions[6];
  EXPECT_NEAR(11.0, cubeCorner.x, kTolerance);
  const CVector3 c1 = record.Positions[9];  // C's (2, 0, 0): 4 * (cos 30, sin 30) + (10, 5, 1)
  EXPECT_NEAR(10 + 4 * std::cos(M_PI / 6), c1.x, kTolerance);
  EXPECT_NEAR(5 + 4 * std::sin(M_PI / 6), c1.y, kTolerance);
  EXPECT_NEAR(1.0, c1.z, kTolerance);

  // "map1": the cube's 24 UVs, then C's 4 and B's 4.
  const CMeshIO::CUVSet& islands = record.UVSets[0];
  EXPECT_EQ(32u, islands.UVW.size());
  EXPECT_EQ((std::vector<std::uint32_t>{28, 29, 30, 31}), Ids(islands.UVPolygons[7]));
  EXPECT_NEAR(0.75, islands.UVW[30].y, kTolerance);
  // "UVMap": the cube's 8 shared UVs; C and B have none, so their positions.
  const CMeshIO::CUVSet& shared = record.UVSets[1];
  ASSERT_EQ(16u, shared.UVW.size());
  EXPECT_EQ((std::vector<std::uint32_t>{12, 13, 14, 15}), Ids(shared.UVPolygons[7]));
  EXPECT_NEAR(record.Positions[13].x, shared.UVW[13].x, kTolerance);

  // The last material entry goes on over the quads, which have none.
  EXPECT_EQ((CMeshIO::CPolygonMap{
                {0, "red"}, {1, "blue"}, {2, "red"}, {3, "blue"}, {4, "red"}, {5, "blue"}}),
            record.Materials);
  // Face normals: no smooth edge anywhere; one entry says so for all.
  EXPECT_EQ((CMeshIO::CPolygonMap{{0, "0"}}), record.SmoothingGroups);
  // The cube's normals, one per corner, are the only ones.
  EXPECT_EQ(24u, record.Normals.size());
  EXPECT_EQ(6u, record.NormalPolygons.size());
  EXPECT_TRUE(record.KeptScene);
}

TEST(FbxImportTest, SmoothingFromTheFileIsKept) {
  auto scene = MakeScene();
  CSceneFile::CIntegerLayer smoothing;
  smoothing.Reference = CSceneFile::EReference::Direct;
  smoothing.Direct = {1, 1, 2, 2, 2, 1};
  scene->Root->Children[0]->Mesh->Smoothing.push_back(smoothing);
  CMeshIO record;
  ASSERT_EQ(IMPORT_SUCCESS, ImportScene(record, std::move(scene)));
  EXPECT_EQ((std::vector<int>{1, 1, 2, 2, 2, 1, 0, 0}), record.GetPolygonSmoothingGroups());
}

// Failures of the node walk: the record keeps no scene.
TEST(FbxImportTest, BadNodesEndTheImport) {
  struct SCase {
    const char* What;
    std::function<void(CSceneFile&)> Break;
    int Code;
  };
  const std::vector<SCase> cases = {
      {"slash in a name", [](CSceneFile& s) { s.Root->Children[1]->Name = "a/b"; },
       IMPORT_SLASH_IN_NODE_NAME},
      {"no control points", [](CSceneFile& s) { s.Root->Children[1]->Mesh->ControlPoints.clear(); },
       IMPORT_NO_CONTROL_POINTS},
      {"corner past the control points",
       [](CSceneFile& s) { s.Root->Children[1]->Mesh->PolygonVertices[2] = 9; }, IMPORT_BAD_XYZ_ID},
      {"UV index past the UVs",
       [](CSceneFile& s) { s.Root->Children[1]->Mesh->UVSets[0].Index[1] = 4; },
       IMPORT_BAD_UVW_ID}};
  for (const SCase& c : cases) {
    auto scene = MakeScene();
    c.Break(*scene);
    CMeshIO record;
    EXPECT_EQ(c.Code, ImportScene(record, std::move(scene))) << c.What;
    EXPECT_FALSE(record.KeptScene) << c.What;
  }
}

TEST(FbxImportTest, UnsupportedUVLayoutsThrow) {
  auto byControlPoint = MakeScene();
  byControlPoint->Root->Children[1]->Mesh->UVSets[0].Mapping = CSceneFile::EMapping::ByControlPoint;
  CMeshIO record;
  try {
    ImportScene(record, std::move(byControlPoint));
    FAIL();
  } catch (const CEx& e) {
    EXPECT_EQ("FBX file contains an unsupported mapping mode: FbxGeometryElement::eByControlPoint",
              e.GetMessage());
  }
  auto direct = MakeScene();
  direct->Root->Children[1]->Mesh->UVSets[0].Reference = CSceneFile::EReference::Direct;
  try {
    ImportScene(record, std::move(direct));
    FAIL();
  } catch (const CEx& e) {
    EXPECT_EQ("FBX file contains an unsupported reference mode: FbxGeometryElement::eDirect",
              e.GetMessage());
  }
  auto dotted = MakeScene();
  dotted->Root->Children[1]->Mesh->UVSets[0].Name = "uv.set";
  EXPECT_THROW(ImportScene(record, std::move(dotted)), CEx);
}

// A control point no polygon uses leaves a set with fewer UVs than positions:
// that set becomes the positions, and the result says so.
TEST(FbxImportTest, TooFewUVsGiveThePositions) {
  auto scene = std::make_unique<CSceneFile>();
  auto node = std::make_unique<CSceneFile::CNode>();
  node->Name = "Q";
  node->Mesh = MakeQuad();
  node->Mesh->ControlPoints.push_back({7, 7, 7});
  scene->Root->AddChild(std::move(node));
  CMeshIO record;
  ASSERT_EQ(IMPORT_UVS_FROM_POSITIONS, ImportScene(record, std::move(scene)));
  ASSERT_EQ(5u, record.UVSets[0].UVW.size());
  EXPECT_NEAR(7.0, record.UVSets[0].UVW[4].z, kTolerance);
  EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 2, 3}), Ids(record.UVSets[0].UVPolygons[0]));
}

TEST(FbxImportTest, SceneWithoutUVSetsGetsDefault) {
  auto scene = MakeScene();
  scene->Root->Children[0]->Mesh->UVSets.clear();
  scene->Root->Children[0]->Children[0]->Mesh->UVSets.clear();
  scene->Root->Children[1]->Mesh->UVSets.clear();
  CMeshIO record;
  ASSERT_EQ(IMPORT_SUCCESS, ImportScene(record, std::move(scene)));
  ASSERT_EQ(1u, record.UVSets.size());
  EXPECT_EQ("Default", record.UVSets[0].Name);
  EXPECT_EQ(record.Positions.size(), record.UVSets[0].UVW.size());
}

}  // namespace
}  // namespace NTZR
