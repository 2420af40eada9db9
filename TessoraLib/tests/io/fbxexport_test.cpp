#include "io/fbxexport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "io/fbximport.h"
#include "io/fbxnodetree.h"
#include "io/scenefileio.h"
#include "testsupport/meshfolder.h"
#include "testsupport/scenefiletestscenes.h"
#include "value/cex.h"

namespace NTZR {
namespace {

using namespace NSceneFileTest;

// Files pass through single precision: a few units of its last place.
constexpr double kTolerance = 1e-5;
constexpr double kRelativeTolerance = 1e-6;

using NTZRTest::MeshPath;

// Position of every corner and its UV in every set by name: what must
// survive a write and a read, whatever the numbering.
struct SCorners {
  std::vector<std::uint32_t> Sizes;
  std::vector<CVector3> Positions;
  std::map<std::string, std::vector<CVector3>> UVs;
};

SCorners CornersOf(const CMeshIO& record) {
  SCorners corners;
  for (std::size_t p = 0; p < record.Polygons.size(); ++p) {
    corners.Sizes.push_back(record.Polygons[p].size());
    for (std::uint32_t k = 0; k < record.Polygons[p].size(); ++k) {
      corners.Positions.push_back(record.Positions[record.Polygons[p][k]]);
      for (const auto& set : record.UVSets) {
        corners.UVs[set.Name].push_back(set.UVW[set.UVPolygons[p][k]]);
      }
    }
  }
  return corners;
}

void ExpectSameCorners(const CMeshIO& expected, const CMeshIO& actual, const std::string& what) {
  const SCorners a = CornersOf(expected), b = CornersOf(actual);
  ASSERT_EQ(a.Sizes, b.Sizes) << what;
  ASSERT_EQ(a.Positions.size(), b.Positions.size()) << what;
  for (std::size_t c = 0; c < a.Positions.size(); ++c) {
    const double tolerance = kTolerance + kRelativeTolerance * a.Positions[c].Length();
    ASSERT_NEAR(0.0, a.Positions[c].Distance(b.Positions[c]), tolerance) << what << " corner " << c;
  }
  ASSERT_EQ(a.UVs.size(), b.UVs.size()) << what;
  for (const auto& [name, uvs] : a.UVs) {
    ASSERT_TRUE(b.UVs.count(name)) << what << " set " << name;
    const auto& other = b.UVs.at(name);
    for (std::size_t c = 0; c < uvs.size(); ++c) {
      ASSERT_NEAR(uvs[c].x, other[c].x, kTolerance) << what << " set " << name << " corner " << c;
      ASSERT_NEAR(uvs[c].y, other[c].y, kTolerance) << what << " set " << name << " corner " << c;
    }
  }
}

class FbxExportTest : public CTempFolderTest {
 protected:
  // Exports record to name and imports it again.
  CMeshIO RoundTrip(CMeshIO& record, const std::string& name) {
    const std::string path = PathOf(name);
    EXPECT_EQ(0, ExportFBX(record, path, "", "", true));
    CMeshIO again;
    std::string detail;
    EXPECT_EQ(IMPORT_SUCCESS, ImportFBX(again, path, &detail)) << detail;
    return again;
  }
};

// Every shared FBX we read survives import -> export -> import with the same
// polygons, positions and UVs, through the kept scene and through a scene
// built from the record alone.
TEST_F(FbxExportTest, SharedFbxFilesSurviveARoundTrip) {
  TESSORA_REQUIRE_MESH_FOLDER();
  for (const std::string file : {"suzanne_uv_7400_binary.fbx", "ngon_maze_7700_binary.fbx"}) {
    CMeshIO record;
    ASSERT_EQ(IMPORT_SUCCESS, ImportFBX(record, MeshPath(file))) << file;
    const CMeshIO original = record;
    const CMeshIO kept = RoundTrip(record, "kept.fbx");
    ExpectSameCorners(original, kept, file + " (kept scene)");
    EXPECT_EQ(original.Positions.size(), kept.Positions.size()) << file;
    EXPECT_EQ(original.Objects, kept.Objects) << file;
    EXPECT_EQ(original.Materials, kept.Materials) << file;
    EXPECT_EQ(original.SmoothingGroups, kept.SmoothingGroups) << file;

    // A scene of our own is in metres with Y up: the file's own axes and unit
    // are turned into those.
    record.KeptScene.reset();
    const CMeshIO built = RoundTrip(record, "built.fbx");
    CMeshIO inMetres = original;
    for (CVector3& position : inMetres.Positions) position = original.PositionInMetresYUp(position);
    ExpectSameCorners(inMetres, built, file + " (built scene)");
    EXPECT_EQ(original.Positions.size(), built.Positions.size()) << file;
    EXPECT_EQ(original.Materials, built.Materials) << file;
    EXPECT_EQ(original.SmoothingGroups, built.SmoothingGroups) << file;
  }
}

// A second UV set written by us comes back with its name and its UVs, next
// to the first; through the kept scene (a new layer on the mesh) and through
// a built scene whose mesh the reader splits by material.
TEST_F(FbxExportTest, TwoUVSetsComeBackByName) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CMeshIO record;
  ASSERT_EQ(IMPORT_SUCCESS, ImportFBX(record, MeshPath("suzanne_uv_7400_binary.fbx")));
  CMeshIO::CUVSet& second = record.GetUVSetForWrite(record.AddUVSet("Second"));
  second.UVW = record.UVSets[0].UVW;
  for (CVector3& uv : second.UVW) uv = {uv.x * 0.5 + 0.25, 1.0 - uv.y, 0.0};
  second.UVPolygons = record.UVSets[0].UVPolygons;
  const CMeshIO original = record;

  const CMeshIO kept = RoundTrip(record, "kept.fbx");
  ASSERT_EQ(2u, kept.UVSets.size());
  EXPECT_EQ("UVMap", kept.UVSets[0].Name);
  EXPECT_EQ("Second", kept.UVSets[1].Name);
  ExpectSameCorners(original, kept, "kept scene");

  record.KeptScene.reset();
  record.Materials = {{0, "skin"}, {100, "eyes"}};
  const CMeshIO built = RoundTrip(record, "built.fbx");
  ASSERT_EQ(2u, built.UVSets.size());
  EXPECT_EQ("UVMap", built.UVSets[0].Name);
  EXPECT_EQ("Second", built.UVSets[1].Name);
  EXPECT_EQ(2u, built.GetMaterialNames().size() - 1);
}

TEST_F(FbxExportTest, BuiltSceneHasOneMeshNode) {
  CMeshIO record;
  record.Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  record.Polygons.resize(1);
  for (std::uint32_t v = 0; v < 3; ++v) record.Polygons[0].Append(v);
  record.CopyXYZToUVSet(record.AddUVSet("Default"));
  // A set held as the positions themselves is written as any other.
  record.ShareUVSetsWithPositions();
  ASSERT_TRUE(record.UVSets[0].SharesPositions);
  // One material entry keeps its material.
  record.Materials = {{0, "red"}};
  record.SmoothingGroups = {{0, "3"}};
  CSceneFile::EReadError error;
  std::string message;
  ASSERT_EQ(0, ExportFBX(record, PathOf("triangle.fbx"), "", "", true));
  EXPECT_FALSE(record.KeptScene);
  const auto scene = CSceneFile::Read(PathOf("triangle.fbx"), error, message);
  ASSERT_TRUE(scene) << message;
  ASSERT_EQ(1u, scene->Root->Children.size());
  const CSceneFile::CNode& node = *scene->Root->Children[0];
  EXPECT_EQ("meshNode0", node.Name);
  ASSERT_TRUE(node.Mesh);
  EXPECT_EQ(3u, node.Mesh->ControlPoints.size());
  EXPECT_EQ(1, node.Mesh->GetPolygonCount());
  ASSERT_EQ(1u, node.Mesh->UVSets.size());
  EXPECT_EQ("Default", node.Mesh->UVSets[0].Name);
  EXPECT_EQ(3u, node.Mesh->UVSets[0].Direct.size());

  CMeshIO again;
  ASSERT_EQ(IMPORT_SUCCESS, ImportFBX(again, PathOf("triangle.fbx")));
  EXPECT_EQ((CMeshIO::CPolygonMap{{0, "red"}}), again.Materials);
  EXPECT_EQ((CMeshIO::CPolygonMap{{0, "meshNode0"}}), again.Objects);
}

// What other tools make of a scene of our own: its objects at the size the
// OBJ file gives them (a unit is a metre: 100 centimetres), a mesh without
// normals shaded flat, and a material that two nodes use written once and
// connected to both.
TEST_F(FbxExportTest, OwnScenesKeepSizeFlatShadingAndSharedMaterials) {
  CMeshIO record;
  record.Positions = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 3}};
  record.Polygons.resize(2);
  for (const std::uint32_t v : {0u, 1u, 2u, 3u}) record.Polygons[0].Append(v);
  for (const std::uint32_t v : {0u, 4u, 1u}) record.Polygons[1].Append(v);
  record.CopyXYZToUVSet(record.AddUVSet("Default"));
  ASSERT_EQ(0, ExportFBX(record, PathOf("flat.fbx"), "", "", true));
  const std::string bytes = [&] {
    std::ifstream file(PathOf("flat.fbx"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }();
  SFbxTree tree;
  std::string reason;
  ASSERT_TRUE(ReadFbxTree(PathOf("flat.fbx"), bytes, tree, reason)) << reason;
  std::vector<double> values;
  int unitFound = 0, materials = 0;
  const SFbxRecord* geometry = nullptr;
  for (const SFbxRecord& section : tree.Top) {
    for (const SFbxRecord& child : section.Children) {
      if (section.Name == "GlobalSettings" && child.Name == "Properties70") {
        for (const SFbxRecord& property : child.Children) {
          if (ReadText(property.Properties[0]) != "UnitScaleFactor") continue;
          ASSERT_TRUE(ReadDoubles(property.Properties[4], values));
          EXPECT_EQ(100.0, values[0]);
          ++unitFound;
        }
      }
      if (section.Name == "Objects" && child.Name == "Geometry") geometry = &child;
    }
  }
  EXPECT_EQ(1, unitFound);
  ASSERT_TRUE(geometry);
  const SFbxRecord* normals = geometry->Find("LayerElementNormal");
  ASSERT_TRUE(normals && normals->Find("Normals"));
  ASSERT_TRUE(ReadDoubles(normals->Find("Normals")->Properties[0], values));
  // Four corners facing +z, three facing +y (corners 0, 4, 1 wind about it).
  const std::vector<double> flat = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0};
  ASSERT_EQ(flat.size(), values.size());
  for (std::size_t i = 0; i < flat.size(); ++i) EXPECT_NEAR(flat[i], values[i], 1e-12) << i;
  const SFbxRecord* smoothing = geometry->Find("LayerElementSmoothing");
  ASSERT_TRUE(smoothing && smoothing->Find("Smoothing"));
  std::vector<std::int64_t> groups;
  ASSERT_TRUE(ReadIntegers(smoothing->Find("Smoothing")->Properties[0], groups));
  EXPECT_EQ((std::vector<std::int64_t>{0, 0}), groups);

  // Two nodes of a kept scene with the same material.
  std::unique_ptr<CSceneFile> scene = MakeScene();
  CSceneFile::CMaterial shared;
  shared.Name = "Material.001";
  for (const auto& node : scene->Root->Children) node->Materials = {shared};
  ASSERT_EQ(CSceneFile::kWriteSuccess,
            WriteSceneFile(*scene, PathOf("shared.fbx"), -1, "", reason));
  SFbxTree sharedTree;
  std::ifstream file(PathOf("shared.fbx"), std::ios::binary);
  ASSERT_TRUE(ReadFbxTree(PathOf("shared.fbx"),
                          std::string(std::istreambuf_iterator<char>(file), {}), sharedTree,
                          reason));
  std::int64_t materialId = -1;
  for (const SFbxRecord& section : sharedTree.Top) {
    for (const SFbxRecord& child : section.Children) {
      if (section.Name == "Objects" && child.Name == "Material") {
        ++materials;
        std::vector<std::int64_t> id;
        ASSERT_TRUE(ReadIntegers(child.Properties[0], id));
        materialId = id[0];
      }
    }
  }
  EXPECT_EQ(1, materials);
  int links = 0;
  for (const SFbxRecord& section : sharedTree.Top) {
    if (section.Name != "Connections") continue;
    for (const SFbxRecord& link : section.Children) {
      std::vector<std::int64_t> child;
      links += ReadIntegers(link.Properties[1], child) && child[0] == materialId;
    }
  }
  EXPECT_EQ(2, links);
}

TEST_F(FbxExportTest, KeptSceneGetsTheRecordsSetsOnly) {
  for (const bool recycle : {true, false}) {
    CMeshIO record;
    ASSERT_EQ(IMPORT_SUCCESS, ImportScene(record, MakeScene()));
    // Rename "map1": the meshes' layers of that name match no set any more.
    record.UVSets[static_cast<std::size_t>(record.FindUVSet("map1"))].Name = "islands";
    ASSERT_EQ(0, ExportFBX(record, PathOf("renamed.fbx"), "", "", recycle));
    const CSceneFile::CMesh& cube = *record.KeptScene->Root->Children[0]->Mesh;
    ASSERT_EQ(2u, cube.UVSets.size());
    EXPECT_TRUE(cube.FindUVSet("islands"));
    EXPECT_TRUE(cube.FindUVSet("UVMap"));
    EXPECT_FALSE(cube.FindUVSet("map1"));
    EXPECT_EQ(0u, record.KeptScene->Comment.find("File written by LIBTESSORA. Compilation :"));

    CMeshIO again;
    ASSERT_EQ(IMPORT_SUCCESS, ImportFBX(again, PathOf("renamed.fbx")));
    ExpectSameCorners(record, again, recycle ? "recycled" : "new layers");
  }
}

TEST_F(FbxExportTest, KeptSceneMustFitTheRecord) {
  struct SCase {
    const char* What;
    std::function<void(CMeshIO&)> Break;
    const char* Message;
  };
  const std::vector<SCase> cases = {
      {"no such node", [](CMeshIO& r) { r.Objects[7] = "Body"; },
       "Saved FBX data doesn't match to the loaded one (1)."},
      {"the root has no mesh", [](CMeshIO& r) { r.Objects[7] = ""; },
       "Saved FBX data doesn't match to the loaded one (2)."},
      {"polygons moved between objects", [](CMeshIO& r) { r.Objects[5] = "A/C"; },
       "Saved FBX data doesn't match to the loaded one (3)."}};
  for (const SCase& c : cases) {
    CMeshIO record;
    ASSERT_EQ(IMPORT_SUCCESS, ImportScene(record, MakeScene()));
    c.Break(record);
    try {
      ExportFBX(record, PathOf("mismatch.fbx"), "", "", true);
      ADD_FAILURE() << c.What;
    } catch (const CEx& e) {
      EXPECT_EQ(c.Message, e.GetMessage()) << c.What;
    }
  }
}

// Failures are reported and never destroy the previous file.
TEST_F(FbxExportTest, FailuresKeepThePreviousFile) {
  CMeshIO record;
  ASSERT_EQ(IMPORT_SUCCESS, ImportScene(record, MakeScene()));
  const std::string path = PathOf("keep.fbx");
  std::ofstream(path) << "previous";
  EXPECT_EQ(7, ExportFBX(record, path, "FBX200611", "", true));
  EXPECT_EQ(3, ExportFBX(record, PathOf("missing/keep.fbx"), "", "", true));
  record.KeptScene.reset();
  record.Polygons[0][0] = 99;
  EXPECT_EQ(9, ExportFBX(record, path, "", "", true));
  std::ifstream file(path);
  EXPECT_EQ("previous", std::string(std::istreambuf_iterator<char>(file), {}));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_folder)) ++entries;
  EXPECT_EQ(1u, entries);  // no temporary left behind
}

TEST(FbxFormatListTest, FiltersAndIndicesSkipTheSameFormats) {
  const std::vector<CSceneFile::CFormat> formats = {{"description one", {"ext1"}},
                                                    {"description two", {"ext2"}}};
  EXPECT_EQ("description one|*.ext1|description two|*.ext2", BuildFormatFilter(formats, {}, true));
  EXPECT_EQ("description one|description two", BuildFormatFilter(formats, {}, false));
  EXPECT_EQ("description one|*.ext1", BuildFormatFilter(formats, {"ext2"}, true));
  EXPECT_EQ(std::vector<std::string>{"description one"}, ListFormatDescriptions(formats, {"ext2"}));
  EXPECT_EQ(0, FindFormatIndex(formats, {"ext2"}, "ext1"));
  EXPECT_EQ(-1, FindFormatIndex(formats, {"ext2"}, "ext2"));
  EXPECT_EQ(0, FindFormatIndex(formats, {"ext1"}, "ext2"));

  // The registries: FBX is read and written; a reader lists all its patterns.
  EXPECT_EQ(std::vector<std::string>{"FBX binary (*.fbx)"}, GetWriterFormats({}));
  EXPECT_EQ("FBX binary (*.fbx)|*.fbx", GetWriterFilter({}, true));
  EXPECT_EQ(0, GetWriterFormatIndex({"obj"}, "fbx"));
  EXPECT_EQ(-1, GetWriterFormatIndex({}, "FBX"));
  EXPECT_NE(std::string::npos, GetReaderFilter({}, true).find("*.fbx"));
  EXPECT_EQ(std::string::npos, GetReaderFilter({"fbx"}, true).find("*.fbx"));
}

}  // namespace
}  // namespace NTZR
