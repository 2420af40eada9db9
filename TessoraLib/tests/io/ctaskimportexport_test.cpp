/*
 * Exercises the mesh import and export tasks end to end. A test fills a parameter table, whose
 * keys pick the mode, and a task built from it runs through the library object. The returned
 * result table gives the error or warning code and text, and the library object gives the current
 * document, the record of the imported data and the undo history. Import tests load files or
 * arrays and check both the built mesh and what a failed load leaves alone. Export tests need a
 * loaded document first, then check the written bytes, read the file back or compare the folder
 * before and after a refused save.
 */
#include "io/ctaskimportexport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/ntaskresult.h"
#include "io/fbxbinarywriter.h"
#include "io/fbxexport.h"
#include "io/fbximport.h"
#include "io/fbxnodetree.h"
#include "io/materiallibrary.h"
#include "io/objfile.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "mesh/ctopoerror.h"
#include "mesh/cvertexuv.h"
#include "testsupport/changetask.h"
#include "testsupport/curvedsheet.h"
#include "testsupport/hostilescenefiles.h"
#include "testsupport/meshfolder.h"
#include "testsupport/richfbxfile.h"
#include "testsupport/tempfoldertest.h"
#include "testsupport/testdocuments.h"
#include "testsupport/thrownmessage.h"
#include "value/cex.h"
#include "value/cval.h"

namespace {

using NTZRTest::CountIslandsWithDeferredChildren;
using NTZRTest::ThrownMessage;
namespace fs = std::filesystem;
using NTZR::CMeshIO;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CTaskExport;
using NTZR::CTaskImport;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::IMPORT_SUCCESS;
using NTZR::NewVal;
using NTZR::NewValOfType;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The tail that the reader puts after a bad polygon or texture list. Messages are compared whole,
// so the closing newline matters: the "File: ..., line N" part starts right behind it.
const std::string kHint =
    "Try to re-export your mesh file from your 3d software with different options (remove "
    "normals, materials, uv textures coordinates etc...)\n";

using NTZRTest::MeshPath;

CRef Table() { return NewValOfType(CVal::TYPE_TABLE); }

// Builds the table for a file task. Keys are dotted paths, so FileParams("a.obj", {"File.XYZ"})
// gives one File table holding Path = "a.obj" and XYZ = true. A flag without the "File." prefix
// lands at the top level, and an empty list leaves just the path, which is what a plain export
// takes.
CRef FileParams(const std::string& path, std::initializer_list<const char*> flags) {
  CRef params = Table();
  params->Add("File.Path", NewVal(path));
  for (const char* flag : flags) params->Add(flag, NewVal(true));
  return params;
}

// Runs a task through the library object, as the worker does.
CRef Run(CTessora& lib, CVal* task) {
  // The report is local and is dropped with the call, as is the caller's hold on the task. Tests
  // that inspect the task after its run, or that mix in other kinds of task, keep their own
  // reference and call lib.Do directly.
  NTZR::CDataRepport report;
  return lib.Do(CRef(task), report);
}

CRef Import(CTessora& lib, CRef params) { return Run(lib, new CTaskImport(params)); }
CRef Export(CTessora& lib, CRef params) { return Run(lib, new CTaskExport(params)); }

// A fresh folder per test, removed afterwards.
class TaskImportExportTest : public NTZRTest::CTempFolderTest {
 protected:
  // The stream is a temporary that closes at the end of its statement, so the file is complete on
  // disk before the path is returned. Binary mode and a std::string keep zero bytes and line ends
  // as given, and an existing file of that name is overwritten.
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(PathOf(name), std::ios::binary) << text;
    return PathOf(name);
  }
};

// Two triangles sharing an edge, with a UV seam along it.
const char kSeamedQuad[] =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 2 0\nvt 2 1\nvt 3 1\n"
    "f 1/1 2/2 3/3\nf 1/4 3/5 4/6\n";

// ---- Construction -------------------------------------------------------------------

TEST(TaskImport, IncompatibleModesThrowTheirTexts) {
  // No a.obj exists here and the task is not run, so the exception has to come from the
  // constructor's check of the flags alone.
  EXPECT_EQ(ThrownMessage([] {
              CTaskImport(FileParams("a.obj", {"File.XYZ", "File.UVWProps"}));
            }),
            "#File.XYZ bool mode is incompatible with mode #File.UVWProps bool. The UV polygons "
            "and UV coordinates must be also imported.");
  // With no flags the table has just File.Path. Adding one key below "Data." puts a Data table
  // beside the File table, and that pair is what the constructor refuses.
  CRef both = FileParams("a.obj", {});
  both->Add("Data.PolySizes", NewVal(std::vector<int>{3}));
  // The task needs a name: "CTaskImport(both);" would be parsed as the declaration of a new
  // variable called both, and the table would not be passed at all.
  EXPECT_EQ(ThrownMessage([&] { CTaskImport task(both); }),
            "#File table mode is incompatible with mode #Data table");
}

TEST(TaskImport, ModeDecidesFlushAndUndoFlags) {
  // The flags follow from the table at construction, so none of the tasks in this test is run and
  // no file is needed.
  const CTaskImport xyz(FileParams("a.obj", {"File.XYZ"}));
  EXPECT_TRUE(xyz.IsFlush());
  EXPECT_EQ(xyz.GetUndoFlags(), 1);
  EXPECT_FALSE(xyz.IsUndoAble());
  EXPECT_EQ(xyz.GetFilePath(), "a.obj");

  // A table with UV coordinates but no polygons or positions changes the current mesh instead of
  // replacing it. Such a task does not flush, and it has no file path to report, so a fixed text
  // stands in its place.
  CRef coords = Table();
  coords->Add("Data.CoordsUVW", NewVal(std::vector<double>{0, 0, 0}));
  const CTaskImport uvsOnly(coords);
  EXPECT_FALSE(uvsOnly.IsFlush());
  EXPECT_EQ(uvsOnly.GetUndoFlags(), 0);
  EXPECT_EQ(uvsOnly.GetFilePath(), "Mesh not loaded from the file system");
  // The same table is extended and a second task is built from it. The mere presence of a
  // Data.Maps table, empty as it is, takes the undo flags from 0 to 2.
  coords->Add("Data.Maps", Table());
  EXPECT_EQ(CTaskImport(coords).GetUndoFlags(), 2);
}

// ---- File import --------------------------------------------------------------------

TEST_F(TaskImportExportTest, ReaderFailuresLeaveDocumentAndRecordAlone) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  // A document has to be loaded first. On an empty library a failed import that wiped the document
  // could not be told from one that left it alone.
  ASSERT_FALSE(NTZR::NTaskResult::HasError(
      Import(lib, FileParams(MeshPath("suzanne_uv.obj"), {"File.XYZUVW"}))));
  // The address is kept, not a copy, so that the loop below can tell the same mesh object from an
  // equal one put in its place.
  const CMultiMeshUV* before = &lib.GetMesh();
  const std::size_t polygons = lib.GetMeshIO().Polygons.size();

  struct Case {
    std::string path;
    int code;
    std::string message;
  };
  const std::string missing = PathOf("missing.obj");
  const std::string fifo = PathOf("pipe.obj");
  // Opening a pipe for reading blocks until somebody opens it for writing, and nobody does here.
  // An import that opened the path before looking at its type would hang instead of failing.
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  const std::string dangling = PathOf("dangling.obj");
  fs::create_symlink(PathOf("gone.obj"), dangling);
  const std::string device = PathOf("zero.obj");
  // The device yields zero bytes without end, so a reader that loops until the end of the file
  // would not come back. The link gives it a name ending in .obj, which sends it to the OBJ
  // reader.
  fs::create_symlink("/dev/zero", device);
  const std::string folder = PathOf("folder.obj");
  fs::create_directory(folder);
  // A file the file system calls regular, of size 0, that fails to read.
  const std::string memory = PathOf("memory.obj");
  fs::create_symlink("/proc/self/mem", memory);
  // A system file that claims a page of content and reads a few bytes.
  const std::string claims = PathOf("claims.obj");
  fs::create_symlink("/sys/devices/system/cpu/online", claims);
  const auto at = [](const std::string& path, int line) {
    return "File: " + path + (line != 0 ? ", line " + std::to_string(line) : "") + "\n";
  };
  const std::string noPolygon =
      "The file holds no polygon: it is not a mesh file, or not one in the format its name "
      "says. The open document is kept.\n";
  const std::string notFinite =
      "The mesh holds coordinates that are not finite numbers (nan or infinity) or are too "
      "large to compute with (beyond 1e30); it is not imported.\n";
  // OBJ ids count from 1, so with three vertices 4 is the first id past the end, and 0 in the next
  // file is just below the start. In both files the face is the fourth line, which the message
  // must name.
  const std::string past = Write("past.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n");
  const std::string zero = Write("zeroid.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n");
  const std::string texture =
      Write("texture.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n# a\nf 1/1 2/1 3/7\n");
  // The lengths 16 and 7 are given because the bytes hold zeros. A string made from the literal
  // alone would stop at the first zero and lose the rest.
  const std::string random = Write("random.obj", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) +
                                                     std::string("\x1f\x8b\x08\0\xfe\x01v", 7));
  const std::string points = Write("points.obj", "v 0 0 0\nv 1 0 0\n");
  // The bytes are the little-endian byte order mark FF FE followed by "v 0" and a newline, two
  // bytes a character, ten in all. The literal is split before the digit because a zero escape
  // followed by "0" would be read as one longer octal escape.
  const std::string utf16 = Write("utf16.obj", std::string("\xff\xfev\0 \0"
                                                           "0\0\n\0",
                                                           10));
  // The text 1e999 is a valid number but too large for a double, so it counts as not finite just
  // like nan. That makes two bad vertices. The file has no vt lines and its UVs are the positions,
  // hence the same two are reported for the UVs.
  const std::string nan = Write("nan.obj", "v nan 0 0\nv 1e999 0 0\nv 0 1 0\nf 1 2 3\n");
  // Here the positions are fine and one of the three UVs is infinite, so the two counts in the
  // message differ: 0 vertices and 1 UV vertex.
  const std::string badUV =
      Write("baduv.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt -inf 0\nvt 0 1\nf 1/1 2/2 3/3\n");
  // Finite, but their differences overflow.
  const std::string huge = Write("huge.obj", "v 1e308 0 0\nv -1e308 0 0\nv 0 1 0\nf 1 2 3\n");
  // Code 1 covers paths that give no readable file, 2 a bad polygon list, 3 a bad texture list, 10
  // UTF-16 text, 13 a file without polygons and 14 unusable coordinates. In the huge file the two
  // vertices at 1e308 and -1e308 are finite but beyond the 1e30 limit, so two are reported.
  std::vector<Case> cases = {
      {missing, 1, "File not found: " + missing},
      {memory, 1, "The path names a device, pipe or system file, not a regular file: " + memory},
      {huge, 14, notFinite + "Vertices concerned: 2; UV vertices concerned: 2\n" + at(huge, 0)},
      {dangling, 1, "The file is a link to a file that does not exist: " + dangling},
      {folder, 1, "The path names a folder, not a file: " + folder},
      {fifo, 1, "The path names a device, pipe or system file, not a regular file: " + fifo},
      {device, 1, "The path names a device, pipe or system file, not a regular file: " + device},
      {past, 2, "Something is wrong with the polygon list \n" + kHint + at(past, 4)},
      {zero, 2, "Something is wrong with the polygon list \n" + kHint + at(zero, 4)},
      {texture, 3, "Something is wrong with the polygon texture list \n" + kHint + at(texture, 6)},
      {random, 13, noPolygon + at(random, 0)},
      {points, 13, noPolygon + at(points, 0)},
      {utf16, 10,
       "The file is UTF-16 text; OBJ files are read as UTF-8 or ASCII text. Save it as UTF-8 "
       "and import it again: " +
           utf16},
      {nan, 14, notFinite + "Vertices concerned: 2; UV vertices concerned: 2\n" + at(nan, 0)},
      {badUV, 14, notFinite + "Vertices concerned: 0; UV vertices concerned: 1\n" + at(badUV, 0)},
  };
  // The check follows the link, so the case is dropped on a system where the target does not
  // exist. There it would give the message for a dangling link instead.
  if (fs::exists(claims)) cases.push_back({claims, 1, "The file could not be read: " + claims});
  // One library object runs through all cases. Damage done by one failure would therefore still be
  // seen by the checks of the next.
  for (const Case& c : cases) {
    const CRef result = Import(lib, FileParams(c.path, {"File.XYZUVW"}));
    EXPECT_EQ(NTZR::NTaskResult::GetErrorMsg(result), c.message) << c.path;
    EXPECT_EQ(result->GetIntByPath("Error.Code"), c.code) << c.path;
    EXPECT_EQ(&lib.GetMesh(), before);
    EXPECT_EQ(lib.GetMeshIO().Polygons.size(), polygons);
    EXPECT_EQ(lib.GetTableByPath("UVSets").Size(), 1u);
  }
}

// Only a file without statements is an empty mesh; what the reader left out
// or repaired is a warning that names the file.
TEST_F(TaskImportExportTest, EmptyFilesAndLeftOutFaces) {
  CTessora lib;
  const CRef empty = Import(lib, FileParams(Write("empty.obj", "# nothing\n\n"), {"File.XYZUVW"}));
  EXPECT_FALSE(NTZR::NTaskResult::HasError(empty));
  EXPECT_EQ(lib.GetMesh().GetPolysNB(), 0u);

  // Two of the three face lines, one ending in a tab and one in a space, have no corners. They are
  // counted in the warning, and the quad between them is the one polygon that stays in the record.
  const std::string path =
      Write("faces.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf\t\nf 1 2 4 3\nf \n");
  const CRef leftOut = Import(lib, FileParams(path, {"File.XYZUVW"}));
  ASSERT_FALSE(NTZR::NTaskResult::HasError(leftOut));
  EXPECT_EQ(NTZR::NTaskResult::GetWarningMsg(leftOut),
            "2 face line(s) without corners were left out.\nFile: " + path + "\n");
  EXPECT_EQ(lib.GetMeshIO().Polygons.size(), 1u);
}

// A corner repeated in a face is collapsed and a face left with fewer than
// three corners dropped: the import goes on, and its warning says so.
TEST_F(TaskImportExportTest, RepeatedCornersAreHealed) {
  CTessora lib;
  // Traced: "1 2 2 3" becomes 1 2 3, "1 3 3 4 4" becomes 1 3 4 and "4 4 4" shrinks to a single
  // corner. So three faces are healed, one of them is then dropped, and two triangles remain that
  // still use all four vertices.
  const std::string path =
      Write("repeat.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 2 3\nf 1 3 3 4 4\nf 4 4 4\n");
  const CRef result = Import(lib, FileParams(path, {"File.XYZUVW"}));
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << NTZR::NTaskResult::GetErrorMsg(result);
  EXPECT_EQ(NTZR::NTaskResult::GetWarningMsg(result),
            "3 face(s) came back to a vertex they had passed; each keeps its first corner at "
            "every vertex.\n1 face(s) with fewer than three different corners were left out.\n"
            "File: " +
                path + "\n");
  EXPECT_EQ(lib.GetMesh().GetPolysNB(), 2u);
  EXPECT_EQ(lib.GetMesh().GetVertsNB(), 4u);
  EXPECT_EQ(lib.GetMeshIO().Polygons.size(), 2u);
}

TEST_F(TaskImportExportTest, FewerUVsThanPositionsWarnsOnlyForUVBuilds) {
  // Three positions meet two UVs, because corners 2 and 3 share vt 2. The count of UVs is then
  // below the count of positions, which is the condition for the warning.
  const std::string path =
      Write("fewer.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nf 1/1 2/2 3/2\n");
  CTessora lib;
  const CRef uvs = Import(lib, FileParams(path, {"File.XYZUVW"}));
  EXPECT_FALSE(NTZR::NTaskResult::HasError(uvs));
  EXPECT_THAT(NTZR::NTaskResult::GetWarningMsg(uvs),
              HasSubstr("The UV vertexes count is inferior than the 3D coordinates count."));
  EXPECT_EQ(uvs->GetIntByPath("Warning.Code"), 7);
  // This mode does not build from the file's UVs, so the same file gives no warning at all.
  EXPECT_FALSE(NTZR::NTaskResult::HasWarning(Import(lib, FileParams(path, {"File.XYZ"}))));
}

TEST_F(TaskImportExportTest, UVBuildMakesOneDocumentPerSetWithSeamSisters) {
  CTessora lib;
  const CRef result = Import(lib, FileParams(Write("quad.obj", kSeamedQuad), {"File.XYZUVW"}));
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result));
  EXPECT_EQ(lib.GetStringByPath("CurrentUVSetName"), "Default");
  ASSERT_EQ(lib.GetTableByPath("UVSets").Size(), 1u);
  const CMultiMeshUV& mesh = lib.GetMesh();
  // The current mesh and the entry in the table of UV sets must be one object. With two copies, a
  // change through one would not show in the other.
  EXPECT_EQ(lib.Get("UVSets.Default").Get(), &mesh);
  // The seam splits the shared edge: two islands, six UV vertices.
  EXPECT_EQ(mesh.GetVertsNB(), 6u);
  EXPECT_EQ(mesh.GetIslandsNB(), 2u);
  // A seam edge and its sister each appear as an edge of their own, so the one seam is counted
  // from both sides and gives 2. Border edges have no sister and are skipped, as their kNoID must
  // not be used as an index.
  int sisters = 0;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const std::uint32_t sister = mesh.GetEdge(e).GetSisterEdgeID();
    if (sister == NTZR::kNoID) continue;
    ++sisters;
    EXPECT_EQ(mesh.GetEdge(sister).GetSisterEdgeID(), e);
    // This is the length in 3D: the diagonal from (0,0,0) to (1,1,0). In UV the second side runs
    // from (2,0) to (2,1) and has length 1, so a UV length would fail for one of the two sisters.
    EXPECT_EQ(mesh.GetEdge(e).GetVector(true).Length(), std::sqrt(2.0));
  }
  EXPECT_EQ(sisters, 2);
  // UVs come from the file (the translation to the origin keeps them here).
  EXPECT_DOUBLE_EQ(mesh.GetVert(mesh.GetPoly(1).GetVertID(2)).GetUVW().x, 3.0);
  EXPECT_EQ(lib.GetMeshIO().Polygons.size(), 2u);

  // UV vertex 5 of the file (vt 6) is corner 2 of polygon 1 only.
  std::vector<std::uint32_t> vertIDs;
  // File UV ids count from 0 here, so 5 is vt 6 and 0 is vt 1. The answers come in the order of
  // the request, not sorted: first the corner in polygon 1, then the one in polygon 0.
  CTaskImport::ImportedUVIDsToVertIDs({5, 0}, lib.GetMeshIO(), vertIDs, mesh, 0);
  EXPECT_THAT(vertIDs, ElementsAre(mesh.GetPoly(1).GetVertID(2), mesh.GetPoly(0).GetVertID(0)));
}

// The OBJ reader takes an OBJ file whatever the case of its extension; the
// scene readers, which would get the other spellings, take no OBJ.
TEST_F(TaskImportExportTest, ObjFilesReadWhateverTheCaseOfTheirExtension) {
  // Each spelling gets its own library object, so that two islands cannot be left over from the
  // spelling before.
  for (const char* name : {"quad.obj", "quad.OBJ", "quad.Obj", "quad.oBj"}) {
    CTessora lib;
    const CRef result = Import(lib, FileParams(Write(name, kSeamedQuad), {"File.XYZUVW"}));
    EXPECT_FALSE(NTZR::NTaskResult::HasError(result))
        << name << ": " << NTZR::NTaskResult::GetErrorMsg(result);
    EXPECT_EQ(lib.GetMesh().GetIslandsNB(), 2u) << name;
  }
}

TEST_F(TaskImportExportTest, XYZBuildNormalisesUVsIntoTheUnitSquare) {
  // A rectangle 4 wide and 2 high that starts at (1,1). It is moved to the origin and both axes
  // are divided by the longer side, so the UV box becomes 4/4 = 1 by 2/4 = 0.5 and keeps its
  // proportions.
  const std::string path = Write("rect.obj", "v 1 1 0\nv 5 1 0\nv 5 3 0\nv 1 3 0\nf 1 2 3 4\n");
  CTessora lib;
  // "NormalizeUVW" has no "File." in front: the key sits beside the File table, not in it.
  CRef params = FileParams(path, {"File.XYZ", "NormalizeUVW"});
  ASSERT_FALSE(NTZR::NTaskResult::HasError(Import(lib, params)));
  const NTZR::CBox3D box = lib.GetMesh().GetBox3dByPath("BBoxUV");
  EXPECT_NEAR(box.GetXMin(), 0.0, 1e-12);
  EXPECT_NEAR(box.GetYMin(), 0.0, 1e-12);
  EXPECT_NEAR(box.GetSizeX(), 1.0, 1e-12);
  EXPECT_NEAR(box.GetSizeY(), 0.5, 1e-12);
  EXPECT_THAT(lib.GetMesh().GetIntsByPath("RootGroup.IslandIDs"), ElementsAre(0));
}

TEST_F(TaskImportExportTest, SharedMeshesImportWithTheirUVSets) {
  TESSORA_REQUIRE_MESH_FOLDER();
  for (const char* name :
       {"suzanne_uv.obj", "spot_control_mesh.obj", "suzanne_uv_7400_binary.fbx"}) {
    CTessora lib;
    const CRef result =
        Import(lib, FileParams(MeshPath(name), {"File.XYZUVW", "File.ImportGroups"}));
    ASSERT_FALSE(NTZR::NTaskResult::HasError(result))
        << name << NTZR::NTaskResult::GetErrorMsg(result);
    const CMeshIO& record = lib.GetMeshIO();
    EXPECT_EQ(lib.GetTableByPath("UVSets").Size(), record.UVSets.size()) << name;
    // Polygons added to fill holes are left out of this count. It therefore matches the record
    // even where the mesh itself has more polygons.
    EXPECT_EQ(lib.GetMesh().GetIntByPath("NonFillInPolysNB"),
              static_cast<int>(record.Polygons.size()))
        << name;
    // Every corner carries the UV of its UV vertex in the file.
    const CMultiMeshUV& mesh = lib.GetMesh();
    const CMeshIO::CUVSet& set = record.UVSets[0];
    // The loop relies on the build keeping the file's order: polygon p of the mesh is polygon p of
    // the record, and corner j is corner j. Fill-in polygons must come after them for the index to
    // hold.
    for (std::uint32_t p = 0; p < record.Polygons.size(); ++p) {
      const NTZR::CPolyUV& polygon = mesh.GetPoly(p);
      ASSERT_EQ(polygon.GetEdgesNB(), set.UVPolygons[p].size()) << name;
      for (std::uint32_t j = 0; j < polygon.GetEdgesNB(); ++j) {
        // UVPolygons holds ids into UVW, so the UV is found in two steps. The distance must be
        // exactly 0, without a tolerance: the build may not recompute or round a UV on the way.
        const NTZR::CVector3 expected = set.UVW[set.UVPolygons[p][j]];
        EXPECT_EQ((mesh.GetVert(polygon.GetVertID(j)).GetUVW() - expected).Length(), 0.0)
            << name << " polygon " << p;
      }
    }
    lib.CheckConsistency();
  }
}

// Names with '.' keep it in the record (and the files written from it) and
// take ':' in the value tree, whose paths '.' separates.
TEST_F(TaskImportExportTest, DottedNamesTakeColonsInTheTreeOnly) {
  CTessora lib;
  const std::string path = Write("dots.obj",
                                 "mtllib scene.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\no Cube.001\n"
                                 "g part.a\nusemtl Material.001\nf 1 2 3\n");
  ASSERT_FALSE(NTZR::NTaskResult::HasError(
      Import(lib, FileParams(path, {"File.XYZUVW", "File.ImportGroups"}))));
  EXPECT_EQ(lib.GetMeshIO().MaterialLibrary, "scene.mtl");
  EXPECT_EQ(lib.GetMeshIO().Materials, (CMeshIO::CPolygonMap{{0, "Material.001"}}));
  const CMultiMeshUV& mesh = lib.GetMesh();
  // Slot 0 of each list is the default name, so names from the file start at index 1. The dot is
  // replaced in both lists, while the record checked above still has "Material.001".
  EXPECT_THAT(mesh.GetStringsByPath("MaterialsNames"), ElementsAre("DefaultMat", "Material:001"));
  EXPECT_THAT(mesh.GetStringsByPath("ObjectsNames"), ElementsAre("DefaultObject", "Cube:001"));
  // Here the name is a key in the tree. With its dot kept, "part.a" would be read as a child "a"
  // of a node "part" and not be found.
  EXPECT_TRUE(mesh.GetTableByPath("PolyGroups").Exists("part:a"));
}

// ---- Array import --------------------------------------------------------------------

CRef ArrayParams(std::vector<int> sizes, std::vector<int> xyzIDs, std::vector<int> uvwIDs) {
  // Positions and UVs are the same four corners of the unit square, as flat x, y, z triples, so
  // the valid ids of both lists are 0 to 3. Callers vary the polygon sizes and ids and can break
  // one list while the other stays good.
  CRef params = Table();
  params->Add("Data.PolySizes", NewVal(sizes));
  params->Add("Data.PolyXYZIDs", NewVal(xyzIDs));
  params->Add("Data.CoordsXYZ", NewVal(std::vector<double>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
  params->Add("Data.PolyUVWIDs", NewVal(uvwIDs));
  params->Add("Data.CoordsUVW", NewVal(std::vector<double>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
  return params;
}

TEST(TaskImport, ArrayIdsOutsideTheArraysAreCodesNotReads) {
  struct Case {
    std::vector<int> sizes, xyz, uvw;
    int code;
  };
  // The first three rows break the position ids: 4 is one past the end, -1 is negative, and a size
  // of 4 meets three ids. They give code 2. The last three do the same to the UV ids, with 9, -2
  // and a list that is one short, and give code 3.
  const Case cases[] = {
      {{3}, {0, 1, 4}, {0, 1, 2}, 2},    {{3}, {0, -1, 2}, {0, 1, 2}, 2},
      {{4}, {0, 1, 2}, {0, 1, 2, 3}, 2}, {{3}, {0, 1, 2}, {0, 1, 9}, 3},
      {{3}, {0, 1, 2}, {0, -2, 2}, 3},   {{3}, {0, 1, 2}, {0, 1}, 3},
  };
  for (const Case& c : cases) {
    // The library is new for each row, so zero vertices and an empty record mean that nothing of
    // the refused arrays was stored.
    CTessora lib;
    const CRef result = Import(lib, ArrayParams(c.sizes, c.xyz, c.uvw));
    EXPECT_EQ(result->GetIntByPath("Error.Code"), c.code);
    EXPECT_EQ(lib.GetMesh().GetVertsNB(), 0u);
    EXPECT_TRUE(lib.GetMeshIO().Polygons.empty());
  }
}

TEST(TaskImport, ArrayImportThenUVsAndMapsReplaceOnTheCurrentMesh) {
  CTessora lib;
  ASSERT_FALSE(
      NTZR::NTaskResult::HasError(Import(lib, ArrayParams({4}, {0, 1, 2, 3}, {0, 1, 2, 3}))));
  ASSERT_EQ(lib.GetMesh().GetVertsNB(), 4u);

  // This table has no polygons: the flag tells the task to lay the new UVs over the UV polygons of
  // the import before. It therefore works just because the record of that import is still there.
  CRef uvs = Table();
  uvs->Add("Data.CoordsUVW", NewVal(std::vector<double>{0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0}));
  uvs->Add("Data.UseImportedUVWPolygons", NewVal(true));
  ASSERT_FALSE(NTZR::NTaskResult::HasError(Import(lib, uvs)));
  // The largest x goes from 1 to 2 when the new UVs arrive. Taking the maximum over the four
  // vertices avoids relying on which vertex got which UV.
  double largest = 0.0;
  for (std::uint32_t v = 0; v < 4; ++v)
    largest = std::max(largest, lib.GetMesh().GetVert(v).GetUVW().x);
  EXPECT_EQ(largest, 2.0);

  // A wrong second map fails before the first is added.
  CRef maps = Table();
  // A map needs one value per vertex. The mesh has four, so Good fits with four values and Bad is
  // one short.
  maps->Add("Data.Maps.Good.Data", NewVal(std::vector<double>{1, 2, 3, 4}));
  maps->Add("Data.Maps.Bad.Data", NewVal(std::vector<double>{1, 2, 3}));
  EXPECT_EQ(ThrownMessage([&] { Import(lib, maps); }), "CDataMap : 'Bad' has incorrect size.");
  // Good was valid, yet it must not be there: the sizes of all maps have to be checked before the
  // first one is added, or a failed import would leave half of its maps behind.
  EXPECT_FALSE(lib.GetMesh().Exists("Maps.Good"));
  maps->Remove("Data.Maps.Bad");
  ASSERT_FALSE(NTZR::NTaskResult::HasError(Import(lib, maps)));
  EXPECT_TRUE(lib.GetMesh().Exists("Maps.Good"));
}

TEST(TaskImport, GivenTriangulationBuildsThoseTriangles) {
  // The two lists cut the same quad along its two diagonals, 0-2 and 1-3. Whatever cut the build
  // would choose by itself, one of the two runs asks for the other, so ignoring the list cannot
  // pass both.
  for (const std::vector<int>& triangles :
       {std::vector<int>{0, 1, 2, 0, 2, 3}, std::vector<int>{1, 2, 3, 1, 3, 0}}) {
    CTessora lib;
    CRef params = ArrayParams({4}, {0, 1, 2, 3}, {0, 1, 2, 3});
    params->Add("Data.TriangleXYZIDs", NewVal(triangles));
    ASSERT_FALSE(NTZR::NTaskResult::HasError(Import(lib, params)));
    const CMultiMeshUV& mesh = lib.GetMesh();
    ASSERT_EQ(mesh.GetTrisNB(), 2u);
    // The diagonal joins the first corners of the given triangles.
    EXPECT_NE(mesh.FindEdge(static_cast<std::uint32_t>(triangles[0]),
                            static_cast<std::uint32_t>(triangles[2])),
              NTZR::kNoID);
  }
}

TEST(TaskImport, AFailureAfterTheBuildKeepsTheOldDocument) {
  CTessora lib;
  // The arrays hold four coordinates but the triangle uses three of them, so the document has 3
  // vertices. The quad that follows would have 4, which makes the old and the new document easy to
  // tell apart.
  ASSERT_FALSE(NTZR::NTaskResult::HasError(Import(lib, ArrayParams({3}, {0, 1, 2}, {0, 1, 2}))));
  const CVal* mesh = &lib.GetMesh();
  CRef params = ArrayParams({4}, {0, 1, 2, 3}, {0, 1, 2, 3});
  // One value for a mesh of four vertices. The polygons and coordinates are good, so it is the map
  // that stops this import, at a point where a new mesh exists but must not yet have replaced the
  // old one.
  params->Add("Data.Maps.M.Data", NewVal(std::vector<double>{1.0}));
  EXPECT_THROW(Import(lib, params), NTZR::CEx);
  EXPECT_EQ(&lib.GetMesh(), mesh);
  EXPECT_EQ(lib.GetMesh().GetVertsNB(), 3u);
  EXPECT_EQ(lib.GetMeshIO().Polygons.size(), 1u);
  EXPECT_EQ(lib.Get("UVSets.Default").Get(), mesh);
}

// An import is never undone, so it keeps no copy of the document it replaces,
// and one that fails (with an error, or by throwing after its build) still
// leaves the document and the history as they were.
TEST_F(TaskImportExportTest, ImportsKeepNoCopyOfTheOldDocument) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(4);
  ASSERT_FALSE(NTZR::NTaskResult::HasError(
      Import(lib, FileParams(MeshPath("suzanne_uv.obj"), {"File.XYZUVW"}))));
  NTZR::CDataRepport report;
  // Puts one entry into the undo history. Without it, a failed import that cleared the history
  // would go unnoticed, since the name would be "none" before and after.
  lib.Do(CRef(new NTZRTest::CChangeTask(NTZR::CTask::UNDO_UVS, "Earlier", nullptr)), report);
  const CMultiMeshUV* document = &lib.GetMesh();
  const std::uint32_t verts = document->GetVertsNB();

  CRef badMaps = ArrayParams({4}, {0, 1, 2, 3}, {0, 1, 2, 3});
  badMaps->Add("Data.Maps.M.Data", NewVal(std::vector<double>{1.0}));
  // An image named .obj once imported as an empty success that wiped both.
  const std::string image = Write("image.obj", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  // Three ways to fail: a path that does not exist, content that is no mesh, and a map of the
  // wrong size. The tasks are held by references here so that they can be questioned after their
  // run.
  const CRef failures[] = {CRef(new CTaskImport(FileParams(PathOf("missing.obj"), {"File.XYZ"}))),
                           CRef(new CTaskImport(FileParams(image, {"File.XYZ"}))),
                           CRef(new CTaskImport(badMaps))};
  for (const CRef& task : failures) {
    // The first two failures come back as a result with an error and the third leaves as an
    // exception. Both are accepted, because the checks below the block have to hold either way.
    try {
      EXPECT_TRUE(NTZR::NTaskResult::HasError(lib.Do(task, report)));
    } catch (const NTZR::CEx&) {
    }
    const auto& import = static_cast<const CTaskImport&>(*task);
    EXPECT_EQ(import.GetUndoFlags(), 1);
    EXPECT_EQ(import.GetBeforeSnapshot(), nullptr);
    EXPECT_EQ(import.GetSizeInMem(), 0u);
    EXPECT_EQ(&lib.GetMesh(), document);
    EXPECT_EQ(lib.GetMesh().GetVertsNB(), verts);
    EXPECT_EQ(lib.GetUndoTaskName(), "Earlier");
  }

  const CRef replacing(
      new CTaskImport(FileParams(MeshPath("spot_control_mesh.obj"), {"File.XYZ"})));
  // The success case for comparison: this import replaces the document and empties the history, so
  // the undo name falls back to "none". It keeps no snapshot either.
  ASSERT_FALSE(NTZR::NTaskResult::HasError(lib.Do(replacing, report)));
  EXPECT_EQ(static_cast<const CTaskImport&>(*replacing).GetBeforeSnapshot(), nullptr);
  EXPECT_EQ(lib.GetMesh().GetVertsNB(), 188u);
  EXPECT_EQ(lib.GetUndoTaskName(), "none");
}

// ---- Export --------------------------------------------------------------------------

TEST_F(TaskImportExportTest, ExportReportsPathAndModeErrors) {
  CTessora lib;
  ASSERT_FALSE(NTZR::NTaskResult::HasError(
      Import(lib, FileParams(Write("quad.obj", kSeamedQuad), {"File.XYZUVW"}))));
  // An empty path and a missing File table are different failures. The first comes back as a
  // result with code 1, while the second, further down, is thrown because the task has nothing to
  // export.
  CRef empty = Table();
  empty->Add("File.Path", NewVal(std::string()));
  const CRef result = Export(lib, empty);
  EXPECT_EQ(NTZR::NTaskResult::GetErrorMsg(result),
            "Failed to open file for writing, because of a misformed file path.");
  EXPECT_EQ(result->GetIntByPath("Error.Code"), 1);
  EXPECT_EQ(ThrownMessage([&] { Export(lib, Table()); }),
            "Exporting task parameters doesn't specify anything to export.");
  const CRef noFolder = Export(lib, FileParams(PathOf("none/out.obj"), {}));
  EXPECT_EQ(noFolder->GetIntByPath("Error.Code"), 3);
  EXPECT_EQ(NTZR::NTaskResult::GetErrorMsg(noFolder),
            "Failed to open file for writing, please check file path integrity and access "
            "rights.\nFile: " +
                PathOf("none/out.obj"));

  // A read-only file is refused, not replaced by a rename beside it.
  const std::string locked = Write("locked.obj", "old");
  // Replacing a file by a rename needs write access to the folder, not to the file, so the system
  // itself would not stop it. The refusal therefore depends on a check of the file's own
  // permissions.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
  const CRef readOnly = Export(lib, FileParams(locked, {}));
  EXPECT_EQ(readOnly->GetIntByPath("Error.Code"), 14);
  EXPECT_EQ(NTZR::NTaskResult::GetErrorMsg(readOnly),
            "The file is read-only: it was not replaced.\nFile: " + locked);
  std::ifstream kept(locked);
  // The braces make a default stream iterator, which marks the end of the stream, so the whole
  // file is read into the string.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");

  // ".OBJ" is an OBJ file, and so is a path with ".obj" occurring earlier
  // too (an FBX file under that name would not load again).
  for (const char* name : {"OUT.OBJ", "a.obj.obj"}) {
    const std::string path = PathOf(name);
    ASSERT_FALSE(NTZR::NTaskResult::HasError(Export(lib, FileParams(path, {})))) << name;
    std::ifstream written(path);
    std::string firstLine;
    std::getline(written, firstLine);
    // The header comment of the OBJ writer. Its first 16 characters are compared and the rest of
    // the line is left open.
    EXPECT_EQ(firstLine.substr(0, 16), "#File written by") << name;
  }
}

TEST_F(TaskImportExportTest, AFailedWriteKeepsThePreviousFile) {
  CTessora lib;
  ASSERT_FALSE(NTZR::NTaskResult::HasError(
      Import(lib, FileParams(Write("quad.obj", kSeamedQuad), {"File.XYZUVW"}))));
  const std::string path = Write("kept.fbx", "the previous good file");
  CRef params = FileParams(path, {});
  // A version name that the FBX writer does not know makes the export fail with code 7, although
  // the path itself can be written.
  params->Add("File.FBX.Compatibilty", NewVal(std::string("FBX199900")));
  const CRef result = Export(lib, params);
  EXPECT_EQ(result->GetIntByPath("Error.Code"), 7);
  EXPECT_EQ(NTZR::NTaskResult::GetErrorMsg(result), "Invalid file version.\nFile: " + path);
  std::ifstream kept(path);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "the previous good file");
  // The folder must hold exactly quad.obj and kept.fbx. A third entry would be a temporary file
  // that the failed export left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 2);
}

// Both writers say why a save failed, and what was there stays as it was:
// a full disk, a read-only file, a folder, a pipe or a device.
TEST_F(TaskImportExportTest, SaveFailuresSayWhyAndLeaveTheTargetAsItWas) {
  CTessora lib;
  ASSERT_FALSE(NTZR::NTaskResult::HasError(
      Import(lib, FileParams(Write("quad.obj", kSeamedQuad), {"File.XYZUVW"}))));
  fs::create_directory(m_folder / "folder.obj");
  fs::create_directory(m_folder / "folder.fbx");
  ASSERT_EQ(0, ::mkfifo(PathOf("pipe.obj").c_str(), 0600));
  ASSERT_EQ(0, ::mkfifo(PathOf("pipe.fbx").c_str(), 0600));
  // Write has to come first, since the permissions set next take away the right to write. The
  // content "old" is read again at the end of the test to show that both files were kept.
  for (const char* name : {"locked.obj", "locked.fbx"}) {
    Write(name, "old");
    fs::permissions(PathOf(name), fs::perms::owner_read);
  }
  for (const char* name : {"full.obj", "full.fbx"}) Write(name, "old");
  // A link to the device, so that the device itself is named by the message
  // of neither writer but its type is what counts.
  fs::create_symlink("/dev/null", m_folder / "device.fbx");
  struct SCase {
    const char* name;
    int code;
    const char* message;
  };
  const SCase cases[] = {
      {"full", 13, "The disk is full: the file was not written, and an older file there is kept."},
      {"locked", 14, "The file is read-only: it was not replaced."},
      {"folder", 15, "The path names a folder, not a file: nothing was written."},
      {"pipe", 16,
       "The path names a device, pipe or socket, not a regular file: it was left as it is and "
       "nothing was written."},
  };
  // Taken after all targets exist, so the comparison at the end finds any file the saves added or
  // removed, whatever its name.
  const std::vector<std::string> before = NTZRTest::ListFileNames(m_folder);
  for (const SCase& c : cases) {
    for (const char* extension : {".obj", ".fbx"}) {
      const std::string path = PathOf(std::string(c.name) + extension);
      CRef result;
      const auto save = [&] { result = Export(lib, FileParams(path, {})); };
      // A full disk is imitated by a limit of 64 bytes on the size of a file, set just around this
      // save. Neither writer's output fits in that, so the write itself fails after the path has
      // passed its checks.
      if (c.code == 13) {
        NTZRTest::WithFileSizeLimit(64, save);
      } else {
        save();
      }
      EXPECT_EQ(result->GetIntByPath("Error.Code"), c.code) << path;
      EXPECT_EQ(NTZR::NTaskResult::GetErrorMsg(result), std::string(c.message) + "\nFile: " + path);
    }
  }
  // Tested apart from the table because it exists for one extension only. The check after it makes
  // sure the device is still a device and was not replaced by a regular file of that name.
  const CRef device = Export(lib, FileParams(PathOf("device.fbx"), {}));
  EXPECT_EQ(device->GetIntByPath("Error.Code"), 16);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_fifo(m_folder / "pipe.obj"));
  EXPECT_TRUE(fs::is_fifo(m_folder / "pipe.fbx"));
  for (const char* name : {"locked.obj", "locked.fbx", "full.obj", "full.fbx"}) {
    std::ifstream kept(PathOf(name));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old") << name;
  }
  EXPECT_EQ(NTZRTest::ListFileNames(m_folder), before) << "no temporary left";
}

// A name no writer takes is refused with the names it would take, rather
// than written as FBX; ".FBX" is an FBX file as ".fbx" is.
TEST_F(TaskImportExportTest, SavingToAnExtensionNoWriterTakesIsRefused) {
  CTessora lib;
  ASSERT_FALSE(NTZR::NTaskResult::HasError(
      Import(lib, FileParams(Write("quad.obj", kSeamedQuad), {"File.XYZUVW"}))));
  // The ending is compared as it stands: ".Obj" is refused on export although the import takes it,
  // and "x.fbx.bak" is judged by ".bak", not by the ".fbx" inside it.
  for (const char* name : {"x.xyz", "noextension", "x.Obj", "x.fbx.bak"}) {
    const CRef result = Export(lib, FileParams(PathOf(name), {}));
    EXPECT_EQ(result->GetIntByPath("Error.Code"), 2) << name;
    EXPECT_EQ(NTZR::NTaskResult::GetErrorMsg(result),
              "Unknown file extension. Failed to open file for writing\nThe file name must end in "
              "one of: .obj, .OBJ, .fbx.\nFile: " +
                  PathOf(name));
    EXPECT_FALSE(fs::exists(PathOf(name))) << name;
  }
  EXPECT_FALSE(NTZR::NTaskResult::HasError(Export(lib, FileParams(PathOf("UPPER.FBX"), {}))));
  EXPECT_TRUE(fs::is_regular_file(PathOf("UPPER.FBX")));
}

// With nothing loaded, and after a load that failed, there is nothing to
// save: the task says so and no file is made.
TEST_F(TaskImportExportTest, SavingWithNothingLoadedWritesNothing) {
  CTessora lib;
  // Brings the library into the state after a failed first load. No document came from it, so both
  // writers must answer with code 17, and the message names no file.
  const CRef failed = Import(lib, FileParams(Write("broken.fbx", "not a scene"), {"File.XYZUVW"}));
  ASSERT_TRUE(NTZR::NTaskResult::HasError(failed));
  for (const char* name : {"out.fbx", "out.obj"}) {
    const CRef result = Export(lib, FileParams(PathOf(name), {}));
    EXPECT_EQ(result->GetIntByPath("Error.Code"), 17) << name;
    EXPECT_EQ(NTZR::NTaskResult::GetErrorMsg(result),
              "Nothing is loaded, so there is nothing to save: no file was written.");
    EXPECT_FALSE(fs::exists(PathOf(name))) << name;
  }
}

// A UV that is not a finite number never reaches a file: other programs read
// "inf" or "nan" as garbage.
TEST_F(TaskImportExportTest, SavingNonFiniteUVsWritesNothing) {
  for (const double bad :
       {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    CTessora lib;
    ASSERT_FALSE(NTZR::NTaskResult::HasError(
        Import(lib, FileParams(Write("quad.obj", kSeamedQuad), {"File.XYZUVW"}))));
    // The value is set on the mesh directly because the import refuses such numbers. It sits in y
    // while x and z stay finite, so a check that looked at x alone would miss it.
    lib.GetMesh().GetVert(0).SetUVW(0.5, bad, 0.0);
    for (const char* name : {"out.obj", "out.fbx"}) {
      const CRef result = Export(lib, FileParams(PathOf(name), {}));
      EXPECT_EQ(result->GetIntByPath("Error.Code"), 18) << name;
      EXPECT_NE(NTZR::NTaskResult::GetErrorMsg(result).find("not finite"), std::string::npos)
          << NTZR::NTaskResult::GetErrorMsg(result);
      EXPECT_FALSE(fs::exists(PathOf(name))) << name;
    }
  }
}

TEST_F(TaskImportExportTest, ArrayExportOnImportedPolygonsAndIslandTables) {
  CTessora lib;
  ASSERT_FALSE(NTZR::NTaskResult::HasError(
      Import(lib, FileParams(Write("quad.obj", kSeamedQuad), {"File.XYZUVW"}))));
  // SetProperties replaces the whole set of bits, so the old bits are read and joined with the new
  // one. Passing the flag alone would clear the others.
  lib.GetMesh().GetVert(0).SetProperties(lib.GetMesh().GetVert(0).GetProperties() |
                                         NTZR::CVertexUV::PROPERTY_SELECTED);
  CRef params = Table();
  params->Add("Data.UseImportedUVWPolygons", NewVal(true));
  CRef result = Export(lib, params);
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result));
  const std::vector<double> coords = result->GetDoublesByPath("Data.CoordsUVW");
  // Six vt lines with three numbers each give 18. The list follows the file's UV ids, so the entry
  // for vt 6 starts at 3 * 5 = 15.
  ASSERT_EQ(coords.size(), 18u);
  EXPECT_EQ(coords[3 * 5], 3.0);  // vt 6 of the file
  EXPECT_THAT(result->GetIntsByPath("Data.SelectedVertIDs"), ElementsAre(0));

  // The imported polygons no longer match the document: an error, still
  // with the selection beside it.
  lib.GetMeshIO().GetUVSetForWrite(0).UVPolygons.pop_back();
  // The record now has one UV polygon for a mesh of two, so the UVs cannot be written in the
  // file's numbering and the result carries code 5. The Data table is still there because the
  // selection does not depend on that numbering.
  result = Export(lib, params);
  EXPECT_EQ(result->GetIntByPath("Error.Code"), 5);
  EXPECT_TRUE(result->Exists("Data"));

  // A key set to true asks for the table of that name, and the result returns it under the same
  // path. Each has one entry per element: 2 polygons and 6 UV vertices for the seamed quad.
  CRef tables = Table();
  tables->Add("IndexTable.PolygonIDsToIslandIDs", NewVal(true));
  tables->Add("IndexTable.VertexIDsToIslandIDs", NewVal(true));
  result = Export(lib, tables);
  EXPECT_EQ(result->GetIntsByPath("IndexTable.PolygonIDsToIslandIDs").size(), 2u);
  EXPECT_EQ(result->GetIntsByPath("IndexTable.VertexIDsToIslandIDs").size(), 6u);
}

TEST_F(TaskImportExportTest, PropertiesSurviveExportAndImport) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  ASSERT_FALSE(NTZR::NTaskResult::HasError(
      Import(lib, FileParams(MeshPath("suzanne_uv.obj"), {"File.XYZUVW"}))));
  CMultiMeshUV& mesh = lib.GetMesh();
  ASSERT_GE(mesh.GetIslandsNB(), 2u);
  // Four marks of different kinds are set: a pinned vertex, a horizontal and a vertical edge
  // constraint, and a hidden island. Each sits on its own element, so that a mix-up on the way
  // through the file shows.
  mesh.GetVert(3).SetProperties(mesh.GetVert(3).GetProperties() | NTZR::CVertexUV::PROPERTY_PINNED);
  mesh.GetEdge(5).SetProperty(NTZR::CEdgeUV::PROPERTY_CONSTRAINED_H);
  mesh.GetEdge(9).SetProperty(NTZR::CEdgeUV::PROPERTY_CONSTRAINED_V);
  mesh.GetIsland(1).ClearProperty(NTZR::CSubMesh::PROPERTY_VISIBLE);
  const std::vector<NTZR::CVector3> uvsBefore = [&] {
    std::vector<NTZR::CVector3> uvs;
    for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) uvs.push_back(mesh.GetVert(v).GetUVW());
    return uvs;
  }();
  const std::uint32_t polygonsBefore = mesh.GetPolysNB();
  // The edges are remembered by their end vertices, because the numbering of edges after the
  // reload is not taken for granted. Vertex ids are expected to stay the same, which the loop
  // below checks through the UVs and the pinned vertex 3.
  const std::pair<std::uint32_t, std::uint32_t> edgeH = {mesh.GetEdge(5).GetVertID(0),
                                                         mesh.GetEdge(5).GetVertID(1)};
  const std::pair<std::uint32_t, std::uint32_t> edgeV = {mesh.GetEdge(9).GetVertID(0),
                                                         mesh.GetEdge(9).GetVertID(1)};
  const std::vector<int> rootIslands = mesh.GetIntsByPath("RootGroup.IslandIDs");

  const std::string path = PathOf("props.obj");
  ASSERT_FALSE(NTZR::NTaskResult::HasError(Export(lib, FileParams(path, {"File.UVWProps"}))));
  CTessora again;
  // The stored properties come back only when asked for, so the import needs File.UVWProps too. It
  // goes with File.XYZUVW because the marks belong to the UV vertices, edges and islands built
  // from the file.
  const CRef result = Import(again, FileParams(path, {"File.XYZUVW", "File.UVWProps"}));
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << NTZR::NTaskResult::GetErrorMsg(result);
  const CMultiMeshUV& back = again.GetMesh();
  ASSERT_EQ(back.GetPolysNB(), polygonsBefore);
  ASSERT_EQ(back.GetVertsNB(), uvsBefore.size());
  for (std::uint32_t v = 0; v < back.GetVertsNB(); ++v) {
    EXPECT_NEAR((back.GetVert(v).GetUVW() - uvsBefore[v]).Length(), 0.0, 1e-12) << v;
    const bool pinned = (back.GetVert(v).GetProperties() & NTZR::CVertexUV::PROPERTY_PINNED) != 0;
    EXPECT_EQ(pinned, v == 3) << v;
  }
  const std::uint32_t edge = back.FindEdge(edgeH.first, edgeH.second);
  ASSERT_NE(edge, NTZR::kNoID);
  EXPECT_TRUE(back.GetEdge(edge).HasProperty(NTZR::CEdgeUV::PROPERTY_CONSTRAINED_H));
  // Also checks the other direction: an edge that comes back with both constraints would pass a
  // test for the horizontal one alone.
  EXPECT_FALSE(back.GetEdge(edge).HasProperty(NTZR::CEdgeUV::PROPERTY_CONSTRAINED_V));
  const std::uint32_t vertical = back.FindEdge(edgeV.first, edgeV.second);
  ASSERT_NE(vertical, NTZR::kNoID);
  EXPECT_TRUE(back.GetEdge(vertical).HasProperty(NTZR::CEdgeUV::PROPERTY_CONSTRAINED_V));
  EXPECT_EQ(back.GetIntsByPath("RootGroup.IslandIDs"), rootIslands);
  EXPECT_FALSE(back.GetIsland(1).HasProperty(NTZR::CSubMesh::PROPERTY_VISIBLE));
  EXPECT_TRUE(back.GetIsland(0).HasProperty(NTZR::CSubMesh::PROPERTY_VISIBLE));
  // Checks the loaded root group against the number of islands, since the group comes from the
  // file while the islands come from the build.
  EXPECT_TRUE(NTZR::CSubMeshGroup::CheckIslandCoverage(back.Get("RootGroup"), back.GetIslandsNB()));
}

// Only the path's ending chooses the OBJ writer: a folder or a name with an
// earlier ".obj" gets the very bytes that a plain path gets, properties line
// and all, not a scene writer's file.
TEST_F(TaskImportExportTest, AnEarlierObjInThePathStillWritesOurObj) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  ASSERT_FALSE(NTZR::NTaskResult::HasError(
      Import(lib, FileParams(MeshPath("suzanne_uv.obj"), {"File.XYZUVW"}))));
  // Saves the same document each time and returns the bytes of the file, so any difference between
  // two results must come from the path. The folder is created first, as the export does not make
  // missing folders.
  const auto save = [&](const std::string& folder, const std::string& name) {
    std::filesystem::create_directories(PathOf(folder));
    const std::string path = PathOf(folder + "/" + name);
    const CRef result = Export(lib, FileParams(path, {"File.UVWProps"}));
    EXPECT_FALSE(NTZR::NTaskResult::HasError(result)) << NTZR::NTaskResult::GetErrorMsg(result);
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  const std::string plain = save("plain", "mesh.obj");
  // Makes sure the plain file has a properties block. Without one, the comparisons below would say
  // nothing about whether it is written for the other paths.
  ASSERT_THAT(plain, HasSubstr("#begin properties"));
  EXPECT_EQ(save("scans.obj", "mesh.obj"), plain);
  EXPECT_EQ(save("upper.OBJ", "mesh.obj"), plain);
  // Past the library line, which may name a library after the file.
  const auto pastLibraryLine = [](const std::string& text) {
    // Finds the mtllib statement and returns the text from the end of that line on. What stands
    // before it is dropped too, so both sides of the comparison must go through this function.
    return text.substr(text.find('\n', text.find("mtllib")));
  };
  EXPECT_EQ(pastLibraryLine(save("plain", "mesh.obj.saved.obj")), pastLibraryLine(plain));
}

// An OBJ text of `count` unconnected triangles side by side, one island each
// once imported.
std::string UnconnectedTrianglesObj(std::uint32_t count) {
  // Triangle t has its corners at (2t, 0), (2t + 1, 0) and (2t, 1). Triangle 0 spans x from 0 to 1
  // and triangle 1 from 2 to 3, so neighbours do not touch and no vertex is shared.
  std::ostringstream soup;
  for (std::uint32_t t = 0; t < count; ++t) {
    soup << "v " << 2 * t << " 0 0\nv " << 2 * t + 1 << " 0 0\nv " << 2 * t << " 1 0\n";
  }
  for (std::uint32_t t = 0; t < count; ++t) {
    // OBJ ids count from 1 and each triangle owns three vertices, so triangle 1 is "f 4 5 6".
    soup << "f " << 3 * t + 1 << " " << 3 * t + 2 << " " << 3 * t + 3 << "\n";
  }
  return soup.str();
}

// A soup of unconnected triangles: its islands cost no value nodes after the
// import and a save with properties, until a caller reads one; what that one
// shows, and what a saved setting brings back, is as before.
TEST_F(TaskImportExportTest, SoupIslandsMakeNoValueNodesUntilRead) {
  constexpr std::uint32_t kTriangles = 300;
  const std::string path = Write("soup.obj", UnconnectedTrianglesObj(kTriangles));
  CTessora lib;
  ASSERT_FALSE(NTZR::NTaskResult::HasError(Import(lib, FileParams(path, {"File.XYZUVW"}))));
  CMultiMeshUV& mesh = lib.GetMesh();
  ASSERT_EQ(mesh.GetIslandsNB(), kTriangles);
  // Counts afresh at each call, so that every step below can be checked for the number of islands
  // whose nodes it made.
  const auto deferred = [&] { return CountIslandsWithDeferredChildren(mesh); };
  EXPECT_EQ(deferred(), kTriangles);

  // Writing a setting makes the nodes of island 9. The save that follows must not make any more,
  // which leaves 300 - 1 = 299 islands still deferred.
  mesh.GetIsland(9).GetNodeForWrite("TopoStable")->Add("Pack.Locked", NewVal(true));
  const std::string saved = PathOf("soup_props.obj");
  ASSERT_FALSE(NTZR::NTaskResult::HasError(Export(lib, FileParams(saved, {"File.UVWProps"}))));
  EXPECT_EQ(deferred(), kTriangles - 1);

  // Reading through the path makes the nodes of island 7 and brings the count to 298. The values
  // must be right even though they are made this late: the area is 1 * 1 / 2 = 0.5, and the Euler
  // number is 3 vertices - 3 edges + 1 face = 1.
  const CVal& island = *lib.GetNode("UVSets.Default.Islands.7");
  EXPECT_DOUBLE_EQ(island.GetDoubleByPath("Area3D"), 0.5);
  EXPECT_EQ(island.GetIntByPath("Genus.Euler"), 1);
  EXPECT_EQ(deferred(), kTriangles - 2);

  CTessora again;
  ASSERT_FALSE(NTZR::NTaskResult::HasError(
      Import(again, FileParams(saved, {"File.XYZUVW", "File.UVWProps"}))));
  // After the reload just island 9 has nodes, because it alone had a setting in the file. Its
  // neighbour, island 8, must not have received one.
  EXPECT_EQ(CountIslandsWithDeferredChildren(again.GetMesh()), kTriangles - 1);
  EXPECT_TRUE(again.GetMesh().GetBoolByPath("Islands.9.TopoStable.Pack.Locked"));
  EXPECT_FALSE(again.GetMesh().Exists("Islands.8.TopoStable.Pack"));
}

// The record kept for export holds a file without UVs once: its UV set is
// the positions, read from them until asked for as a set of its own.
TEST_F(TaskImportExportTest, ASoupWithoutUVsKeepsItsPositionsOnce) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer brings its own allocator, so the counters read below would not see the memory of
  // the record and the limit at the end would mean nothing.
  GTEST_SKIP() << "the sanitizer's allocator is not the one mallinfo2 counts";
#endif
  constexpr std::uint32_t kTriangles = 3000;
  const std::string path = Write("soup.obj", UnconnectedTrianglesObj(kTriangles));
  CTessora lib;
  ASSERT_FALSE(NTZR::NTaskResult::HasError(Import(lib, FileParams(path, {"File.XYZUVW"}))));

  CRef params = Table();
  params->Add("Data.UseImportedUVWPolygons", NewVal(true));
  CRef result = Export(lib, params);
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result));
  const std::vector<double> coords = result->GetDoublesByPath("Data.CoordsUVW");
  // Three corners with three numbers each make 9 values a triangle. They are asked for as UVs
  // although the file has none, so they must be the positions.
  ASSERT_EQ(coords.size(), 9u * kTriangles);
  EXPECT_EQ(coords[3 * 4], 3.0);  // v 5 of the file
  // The y of vertex 6 of the file, the upper corner of triangle 1 at (2, 1). Together with the x
  // of vertex 5 before it, this shows that the order of the vertices was kept.
  EXPECT_EQ(coords[3 * 5 + 1], 1.0);

  // What a fresh import's record gives back when dropped: positions (72
  // bytes a triangle) and polygons (24), no copy of either as UVs. Large
  // lists are mapped blocks, which mallinfo2 counts apart.
  CTessora fresh;
  ASSERT_FALSE(NTZR::NTaskResult::HasError(Import(fresh, FileParams(path, {"File.XYZUVW"}))));
  // Adds the bytes in use on the heap to those in blocks mapped on their own. Large arrays go to
  // the second group, so the first number alone would miss most of what is measured.
  const auto heapBytes = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  const std::size_t before = heapBytes();
  // Assigning an empty record frees the lists of the old one, so the drop in used bytes is the
  // size of the record. The mesh built from it stays alive and does not enter the difference.
  fresh.GetMeshIO() = CMeshIO();
  const std::size_t after = heapBytes();
  // The two numbers are unsigned. If the use had not gone down, the subtraction below would wrap
  // around to a huge value, so this is checked first.
  ASSERT_GT(before, after);
  // Positions take 3 * 3 * 8 = 72 bytes a triangle and polygons 24, together 96, and 16 are left
  // as slack. A second copy of the polygons would already give 120 and one of the positions 168,
  // so either breaks the limit.
  EXPECT_LE((before - after) / kTriangles, 112u);
}

TEST(TaskImport, StoredIdsOutsideTheMeshAreSkipped) {
  CTessora lib;
  CMeshIO record;
  const std::vector<double> coords = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  // The record is filled by hand and given to the two build steps directly, since the stored
  // properties must be put in between. The return value 0 means that the arrays were accepted.
  ASSERT_EQ(record.SetFromArrays({4}, {0, 1, 2, 3}, coords, {0, 1, 2, 3}, coords, {}), 0);
  CRef properties = Table();
  // With four vertices, -1 and 99 lie outside on either side and 1 is good. The bad ones must be
  // skipped without losing the good one that follows them.
  properties->Add("Mesh.VertsUVW.Pined", NewVal(std::vector<int>{-1, 99, 1}));
  // The quad is one island, so both ids lie outside and nothing may be hidden.
  properties->Add("Mesh.HiddenIslandsUVW", NewVal(std::vector<int>{-3, 7}));
  // Edges are stored by their two end vertices. Taken in pairs the list gives (-1, 0), which is
  // outside, then (0, 1), which is a real edge, and a lone 5 without a partner. Only the middle
  // pair may have an effect.
  properties->Add("Mesh.EdgesUVW.ConstrainedH", NewVal(std::vector<int>{-1, 0, 0, 1, 5}));
  record.GetUVSetForWrite(0).Properties = properties;
  CRef params = Table();
  params->Add("File.UVWProps", NewVal(true));
  CRef result = Table();
  // The order is fixed: the 3D mesh is built first because the UV build takes it as input. Each
  // step returns an empty reference when it fails, hence the checks between them.
  const CRef mesh3D = CTaskImport::BuildFromXYZTopology(lib, record, *params, *result);
  ASSERT_TRUE(mesh3D);
  const CRef built = CTaskImport::BuildFromUVTopology(lib, record, *params, *result,
                                                      static_cast<const CMultiMeshUV&>(*mesh3D), 0);
  ASSERT_TRUE(built);
  const CMultiMeshUV& mesh = static_cast<const CMultiMeshUV&>(*built);
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const bool pinned = (mesh.GetVert(v).GetProperties() & NTZR::CVertexUV::PROPERTY_PINNED) != 0;
    EXPECT_EQ(pinned, v == 1) << v;
  }
  EXPECT_TRUE(mesh.GetIsland(0).HasProperty(NTZR::CSubMesh::PROPERTY_VISIBLE));
  EXPECT_TRUE(mesh.GetEdge(mesh.FindEdge(0, 1)).HasProperty(NTZR::CEdgeUV::PROPERTY_CONSTRAINED_H));
  // Skipped ids are no reason to refuse the file, so the result must be free of errors.
  EXPECT_FALSE(result->Exists("Error"));
}

// A stored root group of another type (an edited file) gives the default
// root group and a warning, instead of a bad cast reaching the user.
TEST(TaskImport, StoredRootGroupOfTheWrongTypeIsReplaced) {
  CRef plainTable = Table();
  // This table has the very key a root group has, and even the right content, but it is not of the
  // group's type. It shows that the type is checked and not just the presence of IslandIDs.
  plainTable->Add("IslandIDs", NewVal(std::vector<int>{0}));
  for (const CRef& stored : {NewVal(3), plainTable}) {
    CTessora lib;
    CMeshIO record;
    const std::vector<double> coords = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    ASSERT_EQ(record.SetFromArrays({4}, {0, 1, 2, 3}, coords, {0, 1, 2, 3}, coords, {}), 0);
    CRef properties = Table();
    properties->Add("Mesh.RootGroup", stored);
    record.GetUVSetForWrite(0).Properties = properties;
    CRef params = Table();
    params->Add("File.UVWProps", NewVal(true));
    CRef result = Table();
    const CRef mesh3D = CTaskImport::BuildFromXYZTopology(lib, record, *params, *result);
    ASSERT_TRUE(mesh3D);
    const CRef built = CTaskImport::BuildFromUVTopology(
        lib, record, *params, *result, static_cast<const CMultiMeshUV&>(*mesh3D), 0);
    ASSERT_TRUE(built);
    const CMultiMeshUV& mesh = static_cast<const CMultiMeshUV&>(*built);
    // The pointer form of the cast gives null for a node of another type, so the test fails
    // cleanly if the stored value was taken over as it is.
    EXPECT_NE(dynamic_cast<const NTZR::CSubMeshGroup*>(mesh.GetNode("RootGroup")), nullptr);
    EXPECT_TRUE(NTZR::CSubMeshGroup::CheckIslandCoverage(mesh.Get("RootGroup"), 1));
    EXPECT_EQ(NTZR::NTaskResult::GetWarningMsg(result),
              "The root group stored with the UV set is damaged; the default root group is "
              "used.\n");
  }
}

// The UVW of every corner of the document's own polygons.
std::vector<NTZR::CVector3> CornerUVs(const CMultiMeshUV& mesh) {
  // Lists the UVs corner by corner, not vertex by vertex. Two meshes can then be compared after a
  // trip through another format even if their vertices are numbered differently, as long as
  // polygons and corners keep their order.
  std::vector<NTZR::CVector3> uvs;
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
    const NTZR::CPolyUV& polygon = mesh.GetPoly(p);
    if ((polygon.GetProperties() & NTZR::CPolyUV::PROPERTY_FILLIN) != 0) continue;
    for (std::uint32_t j = 0; j < polygon.GetEdgesNB(); ++j) {
      uvs.push_back(mesh.GetVert(polygon.GetVertID(j)).GetUVW());
    }
  }
  return uvs;
}

TEST_F(TaskImportExportTest, SceneFileExportReimportsWithTheSamePolygonsAndUVs) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  ASSERT_FALSE(NTZR::NTaskResult::HasError(
      Import(lib, FileParams(MeshPath("suzanne_uv.obj"), {"File.XYZUVW"}))));
  const std::string path = PathOf("suzanne.fbx");
  ASSERT_FALSE(NTZR::NTaskResult::HasError(Export(lib, FileParams(path, {}))));
  CTessora again;
  const CRef result = Import(again, FileParams(path, {"File.XYZUVW"}));
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << NTZR::NTaskResult::GetErrorMsg(result);
  EXPECT_EQ(again.GetStringByPath("CurrentUVSetName"), "Default");
  const std::vector<NTZR::CVector3> before = CornerUVs(lib.GetMesh());
  const std::vector<NTZR::CVector3> after = CornerUVs(again.GetMesh());
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t k = 0; k < before.size(); ++k) {
    // The tolerance of 1e-6 allows for rounding on the way through the FBX file, where the check
    // of a direct import asks for exact equality.
    EXPECT_NEAR((after[k] - before[k]).Length(), 0.0, 1e-6) << k;
  }
}

TEST_F(TaskImportExportTest, OldOrUnreadableSceneFilesAreClearErrors) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  const CRef old = Import(lib, FileParams(MeshPath("blob_6100_ascii.fbx"), {"File.XYZUVW"}));
  EXPECT_EQ(old->GetIntByPath("Error.Code"), 11);
  EXPECT_THAT(NTZR::NTaskResult::GetErrorMsg(old), HasSubstr("FBX 2011 or later"));
  const CRef junk = Import(lib, FileParams(Write("junk.fbx", "not a scene"), {"File.XYZUVW"}));
  EXPECT_TRUE(NTZR::NTaskResult::HasError(junk));
  // Neither import succeeded and nothing was loaded before them, so the document must still be
  // empty.
  EXPECT_EQ(lib.GetMesh().GetVertsNB(), 0u);
  EXPECT_TRUE(lib.GetMeshIO().Polygons.empty());
}

// Scene files that hold no polygon or nest too deep fail with the reader's
// reason and the file's name, and leave the document and the undo history
// as they were.
// A scene file path that names no regular file says what it names instead.
TEST_F(TaskImportExportTest, SceneFilePathsThatAreNoRegularFileSayWhatTheyAre) {
  CTessora lib;
  const std::string fifo = PathOf("pipe.fbx");
  // A pipe without a writer would block whoever opens it for reading, so the scene reader too has
  // to look at the type of the path before it opens it.
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  const std::string device = PathOf("zero.fbx");
  fs::create_symlink("/dev/zero", device);
  const std::string folder = PathOf("folder.fbx");
  fs::create_directory(folder);
  const std::string missing = PathOf("missing.fbx");
  const std::pair<std::string, std::string> cases[] = {
      {fifo, "The path names a device, pipe or system file, not a regular file: " + fifo},
      {device, "The path names a device, pipe or system file, not a regular file: " + device},
      {folder, "The path names a folder, not a file: " + folder},
      {missing, "File not found: " + missing},
  };
  for (const auto& [path, message] : cases) {
    const CRef result = Import(lib, FileParams(path, {"File.XYZUVW"}));
    EXPECT_EQ(result->GetIntByPath("Error.Code"), 1) << path;
    EXPECT_EQ(NTZR::NTaskResult::GetErrorMsg(result), message);
  }
  // The refusal must leave the pipe itself in place.
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(TaskImportExportTest, RefusedSceneFilesKeepTheDocumentAndUndoHistory) {
  CTessora lib;
  lib.SetTaskQueueSize(4);
  ASSERT_FALSE(NTZR::NTaskResult::HasError(
      Import(lib, FileParams(Write("quad.obj", kSeamedQuad), {"File.XYZUVW"}))));
  NTZR::CDataRepport report;
  // Gives the history an entry to lose. The import before it flushed the history, so the order of
  // the two matters.
  lib.Do(CRef(new NTZRTest::CChangeTask(NTZR::CTask::UNDO_UVS, "Earlier", nullptr)), report);
  ASSERT_EQ(lib.GetUndoTaskName(), "Earlier");
  const CMultiMeshUV* before = &lib.GetMesh();
  const std::size_t polygons = lib.GetMeshIO().Polygons.size();
  const std::string empty = Write("empty.fbx", NTZRTest::AsciiFbxModelChain(2));
  // The nesting is a hundred times deeper than the limit of 1000 levels. The reader has to stop at
  // its limit with an error rather than follow the blocks down, which could use up the stack.
  const std::string deep = Write("deep.fbx", NTZRTest::AsciiFbxNestedBlocks(100000));
  const std::pair<std::string, std::string> cases[] = {
      {empty, empty + ": the file holds no polygon."},
      {deep, deep + ": blocks are nested more than 1000 levels deep at byte offset"}};
  for (const auto& [path, reason] : cases) {
    const CRef result = Import(lib, FileParams(path, {"File.XYZUVW"}));
    EXPECT_EQ(result->GetIntByPath("Error.Code"), NTZR::IMPORT_UNEXPECTED_FORMAT) << path;
    // The message is checked in parts: the general sentence and then the reason with the file's
    // name. For the deep file the reason ends in a byte offset, and its value is left open.
    EXPECT_THAT(NTZR::NTaskResult::GetErrorMsg(result),
                HasSubstr("doesn't have the expected file format"));
    EXPECT_THAT(NTZR::NTaskResult::GetErrorMsg(result), HasSubstr(reason));
    EXPECT_EQ(&lib.GetMesh(), before);
    EXPECT_EQ(lib.GetMeshIO().Polygons.size(), polygons);
    EXPECT_EQ(lib.GetUndoTaskName(), "Earlier");
  }
  const std::string missing = PathOf("missing.fbx");
  EXPECT_EQ(NTZR::NTaskResult::GetErrorMsg(Import(lib, FileParams(missing, {"File.XYZUVW"}))),
            "File not found: " + missing);
}

// Disabled until the library object drops the undo history only after a
// flushing task succeeded (today it drops it before the task runs).
TEST_F(TaskImportExportTest, AFailedImportKeepsTheUndoHistory) {
  CTessora lib;
  lib.SetTaskQueueSize(4);
  NTZR::CDataRepport report;
  lib.Do(CRef(new NTZRTest::CChangeTask(NTZR::CTask::UNDO_UVS, "Earlier", nullptr)), report);
  ASSERT_EQ(lib.GetUndoTaskName(), "Earlier");
  const CRef failed = Import(lib, FileParams(PathOf("missing.obj"), {"File.XYZUVW"}));
  ASSERT_TRUE(NTZR::NTaskResult::HasError(failed));
  EXPECT_EQ(lib.GetUndoTaskName(), "Earlier");
  // A good import on the same library object shows the other side: success does clear the history,
  // so the entry above was kept because that import failed.
  ASSERT_FALSE(NTZR::NTaskResult::HasError(
      Import(lib, FileParams(Write("quad.obj", kSeamedQuad), {"File.XYZUVW"}))));
  EXPECT_EQ(lib.GetUndoTaskName(), "none");
}

// ---- Between OBJ and FBX ---------------------------------------------------------

// A unit cube without normals: its five faces in smoothing group 1 and the
// bottom one in none, three faces "Red" and three "Blue", colours in the
// library beside it.
const char kSmoothCube[] =
    "mtllib cube.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "usemtl Red\ns 1\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\n"
    "usemtl Blue\nf 3 4 8 7\nf 4 1 5 8\ns off\nf 1 4 3 2\n";
const char kCubeLibrary[] = "newmtl Red\nKd 1 0 0\n\nnewmtl Blue\nKd 0 0 0.5\n";

// OBJ -> FBX: the materials keep their colours, the smoothing groups shade
// smooth (the corners of group 1 take the mean of the faces there) and the
// face in no group stays flat.
TEST_F(TaskImportExportTest, ObjToFbxKeepsColoursAndSmoothing) {
  // The library has to be on disk before the import, beside the OBJ that names it, as the colours
  // are taken from there.
  Write("cube.mtl", kCubeLibrary);
  CTessora lib;
  CRef result = Import(lib, FileParams(Write("cube.obj", kSmoothCube), {"File.XYZUVW"}));
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << NTZR::NTaskResult::GetErrorMsg(result);
  result = Export(lib, FileParams(PathOf("cube.fbx"), {}));
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << NTZR::NTaskResult::GetErrorMsg(result);

  // The written file is read by the reader alone, into a bare record. What is checked is then the
  // content of the file and not something the mesh build made of it.
  CMeshIO again;
  std::string detail;
  ASSERT_EQ(IMPORT_SUCCESS, ImportFBX(again, PathOf("cube.fbx"), &detail)) << detail;
  EXPECT_EQ((std::map<std::string, CVector3>{{"Blue", {0, 0, 0.5}}, {"Red", {1, 0, 0}}}),
            again.MaterialColours);
  ASSERT_EQ(6u, again.NormalPolygons.size());
  // At a top corner three faces of the group meet, with normals along three axes. Their mean has
  // the direction (1, 1, 1), so each part has the size 1 / sqrt(3), about 0.577.
  const double third = 1 / std::sqrt(3.0);
  for (std::uint32_t p = 0; p < 6; ++p) {
    for (std::uint32_t k = 0; k < 4; ++k) {
      const CVector3& n = again.Normals[again.NormalPolygons[p][k]];
      // Polygon 5 is the last face of the text, written after "s off". Its corners must keep the
      // plain downward normal even though the side faces share its vertices.
      if (p == 5) {
        EXPECT_NEAR(-1, n.z, 1e-6) << "the flat bottom, corner " << k;
        continue;
      }
      // A top corner has three group-1 faces around it, a bottom corner two.
      const bool top = again.Positions[again.Polygons[p][k]].z > 0.5;
      const double expected = top ? third : 1 / std::sqrt(2.0);
      // At a top corner z is compared. At a bottom corner the flat bottom face does not count, so
      // two side normals are averaged and x and y each have the size 1 / sqrt(2), about 0.707. The
      // absolute value lets one number serve all four sides.
      EXPECT_NEAR(expected, std::abs(top ? n.z : (std::abs(n.x) > 0.1 ? n.x : n.y)), 1e-6)
          << "polygon " << p << " corner " << k;
    }
  }
}

// FBX -> OBJ: positions in metres with Y up (the rich file is Z up, here with
// a centimetre unit), the materials in a library beside the OBJ; an OBJ saved
// into another folder takes its library along.
TEST_F(TaskImportExportTest, FbxToObjInMetresYUpWithItsLibrary) {
  NTZR::SFbxTree tree = NTZRTest::MakeRichFbxTree();
  for (NTZR::SFbxRecord& section : tree.Top) {
    if (section.Name != "GlobalSettings") continue;
    for (NTZR::SFbxRecord& property : section.Find("Properties70")->Children) {
      if (NTZR::ReadText(property.Properties[0]) == "UnitScaleFactor") {
        // In a Properties70 entry the name, two type texts and the flags come first, so the value
        // is the fifth field, index 4. In FBX the unit is given in centimetres, so 1.0 means that
        // one unit is a centimetre.
        property.Properties[4] = NTZR::MakeDoubleProperty(1.0);
      }
    }
  }
  const std::string source = Write("rich.fbx", NTZR::EncodeFbxTree(tree, 7400));
  CTessora lib;
  CRef result = Import(lib, FileParams(source, {"File.XYZUVW"}));
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << NTZR::NTaskResult::GetErrorMsg(result);
  // A copy of the positions as the FBX file gives them, in centimetres with Z up. They are the
  // base for the comparison with the OBJ.
  const std::vector<CVector3> positions = lib.GetMeshIO().Positions;

  std::filesystem::create_directories(m_folder / "obj");
  const std::string written = PathOf("obj/box.obj");
  result = Export(lib, FileParams(written, {}));
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << NTZR::NTaskResult::GetErrorMsg(result);
  CMeshIO obj;
  ASSERT_EQ(IMPORT_SUCCESS, ReadOBJ(obj, written));
  ASSERT_EQ(positions.size(), obj.Positions.size());
  for (std::size_t v = 0; v < positions.size(); ++v) {
    const CVector3& p = positions[v];
    // The point (x, y, z) must come out as (x, z, -y) times 0.01. For example (100, 200, 300)
    // becomes (1, 3, -2). The minus keeps the turn a rotation: without it the mesh would be
    // mirrored.
    EXPECT_NEAR(0.01 * p.x, obj.Positions[v].x, 1e-12) << v;
    EXPECT_NEAR(0.01 * p.z, obj.Positions[v].y, 1e-12) << v;
    EXPECT_NEAR(-0.01 * p.y, obj.Positions[v].z, 1e-12) << v;
  }
  // Normals are turned with the mesh but not scaled: one multiplied by 0.01 would have that length
  // instead of 1.
  for (const CVector3& n : obj.Normals) EXPECT_NEAR(1, n.Length(), 1e-9);
  EXPECT_EQ("box.mtl", obj.MaterialLibrary);
  // The OBJ names its library and the colours are read from that file in a step of their own, with
  // the path of the OBJ to find it by.
  NTZR::ReadMaterialLibrary(written, obj);
  ASSERT_FALSE(obj.MaterialLibraryFile.empty());
  ASSERT_EQ(1u, obj.MaterialColours.count("Material.001"));
  const CVector3& colour = obj.MaterialColours.at("Material.001");
  EXPECT_NEAR(0.8, colour.x, 1e-6);
  EXPECT_NEAR(0.2, colour.y, 1e-6);
  EXPECT_NEAR(0.1, colour.z, 1e-6);

  CTessora objLib;
  result = Import(objLib, FileParams(written, {"File.XYZUVW"}));
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << NTZR::NTaskResult::GetErrorMsg(result);
  std::filesystem::create_directories(m_folder / "elsewhere");
  // The copy has another name and another folder, but its library is still called box.mtl. It is
  // carried over under its own name and byte for byte, not written anew after the name of the
  // copy.
  result = Export(objLib, FileParams(PathOf("elsewhere/copy.obj"), {}));
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << NTZR::NTaskResult::GetErrorMsg(result);
  std::ifstream carried(PathOf("elsewhere/box.mtl"), std::ios::binary);
  std::ifstream own(PathOf("obj/box.mtl"), std::ios::binary);
  ASSERT_TRUE(carried) << "the library goes along";
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(own), {}),
            std::string(std::istreambuf_iterator<char>(carried), {}));
}

// A library named with folders ("../") is carried beside the written OBJ
// under its own name, never written where the name leads.
TEST_F(TaskImportExportTest, LibrariesGoOnlyBesideTheWrittenObj) {
  fs::create_directories(m_folder / "in");
  fs::create_directories(m_folder / "out");
  Write("shared.mtl", kCubeLibrary);
  // The first 15 characters are exactly "mtllib cube.mtl", so the statement is exchanged and its
  // newline stays. From the folder "in" the new name leads one level up, to the shared.mtl written
  // above.
  const std::string cube = std::string(kSmoothCube).replace(0, 15, "mtllib ../shared.mtl");
  CTessora lib;
  CRef result = Import(lib, FileParams(Write("in/cube.obj", cube), {"File.XYZUVW"}));
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << NTZR::NTaskResult::GetErrorMsg(result);
  // The time is moved an hour into the past because a rewrite within the same clock tick could
  // otherwise leave it unchanged and go unnoticed. It is then read back, so that any rounding by
  // the file system is already in the value compared.
  std::filesystem::last_write_time(PathOf("shared.mtl"),
                                   fs::file_time_type::clock::now() - std::chrono::hours(1));
  const auto before = fs::last_write_time(PathOf("shared.mtl"));
  result = Export(lib, FileParams(PathOf("out/cube.obj"), {}));
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << NTZR::NTaskResult::GetErrorMsg(result);
  EXPECT_EQ(before, fs::last_write_time(PathOf("shared.mtl")));
  EXPECT_TRUE(fs::exists(PathOf("out/shared.mtl")));
  CMeshIO written;
  ASSERT_EQ(IMPORT_SUCCESS, ReadOBJ(written, PathOf("out/cube.obj")));
  // The written OBJ must name the library without the "../", because that is where the copy now
  // lies: beside it.
  EXPECT_EQ("shared.mtl", written.MaterialLibrary);
}

// A format the readers do not take is named as such, first.
TEST_F(TaskImportExportTest, FormatsWeDoNotReadSaySo) {
  // The content is the same line for every name, so the ending alone decides. It is matched in
  // either case, as "part.STL" is reported as ".stl".
  for (const auto& [name, format] :
       std::vector<std::pair<std::string, std::string>>{{"scene.gltf", "glTF (.gltf)"},
                                                        {"scan.ply", "PLY (.ply)"},
                                                        {"part.STL", "STL (.stl)"},
                                                        {"stage.usdz", "USD (.usdz)"},
                                                        {"cache.abc", "Alembic (.abc)"}}) {
    CTessora lib;
    const CRef result = Import(lib, FileParams(Write(name, "solid nothing\n"), {"File.XYZUVW"}));
    // The position must be 0, so the sentence opens the message. A text that is missing altogether
    // gives npos and fails the same check.
    EXPECT_EQ(0u, NTZR::NTaskResult::GetErrorMsg(result).find(
                      format + " is not a format Tessora reads; it reads OBJ, FBX, Collada, "
                               "DXF, 3DS, BVH."))
        << NTZR::NTaskResult::GetErrorMsg(result);
  }
}

}  // namespace

namespace {

// A sculpt export as ZBrush writes one: quads, 44 of them a triangle given
// with its last corner twice, and two fins that make an edge of three faces.
CMeshIO MakeSculptExport() {
  CMeshIO record;
  // Makes 400 quads, as the total of 402 checked after the import shows once the two fins are
  // counted.
  NTZRBench::MakeGrid(20, 20, 0.1, true, record.Positions, record.Polygons);
  // Four kinds of repeat, eleven faces each.
  for (std::size_t p = 0; p < 44; ++p) {
    // Every ninth face is changed, from 0 up to 9 * 43 = 387, which stays inside the 400 quads.
    // The reference writes straight into the record.
    NTZR::CMVector<4, std::uint32_t>& quad = record.Polygons[9 * p];
    // With the first corner at each vertex kept, corners 0 1 2 2 become 0 1 2, 0 1 0 3 becomes 0 1
    // 3, 0 0 2 3 becomes 0 2 3 and 0 1 2 0 3 becomes 0 1 2 3. At least three corners are left each
    // time, so no face is dropped.
    if (p % 4 == 0) quad[3] = quad[2];
    if (p % 4 == 1) quad[2] = quad[0];
    if (p % 4 == 2) quad[1] = quad[0];
    if (p % 4 == 3) {
      // The copy must be made before the resize, as quad is a reference and the corners are needed
      // again to build the face of five.
      const NTZR::CMVector<4, std::uint32_t> q = quad;
      quad.Resize(0);
      for (const std::uint32_t v : {q[0], q[1], q[2], q[0], q[3]}) quad.Append(v);
    }
  }
  // Neither number is a multiple of nine, so the fins stand on quads that were left whole and the
  // two kinds of damage do not mix.
  for (const std::size_t p : {100u, 300u}) {
    // A copy, since a face is appended to the same list below and that can move the elements a
    // reference would point to.
    const NTZR::CMVector<4, std::uint32_t> quad = record.Polygons[p];
    const NTZR::CVector3 a = record.Positions[quad[0]];
    const NTZR::CVector3 b = record.Positions[quad[1]];
    // The tip stands 0.1 above the middle of the quad's first edge. That edge then belongs to the
    // quad, its neighbour and the fin, which is the edge of three faces.
    record.Positions.push_back((a + b) * 0.5 + NTZR::CVector3(0, 0, 0.1));
    NTZR::CMVector<4, std::uint32_t> fin;
    for (const std::uint32_t v :
         {quad[0], quad[1], static_cast<std::uint32_t>(record.Positions.size() - 1)}) {
      fin.Append(v);
    }
    record.Polygons.push_back(fin);
  }
  // The set is added first and then fetched for writing by the index that the call returns. It is
  // filled only now because the UV polygons have to match the final polygons, fins included.
  CMeshIO::CUVSet& set = record.GetUVSetForWrite(record.AddUVSet("Default"));
  // UVs by polygon corner, as sculpt programs write them.
  for (const NTZR::CMVector<4, std::uint32_t>& polygon : record.Polygons) {
    NTZR::CMVector<4, std::uint32_t> uvs;
    for (std::uint32_t j = 0; j < polygon.size(); ++j) {
      const NTZR::CVector3& p = record.Positions[polygon[j]];
      // The id is taken before the UV is appended, so it is the index the new entry is about to
      // get.
      uvs.Append(static_cast<std::uint32_t>(set.UVW.size()));
      // The shift of 0.01 per corner gives a vertex that is repeated within a face a different UV
      // each time. Corners that agree in 3D thus differ in UV.
      set.UVW.emplace_back(p.x + 0.01 * j, p.y, 0.0);
    }
    set.UVPolygons.push_back(uvs);
  }
  return record;
}

}  // namespace

// The codes of the topology report under key, in order.
std::vector<int> ReportedCodes(const CVal& result, const std::string& key) {
  std::vector<int> codes;
  // A result without a report gives an empty list, so a comparison with expected codes fails
  // normally instead of following a node that does not exist.
  if (!result.Exists(key)) return codes;
  const CVal& errors = *result.GetNode(key)->GetNode("Errors");
  for (const CRef& error : errors.GetTable()) codes.push_back(error->GetIntByPath("Code"));
  return codes;
}

// Blender and Assimp open such files: the healing lets them in, and the
// warning says what it healed.
TEST_F(TaskImportExportTest, SculptExportWithRepeatedCornersAndFinsImportsHealed) {
  CMeshIO record = MakeSculptExport();
  const std::string obj = PathOf("sculpt.obj");
  const std::string fbx = PathOf("sculpt.fbx");
  // The writers are called directly on the record, not through an export task, so the broken faces
  // reach the files without a mesh build healing them first.
  ASSERT_EQ(0, WriteOBJ(record, obj, 0));
  ASSERT_EQ(0, ExportFBX(record, fbx, "", "", false));
  for (const std::string& path : {obj, fbx}) {
    CTessora lib;
    const CRef result = Import(lib, FileParams(path, {"File.XYZUVW"}));
    ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << NTZR::NTaskResult::GetErrorMsg(result);
    const std::string warning = NTZR::NTaskResult::GetWarningMsg(result);
    EXPECT_THAT(warning, HasSubstr("Input polygon mesh data has some topology error(s)"));
    // 400 quads and 2 fins: every damaged face must still be there after the healing, whichever
    // reader took the file.
    EXPECT_EQ(lib.GetMesh().GetPolysNB(), 402u) << path;
    if (path == obj) {
      // The reader collapses the corners; the build splits the two fins off.
      EXPECT_THAT(warning, HasSubstr("44 face(s) came back to a vertex they had passed"));
      EXPECT_EQ(ReportedCodes(*result, "Warning.Topo3D"), (std::vector<int>{0, 0}));
    } else {
      // The record stays the file's: the build detaches the faces, and the
      // vertices they leave unused go.
      EXPECT_EQ(ReportedCodes(*result, "Warning.Topo3D"), (std::vector<int>{7, 0, 0}));
    }
  }
  // A real broken CAD part with faces that repeat a corner.
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  const CRef motor = Import(lib, FileParams(MeshPath("motor_cad_broken.obj"), {"File.XYZUVW"}));
  ASSERT_FALSE(NTZR::NTaskResult::HasError(motor));
  EXPECT_THAT(NTZR::NTaskResult::GetWarningMsg(motor),
              HasSubstr("4 face(s) came back to a vertex they had passed"));
}

// A file without UVs is built once for its 3D and its UV topology: both
// reports are the one the 3D document's own build gives.
TEST_F(TaskImportExportTest, AFileWithoutUVsReportsItsOneBuildAs3DAndUV) {
  TESSORA_REQUIRE_MESH_FOLDER();
  for (const char* name : {"motor_cad_broken.obj", "dragon_res4_broken.obj"}) {
    CTessora xyz;
    // The import without UVs is the yardstick: its report comes from the 3D build alone.
    const CRef alone = Import(xyz, FileParams(MeshPath(name), {"File.XYZ"}));
    ASSERT_TRUE(alone->Exists("Warning.Topo3D")) << name;
    // Refers into the result held by alone, which therefore has to live as long as the comparisons
    // below.
    const CVal& expected = *alone->GetNode("Warning.Topo3D");
    CTessora lib;
    const CRef result = Import(lib, FileParams(MeshPath(name), {"File.XYZUVW"}));
    ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << name;
    EXPECT_THAT(NTZR::NTaskResult::GetWarningMsg(result),
                HasSubstr(NTZR::NTaskResult::GetWarningMsg(alone)));
    // Both keys must be present and equal to the yardstick as whole trees, not just in their
    // codes. A second build for the UVs would be free to report something else.
    for (const char* key : {"Warning.Topo3D", "Warning.TopoUV"}) {
      ASSERT_TRUE(result->Exists(key)) << name << " " << key;
      EXPECT_TRUE(*result->GetNode(key) == expected) << name << " " << key;
    }
    // Without UVs there are no seams to cut the mesh, so both modes must end up with the same
    // number of islands.
    EXPECT_EQ(lib.GetMesh().GetIslandsNB(), xyz.GetMesh().GetIslandsNB()) << name;
  }
}
