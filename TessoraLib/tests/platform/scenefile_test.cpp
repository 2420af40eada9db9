#include "platform/scenefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testsupport/hostilescenefiles.h"
#include "testsupport/meshfolder.h"
#include "testsupport/scenefiletestscenes.h"
#include "testsupport/tempfoldertest.h"

namespace NTZR {
namespace {

using namespace NSceneFileTest;

const std::string kMaze = NTZRTest::MeshPath("ngon_maze_7700_binary.fbx");

// The one mesh node of a scene.
const CSceneFile::CNode& MeshNode(const CSceneFile& scene) {
  const CSceneFile::CNode* found = nullptr;
  for (const auto& node : scene.Root->Children) {
    if (node->Mesh) found = node.get();
  }
  EXPECT_TRUE(found);
  return *found;
}

// The positions of polygon p's corners.
std::vector<CVector3> PolygonCorners(const CSceneFile::CMesh& mesh, int p) {
  std::vector<CVector3> corners;
  for (int k = 0; k < mesh.GetPolygonSize(p); ++k) {
    corners.push_back(mesh.ControlPoints[mesh.PolygonVertices[mesh.PolygonStarts[p] + k]]);
  }
  return corners;
}

// The maze's one mesh comes split by its four materials. What the caller
// knows of the file is applied: the unnamed UV set takes the file's name and
// the polygons the file's order; a material list of the wrong length leaves
// Assimp's order.
TEST(SceneFileTest, ReadAppliesWhatTheFileSaysOfItsMeshes) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CSceneFile::EReadError error;
  std::string message;
  const auto plain = CSceneFile::Read(kMaze, error, message);
  ASSERT_TRUE(plain) << message;
  const CSceneFile::CNode& plainNode = MeshNode(*plain);
  const CSceneFile::CMesh& plainMesh = *plainNode.Mesh;
  ASSERT_EQ(1u, plainMesh.UVSets.size());
  EXPECT_EQ("UVChannel_1", plainMesh.UVSets[0].Name);
  ASSERT_EQ(1u, plainMesh.Materials.size());
  const std::vector<int>& plainOrder = plainMesh.Materials[0].Index;
  ASSERT_EQ(4u, plainNode.Materials.size());
  ASSERT_TRUE(std::is_sorted(plainOrder.begin(), plainOrder.end()));

  // Deal the polygons of the four parts out in turn: part p's j-th polygon is
  // expected where the dealt list gives material p for the j-th time.
  std::vector<std::vector<int>> ofPart(4);
  for (int p = 0; p < plainMesh.GetPolygonCount(); ++p) ofPart[plainOrder[p]].push_back(p);
  std::vector<int> source;
  std::vector<std::size_t> next(4, 0);
  while (source.size() < plainOrder.size()) {
    for (int m = 0; m < 4; ++m) {
      if (next[m] < ofPart[m].size()) source.push_back(ofPart[m][next[m]++]);
    }
  }
  CSceneFile::SFileMesh fileMesh;
  fileMesh.UVNames[0] = "FromFile";
  fileMesh.HasPolygonMaterials = true;
  // Material values of the file are its own numbers: any distinct ones do.
  for (const int p : source) fileMesh.PolygonMaterials.push_back(10 + plainOrder[p]);

  const auto corrected = CSceneFile::Read(kMaze, {{plainNode.Name, fileMesh}}, error, message);
  ASSERT_TRUE(corrected) << message;
  const CSceneFile::CMesh& mesh = *MeshNode(*corrected).Mesh;
  EXPECT_EQ("FromFile", mesh.UVSets[0].Name);
  ASSERT_EQ(plainMesh.GetPolygonCount(), mesh.GetPolygonCount());
  for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
    ASSERT_EQ(plainOrder[source[p]], mesh.Materials[0].Index[p]) << p;
    const std::vector<CVector3> expected = PolygonCorners(plainMesh, source[p]);
    const std::vector<CVector3> actual = PolygonCorners(mesh, p);
    ASSERT_EQ(expected.size(), actual.size()) << p;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      ASSERT_EQ(0.0, (expected[k] - actual[k]).Length()) << p << " corner " << k;
    }
  }

  fileMesh.PolygonMaterials.pop_back();
  const auto miscounted = CSceneFile::Read(kMaze, {{plainNode.Name, fileMesh}}, error, message);
  ASSERT_TRUE(miscounted) << message;
  EXPECT_EQ(plainOrder, MeshNode(*miscounted).Mesh->Materials[0].Index);
  EXPECT_EQ(plainMesh.PolygonVertices, MeshNode(*miscounted).Mesh->PolygonVertices);
}

TEST(SceneFileTest, SmoothingGroupsFollowTheNormals) {
  // Face normals everywhere: no smooth edge, every polygon in group 0.
  auto faceted = MakeCube();
  faceted->ComputeSmoothingFromNormals();
  ASSERT_EQ(1u, faceted->Smoothing.size());
  EXPECT_EQ(std::vector<int>(6, 0), faceted->Smoothing[0].Direct);
  // One normal per control point: all faces join group 1.
  auto smooth = MakeCube();
  CSceneFile::CVectorLayer& normals = smooth->Normals[0];
  normals.Mapping = CSceneFile::EMapping::ByControlPoint;
  normals.Direct.clear();
  for (const CVector3& p : smooth->ControlPoints)
    normals.Direct.push_back(p - CVector3{0.5, 0.5, 0.5});
  smooth->ComputeSmoothingFromNormals();
  EXPECT_EQ(std::vector<int>(6, 1), smooth->Smoothing[0].Direct);
  // A given smoothing layer by polygon is kept.
  smooth->Smoothing[0].Direct = {1, 1, 2, 2, 3, 3};
  smooth->ComputeSmoothingFromNormals();
  EXPECT_EQ((std::vector<int>{1, 1, 2, 2, 3, 3}), smooth->Smoothing[0].Direct);
}

// Only the exchange formats reach the scene library: a file of a format it
// has another reader for (OFF, whose header counts it would allocate by) is
// refused, and the format lists offer none of them.
TEST(SceneFileTest, ReadsOnlyTheExchangeFormats) {
  std::set<std::string> extensions;
  for (const CSceneFile::CFormat& format : CSceneFile::GetReaderFormats()) {
    extensions.insert(format.Extensions.begin(), format.Extensions.end());
  }
  for (const char* expected : {"fbx", "dae", "dxf", "3ds", "bvh"}) {
    EXPECT_TRUE(extensions.count(expected)) << expected;
  }
  for (const char* absent : {"off", "ply", "stl", "obj", "blend", "x"}) {
    EXPECT_FALSE(extensions.count(absent)) << absent;
  }
}

class SceneFileReadFolderTest : public NTZRTest::CTempFolderTest {};

TEST_F(SceneFileReadFolderTest, OtherFormatsAndDeepScenesAreRefused) {
  struct SCase {
    std::string Name, Bytes;
    CSceneFile::EReadError Error;
  };
  // Deeper than the limit, yet within what the library's own recursion
  // bears: the scene it makes is refused before our walks recurse over it.
  const std::vector<SCase> cases = {
      {"huge.off", "OFF\n353000000000 1 0\n0 0 0\n", CSceneFile::EReadError::BadFile},
      {"cube.stl", "solid cube\nendsolid cube\n", CSceneFile::EReadError::BadFile},
      {"deep.dae", NTZRTest::ColladaNestedNodes(CSceneFile::kMaxNesting + 50),
       CSceneFile::EReadError::TooDeep}};
  for (const SCase& c : cases) {
    const std::string path = PathOf(c.Name);
    std::ofstream(path, std::ios::binary) << c.Bytes;
    CSceneFile::EReadError error;
    std::string message;
    EXPECT_FALSE(CSceneFile::Read(path, error, message)) << c.Name;
    EXPECT_EQ(c.Error, error) << c.Name << ": " << message;
    EXPECT_EQ(0u, message.find(path)) << message;
  }
}

TEST(SceneFileTest, CloneIsDeep) {
  const auto scene = MakeScene();
  const auto clone = scene->Clone();
  clone->Root->Children[0]->Mesh->UVSets[0].Name = "changed";
  EXPECT_EQ("map1", scene->Root->Children[0]->Mesh->UVSets[0].Name);
  ASSERT_EQ(1u, clone->Root->Children[0]->Children.size());
  EXPECT_EQ(clone->Root->Children[0].get(), clone->Root->Children[0]->Children[0]->Parent);
}

}  // namespace
}  // namespace NTZR
