/*
 * Runs select tasks on a small cube read from an OBJ text and checks the flags, anchors, names,
 * messages and undo steps they leave behind. The fixture writes the text to a temporary folder and
 * imports it through the same library object that later runs the selections, so groups, materials
 * and smoothing groups are there to select by. Tests find edges by the positions of their ends,
 * since ids depend on how the mesh was built, and compare flag lists taken before and after a run.
 * The selector cases at the end are rows of a table: each prepares the mesh, builds its parameters
 * from the prepared mesh, runs one task and checks the outcome.
 */
#include "select/ctaskselect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "io/ctaskimportexport.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/flaggedelements.h"
#include "testsupport/objtestreader.h"
#include "testsupport/tempfoldertest.h"
#include "testsupport/thrownmessage.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CDataSelect;
using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CTaskSelect;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::NewVal;
using NTZR::NewValOfType;
using NTZRTest::EdgesWith;
using NTZRTest::SelectedVerts;

// A unit cube of six quads with polygon groups, materials and smoothing
// groups:
//   polygon 0 bottom (z = 0)  group a  red   smoothing 1
//   polygon 1 top    (z = 1)  group b  red   smoothing 1
//   polygon 2 y = 0           group b  red   smoothing 2
//   polygon 3 x = 1           group b  blue  smoothing 2
//   polygon 4 y = 1           group c  blue  smoothing 3
//   polygon 5 x = 0           group c  blue  smoothing 3
constexpr const char* kCubeOBJ =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "g a\nusemtl red\ns 1\nf 1 4 3 2\n"
    "g b\nf 5 6 7 8\ns 2\nf 1 2 6 5\nusemtl blue\nf 2 3 7 6\n"
    "g c\ns 3\nf 3 4 8 7\nf 4 1 5 8\n";

CRef Table() { return NewValOfType(CVal::TYPE_TABLE); }

// Wraps the raw task in a CRef at once, so callers pass a new object and do not delete it. The
// report is dropped; what the task returns is handed on.
CRef RunTask(CTessora& lib, CVal* task) {
  NTZR::CDataRepport report;
  return lib.Do(CRef(task), report);
}

const CDataSelect& AnchorsOf(CTessora& lib) {
  return dynamic_cast<const CDataSelect&>(*lib.GetMesh().Get("DataSelect"));
}

// The live edges whose ends lie at the XYZ positions p and q.
std::vector<std::uint32_t> EdgesAt(const CMultiMeshUV& mesh, const CVector3& p, const CVector3& q) {
  // Positions are compared exactly and in both orders, as the direction of an edge is not known. A
  // list is returned because a cut leaves two edges at the same place; the ids come out ascending.
  std::vector<std::uint32_t> out;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    const CVector3& a = mesh.GetVert(edge.GetVertID(0)).GetXYZ();
    const CVector3& b = mesh.GetVert(edge.GetVertID(1)).GetXYZ();
    if ((a == p && b == q) || (a == q && b == p)) out.push_back(e);
  }
  return out;
}

std::uint32_t EdgeAt(const CMultiMeshUV& mesh, const CVector3& p, const CVector3& q) {
  const std::vector<std::uint32_t> found = EdgesAt(mesh, p, q);
  // EXPECT and not ASSERT, because a fatal assertion can be used only in a function returning
  // void. On a miss the test is marked failed and goes on with kNoID.
  EXPECT_EQ(found.size(), 1u);
  return found.empty() ? NTZR::kNoID : found[0];
}

std::vector<std::uint32_t> SelectedTris(const CMultiMeshUV& mesh) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    if (mesh.GetTri(t).HasProperty(NTZR::CTriUV::PROPERTY_SELECTED)) out.push_back(t);
  }
  return out;
}

// Every flag word of the document's records and islands.
std::vector<std::uint32_t> AllFlags(CTessora& lib) {
  // Words are gathered in a fixed order, vertices, edges, triangles, then islands, so two lists
  // taken from the same mesh can be compared with ==.
  const CMultiMeshUV& mesh = lib.GetMesh();
  std::vector<std::uint32_t> out;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v)
    out.push_back(mesh.GetVert(v).GetProperties());
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e)
    out.push_back(mesh.GetEdge(e).GetProperties());
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t)
    out.push_back(mesh.GetTri(t).GetProperties());
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    std::uint32_t word = 0;
    // An island's word is put together by testing its bits one at a time from 1 to 0x80: with bits
    // 1 and 4 set it becomes 5. Higher bits are not looked at.
    for (std::uint32_t bit = 1; bit != 0 && bit <= 0x80; bit <<= 1) {
      if (mesh.GetIsland(i).HasProperty(bit)) word |= bit;
    }
    out.push_back(word);
  }
  return out;
}

// A table of select parameters from (key, value) pairs.
CRef Params(std::initializer_list<std::pair<const char*, CRef>> entries) {
  CRef params = Table();
  for (const auto& [key, value] : entries) params->Add(key, value);
  return params;
}

CRef True() { return NewVal(true); }

// The library object with the cube imported from an OBJ file (groups kept).
class SelectTaskTest : public NTZRTest::CTempFolderTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first, since the file below is written to a path in its temporary
    // folder.
    CTempFolderTest::SetUp();
    m_lib.SetTaskQueueSize(8);
    const std::string path = PathOf("cube.obj");
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the import opens it.
    std::ofstream(path) << kCubeOBJ;
    CRef params = Table();
    params->Add("File.Path", NewVal(path));
    params->Add("File.XYZ", True());
    params->Add("File.ImportGroups", True());
    const CRef result = RunTask(m_lib, new NTZR::CTaskImport(params));
    // A failed import shows up as an Error entry in the result. A fatal failure in SetUp keeps the
    // test body from running, so no test works on a half-built document.
    ASSERT_FALSE(result->Exists("Error"));
    ASSERT_EQ(m_lib.GetMesh().GetPolysNB(), 6u);
  }

  CMultiMeshUV& Mesh() { return m_lib.GetMesh(); }

  // Runs a select task; returns the message of what it threw, or "".
  std::string Select(const CRef& params, CRef* result = nullptr) {
    try {
      const CRef out = RunTask(m_lib, new CTaskSelect(params));
      // The result is stored only when the task returns. After an exception the caller's reference
      // is left as it was.
      if (result != nullptr) *result = out;
    } catch (const NTZR::CCodeEx& error) {
      // This handler stands ahead of the one for CEx so that a CCodeEx yields its code message and
      // not the general one.
      return error.GetCodeMessage();
    } catch (const NTZR::CEx& error) {
      return error.GetMessage();
    }
    return "";
  }

  CTessora m_lib;
};

// ---- The task ------------------------------------------------------------------------

TEST_F(SelectTaskTest, NoParametersIsRefusedWithNothingChanged) {
  // Flags are set by hand, without a task, so that a stray reset would have something to clear and
  // no undo step exists yet.
  Mesh().GetEdge(0).SetProperty(CEdgeUV::PROPERTY_SELECTED | CEdgeUV::PROPERTY_HIGHLIGHTED);
  const std::vector<std::uint32_t> before = AllFlags(m_lib);
  EXPECT_EQ(Select(Table()), "Unsupported primType for select method");
  EXPECT_EQ(AllFlags(m_lib), before);
  // The refused task leaves no undo step, and the import in SetUp has not left one either.
  EXPECT_EQ(m_lib.GetUndoTaskName(), "none");
}

TEST(SelectTaskName, FollowsTheModesTheLaterTestWinning) {
  struct SCase {
    std::vector<const char*> modes;
    const char* name;
  };
  // The rows fix the precedence: Highlight beats Select, DeSelect and Mirror turn it into
  // Unhighlight and Mirror highlight, and DeSelect beats Select. Names with a mode end in a space
  // while the plain Select does not, and the comparison is exact.
  const SCase cases[] = {
      {{}, "Select"},
      {{"Select"}, "Select "},
      {{"Highlight", "Select"}, "Highlight "},
      {{"Highlight", "DeSelect"}, "Unhighlight "},
      {{"Highlight", "Mirror"}, "Mirror highlight "},
      {{"Select", "DeSelect"}, "Deselect "},
      {{"Mirror"}, "Mirror "},
  };
  for (const SCase& c : cases) {
    CRef params = Params({{"PrimType", NewVal("Edge")}});
    for (const char* mode : c.modes) params->Add(mode, True());
    EXPECT_EQ(CTaskSelect(params).GetName(), c.name) << c.modes.size();
  }
}

TEST(SelectTaskClone, KeepsParametersNameAndFlags) {
  const CTaskSelect task(Params({{"PrimType", NewVal("Triangle")}, {"Mirror", True()}}));
  // Clone returns a bare pointer that the caller owns, so it goes straight into a unique_ptr.
  const std::unique_ptr<CVal> copy(task.Clone());
  const auto& clone = dynamic_cast<const CTaskSelect&>(*copy);
  EXPECT_EQ(clone.GetParams().GetPrimType(), NTZR::PRIMTYPE_TRIANGLE);
  EXPECT_EQ(clone.GetName(), "Mirror ");
  EXPECT_EQ(clone.GetUndoFlags(), task.GetUndoFlags());
}

TEST(SelectTaskName, UnknownParameterIsRefusedByName) {
  // The task is built but not run, so the unknown key has to be caught in the constructor.
  EXPECT_EQ(NTZRTest::ThrownMessage([] {
              CTaskSelect task(Params({{"PrimType", NewVal("Edge")}, {"Bogus", True()}}));
            }),
            "Error: The parameter 'Bogus' is not recognized.");
}

TEST(SelectTaskUndoFlags, CaptureTheKindsFlagsOnly) {
  // The flags are read from a task that has not been run: they follow from the parameters alone.
  const auto flags = [](const char* kind, bool autoHide) {
    CRef params = Params({{"PrimType", NewVal(kind)}});
    if (autoHide) params->Add("AutoHideIslands", True());
    return CTaskSelect(params).GetUndoFlags();
  };
  // Every kind shares the bit 0x4 and adds its own; Triangle and Polygon have the same one, 0x400.
  // Hiding islands adds the island bit to that of the edges: 0x204 | 0x800 = 0xA04. IslandGroup
  // adds nothing.
  EXPECT_EQ(flags("Vertex", false), 0x104);
  EXPECT_EQ(flags("Edge", false), 0x204);
  EXPECT_EQ(flags("Triangle", false), 0x404);
  EXPECT_EQ(flags("Polygon", false), 0x404);
  EXPECT_EQ(flags("Island", false), 0x804);
  EXPECT_EQ(flags("Edge", true), 0xA04);
  EXPECT_EQ(flags("IslandGroup", false), 0x4);
}

TEST_F(SelectTaskTest, UndoOfAnEdgeSelectionRestoresFlagsAndBothAnchors) {
  const std::uint32_t first = EdgeAt(Mesh(), {0, 0, 0}, {1, 0, 0});
  const std::uint32_t second = EdgeAt(Mesh(), {1, 1, 1}, {0, 1, 1});
  ASSERT_EQ(Select(Params({{"PrimType", NewVal("Edge")},
                           {"Select", True()},
                           {"List", True()},
                           {"IDs", NewVal(std::vector<int>{static_cast<int>(first)})}})),
            "");
  // This highlights second without moving the anchor from first, so the two anchors hold different
  // ids and a mix-up between them on undo would show.
  ASSERT_EQ(Select(Params({{"PrimType", NewVal("Edge")},
                           {"Select", True()},
                           {"Highlight", True()},
                           {"KeepHighlighted", True()},
                           {"List", True()},
                           {"IDs", NewVal(std::vector<int>{static_cast<int>(second)})}})),
            "");
  // Highlights do not survive an undo by design; compare selections only.
  const auto strip = [](std::vector<std::uint32_t> flags) {
    // Takes the bit 0x4 out of every word, so that lists from before and after the undo can match
    // although highlights differ.
    for (std::uint32_t& word : flags) word &= ~0x4u;
    return flags;
  };
  const std::vector<std::uint32_t> before = strip(AllFlags(m_lib));
  ASSERT_EQ(AnchorsOf(m_lib).GetAnchorID(), static_cast<int>(first));
  ASSERT_EQ(AnchorsOf(m_lib).GetHighlightedID(), static_cast<int>(second));

  const std::uint32_t third = EdgeAt(Mesh(), {0, 0, 0}, {0, 0, 1});
  // The reset empties the selection first, so the toggle finds third unselected and turns it on.
  // It also takes first away, which gives the undo something to bring back.
  ASSERT_EQ(Select(Params({{"PrimType", NewVal("Edge")},
                           {"Mirror", True()},
                           {"ResetBefore", True()},
                           {"List", True()},
                           {"IDs", NewVal(std::vector<int>{static_cast<int>(third)})}})),
            "");
  ASSERT_EQ(EdgesWith(Mesh(), CEdgeUV::PROPERTY_SELECTED), std::vector<std::uint32_t>{third});
  ASSERT_EQ(AnchorsOf(m_lib).GetAnchorID(), static_cast<int>(third));

  NTZR::CDataRepport report;
  ASSERT_TRUE(m_lib.Undo(report));
  EXPECT_EQ(strip(AllFlags(m_lib)), before);
  EXPECT_EQ(AnchorsOf(m_lib).GetAnchorID(), static_cast<int>(first));
  // The highlighted id does come back, although the highlight flags are left out of the comparison
  // above.
  EXPECT_EQ(AnchorsOf(m_lib).GetHighlightedID(), static_cast<int>(second));
  ASSERT_TRUE(m_lib.Redo(report));
  // Redo must end in the state the task first produced, reset included, and not just add third to
  // the old selection.
  EXPECT_EQ(EdgesWith(Mesh(), CEdgeUV::PROPERTY_SELECTED), std::vector<std::uint32_t>{third});
}

TEST_F(SelectTaskTest, AnchorIsMinusOneWithoutIds) {
  ASSERT_EQ(Select(Params({{"PrimType", NewVal("Edge")},
                           {"Select", True()},
                           {"List", True()},
                           {"IDs", NewVal(std::vector<int>{3})}})),
            "");
  ASSERT_EQ(AnchorsOf(m_lib).GetAnchorID(), 3);
  // A run without IDs has to put the anchor back to -1; keeping the 3 of the run before would let
  // a later path start from an edge this run did not name.
  ASSERT_EQ(Select(Params({{"PrimType", NewVal("Edge")}, {"Select", True()}, {"List", True()}})),
            "");
  EXPECT_EQ(AnchorsOf(m_lib).GetAnchorID(), -1);
}

TEST_F(SelectTaskTest, IslandGroupsAreSelectedAndUndoneThroughTheGroupTree) {
  ASSERT_EQ(
      Select(Params({{"PrimType", NewVal("IslandGroup")}, {"Select", True()}, {"All", True()}})),
      "");
  // The root group is fetched again after each step and not held in a reference, so the check
  // reads the tree as the undo or redo left it.
  EXPECT_TRUE(NTZR::IsTopoStableSelected(*Mesh().Get("RootGroup")));
  NTZR::CDataRepport report;
  ASSERT_TRUE(m_lib.Undo(report));
  EXPECT_FALSE(NTZR::IsTopoStableSelected(*Mesh().Get("RootGroup")));
  ASSERT_TRUE(m_lib.Redo(report));
  EXPECT_TRUE(NTZR::IsTopoStableSelected(*Mesh().Get("RootGroup")));
}

TEST_F(SelectTaskTest, AutoHideShowsOnlyIslandsWithSelectedEdgesEvenForVertexRuns) {
  // One island only: with no edge selected it stays visible, with one too.
  Mesh().GetIsland(0).ClearProperty(NTZR::CSubMesh::PROPERTY_VISIBLE);
  // The visible flag was cleared by hand just above, so finding it set afterwards shows that the
  // run itself set it. Selecting the vertices leaves no edge selected, which is the case where the
  // island has to stay visible.
  ASSERT_EQ(Select(Params({{"PrimType", NewVal("Vertex")},
                           {"Select", True()},
                           {"All", True()},
                           {"AutoHideIslands", True()}})),
            "");
  EXPECT_TRUE(static_cast<const CMultiMeshUV&>(Mesh()).GetIsland(0).HasProperty(
      NTZR::CSubMesh::PROPERTY_VISIBLE));
}

TEST(SelectTaskMirror, MarksFollowTheNewSelectionOnlyAfterAReset) {
  // A grid of 4 x 2 unit quads from x = -2 to 2, mirror-symmetric about x = 0.
  CTessora lib;
  lib.SetTaskQueueSize(4);
  // Vertex ids run along x first: point (i - 2, j) has id j * 5 + i, 15 points in all.
  std::vector<CVector3> positions;
  for (int j = 0; j <= 2; ++j) {
    for (int i = 0; i <= 4; ++i) positions.emplace_back(i - 2.0, j, 0.0);
  }
  std::vector<std::vector<std::uint32_t>> quads;
  for (std::uint32_t j = 0; j < 2; ++j) {
    for (std::uint32_t i = 0; i < 4; ++i) {
      // The corners go round the quad. For j = 1 and i = 2, c is 7 and the quad is 7, 8, 13, 12.
      const std::uint32_t c = j * 5 + i;
      quads.push_back({c, c + 1, c + 6, c + 5});
    }
  }
  NTZR::CProgress progress;
  CMultiMeshUV& mesh = lib.GetMesh();
  mesh.BuildFromPolygons(progress, positions, NTZRTest::MakePolygons(quads));
  // The plane x = 0 is written straight into the document, so it takes up no undo step, and it has
  // to be in place before the selections that set the mirror marks.
  mesh.GetBoolRefByPath("SymPlane.Enabled") = true;
  mesh.GetVector3dRefByPath("SymPlane.Point") = CVector3(0, 0, 0);
  mesh.GetVector3dRefByPath("SymPlane.Normal") = CVector3(1, 0, 0);

  // Each call replaces the selection of the one before through ResetBefore. The ids are found by
  // position, in either order of the ends.
  const auto select = [&](const CVector3& p, const CVector3& q) {
    const int id = static_cast<int>(EdgeAt(lib.GetMesh(), p, q));
    NTZR::CDataRepport report;
    lib.Do(CRef(new CTaskSelect(Params({{"PrimType", NewVal("Edge")},
                                        {"Select", True()},
                                        {"ResetBefore", True()},
                                        {"List", True()},
                                        {"IDs", NewVal(std::vector<int>{id})}}))),
           report);
  };
  select({-2, 0, 0}, {-2, 1, 0});
  EXPECT_EQ(EdgesWith(lib.GetMesh(), CEdgeUV::PROPERTY_SYM_SELECTED),
            std::vector<std::uint32_t>{EdgeAt(lib.GetMesh(), {2, 0, 0}, {2, 1, 0})});
  // After the second selection the mark at x = 2 from the first is gone. A list still holding both
  // edges would mean that marks pile up across resets.
  select({-1, 2, 0}, {-2, 2, 0});
  EXPECT_EQ(EdgesWith(lib.GetMesh(), CEdgeUV::PROPERTY_SYM_SELECTED),
            std::vector<std::uint32_t>{EdgeAt(lib.GetMesh(), {1, 2, 0}, {2, 2, 0})});

  // A vertex selection marks the mirror of every selected vertex, and only it.
  std::uint32_t corner = 0;
  while (!(lib.GetMesh().GetVert(corner).GetXYZ() == CVector3(-2, 0, 0))) ++corner;
  NTZR::CDataRepport report;
  // No reset is needed here, because no vertex has been selected so far; the earlier runs worked
  // on edges.
  lib.Do(
      CRef(new CTaskSelect(Params({{"PrimType", NewVal("Vertex")},
                                   {"Select", True()},
                                   {"List", True()},
                                   {"IDs", NewVal(std::vector<int>{static_cast<int>(corner)})}}))),
      report);
  std::vector<CVector3> marked;
  for (std::uint32_t v = 0; v < lib.GetMesh().GetVertsNB(); ++v) {
    if ((lib.GetMesh().GetVert(v).GetProperties() & NTZR::CVertexUV::PROPERTY_SYM_SELECTED) != 0) {
      marked.push_back(lib.GetMesh().GetVert(v).GetXYZ());
    }
  }
  // Comparing the whole list checks both halves of the rule: (-2, 0, 0) marks (2, 0, 0), and no
  // other vertex carries the mark.
  EXPECT_EQ(marked, std::vector<CVector3>{CVector3(2, 0, 0)});
}

// ---- Ids out of range and bad input ---------------------------------------------------

TEST_F(SelectTaskTest, NegativeAndPastTheEndIdsNameNoElement) {
  const std::uint32_t edge = EdgeAt(Mesh(), {0, 0, 0}, {1, 0, 0});
  // An edge selected beforehand serves as a witness: ResetBeforeIfUnselected must not clear it
  // when the ids name no element.
  Mesh().GetEdge(edge).SetProperty(CEdgeUV::PROPERTY_SELECTED);
  // Valid ids run from 0 to count - 1, so the count itself is the first one past the end.
  const int past = static_cast<int>(Mesh().GetEdgesNB());
  struct SCase {
    const char* kind;
    std::vector<const char*> flags;
    std::vector<int> ids;
  };
  // Ids 6 and 1 are just past the cube's six polygons and its one island. The second row is read
  // as polygon and side pairs: (-1, 0), (0, -1), (6, 0), then a 0 without a partner, so no pair is
  // usable.
  const SCase cases[] = {
      {"Edge", {"List", "ResetBeforeIfUnselected"}, {-1, past, -7}},
      {"Edge", {"List", "EdgesAsPolyAndPolySideIDs"}, {-1, 0, 0, -1, 6, 0, 0}},
      {"Vertex", {"List", "ResetBeforeIfUnselected"}, {-1, 1000}},
      {"Triangle", {"List", "ResetBeforeIfUnselected"}, {-1, 1000}},
      {"Polygon", {"List", "ResetBeforeIfUnselected"}, {-1, 6}},
      {"Island", {"List", "ResetBeforeIfUnselected"}, {-1, 1}},
  };
  for (const SCase& c : cases) {
    CRef params = Params({{"PrimType", NewVal(c.kind)}, {"Select", True()}});
    for (const char* flag : c.flags) params->Add(flag, True());
    params->Add("IDs", NewVal(c.ids));
    // Such ids are passed over without an error, unlike the original UV ids in the next test,
    // which are refused.
    EXPECT_EQ(Select(params), "") << c.kind;
    // Nothing named, nothing reset: the old edge stays the only selection.
    EXPECT_EQ(EdgesWith(Mesh(), CEdgeUV::PROPERTY_SELECTED), std::vector<std::uint32_t>{edge})
        << c.kind;
    EXPECT_TRUE(SelectedVerts(Mesh()).empty()) << c.kind;
    EXPECT_TRUE(SelectedTris(Mesh()).empty()) << c.kind;
  }
  EXPECT_EQ(AnchorsOf(m_lib).GetAnchorID(), -1);
}

TEST_F(SelectTaskTest, OriginalUVIdsAreTranslatedOrRefusedWithNothingChanged) {
  // There is no reset, so a refused run has to leave the vertex picked by the first run selected.
  const auto run = [&](std::vector<int> ids) {
    return Select(Params({{"PrimType", NewVal("Vertex")},
                          {"Select", True()},
                          {"List", True()},
                          {"InterpretIDsUsingOriginalUVWPolys", True()},
                          {"IDs", NewVal(ids)}}));
  };
  // The file's UV vertex 0 (its UVs are its positions) is the corner at the
  // origin.
  ASSERT_EQ(run({0}), "");
  ASSERT_EQ(SelectedVerts(Mesh()).size(), 1u);
  EXPECT_EQ(Mesh().GetVert(SelectedVerts(Mesh())[0]).GetXYZ(), CVector3(0, 0, 0));

  // The file has eight vertices, numbered 0 to 7, so 8 is the first id past the end.
  for (const int bad : {-1, 8}) {
    const std::vector<std::uint32_t> before = AllFlags(m_lib);
    const std::string message = run({bad});
    EXPECT_NE(message.find("\"IDs\""), std::string::npos) << message;
    EXPECT_EQ(AllFlags(m_lib), before);
  }

  // A document built in code has no imported file to read the ids against.
  m_lib.Reset();
  NTZR::CProgress progress;
  // Vertex 0 exists in this mesh, so the refusal below is due to the missing import and not to the
  // id.
  m_lib.GetMesh().BuildFromPolygons(progress, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
                                    NTZRTest::MakePolygons({{0, 1, 2}}));
  const std::vector<std::uint32_t> before = AllFlags(m_lib);
  const std::string message = run({0});
  EXPECT_NE(message.find("no file has been imported"), std::string::npos) << message;
  EXPECT_EQ(AllFlags(m_lib), before);
}

TEST_F(SelectTaskTest, AutoWithNoStepSwitchedOnSelectsNothing) {
  const std::vector<std::uint32_t> before = AllFlags(m_lib);
  const std::string message =
      Select(Params({{"PrimType", NewVal("Edge")}, {"Select", True()}, {"Auto", Table()}}));
  EXPECT_EQ(message, "");
  EXPECT_EQ(AllFlags(m_lib), before);
}

// ---- Selector cases -------------------------------------------------------------------

// One selector case: what the document holds first, the parameters, and what
// must hold afterwards (given the task's error message, "" for none).
struct SSelectorCase {
  // Becomes part of the test's name, so it has to be unique in the table and made of letters,
  // digits and underscores.
  const char* name;
  // May be null when the cube is used as imported.
  std::function<void(CMultiMeshUV&)> prepare;
  // Called after prepare, so it can look up ids in the mesh as prepare left it, for instance the
  // two sides of a cut.
  std::function<CRef(CMultiMeshUV&)> params;
  // Also gets what the task returned, which is meaningful only when the message is empty.
  std::function<void(CMultiMeshUV&, const std::string&, const CRef&)> check;
};

// Every case runs in a fixture of its own with a freshly imported cube, so rows can be added or
// moved without affecting one another.
class SelectorCaseTest : public SelectTaskTest,
                         public ::testing::WithParamInterface<SSelectorCase> {};

TEST_P(SelectorCaseTest, Holds) {
  const SSelectorCase& c = GetParam();
  if (c.prepare) c.prepare(Mesh());
  const CRef params = c.params(Mesh());
  CRef result;
  // A task that throws does not end the test here: its message goes to the check, which lets a
  // case expect a failure.
  const std::string message = Select(params, &result);
  c.check(Mesh(), message, result);
}

// At namespace scope, so the lambdas below can use it without a capture; they have to be
// captureless where they are only given the mesh.
const CVector3 kOrigin(0, 0, 0);

const SSelectorCase kSelectorCases[] = {
    {"EdgeMirrorOfTwoSmoothingGroupsTogglesTheirSharedEdgeBack", nullptr,
     [](CMultiMeshUV&) {
       // Each named group lists its own border, so an edge between groups 1 and 2 is listed twice.
       // Mirror flips it each time, off to on to off, whereas an edge against group 3 is flipped
       // once and stays on.
       return Params({{"PrimType", NewVal("Edge")},
                      {"Mirror", True()},
                      {"SmoothingGroups", NewVal(std::vector<int>{1, 2})}});
     },
     [](CMultiMeshUV& mesh, const std::string& message, const CRef&) {
       ASSERT_EQ(message, "");
       // Bottom (1) against y = 0 (2): listed twice, toggled back.
       EXPECT_FALSE(mesh.GetEdge(EdgeAt(mesh, kOrigin, {1, 0, 0})).HasProperty(2));
       // Bottom (1) against x = 0 (3): listed once.
       EXPECT_TRUE(mesh.GetEdge(EdgeAt(mesh, kOrigin, {0, 1, 0})).HasProperty(2));
       // Top (1) against y = 1 (3).
       EXPECT_TRUE(mesh.GetEdge(EdgeAt(mesh, {1, 1, 1}, {0, 1, 1})).HasProperty(2));
       // Inside smoothing group 2.
       EXPECT_FALSE(mesh.GetEdge(EdgeAt(mesh, {1, 0, 0}, {1, 0, 1})).HasProperty(2));
     }},
    {"ResetBeforeWithALoopOfTheSelectedEdgesEndsEmpty",
     [](CMultiMeshUV& mesh) {
       mesh.GetEdge(EdgeAt(mesh, kOrigin, {1, 0, 0})).SetProperty(2);
     },
     [](CMultiMeshUV&) {
       // The reset comes before the loop looks for its starting edges, so Selected finds none and
       // the walk has nowhere to begin. That is an empty result and not an error.
       return Params({{"PrimType", NewVal("Edge")},
                      {"Select", True()},
                      {"ResetBefore", True()},
                      {"Loop", Table()},
                      {"Selected", True()}});
     },
     [](CMultiMeshUV& mesh, const std::string& message, const CRef&) {
       ASSERT_EQ(message, "");
       EXPECT_TRUE(EdgesWith(mesh, CEdgeUV::PROPERTY_SELECTED).empty());
     }},
    {"TriangleListOfOneTriangleSelectsItsWholeQuad", nullptr,
     [](CMultiMeshUV& mesh) {
       // Takes the second triangle of the quad, to show that the selection spreads to the first as
       // well.
       const std::uint32_t t = mesh.GetPoly(3).GetTriIDs()[1];
       return Params({{"PrimType", NewVal("Triangle")},
                      {"Select", True()},
                      {"List", True()},
                      {"IDs", NewVal(std::vector<int>{static_cast<int>(t)})}});
     },
     [](CMultiMeshUV& mesh, const std::string& message, const CRef&) {
       ASSERT_EQ(message, "");
       const NTZR::CMVector<4, std::uint32_t> quad = mesh.GetPoly(3).GetTriIDs();
       // The id vector has four slots, of which a quad uses two, one for each of its triangles.
       // They are sorted because SelectedTris returns ascending ids.
       std::vector<std::uint32_t> expected = {quad[0], quad[1]};
       std::sort(expected.begin(), expected.end());
       EXPECT_EQ(SelectedTris(mesh), expected);
     }},
    {"EdgeBorderOfAClosedMeshIsEmpty", nullptr,
     [](CMultiMeshUV&) {
       return Params({{"PrimType", NewVal("Edge")}, {"Select", True()}, {"Border", True()}});
     },
     [](CMultiMeshUV& mesh, const std::string& message, const CRef&) {
       ASSERT_EQ(message, "");
       // Every side of the cube lies between two faces, so there is no open border to find.
       EXPECT_TRUE(EdgesWith(mesh, CEdgeUV::PROPERTY_SELECTED).empty());
     }},
    {"VertexBorderOfAClosedMeshIsEmpty", nullptr,
     [](CMultiMeshUV&) {
       return Params({{"PrimType", NewVal("Vertex")}, {"Select", True()}, {"Border", True()}});
     },
     [](CMultiMeshUV& mesh, const std::string& message, const CRef&) {
       ASSERT_EQ(message, "");
       EXPECT_TRUE(SelectedVerts(mesh).empty());
     }},
    {"PolygonHighlightedFailsAndRollsTheResetBack",
     [](CMultiMeshUV& mesh) { mesh.GetPoly(2).SetProperty(NTZR::CPolyUV::PROPERTY_SELECTED); },
     [](CMultiMeshUV&) {
       return Params({{"PrimType", NewVal("Polygon")},
                      {"Select", True()},
                      {"ResetBefore", True()},
                      {"Highlighted", True()}});
     },
     [](CMultiMeshUV& mesh, const std::string& message, const CRef&) {
       // The failure comes from a task that had also asked for a reset, so the two checks after it
       // show that polygon 2 was not left cleared.
       EXPECT_EQ(message, "Selection Highlight unimplemented for polygons");
       EXPECT_TRUE(mesh.GetPoly(2).HasProperty(NTZR::CPolyUV::PROPERTY_SELECTED));
       // Only the polygon was flagged in the preparation; the count shows that its two triangles
       // carry the selection with it.
       EXPECT_EQ(SelectedTris(mesh).size(), 2u);
     }},
    {"SelectedCutEdgeMarksItsSister",
     [](CMultiMeshUV& mesh) {
       NTZR::CProgress progress;
       mesh.CutOrWeld(progress, {EdgeAt(mesh, kOrigin, {1, 0, 0})}, true, true);
     },
     [](CMultiMeshUV& mesh) {
       // EdgesAt is used here because the cut left two edges at one position, where EdgeAt would
       // report a failure.
       const std::vector<std::uint32_t> sides = EdgesAt(mesh, kOrigin, {1, 0, 0});
       EXPECT_EQ(sides.size(), 2u);
       return Params({{"PrimType", NewVal("Edge")},
                      {"Select", True()},
                      {"List", True()},
                      {"IDs", NewVal(std::vector<int>{static_cast<int>(sides[0])})}});
     },
     [](CMultiMeshUV& mesh, const std::string& message, const CRef&) {
       ASSERT_EQ(message, "");
       // Selecting changes flags and not edges, so the same lookup gives the same ascending order
       // and sides[0] is again the edge that was picked.
       const std::vector<std::uint32_t> sides = EdgesAt(mesh, kOrigin, {1, 0, 0});
       ASSERT_EQ(sides.size(), 2u);
       EXPECT_EQ(mesh.GetEdge(sides[0]).GetSisterEdgeID(), sides[1]);
       EXPECT_TRUE(mesh.GetEdge(sides[1]).HasProperty(CEdgeUV::PROPERTY_SISTER_SELECTED));
       // The mark goes to the partner alone; the picked edge would carry it only if its sister had
       // been selected too.
       EXPECT_FALSE(mesh.GetEdge(sides[0]).HasProperty(CEdgeUV::PROPERTY_SISTER_SELECTED));
     }},
    {"VertexPolyGroupsTakesTheBorderOfTheNamedGroupOnly", nullptr,
     [](CMultiMeshUV&) {
       return Params({{"PrimType", NewVal("Vertex")},
                      {"Select", True()},
                      {"PolyGroups", NewVal(std::vector<std::string>{"a"})}});
     },
     [](CMultiMeshUV& mesh, const std::string& message, const CRef&) {
       ASSERT_EQ(message, "");
       // Group a is the bottom: its four corners, none of the top's.
       const std::vector<std::uint32_t> selected = SelectedVerts(mesh);
       EXPECT_EQ(selected.size(), 4u);
       for (const std::uint32_t v : selected) EXPECT_EQ(mesh.GetVert(v).GetXYZ().z, 0.0);
     }},
    {"EdgeMaterialsTakeTheBorderOfTheNamedMaterials", nullptr,
     [](CMultiMeshUV&) {
       // A material name that the document does not have is passed over without an error, and blue
       // is still handled.
       return Params({{"PrimType", NewVal("Edge")},
                      {"Select", True()},
                      {"Materials", NewVal(std::vector<std::string>{"blue", "unknown"})}});
     },
     [](CMultiMeshUV& mesh, const std::string& message, const CRef&) {
       ASSERT_EQ(message, "");
       // Red: bottom, top, y = 0; blue: x = 1, y = 1, x = 0. Between them:
       // 3 edges of the bottom, 3 of the top, 2 upright edges of y = 0.
       EXPECT_EQ(EdgesWith(mesh, CEdgeUV::PROPERTY_SELECTED).size(), 8u);
     }},
    {"EdgeHighlightedSelectsThemAndKeepsTheLastHighlightedOne",
     [](CMultiMeshUV& mesh) {
       mesh.GetEdge(EdgeAt(mesh, kOrigin, {1, 0, 0})).SetProperty(CEdgeUV::PROPERTY_HIGHLIGHTED);
       const std::uint32_t last = EdgeAt(mesh, {1, 1, 1}, {0, 1, 1});
       mesh.GetEdge(last).SetProperty(CEdgeUV::PROPERTY_HIGHLIGHTED);
       // The highlight flags and the id of the last highlighted edge are separate data, so the
       // preparation has to set both to match what a highlight run would leave.
       dynamic_cast<CDataSelect&>(*mesh.GetNodeForWrite("DataSelect"))
           .SetHighlightedID(static_cast<int>(last));
     },
     [](CMultiMeshUV&) {
       return Params({{"PrimType", NewVal("Edge")}, {"Select", True()}, {"Highlighted", True()}});
     },
     [](CMultiMeshUV& mesh, const std::string& message, const CRef&) {
       ASSERT_EQ(message, "");
       const std::uint32_t first = EdgeAt(mesh, kOrigin, {1, 0, 0});
       const std::uint32_t last = EdgeAt(mesh, {1, 1, 1}, {0, 1, 1});
       // EdgesWith lists ids in ascending order and the numbering of the two edges is not known
       // here, hence min and max.
       EXPECT_EQ(EdgesWith(mesh, CEdgeUV::PROPERTY_SELECTED),
                 (std::vector<std::uint32_t>{std::min(first, last), std::max(first, last)}));
       // The edge highlighted earlier loses its highlight on being selected, while the last one
       // keeps it and also becomes the anchor.
       EXPECT_EQ(EdgesWith(mesh, CEdgeUV::PROPERTY_HIGHLIGHTED), std::vector<std::uint32_t>{last});
       EXPECT_EQ(dynamic_cast<const CDataSelect&>(*mesh.Get("DataSelect")).GetAnchorID(),
                 static_cast<int>(last));
     }},
    {"EdgeListDropsADiagonalButKeepsItAsTheAnchor", nullptr,
     [](CMultiMeshUV& mesh) {
       // The quads are stored as triangles, and the edges between the two triangles of a quad
       // carry the interior flag.
       const std::vector<std::uint32_t> diagonals =
           EdgesWith(mesh, CEdgeUV::PROPERTY_POLY_INTERIOR);
       EXPECT_FALSE(diagonals.empty());
       return Params({{"PrimType", NewVal("Edge")},
                      {"Select", True()},
                      {"List", True()},
                      {"IDs", NewVal(std::vector<int>{static_cast<int>(diagonals[0])})}});
     },
     [](CMultiMeshUV& mesh, const std::string& message, const CRef&) {
       ASSERT_EQ(message, "");
       EXPECT_TRUE(EdgesWith(mesh, CEdgeUV::PROPERTY_SELECTED).empty());
       // The anchor takes the id as it was given, before diagonals are dropped from the list, so
       // it can name an edge that is not selected.
       EXPECT_EQ(dynamic_cast<const CDataSelect&>(*mesh.Get("DataSelect")).GetAnchorID(),
                 static_cast<int>(EdgesWith(mesh, CEdgeUV::PROPERTY_POLY_INTERIOR)[0]));
     }},
    {"ReturnEdgesSelGivesPolygonSidePairs",
     [](CMultiMeshUV& mesh) {
       // This edge is selected before the run and not named in it, so the returned pairs have to
       // cover the whole selection and not just the run's own edges.
       mesh.GetEdge(EdgeAt(mesh, {1, 1, 1}, {0, 1, 1})).SetProperty(CEdgeUV::PROPERTY_SELECTED);
     },
     [](CMultiMeshUV& mesh) {
       return Params(
           {{"PrimType", NewVal("Edge")},
            {"Select", True()},
            {"List", True()},
            {"IDs", NewVal(std::vector<int>{static_cast<int>(EdgeAt(mesh, kOrigin, {1, 0, 0}))})},
            {"ReturnEdgesSel", True()}});
     },
     [](CMultiMeshUV& mesh, const std::string& message, const CRef& result) {
       ASSERT_EQ(message, "");
       const std::vector<int> pairs = result->GetIntsByPath("EdgeSelection");
       // Two numbers for each of two edges. An edge has a polygon on both sides but is reported
       // once.
       ASSERT_EQ(pairs.size(), 4u);
       const auto key = [](const CVector3& p) { return std::array<double, 3>{p.x, p.y, p.z}; };
       // Inner sets make the order of an edge's ends irrelevant and the outer set the order of the
       // pairs. Points are turned into arrays because those have the ordering a set needs.
       std::set<std::set<std::array<double, 3>>> seen;
       for (std::size_t k = 0; k < pairs.size(); k += 2) {
         // A pair holds a polygon id and the number of a side within that polygon, so it is
         // resolved back to an edge through the polygon.
         const NTZR::CPolyUV& poly = mesh.GetPoly(static_cast<std::uint32_t>(pairs[k]));
         const CEdgeUV& edge = poly.GetEdge(static_cast<std::uint32_t>(pairs[k + 1]));
         seen.insert({key(mesh.GetVert(edge.GetVertID(0)).GetXYZ()),
                      key(mesh.GetVert(edge.GetVertID(1)).GetXYZ())});
       }
       const std::set<std::set<std::array<double, 3>>> expected = {
           {key(kOrigin), key({1, 0, 0})}, {key({1, 1, 1}), key({0, 1, 1})}};
       EXPECT_EQ(seen, expected);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cube, SelectorCaseTest, ::testing::ValuesIn(kSelectorCases),
                         [](const ::testing::TestParamInfo<SSelectorCase>& info) {
                           // Names each test after its row, so a failure shows the case and not
                           // just its index.
                           return std::string(info.param.name);
                         });

}  // namespace
