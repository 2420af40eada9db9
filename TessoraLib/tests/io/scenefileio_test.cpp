#include "io/scenefileio.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include <zlib.h>

#include "io/fbxbinarywriter.h"
#include "io/fbxnodetree.h"
#include "testsupport/hostilescenefiles.h"
#include "testsupport/meshfolder.h"
#include "testsupport/scenefiletestscenes.h"

namespace NTZR {
namespace {

using namespace NSceneFileTest;
using NTZRTest::AsciiFbx;
using NTZRTest::AsciiFbxLink;
using NTZRTest::AsciiFbxModel;
using NTZRTest::AsciiFbxModelChain;
using NTZRTest::AsciiFbxNestedBlocks;

// bytes as one zlib stream.
std::string Deflated(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
            reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 9);
  packed.resize(size);
  return packed;
}

constexpr double kTolerance = 1e-5;  // the reader keeps single precision

// What one polygon corner shows after reading: its position in the scene,
// its normal, and its UV in every set by name.
struct SCorner {
  CVector3 Position;
  CVector3 Normal;
  std::map<std::string, CVector3> UVs;
};

// The corners of a node's mesh, polygon after polygon, and the material name
// of each polygon ("" for none).
void CollectCorners(const CSceneFile::CNode& node, std::vector<SCorner>& corners,
                    std::vector<std::string>& materials) {
  const CSceneFile::CMesh& mesh = *node.Mesh;
  const CSceneFile::CMatrix global = node.GetGlobalTransform();
  auto lookUp = [](const CSceneFile::CVectorLayer& layer, int corner, int controlPoint) {
    int position = layer.Mapping == CSceneFile::EMapping::ByControlPoint ? controlPoint : corner;
    if (layer.Reference != CSceneFile::EReference::Direct) position = layer.Index[position];
    return layer.Direct[position];
  };
  for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
    for (int k = 0; k < mesh.GetPolygonSize(p); ++k) {
      const int corner = mesh.PolygonStarts[p] + k;
      const int point = mesh.PolygonVertices[corner];
      SCorner entry;
      entry.Position = CSceneFile::TransformPoint(global, mesh.ControlPoints[point]);
      if (!mesh.Normals.empty()) {
        entry.Normal = CSceneFile::TransformNormal(global, lookUp(mesh.Normals[0], corner, point));
      }
      for (const auto& layer : mesh.UVSets) entry.UVs[layer.Name] = lookUp(layer, corner, point);
      corners.push_back(entry);
    }
    std::string material;
    if (!mesh.Materials.empty()) {
      const int index = mesh.Materials[0].Index[p];
      if (index >= 0 && index < static_cast<int>(node.Materials.size())) {
        material = node.Materials[index].Name;
      }
    }
    materials.push_back(material);
  }
}

const CSceneFile::CNode* FindChild(const CSceneFile::CNode& node, const std::string& name) {
  for (const auto& child : node.Children) {
    if (child->Name == name) return child.get();
  }
  return nullptr;
}

void ExpectNear(const CVector3& expected, const CVector3& actual, const std::string& what) {
  EXPECT_NEAR(expected.x, actual.x, kTolerance) << what;
  EXPECT_NEAR(expected.y, actual.y, kTolerance) << what;
  EXPECT_NEAR(expected.z, actual.z, kTolerance) << what;
}

void ExpectSameNode(const CSceneFile::CNode& expected, const CSceneFile::CNode& actual) {
  ASSERT_TRUE(actual.Mesh) << actual.Name;
  std::vector<SCorner> expectedCorners, actualCorners;
  std::vector<std::string> expectedMaterials, actualMaterials;
  CollectCorners(expected, expectedCorners, expectedMaterials);
  CollectCorners(actual, actualCorners, actualMaterials);
  EXPECT_EQ(expected.Mesh->GetPolygonCount(), actual.Mesh->GetPolygonCount()) << actual.Name;
  EXPECT_EQ(expected.Mesh->PolygonStarts, actual.Mesh->PolygonStarts) << actual.Name;
  EXPECT_EQ(expectedMaterials, actualMaterials) << actual.Name;
  ASSERT_EQ(expectedCorners.size(), actualCorners.size()) << actual.Name;
  for (std::size_t c = 0; c < expectedCorners.size(); ++c) {
    const std::string what = actual.Name + " corner " + std::to_string(c);
    ExpectNear(expectedCorners[c].Position, actualCorners[c].Position, what);
    if (!expected.Mesh->Normals.empty()) {
      ExpectNear(expectedCorners[c].Normal, actualCorners[c].Normal, what + " normal");
    }
    ASSERT_EQ(expectedCorners[c].UVs.size(), actualCorners[c].UVs.size()) << what;
    for (const auto& [name, uv] : expectedCorners[c].UVs) {
      ASSERT_TRUE(actualCorners[c].UVs.count(name)) << what << " set " << name;
      ExpectNear(uv, actualCorners[c].UVs.at(name), what + " set " + name);
    }
  }
}

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// An ASCII FBX 7.4 strip of three quads over two materials (red, blue, red)
// with two UV sets "first" and "second".
const char* const kAsciiStrip = R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
GlobalSettings:  {
	Version: 1000
	Properties70:  {
		P: "UnitScaleFactor", "double", "Number", "",1
	}
}
Objects:  {
	Geometry: 100, "Geometry::strip", "Mesh" {
		Vertices: *24 {
			a: 0,0,0,1,0,0,2,0,0,3,0,0,0,1,0,1,1,0,2,1,0,3,1,0
		}
		PolygonVertexIndex: *12 {
			a: 0,1,5,-5,1,2,6,-6,2,3,7,-7
		}
		GeometryVersion: 124
		LayerElementUV: 0 {
			Version: 101
			Name: "first"
			MappingInformationType: "ByPolygonVertex"
			ReferenceInformationType: "IndexToDirect"
			UV: *16 {
				a: 0,0,0.25,0,0.5,0,0.75,0,0,1,0.25,1,0.5,1,0.75,1
			}
			UVIndex: *12 {
				a: 0,1,5,4,1,2,6,5,2,3,7,6
			}
		}
		LayerElementUV: 1 {
			Version: 101
			Name: "second"
			MappingInformationType: "ByPolygonVertex"
			ReferenceInformationType: "IndexToDirect"
			UV: *24 {
				a: 0,0,0.1,0,0.1,0.1,0,0.1,0.2,0,0.3,0,0.3,0.1,0.2,0.1,0.4,0,0.5,0,0.5,0.1,0.4,0.1
			}
			UVIndex: *12 {
				a: 0,1,2,3,4,5,6,7,8,9,10,11
			}
		}
		LayerElementMaterial: 0 {
			Version: 101
			Name: ""
			MappingInformationType: "ByPolygon"
			ReferenceInformationType: "IndexToDirect"
			Materials: *3 {
				a: 0,1,0
			}
		}
		Layer: 0 {
			Version: 100
			LayerElement:  {
				Type: "LayerElementMaterial"
				TypedIndex: 0
			}
			LayerElement:  {
				Type: "LayerElementUV"
				TypedIndex: 0
			}
		}
		Layer: 1 {
			Version: 100
			LayerElement:  {
				Type: "LayerElementUV"
				TypedIndex: 1
			}
		}
	}
	Model: 200, "Model::Strip", "Mesh" {
		Version: 232
		Shading: T
		Culling: "CullingOff"
	}
	Material: 300, "Material::red", "" {
		Version: 102
		ShadingModel: "phong"
	}
	Material: 301, "Material::blue", "" {
		Version: 102
		ShadingModel: "phong"
	}
}
Connections:  {
	C: "OO",200,0
	C: "OO",100,200
	C: "OO",300,200
	C: "OO",301,200
}
)";

class SceneFileFolderTest : public CTempFolderTest {};

class SceneFileWriteTest : public CTempFolderTest,
                           public ::testing::WithParamInterface<std::string> {};

// Our binary FBX, read back through the reader: the node tree, positions in
// the scene, normals, materials per polygon and both UV sets by name, per
// corner. Both record layouts (32-bit offsets up to 7.4, 64-bit from 7.5).
TEST_P(SceneFileWriteTest, WrittenFbxReadsBackTheSameScene) {
  const auto scene = MakeScene();
  const std::string path = PathOf("scene.fbx");
  std::string message;
  ASSERT_EQ(CSceneFile::kWriteSuccess, WriteSceneFile(*scene, path, -1, GetParam(), message))
      << message;

  CSceneFile::EReadError error;
  const auto read = ReadSceneFile(path, error, message);
  ASSERT_TRUE(read) << message;
  ASSERT_EQ(2u, read->Root->Children.size());
  const CSceneFile::CNode* a = FindChild(*read->Root, "A");
  const CSceneFile::CNode* b = FindChild(*read->Root, "B");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(1u, a->Children.size());
  EXPECT_EQ("C", a->Children[0]->Name);
  ExpectSameNode(*scene->Root->Children[0], *a);
  ExpectSameNode(*scene->Root->Children[0]->Children[0], *a->Children[0]);
  ExpectSameNode(*scene->Root->Children[1], *b);
  // Welding gives back the cube's 8 control points, and the shared set its 8 UVs.
  EXPECT_EQ(8u, a->Mesh->ControlPoints.size());
  EXPECT_EQ(24u, a->Mesh->FindUVSet("map1")->Direct.size());
  EXPECT_EQ(8u, a->Mesh->FindUVSet("UVMap")->Direct.size());
}

INSTANTIATE_TEST_SUITE_P(Versions, SceneFileWriteTest,
                         ::testing::Values("", "FBX201300", "FBX201600", "FBX201900"));

// Every record with children ends in a null record: 13 bytes in the 32-bit
// layout, 25 in the 64-bit one (the first top-level record has children).
TEST_F(SceneFileFolderTest, NodeRecordsEndInNullRecordsOfTheLayoutsSize) {
  const auto scene = MakeScene();
  for (const auto& [version, wide] :
       std::vector<std::pair<std::string, bool>>{{"FBX201400", false}, {"FBX201800", true}}) {
    const std::string path = PathOf("layout.fbx");
    std::string message;
    ASSERT_EQ(CSceneFile::kWriteSuccess, WriteFbxBinary(*scene, path, version, message));
    const std::string bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 64u);
    EXPECT_EQ(0, bytes.compare(0, 21, std::string("Kaydara FBX Binary  \0", 21)));
    std::uint32_t fileVersion = 0;
    std::memcpy(&fileVersion, bytes.data() + 23, 4);
    EXPECT_EQ(wide ? 7500u : 7400u, fileVersion);
    std::uint64_t end = 0;
    std::memcpy(&end, bytes.data() + 27, wide ? 8 : 4);
    const std::size_t nullSize = wide ? 25 : 13;
    ASSERT_LT(end, bytes.size());
    EXPECT_EQ(std::string(nullSize, '\0'), bytes.substr(end - nullSize, nullSize)) << version;
    // The name right after the three header fields.
    const std::size_t nameAt = 27 + (wide ? 24 : 12);
    EXPECT_EQ("FBXHeaderExtension", bytes.substr(nameAt + 1, 18));
  }
}

TEST_F(SceneFileFolderTest, UnknownFbxVersionWritesNothing) {
  std::string message;
  const std::string path = PathOf("old.fbx");
  EXPECT_EQ(CSceneFile::kWriteInvalidFileVersion,
            WriteSceneFile(*MakeScene(), path, -1, "FBX200611", message));
  EXPECT_FALSE(message.empty());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(CSceneFile::kWriteFailure,
            WriteSceneFile(*MakeScene(), PathOf("missing/folder.fbx"), -1, "", message));
  EXPECT_EQ(CSceneFile::kWriteInvalidParameter,
            WriteSceneFile(*MakeScene(), PathOf("other.fbx"), 1, "", message));
  EXPECT_FALSE(fs::exists(PathOf("other.fbx")));
}

TEST_F(SceneFileFolderTest, ReadFailuresSayWhy) {
  TESSORA_REQUIRE_MESH_FOLDER();
  struct SCase {
    std::string Path;
    CSceneFile::EReadError Error;
  };
  std::ofstream(PathOf("garbage.fbx"), std::ios::binary) << "this is no scene at all";
  // A pipe nobody writes to is refused, not waited on.
  ASSERT_EQ(0, ::mkfifo(PathOf("pipe.fbx").c_str(), 0600));
  const std::vector<SCase> cases = {
      {PathOf("missing.fbx"), CSceneFile::EReadError::CannotOpen},
      {PathOf("pipe.fbx"), CSceneFile::EReadError::CannotOpen},
      {NTZRTest::MeshPath("blob_6100_ascii.fbx"), CSceneFile::EReadError::UnsupportedVersion},
      {PathOf("garbage.fbx"), CSceneFile::EReadError::BadFile}};
  for (const SCase& c : cases) {
    CSceneFile::EReadError error = CSceneFile::EReadError::None;
    std::string message;
    EXPECT_FALSE(ReadSceneFile(c.Path, error, message)) << c.Path;
    EXPECT_EQ(c.Error, error) << c.Path;
    EXPECT_FALSE(message.empty()) << c.Path;
  }
  // A system file that claims a page of content and reads a few bytes.
  const std::string claims = PathOf("claims.fbx");
  std::filesystem::create_symlink("/sys/devices/system/cpu/online", claims);
  if (std::filesystem::exists(claims)) {
    CSceneFile::EReadError error = CSceneFile::EReadError::None;
    std::string message;
    EXPECT_FALSE(ReadSceneFile(claims, error, message));
    EXPECT_EQ(CSceneFile::EReadError::CannotOpen, error);
    EXPECT_EQ("The file could not be read: " + claims, message);
  }
}

// Cut or scrambled files are refused or read as far as they make sense,
// never read out of bounds (run under the sanitizers).
TEST_F(SceneFileFolderTest, DamagedFilesAreRefusedSafely) {
  std::string message;
  const std::string good = PathOf("good.fbx");
  ASSERT_EQ(CSceneFile::kWriteSuccess, WriteSceneFile(*MakeScene(), good, -1, "", message));
  const std::string bytes = ReadBytes(good);
  const std::string damaged = PathOf("damaged.fbx");
  for (std::size_t cut = 0; cut < bytes.size(); cut += bytes.size() / 23 + 1) {
    std::string variant = bytes.substr(0, cut);
    if (cut % 2 && cut > 40) {
      // Scrambled instead: a record length far past the end of the file.
      variant = bytes;
      const std::uint32_t huge = 0xFFFFFFF0u;
      std::memcpy(&variant[cut], &huge, 4);
    }
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << variant;
    CSceneFile::EReadError error;
    const auto scene = ReadSceneFile(damaged, error, message);
    if (!scene) {
      EXPECT_FALSE(message.empty()) << cut;
    }
  }
}

// The shared binary FBX files: real meshes with the file's own control
// points, every corner with a UV of the file's set name.
TEST(SceneFileReadTest, SharedFbxFilesKeepTheirControlPointsAndUVSetNames) {
  TESSORA_REQUIRE_MESH_FOLDER();
  struct SCase {
    std::string File;
    std::string UVSet;
    int Polygons;
    std::size_t ControlPoints;
  };
  // Suzanne has 507 control points, two of them on the position of another:
  // welding by position would lose them. The maze's one mesh is split by its
  // four materials: the name and the order come from the file itself.
  for (const SCase& c : std::vector<SCase>{{"suzanne_uv_7400_binary.fbx", "UVMap", 500, 507},
                                           {"ngon_maze_7700_binary.fbx", "UVMap", 789, 39204}}) {
    CSceneFile::EReadError error;
    std::string message;
    const auto scene = ReadSceneFile(NTZRTest::MeshPath(c.File), error, message);
    ASSERT_TRUE(scene) << message;
    int polygons = 0;
    for (const auto& node : scene->Root->Children) {
      if (!node->Mesh) continue;
      const CSceneFile::CMesh& mesh = *node->Mesh;
      polygons += mesh.GetPolygonCount();
      ASSERT_EQ(1u, mesh.UVSets.size()) << c.File;
      EXPECT_EQ(c.UVSet, mesh.UVSets[0].Name) << c.File;
      EXPECT_EQ(mesh.PolygonVertices.size(), mesh.UVSets[0].Index.size());
      if (c.ControlPoints) {
        EXPECT_EQ(c.ControlPoints, mesh.ControlPoints.size()) << c.File;
      }
    }
    EXPECT_EQ(c.Polygons, polygons) << c.File;
  }
}

// The reader splits the ASCII strip by material; the names and the polygon
// order come back from the file.
TEST_F(SceneFileFolderTest, AsciiFbxKeepsUVSetNamesAndPolygonOrder) {
  const std::string path = PathOf("strip.fbx");
  std::ofstream(path, std::ios::binary) << kAsciiStrip;
  CSceneFile::EReadError error;
  std::string message;
  const auto scene = ReadSceneFile(path, error, message);
  ASSERT_TRUE(scene) << message;
  const CSceneFile::CNode* strip = FindChild(*scene->Root, "Strip");
  ASSERT_TRUE(strip && strip->Mesh);
  std::vector<SCorner> corners;
  std::vector<std::string> materials;
  CollectCorners(*strip, corners, materials);
  EXPECT_EQ((std::vector<std::string>{"red", "blue", "red"}), materials);
  ASSERT_EQ(12u, corners.size());
  // The third corner of every quad, in the file's order.
  const double firstU[3] = {0.25, 0.5, 0.75}, secondU[3] = {0.1, 0.3, 0.5};
  for (int q = 0; q < 3; ++q) {
    const SCorner& corner = corners[q * 4 + 2];
    EXPECT_NEAR(q + 1.0, corner.Position.x, kTolerance) << q;
    ASSERT_TRUE(corner.UVs.count("first") && corner.UVs.count("second")) << q;
    EXPECT_NEAR(firstU[q], corner.UVs.at("first").x, kTolerance) << q;
    EXPECT_NEAR(secondU[q], corner.UVs.at("second").x, kTolerance) << q;
  }
}

// Files that would take the scene library into unbounded recursion or
// allocation are refused before it reads them, with a message that names the
// file and says what is wrong (and where).
TEST_F(SceneFileFolderTest, HostileFilesAreRefusedBeforeTheSceneLibraryReadsThem) {
  using CError = CSceneFile::EReadError;
  struct SCase {
    std::string Name;
    std::string Bytes;
    CError Error;
    std::string Says;
  };
  std::string cycle = AsciiFbxLink(1, 0) + AsciiFbxLink(2, 1) + AsciiFbxLink(3, 2);
  // Two models per level, each below both of the level above: the paths to
  // the last level double with every level.
  std::string shared, sharedLinks;
  for (int level = 0; level < 24; ++level) {
    for (int side = 1; side <= 2; ++side) {
      const int id = 2 * level + side;
      shared += AsciiFbxModel(id);
      sharedLinks += level == 0 ? AsciiFbxLink(id, 0)
                                : AsciiFbxLink(id, 2 * level - 1) + AsciiFbxLink(id, 2 * level);
    }
  }
  const std::string bigArray =
      "\tGeometry: 9, \"Geometry::g\", \"Mesh\" {\n\t\tVertices: *99999999999 {\n\t\t\ta: "
      "0,0,0\n\t\t}\n\t}\n";
  const std::vector<SCase> cases = {
      {"blocks.fbx", AsciiFbxNestedBlocks(100000), CError::TooDeep, "nested more than 1000"},
      {"records.fbx", NTZRTest::BinaryFbxNestedRecords(2000), CError::TooDeep,
       "nested more than 1000 levels deep at byte offset 14013"},
      {"hierarchy.fbx", AsciiFbxModelChain(10000), CError::TooDeep, "models are nested"},
      {"cycle.fbx",
       AsciiFbx(AsciiFbxModel(1) + AsciiFbxModel(2) + AsciiFbxModel(3), cycle + AsciiFbxLink(2, 3)),
       CError::BadFile, "cycle"},
      // A line our own parser refuses: the models are found all the same.
      {"selfparent.fbx",
       AsciiFbx("(broken\n" + AsciiFbxModel(2), AsciiFbxLink(2, 0) + AsciiFbxLink(2, 2)),
       CError::BadFile, "cycle"},
      {"shared.fbx", AsciiFbx(shared, sharedLinks), CError::BadFile, "more than 1000000 nodes"},
      // 0x40000001 four-byte values: 4 bytes in 32-bit arithmetic.
      {"wrapped.fbx", NTZRTest::BinaryFbxIntArray(0x40000001u, 0, std::string(4, '\0')),
       CError::BadFile, "claims 1073741825 values that its 4 bytes cannot hold at byte offset 41"},
      {"inflated.fbx", NTZRTest::BinaryFbxIntArray(100000000u, 1, std::string(16, 'x')),
       CError::BadFile, "claims 100000000 values"},
      // 1000 values declared, 16 MB inflated: refused before the scene
      // library would grow a buffer for all of it.
      // 100 MB claimed honestly by 100 KB (a ratio deflate allows), far more
      // than a file of that size holds.
      {"bomb.fbx", NTZRTest::BinaryFbxIntArray(25000000u, 1, std::string(100000, 'x')),
       CError::BadFile, "its compressed arrays claim 100000000 bytes, far more than a file of"},
      {"lying.fbx", NTZRTest::BinaryFbxIntArray(1000u, 1, Deflated(std::string(16 << 20, '\0'))),
       CError::BadFile,
       "a compressed array does not inflate to its declared size at byte offset 41"},
      {"count.fbx", AsciiFbx(bigArray, ""), CError::BadFile, "claims 99999999999 values"},
      // No name says FBX: the content does.
      {"blocks.scene", AsciiFbxNestedBlocks(100000), CError::TooDeep, "nested more than 1000"},
      {"nodes.dae", NTZRTest::ColladaNestedNodes(100000), CError::TooDeep, "elements are nested"},
      {"joints.bvh", "HIERARCHY\nROOT r\n" + std::string(100000, '{'), CError::TooDeep,
       "blocks are nested"},
      {"counts.dae",
       "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><float_array id=\"a\" "
       "count=\"99999999999\">0 0 0</float_array></COLLADA>\n",
       CError::BadFile, "an element claims 99999999999 values"},
      {"indices.dae",
       "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><triangles count=\"1\"><p>0 x1 "
       "2</p></triangles></COLLADA>\n",
       CError::BadFile, "an index list holds something other than numbers at byte offset 73"},
      {"empty.dae",
       "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><source id=\"p\"><float_array "
       "id=\"a\" count=\"0\"/><accessor source=\"#a\" count=\"3\" stride=\"3\"/></source>"
       "</COLLADA>\n",
       CError::BadFile, "an accessor reads the empty data array \"a\""},
      {"frames.bvh",
       "HIERARCHY\nROOT r\n{\nOFFSET 0 0 0\nCHANNELS 0\n}\nMOTION\nFrames: 4000000000\n",
       CError::BadFile, "the motion claims 4000000000 values"},
      {"polyface.dxf", "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n 71\n2000000000\n", CError::BadFile,
       "a polyface mesh claims 2000000000 values"},
      {"archive.zae", std::string("PK\x03\x04", 4) + std::string(100, '\0'), CError::BadFile,
       "compressed archives"},
      // Not a format of the list: its header's counts never reach an allocation.
      {"huge.off", "OFF\n353000000000 1 0\n0 0 0\n", CError::BadFile, "huge.off"},
  };
  for (const SCase& c : cases) {
    const std::string path = PathOf(c.Name);
    std::ofstream(path, std::ios::binary) << c.Bytes;
    CSceneFile::EReadError error = CError::None;
    std::string message;
    EXPECT_FALSE(ReadSceneFile(path, error, message)) << c.Name;
    EXPECT_EQ(c.Error, error) << c.Name << ": " << message;
    EXPECT_NE(std::string::npos, message.find(path)) << message;
    EXPECT_NE(std::string::npos, message.find(c.Says)) << message;
  }
}

// A compressed array is inflated only up to what it declares: more, less or
// damaged is refused, exactly that is taken.
TEST(FbxArrayInflation, StopsAtTheDeclaredSize) {
  const std::string stream = Deflated(std::string(16 << 20, '\0'));
  const auto check = [&](const std::string& bytes, std::uint64_t declared) {
    return NTZR::InflatesToDeclaredSize(bytes.data(), bytes.size(), declared);
  };
  EXPECT_EQ(NTZR::EInflate::Done, check(stream, 16 << 20));
  EXPECT_EQ(NTZR::EInflate::BeyondDeclaredSize, check(stream, 4000));
  EXPECT_EQ(NTZR::EInflate::BeyondDeclaredSize, check(stream, 0));
  EXPECT_EQ(NTZR::EInflate::Broken, check(stream, (16 << 20) + 1));
  EXPECT_EQ(NTZR::EInflate::Broken, check(stream.substr(0, stream.size() / 2), 16 << 20));
  EXPECT_EQ(NTZR::EInflate::Broken, check(std::string(64, 'x'), 10));
}

// Runs work on a thread with a stack of stackBytes, as a worker thread of
// the application might have.
void RunOnStack(std::size_t stackBytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  ASSERT_EQ(0, pthread_attr_init(&attributes));
  ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, stackBytes));
  pthread_t thread;
  auto entry = [](void* job) -> void* {
    (*static_cast<const std::function<void()>*>(job))();
    return nullptr;
  };
  ASSERT_EQ(0,
            pthread_create(&thread, &attributes, entry, const_cast<std::function<void()>*>(&work)));
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// A hierarchy right at the limit reads whole, also when the caller's stack
// is small: the scene library recurses on a stack of its own.
TEST_F(SceneFileFolderTest, HierarchyAtTheLimitReadsOnASmallStack) {
  const std::string path = PathOf("deep.fbx");
  std::ofstream(path, std::ios::binary) << AsciiFbxModelChain(CSceneFile::kMaxNesting);
  int depth = 0;
  std::string message;
  RunOnStack(std::size_t{512} << 10, [&] {
    CSceneFile::EReadError error;
    const auto scene = ReadSceneFile(path, error, message);
    if (!scene) return;
    for (const CSceneFile::CNode* node = scene->Root.get(); !node->Children.empty();
         node = node->Children[0].get()) {
      ++depth;
    }
  });
  EXPECT_EQ(CSceneFile::kMaxNesting, depth) << message;
}

}  // namespace
}  // namespace NTZR
