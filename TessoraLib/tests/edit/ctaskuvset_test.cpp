/*
 * Checks the task that creates, selects, copies, renames and deletes UV sets by running it on a
 * library object and comparing snapshots of the document. The helpers build the parameter table,
 * run the task and turn its result into an error text. A snapshot holds the UVs of the sets by
 * name and the name of the current one, so a refused task must leave it equal and an undo must
 * bring an earlier one back. The last test chains the five modes on a mesh file, so each step
 * there depends on the state left by the one before.
 */
#include "edit/ctaskuvset.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/ntaskresult.h"
#include "io/ctaskimportexport.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/meshfolder.h"
#include "testsupport/packtestdocuments.h"
#include "testsupport/testdocuments.h"
#include "testsupport/thrownmessage.h"
#include "value/cbox3d.h"
#include "value/cval.h"

namespace {

using NTZR::CDataRepport;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CTaskUVSet;
using NTZR::CTessora;
using NTZR::CVector3;
using NTZR::NewVal;

CRef Params(const std::string& mode, const std::string& name) {
  CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("Mode", NewVal(mode));
  params->Add("Name", NewVal(name));
  return params;
}

// The report is dropped, since these tests judge a run by its returned result and by the state of
// the library.
CRef RunUVSet(CTessora& lib, const std::string& mode, const std::string& name) {
  CDataRepport report;
  return lib.Do(CRef(new CTaskUVSet(Params(mode, name))), report);
}

// Success gives an empty string, so one string comparison covers both success and a given refusal.
std::string ErrorOf(const CRef& result) {
  return NTZR::NTaskResult::HasError(result) ? result->GetStringByPath("Error.Msg") : "";
}

// ASSERT_FALSE needs a function that returns void, and on failure it leaves only this helper, not
// the calling test.
void Import(CTessora& lib, const std::string& file) {
  CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("File.Path", NewVal(NTZRTest::MeshPath(file)));
  params->Add("File.XYZUVW", NewVal(true));
  CDataRepport report;
  const CRef result = lib.Do(CRef(new NTZR::CTaskImport(params)), report);
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << file;
}

// Names come in the iteration order of the table, which the tests compare as well.
std::vector<std::string> SetNames(const CTessora& lib) {
  std::vector<std::string> names;
  const NTZR::CTable& sets = lib.GetTableByPath("UVSets");
  for (auto it = sets.begin(); it != sets.end(); ++it) names.push_back(it.Key());
  return names;
}

std::vector<CVector3> UVsOf(const CMultiMeshUV& mesh) {
  std::vector<CVector3> uvs;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) uvs.push_back(mesh.GetVert(v).GetUVW());
  return uvs;
}

// The UVs of every set by name, and which set is current.
struct SState {
  std::map<std::string, std::vector<CVector3>> UVs;
  std::vector<std::string> Names;
  std::string Current;

  static SState Of(const CTessora& lib) {
    SState state;
    state.Names = SetNames(lib);
    state.Current = lib.GetStringByPath("CurrentUVSetName");
    const NTZR::CTable& sets = lib.GetTableByPath("UVSets");
    for (auto it = sets.begin(); it != sets.end(); ++it) {
      // Each iterator entry is a reference to a value, hence the double dereference; the cast
      // relies on the "UVSets" table holding only meshes.
      state.UVs[it.Key()] = UVsOf(static_cast<const CMultiMeshUV&>(**it));
    }
    return state;
  }
  // The map keys are the set names, so a missing, added or renamed set makes two states differ
  // even though Names is not compared.
  bool operator==(const SState& other) const {
    // Set order is left out: undoing a delete appends the set again.
    return UVs == other.UVs && Current == other.Current;
  }
};

TEST(CTaskUVSet, EveryRefusalHasItsMessageAndChangesNothing) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(8);
  Import(lib, "suzanne_uv.obj");
  const std::string first = lib.GetStringByPath("CurrentUVSetName");
  // The only set is both the last and the current one, and the message for the last set wins. With
  // two sets the same call gives the message for the current set, as the table below expects.
  ASSERT_EQ(ErrorOf(RunUVSet(lib, "Delete", first)),
            "It is not possible to delete the last UVSet.");
  // The second set lets the table reach the refusal to delete the current set, and gives Rename a
  // name that is already taken.
  ASSERT_EQ(ErrorOf(RunUVSet(lib, "Create", "Other")), "");

  const std::string special =
      "Trying to create an UV Set with a name that contains special characters like '.' .";
  struct SCase {
    const char* mode;
    std::string name;
    std::string message;
  };
  // The cases share one document without a reset, which works because each must leave it
  // unchanged.
  const SCase cases[] = {
      {"SetCurrent", "Nope", "UVSet not found: Nope"},
      {"Create", first, "An UVSet of that name already exists: " + first},
      {"Create", "", "An UV Set name cannot be empty."},
      {"Create", "a.b", special},
      {"Create", "#a", special},
      {"Delete", "Nope", "UVSet to delete not found: Nope"},
      {"Delete", first, "It is not possible to delete the current UVSet."},
      {"Copy", "Nope", "UVSet source to copy is not found: Nope"},
      {"Copy", first, "UVSet cannot be copied onto itself: " + first},
      {"Rename", "Other", "UVSet name already exists: Other"},
      {"Rename", "", "An UV Set name cannot be empty."},
      {"Rename", "x.y", special},
  };
  const SState before = SState::Of(lib);
  const std::string undoName = lib.GetUndoTaskName();
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " '" + c.name + "'");
    const CRef result = RunUVSet(lib, c.mode, c.name);
    EXPECT_EQ(ErrorOf(result), c.message);
    // The code is 0 for each refusal here, so only the message tells them apart.
    EXPECT_EQ(result->GetIntByPath("Error.Code"), 0);
    EXPECT_TRUE(SState::Of(lib) == before);
    EXPECT_EQ(lib.GetUndoTaskName(), undoName);  // nothing filed
    lib.CheckConsistency();
  }
  // No-ops: the current set by its own name.
  EXPECT_EQ(ErrorOf(RunUVSet(lib, "SetCurrent", first)), "");
  // Renaming the current set to its own name is accepted, while the name of another set is refused
  // in the table above.
  EXPECT_EQ(ErrorOf(RunUVSet(lib, "Rename", first)), "");
  EXPECT_TRUE(SState::Of(lib) == before);
  // An unknown mode throws instead of returning a result with an error, so the message is read
  // from the exception.
  EXPECT_EQ(NTZRTest::ThrownMessage([&] { RunUVSet(lib, "Y", first); }),
            "Unknown mode for UVSet Task: Y");
  EXPECT_TRUE(SState::Of(lib) == before);
}

TEST(CTaskUVSet, CreateWithoutAFileReadIsRefused) {
  // A fresh library, and a document built in code with a set but no file.
  CTessora fresh;
  EXPECT_EQ(ErrorOf(RunUVSet(fresh, "Create", "New")),
            "An UV Set can only be created once a mesh file has been read.");
  EXPECT_TRUE(fresh.GetTableByPath("UVSets").IsEmpty());
  EXPECT_NO_THROW(fresh.CheckConsistency());

  CTessora built;
  NTZRTest::BuildSquares(built, {1.0});
  NTZRTest::MakeDocumentMeshTheCurrentUVSet(built);
  EXPECT_EQ(ErrorOf(RunUVSet(built, "Create", "New")),
            "An UV Set can only be created once a mesh file has been read.");
  // The refused Create leaves the set that was made in code as the only one.
  EXPECT_EQ(SetNames(built), std::vector<std::string>{"map1"});
}

// Create, SetCurrent, Copy, Rename and Delete with their Undo and Redo on a
// mesh file: every set keeps its UVs, and "Mesh" stays the current set.
TEST(CTaskUVSet, EveryModeAndItsUndoKeepTheSetsOfAFile) {
  TESSORA_REQUIRE_MESH_FOLDER();
  for (const char* file : {"suzanne_uv.obj", "suzanne_uv_7400_binary.fbx"}) {
    SCOPED_TRACE(file);
    CTessora lib;
    // Leaves room for the five steps below, since the undo loop goes back through each of them.
    lib.SetTaskQueueSize(16);
    Import(lib, file);
    const std::string first = lib.GetStringByPath("CurrentUVSetName");
    const std::vector<CVector3> fileUVs = UVsOf(lib.GetMesh());
    // states[k] is the document after k steps, with states[0] taken right after the import; five
    // steps give six states.
    std::vector<SState> states = {SState::Of(lib)};
    const auto step = [&](const std::string& mode, const std::string& name) {
      const CRef result = RunUVSet(lib, mode, name);
      ASSERT_EQ(ErrorOf(result), "") << mode << " " << name;
      lib.CheckConsistency();
      states.push_back(SState::Of(lib));
    };

    step("Create", "Fresh");
    // Rebuilt from the file's 3D polygons: as many vertices as the XYZ build
    // gives, UVs from the positions, starting at the origin.
    const CMultiMeshUV& fresh = static_cast<const CMultiMeshUV&>(*lib.GetTableByPath("UVSets").At(
        static_cast<std::size_t>(lib.GetTableByPath("UVSets").Find("Fresh"))));
    // Ties the new set to the polygons read from the file, not to the current mesh.
    EXPECT_EQ(fresh.GetIntByPath("NonFillInPolysNB"),
              static_cast<int>(lib.GetMeshIO().Polygons.size()));
    const NTZR::CBox3D box = fresh.GetBox3dByPath("BBoxUV");
    EXPECT_NEAR(box.GetXMin(), 0.0, 1e-12);
    EXPECT_NEAR(box.GetYMin(), 0.0, 1e-12);
    // Create adds a set without switching to it, so the current name and the UVs of "Mesh" stay as
    // they were.
    EXPECT_EQ(lib.GetStringByPath("CurrentUVSetName"), first);
    EXPECT_EQ(UVsOf(lib.GetMesh()), fileUVs);

    step("SetCurrent", "Fresh");
    // Baseline for the size check after Copy: a step that only switches sets has no UVs to keep.
    const std::uint64_t switchSize = lib.GetTask(1)->GetSizeInMem();
    // Compares addresses: "Mesh" and entry 1 of the table must be one shared object, so that edits
    // to the mesh are edits to the set.
    EXPECT_EQ(lib.GetNode("Mesh"), lib.GetTableByPath("UVSets").At(1).Get());
    const NTZR::CVal* freshObject = lib.GetNode("Mesh");
    step("Copy", first);
    // The kept copy of the mesh weighs in the undo budget.
    EXPECT_GT(lib.GetTask(2)->GetSizeInMem(), switchSize + lib.GetMesh().GetSizeInMem() / 2);
    EXPECT_EQ(lib.GetNode("Mesh"), freshObject);  // copied in place
    // The name given to Copy is the source and the current set is the target, so "Fresh" now holds
    // the UVs of the file.
    EXPECT_EQ(UVsOf(lib.GetMesh()), fileUVs);
    // Rename acts on the current set and takes the new name; the set keeps its second place in the
    // table.
    step("Rename", "Renamed");
    EXPECT_EQ(SetNames(lib), (std::vector<std::string>{first, "Renamed"}));
    // The first set can go now because "Renamed" is current and remains.
    step("Delete", first);
    EXPECT_EQ(SetNames(lib), std::vector<std::string>{"Renamed"});

    // Back to the start one step at a time, then forward again.
    CDataRepport report;
    // With six states k runs from 5 down to 1, and undoing step k must give states[k - 1]; the
    // first undo reverts the Delete.
    for (std::size_t k = states.size() - 1; k > 0; --k) {
      ASSERT_TRUE(lib.Undo(report));
      lib.CheckConsistency();
      EXPECT_TRUE(SState::Of(lib) == states[k - 1]) << "undo to state " << k - 1;
      if (k == states.size() - 1) {
        // The deleted set comes back at the end.
        EXPECT_EQ(SetNames(lib), (std::vector<std::string>{"Renamed", first}));
      }
    }
    // Redo number k repeats step k, so the last one ends at states[5], with the first set deleted
    // again.
    for (std::size_t k = 1; k < states.size(); ++k) {
      ASSERT_TRUE(lib.Redo(report));
      lib.CheckConsistency();
      EXPECT_TRUE(SState::Of(lib) == states[k]) << "redo to state " << k;
    }
  }
}

}  // namespace
