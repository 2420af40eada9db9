/*
 * Checks that exporting an imported FBX file patches new UV layers into the source file's own
 * records and leaves the rest alone. A test writes a source file to a temporary folder, imports it
 * directly or through the tasks of a CTessora document, may change its UV sets, exports it and
 * reads the result back. The result is judged at two levels: as a tree of raw records compared
 * with the source's, and as the mesh or scene contents that the importer and the scene library
 * find in it. The export goes back to the source on disk, so the source has to stay unchanged
 * between import and export; some tests alter it there on purpose.
 */
#include "io/fbxwriteback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/ntaskresult.h"
#include "io/ctaskimportexport.h"
#include "io/fbxbinarywriter.h"
#include "io/fbxexport.h"
#include "io/fbximport.h"
#include "io/fbxnodetree.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/cvertexuv.h"
#include "platform/scenefile.h"
#include "testsupport/richfbxfile.h"
#include "testsupport/tempfoldertest.h"
#include "testsupport/unfoldtestparams.h"
#include "unfold/ctaskunfold.h"

namespace NTZR {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line-end translation from altering the bytes that are compared. A file that
// can't be opened gives an empty string, so a missing file shows up as a failed comparison and not
// as an exception.
std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// A file that doesn't parse is recorded as a test failure, but the function still returns whatever
// tree it has, since it must return a value. Callers go on running and may report further failures
// that follow from the first.
SFbxTree ReadTree(const std::string& path) {
  SFbxTree tree;
  std::string reason;
  EXPECT_TRUE(ReadFbxTree(path, ReadBytes(path), tree, reason)) << path << ": " << reason;
  return tree;
}

// Compares depth first and in order: the same children in another order count as different.
// Properties are compared in their encoded form, so an array that is packed differently is a
// difference even when its numbers agree. EmptyChildList tells a record with an explicit but empty
// child list from one with no list at all, which the child counts alone can't show.
bool SameRecord(const SFbxRecord& a, const SFbxRecord& b) {
  if (a.Name != b.Name || a.Properties != b.Properties || a.Children.size() != b.Children.size() ||
      a.EmptyChildList != b.EmptyChildList) {
    return false;
  }
  for (std::size_t c = 0; c < a.Children.size(); ++c) {
    if (!SameRecord(a.Children[c], b.Children[c])) return false;
  }
  return true;
}

// Every record of written but the header and the UV layers of the box's
// geometry (and the layers listing them) is the source's, byte for byte.
void ExpectSameButUVs(const SFbxTree& source, const SFbxTree& written, const std::string& what) {
  // Sections are paired by position, so the sizes must agree before the loop indexes both trees. A
  // failed ASSERT leaves this helper only; the calling test goes on.
  ASSERT_EQ(source.Top.size(), written.Top.size()) << what;
  EXPECT_EQ(source.FooterId, written.FooterId) << what;
  for (std::size_t t = 0; t < source.Top.size(); ++t) {
    const SFbxRecord& a = source.Top[t];
    const SFbxRecord& b = written.Top[t];
    ASSERT_EQ(a.Name, b.Name) << what;
    // The header holds the FBXVersion field, which differs when the file is written in another
    // version than the source's.
    if (a.Name == "FBXHeaderExtension") continue;
    if (a.Name != "Objects") {
      EXPECT_TRUE(SameRecord(a, b)) << what << ": " << a.Name;
      continue;
    }
    ASSERT_EQ(a.Children.size(), b.Children.size()) << what;
    for (std::size_t o = 0; o < a.Children.size(); ++o) {
      const SFbxRecord& object = a.Children[o];
      if (object.Name != "Geometry") {
        EXPECT_TRUE(SameRecord(object, b.Children[o])) << what << ": object " << o;
        continue;
      }
      // Both geometries are filtered before they are compared, so a different number of UV layers
      // doesn't shift the other children out of step. What remains must still match in number,
      // order and content.
      std::vector<const SFbxRecord*> kept, keptAgain;
      for (const SFbxRecord& child : object.Children) {
        if (child.Name != "LayerElementUV" && child.Name != "Layer") kept.push_back(&child);
      }
      for (const SFbxRecord& child : b.Children[o].Children) {
        if (child.Name != "LayerElementUV" && child.Name != "Layer") keptAgain.push_back(&child);
      }
      ASSERT_EQ(kept.size(), keptAgain.size()) << what;
      for (std::size_t c = 0; c < kept.size(); ++c) {
        EXPECT_TRUE(SameRecord(*kept[c], *keptAgain[c])) << what << ": " << kept[c]->Name;
      }
    }
  }
}

// Builds the parameter table of an import or export task. Each flag is a key such as "File.XYZUVW"
// that is set to true; an empty list leaves the path as the one entry.
CRef FileParams(const std::string& path, std::initializer_list<const char*> flags) {
  CRef params = NewValOfType(CVal::TYPE_TABLE);
  params->Add("File.Path", NewVal(path));
  for (const char* flag : flags) params->Add(flag, NewVal(true));
  return params;
}

// Takes a task fresh from new and wraps it in a CRef for the call. The report is local and dropped
// on return, so tests judge a task by the returned value, which may be null: look at it before
// asking for its entries.
CRef RunTask(CTessora& lib, CVal* task) {
  CDataRepport report;
  return lib.Do(CRef(task), report);
}

// Returns a reference into tree.Top, so a caller can change the section in place; adding sections
// to Top could leave the reference dangling. A missing section throws, which ends the test at once
// and spares callers a null check.
SFbxRecord& Section(SFbxTree& tree, const std::string& name) {
  for (SFbxRecord& section : tree.Top) {
    if (section.Name == name) return section;
  }
  throw std::runtime_error("no section " + name);
}

// An object's id is its first property, and both type and id have to match. The pointer leads into
// the children of "Objects": adding an object there may move them, so use the pointer, or copy the
// record, before any push_back.
SFbxRecord* FindObject(SFbxTree& tree, const std::string& type, std::int64_t id) {
  for (SFbxRecord& object : Section(tree, "Objects").Children) {
    std::vector<std::int64_t> ids;
    if (object.Name == type && ReadIntegers(object.Properties[0], ids) && ids[0] == id) {
      return &object;
    }
  }
  return nullptr;
}

// The rich file as a recent Blender writes it: FBX 7.7, an animation layer
// whose child list is empty, and a second box "Plain" (model 201, geometry
// 101) with the same material that has only the "UVMap" layer.
SFbxTree MakeBlenderLikeTree() {
  SFbxTree tree = NTZRTest::MakeRichFbxTree();
  tree.Version = 7700;
  // The version stands in two places, the tree's own field and this header record; both are set so
  // that they agree.
  Section(tree, "FBXHeaderExtension").Find("FBXVersion")->Properties = {MakeIntProperty(7700)};
  SFbxRecord& objects = Section(tree, "Objects");
  for (SFbxRecord& object : objects.Children) {
    if (object.Name != "AnimationLayer") continue;
    object.Children.clear();
    // Without this flag the record would have no child list at all, which is a different record
    // from one whose list is present and empty.
    object.EmptyChildList = true;
  }
  // Taken by value: the copy is edited into the second box while geometry 100 stays as it is, and
  // it outlives the push_back calls below, which may move the objects.
  SFbxRecord geometry = *FindObject(tree, "Geometry", 100);
  geometry.Properties[0] = MakeLongProperty(101);
  // The name holds a zero byte, so the length must be given: 5 for "Plain", 2 for the separator
  // bytes and 8 for "Geometry" make 15. Without it the string would end after "Plain".
  geometry.Properties[1] = MakeTextProperty(std::string("Plain\0\1Geometry", 15));
  std::vector<SFbxRecord> layers;
  for (SFbxRecord& child : geometry.Children) {
    const bool lightmap =
        child.Name == "LayerElementUV" && child.Properties[0] == MakeIntProperty(1);
    // The "Layer" record with index 1 goes together with UV element 1, because it would otherwise
    // list an element that no longer exists.
    const bool secondLayer = child.Name == "Layer" && child.Properties[0] == MakeIntProperty(1);
    if (!lightmap && !secondLayer) layers.push_back(std::move(child));
  }
  geometry.Children = std::move(layers);
  SFbxRecord model = *FindObject(tree, "Model", 200);
  model.Properties[0] = MakeLongProperty(201);
  model.Properties[1] = MakeTextProperty(std::string("Plain\0\1Model", 12));
  objects.Children.push_back(std::move(geometry));
  objects.Children.push_back(std::move(model));
  // Pairs of child and parent id: model 201 hangs under the root, whose id is 0, geometry 101
  // under model 201, and material 500, which the first box uses too, under model 201 as well.
  for (const auto& [child, parent] :
       {std::pair<std::int64_t, std::int64_t>{201, 0}, {101, 201}, {500, 201}}) {
    SFbxRecord link;
    link.Name = "C";
    link.Properties = {MakeTextProperty("OO"), MakeLongProperty(child), MakeLongProperty(parent)};
    Section(tree, "Connections").Children.push_back(std::move(link));
  }
  return tree;
}

// The UV layer names of a geometry in element order, each element's index
// checked against its position and against the layer that lists it.
std::vector<std::string> UVLayerNames(SFbxTree& tree, std::int64_t geometryId) {
  // Works in two passes: the first maps each listed UV element to its layer, the second walks the
  // elements and checks them against that map. An unknown geometry gives an empty list, the same
  // result as a geometry without UV elements.
  std::vector<std::string> names;
  const SFbxRecord* geometry = FindObject(tree, "Geometry", geometryId);
  if (!geometry) return names;
  std::map<std::int64_t, std::int64_t> listedOn;  // typed index -> layer
  for (const SFbxRecord& child : geometry->Children) {
    if (child.Name != "Layer") continue;
    std::vector<std::int64_t> layer, typed;
    EXPECT_TRUE(ReadIntegers(child.Properties[0], layer));
    for (const SFbxRecord& entry : child.Children) {
      if (entry.Name != "LayerElement" ||
          ReadText(entry.Find("Type")->Properties[0]) != "LayerElementUV") {
        continue;
      }
      EXPECT_TRUE(ReadIntegers(entry.Find("TypedIndex")->Properties[0], typed));
      // emplace refuses a key it already holds, so an element listed by two layers, or twice by
      // one, fails here.
      EXPECT_TRUE(listedOn.emplace(typed[0], layer[0]).second) << "listed twice: " << typed[0];
    }
  }
  for (const SFbxRecord& child : geometry->Children) {
    if (child.Name != "LayerElementUV") continue;
    std::vector<std::int64_t> index;
    EXPECT_TRUE(ReadIntegers(child.Properties[0], index));
    // The number of names gathered so far is the index this element should carry: the first has 0,
    // the second 1, and so on without gaps.
    const std::int64_t position = static_cast<std::int64_t>(names.size());
    EXPECT_EQ(position, index[0]) << "element indices run from 0";
    // Element 0 belongs on layer 0, element 1 on layer 1. count comes first because operator[]
    // would insert an entry for an unlisted element and so falsify the size check after the loop.
    EXPECT_EQ(position, listedOn.count(position) ? listedOn[position] : -1)
        << "element " << position << " is listed on its own layer";
    names.push_back(ReadText(child.Find("Name")->Properties[0]));
  }
  // The loop has shown that the elements are listed; equal sizes then rule out a listing left over
  // from an element that is gone.
  EXPECT_EQ(names.size(), listedOn.size()) << "every listed element exists";
  return names;
}

using CNames = std::vector<std::string>;

// Fixture whose files go into the temporary folder of its base class.
class FbxWriteBackTest : public NTZRTest::CTempFolderTest {
 protected:
  std::string WriteSource() {
    const std::string path = PathOf("rich.fbx");
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before anyone reads it.
    std::ofstream(path, std::ios::binary) << NTZRTest::MakeRichFbx();
    return path;
  }
};

// Import, unfold, export: the written file is the source with new UV layers,
// which hold the document's UVs; the scene library still finds the camera,
// the light and the animation in it.
TEST_F(FbxWriteBackTest, EverythingButTheUVLayersComesBack) {
  const std::string source = WriteSource();
  CTessora lib;
  CRef result = RunTask(lib, new CTaskImport(FileParams(source, {"File.XYZUVW"})));
  ASSERT_FALSE(NTaskResult::HasError(result)) << NTaskResult::GetErrorMsg(result);
  // The split box keeps its 24 vertices.
  EXPECT_EQ(24u, lib.GetMeshIO().Positions.size());
  // The unfold gives the document UVs of its own, so the comparison further down is against the
  // document's meshes and not against the source's UVs.
  result = RunTask(lib, new CTaskUnfold(*NTZRTest::Params()));
  ASSERT_FALSE(NTaskResult::HasError(result)) << NTaskResult::GetErrorMsg(result);

  const std::string written = PathOf("out.fbx");
  result = RunTask(lib, new CTaskExport(FileParams(written, {})));
  ASSERT_FALSE(NTaskResult::HasError(result)) << NTaskResult::GetErrorMsg(result);
  // A null result is a success without anything to say, hence the test of result before Exists.
  EXPECT_FALSE(result && result->Exists("Warning"));
  ExpectSameButUVs(ReadTree(source), ReadTree(written), "written");

  // The UVs read back are the document's, corner by corner, in every set.
  CMeshIO again;
  ASSERT_EQ(IMPORT_SUCCESS, ImportFBX(again, written));
  ASSERT_EQ(24u, again.Positions.size());
  for (const CMeshIO::CUVSet& set : again.UVSets) {
    // A set name that came back wrong, or an entry of another type, can't pass unseen here: a cast
    // to a reference throws when the type doesn't fit.
    const CMultiMeshUV& mesh =
        dynamic_cast<const CMultiMeshUV&>(*lib.GetTableByPath("UVSets").Get(set.Name));
    for (std::uint32_t p = 0; p < again.Polygons.size(); ++p) {
      const CPolyUV& polygon = mesh.GetPoly(p);
      for (std::uint32_t k = 0; k < polygon.GetEdgesNB(); ++k) {
        const CVector3& expected = mesh.GetVert(polygon.GetVertID(k)).GetUVW();
        const CVector3& actual = set.UVW[set.UVPolygons[p][k]];
        // Tight enough to need doubles in the file: a value such as 0.3 stored in single precision
        // would be off by about 1e-8.
        EXPECT_NEAR(expected.x, actual.x, 1e-12) << set.Name << " polygon " << p;
        EXPECT_NEAR(expected.y, actual.y, 1e-12) << set.Name << " polygon " << p;
      }
    }
  }

  CSceneFile::SContents contents;
  ASSERT_TRUE(CSceneFile::ReadContents(written, contents));
  EXPECT_EQ(1u, contents.Cameras);
  EXPECT_EQ(1u, contents.Lights);
  EXPECT_EQ(1u, contents.Animations);

  // Once the source has changed, the export still succeeds, with a warning.
  std::ofstream(source, std::ios::binary | std::ios::app) << "changed";
  result = RunTask(lib, new CTaskExport(FileParams(written, {})));
  ASSERT_FALSE(NTaskResult::HasError(result)) << NTaskResult::GetErrorMsg(result);
  ASSERT_TRUE(result && result->Exists("Warning.Msg"));
  EXPECT_NE(std::string::npos,
            result->GetStringByPath("Warning.Msg").find("changed since it was read"));
}

// The file comes out in the version asked for, in its record layout,
// whatever the source's.
TEST_F(FbxWriteBackTest, WrittenInTheVersionAskedFor) {
  const std::string source = WriteSource();
  const SFbxTree original = ReadTree(source);
  // An empty name gives 7400 here. Binary FBX stores its record offsets in 32 bits before 7500 and
  // in 64 bits from 7500 on, so the list covers both layouts with two versions each.
  for (const auto& [name, version] : std::vector<std::pair<std::string, int>>{
           {"FBX201100", 7100}, {"", 7400}, {"FBX201600", 7500}, {"FBX202000", 7700}}) {
    // A fresh import for each version, so that no export depends on what an earlier one did to the
    // record.
    CMeshIO record;
    ASSERT_EQ(IMPORT_SUCCESS, ImportFBX(record, source));
    const std::string written = PathOf("v" + std::to_string(version) + ".fbx");
    std::string note;
    ASSERT_EQ(0, ExportFBX(record, written, name, "", true, &note)) << note;
    EXPECT_TRUE(note.empty()) << note;
    const SFbxTree tree = ReadTree(written);
    EXPECT_EQ(version, tree.Version);
    ExpectSameButUVs(original, tree, name);
    CMeshIO again;
    EXPECT_EQ(IMPORT_SUCCESS, ImportFBX(again, written)) << name;
  }
}

// A source that changed on disk since it was read is not patched: a scene of
// our own is written and the note says so. A source whose bytes no longer
// hold together (same size and time) is an error: nothing written, the old
// file kept.
TEST_F(FbxWriteBackTest, ChangedOrBrokenSourcesAreNotPatched) {
  const std::string source = WriteSource();
  const std::string target = PathOf("target.fbx");
  CMeshIO record;
  ASSERT_EQ(IMPORT_SUCCESS, ImportFBX(record, source));

  // One more byte is enough for the source to count as changed. The export still returns 0, and
  // the note is what tells this result from a patched file.
  std::ofstream(source, std::ios::binary | std::ios::app) << "x";
  std::string note;
  ASSERT_EQ(0, ExportFBX(record, target, "", "", true, &note));
  EXPECT_NE(std::string::npos, note.find("changed since it was read")) << note;
  CMeshIO again;
  EXPECT_EQ(IMPORT_SUCCESS, ImportFBX(again, target));
  EXPECT_EQ(24u, again.Positions.size());

  const std::string good = NTZRTest::MakeRichFbx();
  // The vertex array claims one value fewer than it inflates to; the
  // geometry's end offset lies past the file's end.
  std::string fewer = good;
  // After the 8 letters of the name come one byte for the array's type and then its count in 4
  // bytes, which puts the count at offset 9. memcpy is used because the count needn't be aligned.
  const std::size_t vertices = fewer.find("Vertices");
  ASSERT_NE(std::string::npos, vertices);
  std::uint32_t count = 0;
  std::memcpy(&count, &fewer[vertices + 9], 4);
  --count;
  std::memcpy(&fewer[vertices + 9], &count, 4);
  std::string past = good;
  // The byte after the name is 'L', the type code of the 64-bit id that follows. It singles out
  // the geometry's record from other places where the word occurs, such as the end of an object's
  // name.
  const std::size_t geometry = past.find("Geometry\x4c", past.find("Objects"));
  ASSERT_NE(std::string::npos, geometry);
  const std::uint32_t beyond = static_cast<std::uint32_t>(past.size() + 100);
  // In the 32-bit layout a record starts with its end offset, property count and property length,
  // 4 bytes each, and one byte for the length of the name: 3 * 4 + 1 = 13 bytes before the name
  // lies the end offset.
  std::memcpy(&past[geometry - 13], &beyond, 4);
  for (const auto& [broken, reason] : std::vector<std::pair<std::string, std::string>>{
           {fewer, "declared size"}, {past, "overruns"}}) {
    // Order matters: the good bytes are imported first, then replaced by the broken ones. The
    // source must be whole again at the start of each round, as the round before left it broken.
    std::ofstream(source, std::ios::binary | std::ios::trunc) << good;
    CMeshIO fresh;
    ASSERT_EQ(IMPORT_SUCCESS, ImportFBX(fresh, source));
    std::ofstream(target, std::ios::binary | std::ios::trunc) << "old file";
    // Read before the overwrite and put back after it. Both edits keep the length, so size and
    // time agree with the import and the export gets as far as parsing the bytes, where it has to
    // fail.
    const auto time = fs::last_write_time(source);
    std::ofstream(source, std::ios::binary | std::ios::trunc) << broken;
    fs::last_write_time(source, time);
    EXPECT_EQ(10, ExportFBX(fresh, target, "", "", true, &note)) << reason;
    EXPECT_NE(std::string::npos, note.find(reason)) << note;
    // The target held other content before the export, so this shows that a failed export neither
    // truncates nor replaces it.
    EXPECT_EQ("old file", ReadBytes(target)) << reason;

    // Read afresh, the broken file is refused with the same reason.
    std::string detail;
    EXPECT_EQ(IMPORT_UNEXPECTED_FORMAT, ImportFBX(fresh, source, &detail)) << reason;
    EXPECT_FALSE(detail.empty());
  }
}

// An ASCII FBX 7.4 strip of three quads with two UV sets and two materials,
// and a camera.
const char* const kAsciiStrip = R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
GlobalSettings:  {
	Version: 1000
	Properties70:  {
		P: "UpAxis", "int", "Integer", "",2
		P: "UnitScaleFactor", "double", "Number", "",100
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
		Properties70:  {
			P: "Lcl Translation", "Lcl Translation", "", "A",1,2,3
			P: "MyCustom", "int", "Integer", "AU",7
		}
		Shading: T
		Culling: "CullingOff"
	}
	NodeAttribute: 300, "NodeAttribute::Cam", "Camera" {
		TypeFlags: "Camera"
		GeometryVersion: 124
		Position: 0,-5,2
	}
	Model: 310, "Model::Cam", "Camera" {
		Version: 232
	}
	Material: 400, "Material::red.001", "" {
		Version: 102
		ShadingModel: "phong"
	}
	Material: 401, "Material::blue", "" {
		Version: 102
		ShadingModel: "phong"
	}
}
Connections:  {
	C: "OO",200,0
	C: "OO",100,200
	C: "OO",310,0
	C: "OO",300,310
	C: "OO",400,200
	C: "OO",401,200
}
)";

// An ASCII source comes back binary, with its records typed as a binary file
// holds them: the scene library reads the same strip, camera and materials.
TEST_F(FbxWriteBackTest, AsciiSourcesComeBackBinary) {
  const std::string source = PathOf("strip.fbx");
  std::ofstream(source, std::ios::binary) << kAsciiStrip;
  CMeshIO record;
  std::string detail;
  ASSERT_EQ(IMPORT_SUCCESS, ImportFBX(record, source, &detail)) << detail;
  // A copy made before the export, which takes the record itself, so the comparison below rests on
  // what was imported.
  const CMeshIO original = record;
  const std::string written = PathOf("strip_binary.fbx");
  std::string note;
  ASSERT_EQ(0, ExportFBX(record, written, "", "", true, &note)) << note;
  EXPECT_TRUE(note.empty()) << note;
  // "Kaydara FBX Binary" has 18 characters, and a binary FBX file starts with them.
  ASSERT_EQ(0, ReadBytes(written).compare(0, 18, "Kaydara FBX Binary"));
  const SFbxTree tree = ReadTree(written);
  const SFbxTree text = ReadTree(source);
  // The text has four sections (header, settings, objects, connections), so the binary file has 4
  // + 2 = 6.
  ASSERT_EQ(text.Top.size() + 2, tree.Top.size());  // a file id and a time of its own

  CMeshIO again;
  ASSERT_EQ(IMPORT_SUCCESS, ImportFBX(again, written, &detail)) << detail;
  EXPECT_EQ(original.Objects, again.Objects);
  EXPECT_EQ(original.Materials, again.Materials);
  ASSERT_EQ(original.Polygons.size(), again.Polygons.size());
  ASSERT_EQ(original.UVSets.size(), again.UVSets.size());
  // Compared corner by corner through the polygons, so a different numbering of points or UVs
  // would be accepted while a different corner wouldn't.
  for (std::size_t p = 0; p < original.Polygons.size(); ++p) {
    for (std::uint32_t k = 0; k < original.Polygons[p].size(); ++k) {
      const CVector3 a = original.Positions[original.Polygons[p][k]];
      const CVector3 b = again.Positions[again.Polygons[p][k]];
      // Exact on purpose: decimal text is read into doubles and has to be stored as doubles. A UV
      // of 0.1 kept in single precision would come back as about 0.1000000015.
      EXPECT_EQ(0.0, (a - b).Length()) << p;
      for (std::size_t s = 0; s < original.UVSets.size(); ++s) {
        const auto& setA = original.UVSets[s];
        const auto& setB = again.UVSets[s];
        EXPECT_EQ(0.0, (setA.UVW[setA.UVPolygons[p][k]] - setB.UVW[setB.UVPolygons[p][k]]).Length())
            << setA.Name << " " << p;
      }
    }
  }
  CSceneFile::SContents contents;
  ASSERT_TRUE(CSceneFile::ReadContents(written, contents));
  EXPECT_EQ(1u, contents.Cameras);
}

// A strip of 40 quads whose two materials alternate, with the material of
// every polygon stored compressed (as other writers store long arrays): the
// scene library splits the mesh by material, and the file's own order comes
// back from the inflated array.
TEST_F(FbxWriteBackTest, CompressedMaterialIndicesKeepThePolygonOrder) {
  SFbxTree tree = NTZRTest::MakeRichFbxTree();
  constexpr int kQuads = 40;
  std::vector<double> vertices;
  std::vector<std::int32_t> corners, materials;
  for (int i = 0; i <= kQuads; ++i) {
    // Adds the points in pairs: number 2i at (i, 0, 0) and number 2i + 1 at (i, 1, 0). The loop
    // runs to kQuads inclusive because 40 quads in a row need 41 pairs.
    vertices.insert(vertices.end(), {double(i), 0, 0, double(i), 1, 0});
  }
  for (int q = 0; q < kQuads; ++q) {
    // FBX marks the last corner of a polygon by storing -index - 1. Quad 0 is 0, 2, 3, -2, where
    // -2 stands for point 1; quad 1 is 2, 4, 5, -4, where -4 stands for point 3.
    corners.insert(corners.end(), {2 * q, 2 * q + 2, 2 * q + 3, -(2 * q + 1) - 1});
    materials.push_back(q % 2);
  }
  const std::string packed = MakeIntsProperty(materials);
  // An array property holds its type in byte 0, its count in bytes 1 to 4 and its encoding from
  // byte 5, where 1 means compressed. Were the array too short to be packed, the test would pass
  // without inflating anything.
  ASSERT_EQ(1, packed[5]) << "the material array is stored compressed";
  for (SFbxRecord& section : tree.Top) {
    if (section.Name != "Objects") continue;
    std::vector<SFbxRecord> objects;
    for (SFbxRecord& object : section.Children) {
      if (object.Name != "Geometry") {
        objects.push_back(std::move(object));
        continue;
      }
      object.Find("Vertices")->Properties = {MakeDoublesProperty(vertices)};
      object.Find("PolygonVertexIndex")->Properties = {MakeIntsProperty(corners)};
      std::vector<SFbxRecord> kept;
      for (SFbxRecord& child : object.Children) {
        // The box's per-corner layers do not fit the strip.
        if (child.Name == "LayerElementNormal" || child.Name == "LayerElementUV") continue;
        if (child.Name == "LayerElementMaterial") {
          // One material index per polygon, which is what lets the two materials alternate along
          // the strip.
          child.Find("MappingInformationType")->Properties = {MakeTextProperty("ByPolygon")};
          child.Find("Materials")->Properties = {packed};
        }
        kept.push_back(std::move(child));
      }
      object.Children = std::move(kept);
      objects.push_back(std::move(object));
    }
    SFbxRecord blue;
    blue.Name = "Material";
    blue.Properties = {MakeLongProperty(501), MakeTextProperty(std::string("blue\0\1Material", 14)),
                       MakeTextProperty("")};
    SFbxRecord version;
    version.Name = "Version";
    version.Properties = {MakeIntProperty(102)};
    blue.Children.push_back(version);
    objects.push_back(std::move(blue));
    section.Children = std::move(objects);
  }
  // Polygons refer to materials by the order in which they are connected to the model. The box's
  // own material is linked already, so adding 501 last makes it number 1, the one that odd quads
  // use.
  for (SFbxRecord& section : tree.Top) {
    if (section.Name != "Connections") continue;
    SFbxRecord link;
    link.Name = "C";
    link.Properties = {MakeTextProperty("OO"), MakeLongProperty(501), MakeLongProperty(200)};
    section.Children.push_back(link);
  }
  const std::string path = PathOf("strip.fbx");
  std::ofstream(path, std::ios::binary) << EncodeFbxTree(tree, 7400);

  CMeshIO record;
  std::string detail;
  ASSERT_EQ(IMPORT_SUCCESS, ImportFBX(record, path, &detail)) << detail;
  ASSERT_EQ(std::size_t{kQuads}, record.Polygons.size());
  // All points of the strip are there once: 2 * 40 + 2 = 82, although neighbouring quads of
  // different material share them.
  EXPECT_EQ(std::size_t{2 * kQuads + 2}, record.Positions.size());
  const std::vector<std::string> names = record.GetMaterialNames();
  const std::vector<int> perPolygon = record.GetPolygonMaterials();
  for (int q = 0; q < kQuads; ++q) {
    EXPECT_EQ(q % 2 ? "blue" : "Material.001", names[perPolygon[q]]) << q;
    // Quad q starts at point 2q, whose x is q. A mesh left grouped by material would have quad 2
    // in second place and give 2 where 1 is expected.
    EXPECT_EQ(double(q), record.Positions[record.Polygons[q][0]].x) << q;
  }
}

// A file as Blender writes it: the active map "UVMap" first, "Lightmap"
// second, an object with "UVMap" only, an animation layer without children,
// FBX 7.7. The document edits "UVMap"; the file comes back with the layers in
// the source's order, the plain box without a "Lightmap", the empty child list
// as it was (so that the scene library still finds the animation), in 7.7.
TEST_F(FbxWriteBackTest, BlenderFilesComeBackInTheirOwnOrderAndVersion) {
  const std::string source = PathOf("blender.fbx");
  std::ofstream(source, std::ios::binary) << EncodeFbxTree(MakeBlenderLikeTree(), 7700);
  const SFbxTree original = ReadTree(source);
  CSceneFile::SContents contents;
  ASSERT_TRUE(CSceneFile::ReadContents(source, contents));
  // Makes sure that the animation can be found in the source; without this, its presence in the
  // written file would prove nothing about the empty child list.
  ASSERT_EQ(1u, contents.Animations);

  CTessora lib;
  CRef result = RunTask(lib, new CTaskImport(FileParams(source, {"File.XYZUVW"})));
  ASSERT_FALSE(NTaskResult::HasError(result)) << NTaskResult::GetErrorMsg(result);
  EXPECT_EQ("UVMap", lib.GetStringByPath("CurrentUVSetName"));
  ASSERT_EQ("UVMap", lib.GetMeshIO().GetUVSet(0).Name);

  const std::string written = PathOf("out.fbx");
  result = RunTask(lib, new CTaskExport(FileParams(written, {})));
  ASSERT_FALSE(NTaskResult::HasError(result)) << NTaskResult::GetErrorMsg(result);
  SFbxTree tree = ReadTree(written);
  // The task names no format, and the file still comes out in the source's 7700.
  EXPECT_EQ(7700, tree.Version);
  EXPECT_EQ((CNames{"UVMap", "Lightmap"}), UVLayerNames(tree, 100));
  EXPECT_EQ((CNames{"UVMap"}), UVLayerNames(tree, 101));
  ExpectSameButUVs(original, tree, "written");
  // Keeps the check in the loop from passing unnoticed when the written file has no animation
  // layer.
  bool layerFound = false;
  for (const SFbxRecord& object : Section(tree, "Objects").Children) {
    if (object.Name != "AnimationLayer") continue;
    layerFound = true;
    EXPECT_TRUE(object.EmptyChildList && object.Children.empty());
  }
  EXPECT_TRUE(layerFound);
  ASSERT_TRUE(CSceneFile::ReadContents(written, contents));
  EXPECT_EQ(1u, contents.Animations);
  EXPECT_EQ(2u, contents.Meshes);
}

// Sets added, deleted or renamed in the document: the source's elements keep
// their order, an added set goes after them on every object, a deleted one
// leaves no gap in the indices and the layers.
TEST_F(FbxWriteBackTest, AddedAndDeletedSetsKeepTheSourcesOrder) {
  const std::string source = PathOf("blender.fbx");
  std::ofstream(source, std::ios::binary) << EncodeFbxTree(MakeBlenderLikeTree(), 7700);
  // Adds the new set before looking up the old one, since adding may move the sets in memory. The
  // set named by from has to exist, as the result of the search is used as an index directly.
  const auto copySet = [](CMeshIO& record, const std::string& from, const std::string& name) {
    const std::size_t added = record.AddUVSet(name);
    const CMeshIO::CUVSet copy = record.GetUVSet(static_cast<std::size_t>(record.FindUVSet(from)));
    record.UVSets[added].UVW = copy.UVW;
    record.UVSets[added].UVPolygons = copy.UVPolygons;
  };
  const auto erase = [](CMeshIO& record, const std::string& name) {
    record.UVSets.erase(record.UVSets.begin() + record.FindUVSet(name));
  };
  // Change is applied between import and export. Box and Plain are the UV layer names expected
  // afterwards on geometry 100 and geometry 101, in element order.
  struct SCase {
    const char* What;
    bool Recycle;
    std::function<void(CMeshIO&)> Change;
    CNames Box, Plain;
  };
  const std::vector<SCase> cases = {
      {"unchanged", true, [](CMeshIO&) {}, {"UVMap", "Lightmap"}, {"UVMap"}},
      {"added",
       true,
       [&](CMeshIO& r) { copySet(r, "UVMap", "Bake"); },
       {"UVMap", "Lightmap", "Bake"},
       {"UVMap", "Bake"}},
      {"Lightmap deleted", true, [&](CMeshIO& r) { erase(r, "Lightmap"); }, {"UVMap"}, {"UVMap"}},
      {"UVMap deleted", true, [&](CMeshIO& r) { erase(r, "UVMap"); }, {"Lightmap"}, {}},
      {"Lightmap renamed, recycled",
       true,
       [&](CMeshIO& r) {
         // A rename is a copy under the new name followed by a deletion, so "Paint" counts as an
         // added set: it comes last, and the plain box gets it too although it never had a
         // "Lightmap".
         copySet(r, "Lightmap", "Paint");
         erase(r, "Lightmap");
       },
       {"UVMap", "Paint"},
       {"UVMap", "Paint"}},
      {"UVMap renamed, not recycled",
       false,
       [&](CMeshIO& r) {
         // Here the first element goes away: "Lightmap" moves up to index 0 and "Paint" follows
         // it, while the plain box loses its one layer and gets "Paint" in its place.
         copySet(r, "UVMap", "Paint");
         erase(r, "UVMap");
       },
       {"Lightmap", "Paint"},
       {"Paint"}}};
  for (const SCase& c : cases) {
    CMeshIO record;
    // Imported anew for each case, because the changes add and delete sets in the record.
    ASSERT_EQ(IMPORT_SUCCESS, ImportFBX(record, source));
    ASSERT_EQ("UVMap", record.GetUVSet(0).Name);
    c.Change(record);
    const std::string written = PathOf("changed.fbx");
    std::string note;
    ASSERT_EQ(0, ExportFBX(record, written, "", "", c.Recycle, &note)) << c.What << note;
    SFbxTree tree = ReadTree(written);
    EXPECT_EQ(c.Box, UVLayerNames(tree, 100)) << c.What;
    EXPECT_EQ(c.Plain, UVLayerNames(tree, 101)) << c.What;
    CMeshIO again;
    EXPECT_EQ(IMPORT_SUCCESS, ImportFBX(again, written)) << c.What;
    // The importer puts the first mesh's first UV set at the front, so the order of the layers in
    // the file decides which set leads on the next import.
    EXPECT_EQ(c.Box.front(), again.GetUVSet(0).Name) << c.What;
  }
}

// Two models of one name, one of them split by the scene library into one
// mesh per material: its UV sets keep the file's names, not the library's
// stand-ins.
TEST_F(FbxWriteBackTest, SplitMeshesOfRepeatedNamesKeepTheirUVSetNames) {
  SFbxTree tree = MakeBlenderLikeTree();
  // Gives the second model the first one's name: 3 + 2 + 5 = 10 bytes with the separator.
  FindObject(tree, "Model", 201)->Properties[1] = MakeTextProperty(std::string("Box\0\1Model", 10));
  for (SFbxRecord& child : FindObject(tree, "Geometry", 100)->Children) {
    if (child.Name != "LayerElementMaterial") continue;
    child.Find("MappingInformationType")->Properties = {MakeTextProperty("ByPolygon")};
    // One index for each of the box's six faces, alternating between its two materials. Geometry
    // 101 is a separate copy and keeps its single material, so just one of the two equally named
    // models is split.
    child.Find("Materials")->Properties = {MakeIntsProperty({0, 1, 0, 1, 0, 1})};
  }
  SFbxRecord blue;
  blue.Name = "Material";
  blue.Properties = {MakeLongProperty(501), MakeTextProperty(std::string("blue\0\1Material", 14)),
                     MakeTextProperty("")};
  Section(tree, "Objects").Children.push_back(std::move(blue));
  SFbxRecord link;
  link.Name = "C";
  // Connected to model 200 after its first material, "blue" becomes number 1 there; model 201
  // doesn't get it.
  link.Properties = {MakeTextProperty("OO"), MakeLongProperty(501), MakeLongProperty(200)};
  Section(tree, "Connections").Children.push_back(std::move(link));
  const std::string path = PathOf("split.fbx");
  std::ofstream(path, std::ios::binary) << EncodeFbxTree(tree, 7400);

  CMeshIO record;
  std::string detail;
  ASSERT_EQ(IMPORT_SUCCESS, ImportFBX(record, path, &detail)) << detail;
  CNames names;
  for (const CMeshIO::CUVSet& set : record.UVSets) names.push_back(set.Name);
  EXPECT_EQ((CNames{"UVMap", "Lightmap"}), names);
}

}  // namespace
}  // namespace NTZR
