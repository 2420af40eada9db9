/*
 * Runs tasks that change a document and checks that what they captured brings it back. A task's
 * flags choose the capture: whole-mesh snapshots, UV records, flag records, or, with no flags,
 * values recorded by path. Do takes the state before the change, EndUndoCapture settles the state
 * after it, and Undo and Redo write one or the other back. The tests compare documents through
 * DocumentDifference, which walks the value tree first and the element arrays second. Restoring a
 * full snapshot replaces the mesh object, so the mesh is fetched from the library again after such
 * an undo.
 */
#include "engine/ctask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctaskcombo.h"
#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/changetask.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "testsupport/testdocuments.h"
#include "value/cex.h"
#include "value/cprogress.h"

namespace {

using NTZR::CCodeEx;
using NTZR::CDataRepport;
using NTZR::CMultiMeshUV;
using NTZR::CProgress;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CTask;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;
using NTZRTest::BuildDocument;
using NTZRTest::MakeDocumentMeshTheCurrentUVSet;

// ---- Fixtures ------------------------------------------------------------------------

using CTestTask = NTZRTest::CChangeTask;

// The flags decide what the task captures around the change, so a change that reaches beyond them
// would not be undone in full.
CRef MakeTask(std::int32_t flags, const std::string& name, CTestTask::Change change) {
  return CRef(new CTestTask(flags, name, std::move(change)));
}

// The cast is made on a reference, so a value that is not a task throws std::bad_cast instead of
// giving a null pointer.
CTask& AsTask(const CRef& task) { return dynamic_cast<CTask&>(*task); }

// A document of columns x rows unit quads: (columns + 1) x (rows + 1) vertices.
void BuildGrid(CTessora& lib, std::uint32_t columns, std::uint32_t rows) {
  std::vector<CVector3> positions;
  std::vector<std::vector<std::uint32_t>> quads;
  for (std::uint32_t j = 0; j <= rows; ++j) {
    // Points are stored row by row, so point (i, j) has id j * (columns + 1) + i, which the quads
    // below rely on.
    for (std::uint32_t i = 0; i <= columns; ++i) positions.emplace_back(i, j, 0.0);
  }
  for (std::uint32_t j = 0; j < rows; ++j) {
    for (std::uint32_t i = 0; i < columns; ++i) {
      const std::uint32_t a = j * (columns + 1) + i;
      // The corners go around the cell. In a grid 2 columns wide, cell (1, 0) has a = 1 and
      // becomes 1, 2, 5, 4.
      quads.push_back({a, a + 1, a + columns + 2, a + columns + 1});
    }
  }
  CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, positions, NTZRTest::MakePolygons(quads));
}

// ---- The changes of the test tasks ----------------------------------------------------------

// Moves every island's UVs by an offset of its own.
void MoveUVs(CTessora& lib) {
  CMultiMeshUV& mesh = lib.GetMesh();
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    CSubMesh& island = mesh.GetIsland(i);
    for (std::uint32_t j = 0; j < island.GetVertsNB(); ++j) {
      // The offset is never zero, so even island 0 moves, by 0.1 in U; island 1 moves by 0.35.
      // Different offsets let the comparison notice UVs restored to the wrong island.
      island.GetVert(j).SetUVW(island.GetVert(j).GetUVW() + CVector3(0.25 * i + 0.1, -0.5, 0.0));
    }
  }
}

// Toggles the selection of every third vertex, edge and triangle, and
// selects island 0.
void ToggleSelection(CTessora& lib) {
  constexpr std::uint32_t kSelected = 0x2;
  CMultiMeshUV& mesh = lib.GetMesh();
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); v += 3) {
    // The flag is flipped with XOR and the other bits are written back unchanged, so only the
    // selection differs afterwards.
    mesh.GetVert(v).SetProperties(mesh.GetVert(v).GetProperties() ^ kSelected);
  }
  for (std::uint32_t e = 1; e < mesh.GetEdgesNB(); e += 3)
    mesh.GetEdge(e).ToggleProperty(kSelected);
  // Triangles are set and not flipped, so one that is already selected stays selected. The three
  // loops start at 0, 1 and 2, so each kind of element has its own pattern of ids.
  for (std::uint32_t t = 2; t < mesh.GetTrisNB(); t += 3) mesh.GetTri(t).SetProperty(kSelected);
  mesh.GetIsland(0).SetProperty(CSubMesh::PROPERTY_SELECTED);
}

// Cuts every seventh edge that lies between two triangles: new seams, and
// islands numbered anew.
void CutSeams(CTessora& lib) {
  CMultiMeshUV& mesh = lib.GetMesh();
  std::vector<std::uint32_t> edges;
  // The ids are collected before the cut, because cutting changes the edge list that this loop
  // walks.
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); e += 7) {
    if (mesh.GetEdge(e).GetTrisNB() == 2) edges.push_back(e);
  }
  CProgress progress;
  mesh.CutOrWeld(progress, edges, true, true);
}

constexpr const char* kMarginPath = "Mesh.RootGroup.TopoStable.Pack.MarginSize";

// A change of the value tree, recorded by path.
class CMarginTask : public CTask {
 public:
  // No flags are passed, so no part of the mesh is captured; undo and redo rest entirely on the
  // values recorded by path in Do.
  explicit CMarginTask(double margin) : CTask(0, "Margin", true), m_margin(margin) {}
  CMarginTask(const CMarginTask& other) : CTask(other), m_margin(other.m_margin) {}
  // Returns a new object that the caller owns, with the margin and the base class's captures
  // copied.
  CVal* Clone() const override { return new CMarginTask(*this); }
  void Do(CTessora& lib) override {
    // The order matters: the base step comes first, the undo value is recorded before the write
    // and the redo value after it. With AddUndoData placed after the write, undo would put the new
    // margin back.
    CTask::Do(lib);
    AddUndoData(lib, kMarginPath);
    lib.GetDoubleRefByPath(kMarginPath) = m_margin;
    AddRedoData(lib, kMarginPath);
    EndUndoCapture(lib);
  }

 private:
  double m_margin;
};

// ---- Comparing documents ----------------------------------------------------------------------

// The text of the error that reading value raises, empty when it reads. A
// table is read alone, its children each on their own.
std::string ReadError(const CVal& value) {
  // Some values are computed when read and may throw, so the error text is itself part of what
  // gets compared.
  try {
    if (value.IsTable()) {
      // Children are left out here because FirstDifference visits each one, so an error is
      // reported at the path where it arises.
      value.GetTable();
    } else {
      value.ToString();
    }
    return std::string();
  } catch (const std::exception& error) {
    return error.what();
  }
}

// Leaves compare as the value tree compares them, except that a NaN matches
// a NaN in the same place: a measure that is undefined on both sides (the
// stretch of an island without UV area) is the same document.
bool SameLeaf(const CVal& a, const CVal& b) {
  if (a == b) return true;
  // NaN is unequal even to itself, so a plain == would report a difference between two identical
  // documents.
  const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  // Only a's type is checked: FirstDifference has already made sure that both types agree.
  if (a.GetType() == CVal::TYPE_DOUBLE) return same(a.GetDouble(), b.GetDouble());
  if (a.GetType() != CVal::TYPE_DOUBLES) return false;
  const std::vector<double>& x = a.GetDoublesConstRef();
  const std::vector<double>& y = b.GetDoublesConstRef();
  // Equal lengths are needed before the loop, which indexes both arrays by the length of x.
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!same(x[i], y[i])) return false;
  }
  return true;
}

// The path of the first value where two trees differ, empty when they are
// equal. A derived value that cannot be computed counts as equal when both
// sides fail alike.
std::string FirstDifference(const CVal& a, const CVal& b, const std::string& path) {
  // Both sides are read before anything else, so the type and content checks below run only on
  // values that can be read.
  const std::string errorA = ReadError(a);
  const std::string errorB = ReadError(b);
  if (!errorA.empty() || !errorB.empty()) {
    // One side failing, or two different errors, is a difference; the path is then followed by
    // both texts, and an empty one means that side was readable.
    return errorA == errorB ? std::string() : path + " (" + errorA + " / " + errorB + ")";
  }
  if (a.GetType() != b.GetType()) return path + " (type)";
  if (!a.IsTable()) return SameLeaf(a, b) ? std::string() : path;
  const NTZR::CTable& left = a.GetTable();
  const NTZR::CTable& right = b.GetTable();
  if (left.Size() != right.Size()) return path + " (size)";
  for (std::size_t i = 0; i < left.Size(); ++i) {
    // Entries are paired by position and not looked up by key, so the same keys in another order
    // count as a difference.
    const auto& l = left.GetEntry(i);
    const auto& r = right.GetEntry(i);
    const std::string child = path + "." + l.key;
    if (l.key != r.key) return child + " (key)";
    // A memory estimate, not content: it counts caches that a copy of the
    // same mesh has not filled yet. The ray-cast scenes are caches of the
    // geometry, which the records compare.
    if (l.key == "SizeInMem" || l.key == "RayTraceXYZ" || l.key == "RayTraceUVW") continue;
    // An entry may have no value. Two empty entries match, one empty entry is a difference, and
    // neither may be dereferenced below.
    if (!l.value || !r.value) {
      if (l.value || r.value) return child + " (empty)";
      continue;
    }
    // The search goes depth first and stops at the first difference, whose path has grown by one
    // key at each level.
    std::string difference = FirstDifference(*l.value, *r.value, child);
    if (!difference.empty()) return difference;
  }
  return std::string();
}

// The element arrays and id tables, field by field; empty when equal.
std::string FirstRecordDifference(const CMultiMeshUV& a, const CMultiMeshUV& b) {
  // The loops below index both meshes by a's counts, so unequal counts must return first.
  if (a.GetVertsNB() != b.GetVertsNB() || a.GetEdgesNB() != b.GetEdgesNB() ||
      a.GetTrisNB() != b.GetTrisNB() || a.GetPolysNB() != b.GetPolysNB()) {
    return "element counts";
  }
  for (std::uint32_t v = 0; v < a.GetVertsNB(); ++v) {
    const auto& x = a.GetVert(v);
    const auto& y = b.GetVert(v);
    bool same = x.GetXYZ() == y.GetXYZ() && x.GetUVW() == y.GetUVW() &&
                x.GetProperties() == y.GetProperties() && x.GetEdgesNB() == y.GetEdgesNB() &&
                x.GetTrisNB() == y.GetTrisNB();
    // The neighbour counts are part of same, so this loop only runs when they agree and k is valid
    // for both vertices. Neighbours are compared in order, as their order is part of the record.
    for (std::uint32_t k = 0; same && k < x.GetEdgesNB(); ++k)
      same = x.GetEdgeID(k) == y.GetEdgeID(k);
    for (std::uint32_t k = 0; same && k < x.GetTrisNB(); ++k) same = x.GetTriID(k) == y.GetTriID(k);
    if (!same) return "vertex " + std::to_string(v);
  }
  for (std::uint32_t e = 0; e < a.GetEdgesNB(); ++e) {
    // Besides the end vertices and triangles, the sister edge is compared, so a seam whose sides
    // were joined to the wrong partner is noticed.
    const auto& x = a.GetEdge(e);
    const auto& y = b.GetEdge(e);
    bool same = x.GetVertID(0) == y.GetVertID(0) && x.GetVertID(1) == y.GetVertID(1) &&
                x.GetProperties() == y.GetProperties() && x.GetTrisNB() == y.GetTrisNB() &&
                x.GetSisterEdgeID() == y.GetSisterEdgeID();
    for (std::uint32_t k = 0; same && k < x.GetTrisNB(); ++k) same = x.GetTriID(k) == y.GetTriID(k);
    if (!same) return "edge " + std::to_string(e);
  }
  for (std::uint32_t t = 0; t < a.GetTrisNB(); ++t) {
    const auto& x = a.GetTri(t);
    const auto& y = b.GetTri(t);
    bool same = x.GetProperties() == y.GetProperties() && x.GetPolyID() == y.GetPolyID();
    for (std::uint32_t k = 0; same && k < 3; ++k) same = x.GetEdgeID(k) == y.GetEdgeID(k);
    if (!same) return "triangle " + std::to_string(t);
  }
  for (std::uint32_t p = 0; p < a.GetPolysNB(); ++p) {
    const auto& x = a.GetPoly(p);
    const auto& y = b.GetPoly(p);
    bool same = x.GetProperties() == y.GetProperties() && x.GetEdgesNB() == y.GetEdgesNB();
    for (std::uint32_t k = 0; same && k < x.GetEdgesNB(); ++k)
      same = x.GetEdgeID(k) == y.GetEdgeID(k);
    if (!same) return "polygon " + std::to_string(p);
  }
  if (a.GetTriGroupIDs() != b.GetTriGroupIDs()) return "triangle groups";
  const auto samePairs = [](const std::vector<NTZR::SDoubleSubID>& x,
                            const std::vector<NTZR::SDoubleSubID>& y) {
    // The lengths are compared first, because the loop indexes both tables by the length of x.
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (x[i].IslandID != y[i].IslandID || x[i].SubID != y[i].SubID) return false;
    }
    return true;
  };
  // These tables lead from a global id to an island and an id within it. They are compared
  // separately, since equal element arrays do not prove that the islands are numbered alike.
  if (!samePairs(a.GetVertGlobIDToDoubleSubID(), b.GetVertGlobIDToDoubleSubID()) ||
      !samePairs(a.GetEdgeGlobIDToDoubleSubID(), b.GetEdgeGlobIDToDoubleSubID()) ||
      !samePairs(a.GetTriGlobIDToDoubleSubID(), b.GetTriGlobIDToDoubleSubID()) ||
      !samePairs(a.GetPolyGlobIDToDoubleSubID(), b.GetPolyGlobIDToDoubleSubID())) {
    return "id tables";
  }
  return std::string();
}

std::string DocumentDifference(const CMultiMeshUV& expected, const CMultiMeshUV& actual) {
  // The tree goes first because its answer names a path; the element arrays are compared only once
  // the trees match.
  std::string difference = FirstDifference(expected, actual, "Mesh");
  if (difference.empty()) difference = FirstRecordDifference(expected, actual);
  return difference;
}

std::unique_ptr<CMultiMeshUV> CopyDocument(const CTessora& lib) {
  // Clone returns a plain CVal pointer owned by the caller. The static_cast holds because the
  // clone of a mesh is a mesh, and the unique_ptr takes over the ownership.
  return std::unique_ptr<CMultiMeshUV>(static_cast<CMultiMeshUV*>(lib.GetMesh().Clone()));
}

// ---- Undo and redo restore the document exactly ----------------------------------------------

struct STaskKind {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // A factory and not a finished task, so the task is made inside the test that runs it.
  std::function<CRef()> make;
};

class UndoRedoOfEveryTaskKind : public testing::TestWithParam<STaskKind> {};

TEST_P(UndoRedoOfEveryTaskKind, PutsTheWholeDocumentBackEachTime) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  // Without room in the queue the task could not be kept for the undo.
  lib.SetTaskQueueSize(5);
  BuildDocument(lib, "suzanne_uv.obj");
  ASSERT_EQ(lib.GetIslandsNB(), 3u);
  const auto before = CopyDocument(lib);
  CDataRepport report;
  lib.Do(GetParam().make(), report);
  // The task now sits at position 0 of the undo queue, so the Undo below acts on it and on nothing
  // earlier.
  ASSERT_EQ(lib.GetUndoPosition(), 0);
  const auto after = CopyDocument(lib);
  // Guards against an empty success: if the task changed nothing, all the comparisons below would
  // pass without any restoring.
  ASSERT_NE(DocumentDifference(*before, *after), "") << "the task changed nothing";

  // Twice over: the captures are cloned on restore, never handed over.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(lib.Undo(report));
    // The mesh is asked for again on each comparison, because undoing a full snapshot puts another
    // mesh object in its place.
    EXPECT_EQ(DocumentDifference(*before, lib.GetMesh()), "");
    ASSERT_TRUE(lib.Redo(report));
    EXPECT_EQ(DocumentDifference(*after, lib.GetMesh()), "");
  }
  // This document keeps no separate UV sets, so restoring must not leave an entry behind in that
  // table.
  EXPECT_TRUE(lib.GetTableByPath("UVSets").IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UndoRedoOfEveryTaskKind,
    testing::Values(
        STaskKind{"UVs", [] { return MakeTask(CTask::UNDO_UVS, "Move", MoveUVs); }},
        STaskKind{"Flags", [] { return MakeTask(CTask::UNDO_FLAGS, "Select", ToggleSelection); }},
        STaskKind{"FullSnapshot", [] { return MakeTask(CTask::UNDO_MESH, "Cut", CutSeams); }},
        STaskKind{"ValuePaths", [] { return CRef(new CMarginTask(0.125)); }},
        STaskKind{"Everything",
                  [] {
                    // All three captures cover one change here, so restoring them one after
                    // another must still end in a single consistent state.
                    return MakeTask(CTask::UNDO_MESH | CTask::UNDO_UVS | CTask::UNDO_FLAGS, "All",
                                    [](CTessora& lib) {
                                      ToggleSelection(lib);
                                      MoveUVs(lib);
                                    });
                  }}),
    [](const testing::TestParamInfo<STaskKind>& info) { return std::string(info.param.name); });

TEST(TaskUndo, AFullSnapshotKeepsTheCurrentUVSetTheDocumentMesh) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(5);
  BuildDocument(lib, "suzanne_uv.obj");
  MakeDocumentMeshTheCurrentUVSet(lib);
  CDataRepport report;
  lib.Do(MakeTask(CTask::UNDO_MESH, "Cut", CutSeams), report);
  // Kept only to compare addresses; the object may be gone after the undo, so it must not be read
  // then.
  const CVal* cutMesh = lib.GetNode("Mesh");
  ASSERT_TRUE(lib.Undo(report));
  EXPECT_NE(lib.GetNode("Mesh"), cutMesh);
  // The current UV set and the document mesh are one object under two names. If the undo replaced
  // only Mesh, UVSets.map1 would still lead to the cut mesh.
  EXPECT_EQ(lib.GetNode("UVSets.map1"), lib.GetNode("Mesh"));
  // The entry is replaced and not joined by a second one.
  EXPECT_EQ(lib.GetTableByPath("UVSets").Size(), 1u);
  ASSERT_TRUE(lib.Redo(report));
  EXPECT_EQ(lib.GetNode("UVSets.map1"), lib.GetNode("Mesh"));
}

// ---- Capture -----------------------------------------------------------------------------------

TEST(TaskCapture, EdgeFlagsAloneAreCapturedAndOnlyChangedRecordsRemain) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  BuildDocument(lib, "suzanne_uv.obj");
  CMultiMeshUV& mesh = lib.GetMesh();
  // UNDO_EDGES narrows the flag capture to edges. There is no change function, because the test
  // edits the mesh itself.
  CTestTask task(CTask::UNDO_FLAGS | CTask::UNDO_EDGES, "Edges", nullptr);
  // The qualified call runs the base step alone, which leaves the capture open for the edits below
  // until EndUndoCapture.
  task.CTask::Do(lib);
  ASSERT_NE(task.GetFlagRecords(), nullptr);
  // While the capture is open there is a record for each edge, as it is not yet known which ones
  // will change.
  ASSERT_EQ(task.GetFlagRecords()->size(), mesh.GetEdgesNB());
  for (const CTask::SFlagRecord& record : *task.GetFlagRecords()) {
    EXPECT_EQ(record.Kind, CTask::FLAGKIND_EDGE);
  }

  // Vertex flags are not watched; edge 3 changes; edge 5 changes and comes
  // back.
  mesh.GetVert(0).SetProperties(mesh.GetVert(0).GetProperties() | 0x2);
  mesh.GetEdge(3).SetProperty(0x2);
  mesh.GetEdge(5).SetProperty(0x2);
  mesh.GetEdge(5).ClearProperty(0x2);
  task.EndUndoCapture(lib);
  // Closing the capture drops records whose flags ended as they began, so edge 5 goes and edge 3
  // stays.
  ASSERT_EQ(task.GetFlagRecords()->size(), 1u);
  const CTask::SFlagRecord& record = task.GetFlagRecords()->front();
  EXPECT_EQ(record.Index, 3u);
  // The XOR leaves just the bits that changed, so no other flag may have been touched.
  EXPECT_EQ(record.Before ^ record.After, 0x2u);
}

TEST(TaskCapture, FlagRecordsComeVertsTrisEdgesIslandsInIdOrder) {
  CTessora lib;
  BuildGrid(lib, 2, 1);
  const CMultiMeshUV& mesh = lib.GetMesh();
  CTestTask task(CTask::UNDO_FLAGS, "All", nullptr);
  task.CTask::Do(lib);
  std::vector<std::pair<int, std::uint32_t>> seen;
  for (const CTask::SFlagRecord& record : *task.GetFlagRecords()) {
    seen.emplace_back(record.Kind, record.Index);
  }
  std::vector<std::pair<int, std::uint32_t>> expected;
  // The kinds are numbered 2 for vertices, 0 for triangles, 1 for edges and 3 for islands, so the
  // records do not come in the order of their kind numbers.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) expected.emplace_back(2, v);
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) expected.emplace_back(0, t);
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) expected.emplace_back(1, e);
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) expected.emplace_back(3, i);
  EXPECT_EQ(seen, expected);
}

TEST(TaskCapture, HiddenIslandsRecordNoUVsAndUndoRestoresNothingWithoutThrowing) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(3);
  BuildDocument(lib, "suzanne_uv.obj");
  for (std::uint32_t i = 0; i < lib.GetIslandsNB(); ++i) {
    lib.GetIsland(i).ClearProperty(CSubMesh::PROPERTY_VISIBLE);
  }
  CDataRepport report;
  // The test keeps its own reference, so it can look at the captures after the library has run the
  // task.
  CRef task = MakeTask(CTask::UNDO_UVS, "Move", MoveUVs);
  lib.Do(task, report);
  ASSERT_NE(AsTask(task).GetUVRecords(), nullptr);
  // An empty list differs from a missing one: it says that the capture ran and found nothing to
  // record, while a missing list makes Undo throw.
  EXPECT_TRUE(AsTask(task).GetUVRecords()->empty());
  EXPECT_NO_THROW(lib.Undo(report));
}

TEST(TaskCapture, SizeCountsSnapshotsAndRecords) {
  CTessora lib;
  // 9 by 9 quads have 10 by 10 vertices, which gives the sizes below a round divisor.
  BuildGrid(lib, 9, 9);
  ASSERT_EQ(lib.GetMesh().GetVertsNB(), 100u);

  CTestTask uvs(CTask::UNDO_UVS, "UVs", nullptr);
  uvs.Do(lib);
  // 5600 bytes for 100 vertices is 56 bytes for each UV record.
  EXPECT_EQ(uvs.GetSizeInMem(), 5600u);

  CTestTask verts(CTask::UNDO_VERTS, "Verts", nullptr);
  verts.CTask::Do(lib);
  // 1600 bytes for 100 vertices is 16 bytes for each flag record. The capture is still open here,
  // so unchanged vertices count as well.
  EXPECT_EQ(verts.GetSizeInMem(), 1600u);

  CTestTask whole(CTask::UNDO_MESH, "Whole", CutSeams);
  whole.Do(lib);
  ASSERT_NE(whole.GetBeforeSnapshot(), nullptr);
  ASSERT_NE(whole.GetAfterSnapshot(), nullptr);
  // The first size is widened to 64 bits, so the sum cannot wrap in a narrower type.
  EXPECT_EQ(whole.GetSizeInMem(), std::uint64_t{whole.GetBeforeSnapshot()->GetSizeInMem()} +
                                      whole.GetAfterSnapshot()->GetSizeInMem());
}

// The whole-document copy before the change is kept only where an undo or a
// rollback can read it: for an undoable task, or for any step of a combined
// task, which undoes and rolls back through its steps.
TEST(TaskCapture, NoBeforeSnapshotForATaskThatIsNeverUndone) {
  const auto beforeSnapshotOf = [](bool undoAble, bool asStep) {
    // Each call gets its own library and grid, so the three cases cannot see each other's cuts.
    CTessora lib;
    BuildGrid(lib, 3, 3);
    CRef task(new CTestTask(CTask::UNDO_MESH, "Whole", CutSeams, undoAble));
    CDataRepport report;
    if (asStep) {
      // The combined task runs this same task object as its first step, so its snapshots can be
      // read from it afterwards.
      lib.Do(CRef(new NTZR::CTaskCombo("Combo", task, MakeTask(CTask::UNDO_UVS, "UVs", MoveUVs))),
             report);
    } else {
      lib.Do(task, report);
    }
    // The state after the change is kept in all three cases; only the one before depends on
    // whether it can be needed.
    EXPECT_NE(AsTask(task).GetAfterSnapshot(), nullptr);
    return AsTask(task).GetBeforeSnapshot() != nullptr;
  };
  EXPECT_TRUE(beforeSnapshotOf(true, false));
  EXPECT_FALSE(beforeSnapshotOf(false, false));
  // The step is not undoable on its own, yet it keeps its snapshot because the combined task
  // undoes through it.
  EXPECT_TRUE(beforeSnapshotOf(false, true));
}

// ---- Restore -----------------------------------------------------------------------------------

TEST(TaskRestore, MissingDataThrowsTheMessageOfItsKind) {
  const struct {
    std::int32_t flags;
    const char* undoMessage;
    const char* redoMessage;
  } cases[] = {
      {CTask::UNDO_MESH, "No full data available for undo", "No full data available for redo"},
      {CTask::UNDO_UVS, "No coordinates available for undo", "No coordinates available for redo"},
      {CTask::UNDO_ISLANDS, "No properties available for undo", "No properties available for redo"},
  };
  CTessora lib;
  for (const auto& c : cases) {
    // The task never runs Do, so it holds flags that promise data but no captured data.
    CTestTask task(c.flags, "NeverRun", nullptr);
    try {
      task.Undo(lib);
      // ADD_FAILURE records the error and goes on, so one bad case does not hide the others.
      ADD_FAILURE() << c.undoMessage;
    } catch (const CCodeEx& error) {
      // Nothing has been added to the error on its way, so the code's own message and the full
      // message are the same text.
      EXPECT_EQ(error.GetCodeMessage(), c.undoMessage);
      EXPECT_EQ(error.GetMessage(), c.undoMessage);
    }
    try {
      task.Redo(lib);
      ADD_FAILURE() << c.redoMessage;
    } catch (const CCodeEx& error) {
      EXPECT_EQ(error.GetMessage(), c.redoMessage);
    }
  }
}

TEST(TaskRestore, UndoClearsTheHighlightOfElementsButNotOfIslands) {
  CTessora lib;
  BuildGrid(lib, 1, 1);
  CMultiMeshUV& mesh = lib.GetMesh();
  // The highlight is set before the task runs, so it belongs to the captured state; a plain
  // restore would bring it back.
  mesh.GetVert(0).SetProperties(mesh.GetVert(0).GetProperties() | 0x4);
  mesh.GetEdge(0).SetProperty(0x4);
  mesh.GetTri(0).SetProperty(0x4);
  mesh.GetIsland(0).SetProperty(CSubMesh::PROPERTY_HIGHLIGHTED);
  CTestTask task(CTask::UNDO_FLAGS, "Select", [](CTessora& l) {
    CMultiMeshUV& m = l.GetMesh();
    m.GetVert(0).SetProperties(m.GetVert(0).GetProperties() | 0x2);
    m.GetEdge(0).SetProperty(0x2);
    m.GetTri(0).SetProperty(0x2);
    m.GetIsland(0).SetProperty(CSubMesh::PROPERTY_SELECTED);
  });
  task.Do(lib);
  task.Undo(lib);
  // The mask 0x6 covers the selection bit 0x2 and the highlight bit 0x4, so both must be clear:
  // the first because it is undone, the second because undo drops it.
  EXPECT_EQ(mesh.GetVert(0).GetProperties() & 0x6, 0u);
  EXPECT_EQ(mesh.GetEdge(0).GetProperties() & 0x6, 0u);
  EXPECT_EQ(mesh.GetTri(0).GetProperties() & 0x6, 0u);
  // Islands go back to exactly what was captured, so the earlier highlight stays and only the
  // selection made by the task goes.
  EXPECT_TRUE(mesh.GetIsland(0).HasProperty(CSubMesh::PROPERTY_HIGHLIGHTED));
  EXPECT_FALSE(mesh.GetIsland(0).HasProperty(CSubMesh::PROPERTY_SELECTED));
}

TEST(TaskRestore, ValuePathsAreRecordedInOrderFrozenAndRestoredInOrder) {
  CTessora lib;
  lib.Add("Settings.A", NTZR::NewVal(1));
  CTestTask task(0, "Paths", nullptr);
  // Records the value 1. AddUndoData stores what the path holds at the time of the call, so it has
  // to come before the write.
  task.AddUndoData(lib, "Settings.A");
  lib.GetIntRefByPath("Settings.A") = 2;
  // The same path twice: the later entry wins on restore.
  task.AddUndoData(lib, "Settings.A");
  lib.GetIntRefByPath("Settings.A") = 3;
  // Each recorded value is a numbered entry of UndoData with a Path and a Data child, numbered in
  // the order of the calls.
  ASSERT_TRUE(task.Exists("UndoData.0.Path"));
  ASSERT_TRUE(task.Exists("UndoData.1.Data"));
  EXPECT_EQ(task.GetStringByPath("UndoData.0.Path"), "Settings.A");
  // The stored copy carries this flag while it waits in the task; the restored value must not have
  // it, as checked after the undo.
  EXPECT_NE(task.GetNode("UndoData.0.Data")->GetFlags() & CVal::FLAG_ALWAYS_UPDATE, 0u);
  task.Undo(lib);
  // The entries are written back in order, first 1 and then 2, so the value ends at 2; in reverse
  // order it would end at 1.
  EXPECT_EQ(lib.GetIntByPath("Settings.A"), 2);
  EXPECT_EQ(lib.GetNode("Settings.A")->GetFlags() & CVal::FLAG_ALWAYS_UPDATE, 0u);
  // The restored value must hang in the library's own tree, not still name the task's data as its
  // parent.
  EXPECT_EQ(lib.GetNode("Settings.A")->GetParent(), lib.GetNode("Settings"));
}

// ---- Copy --------------------------------------------------------------------------------------

TEST(TaskCopy, ACopyOwnsItsCapturesAndUndoesOnItsOwn) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  BuildDocument(lib, "suzanne_uv.obj");
  const auto before = CopyDocument(lib);
  CTestTask task(CTask::UNDO_MESH | CTask::UNDO_UVS | CTask::UNDO_FLAGS, "All", [](CTessora& l) {
    ToggleSelection(l);
    MoveUVs(l);
  });
  task.Do(lib);
  // The clone is made after Do, so it takes finished captures with it; the unique_ptr owns it.
  std::unique_ptr<CVal> copy(task.Clone());
  // The cast throws if Clone returned a plain base task, which would have lost the change
  // function.
  auto& copied = dynamic_cast<CTestTask&>(*copy);
  // Each task has its own snapshot object, so neither relies on the other one staying alive.
  EXPECT_NE(copied.GetBeforeSnapshot(), task.GetBeforeSnapshot());
  EXPECT_EQ(copied.GetUVRecords()->size(), task.GetUVRecords()->size());
  EXPECT_EQ(copied.GetSizeInMem(), task.GetSizeInMem());
  EXPECT_EQ(copied.GetName(), "All");
  // The original made the change but the copy undoes it, which works only if the copied captures
  // are complete.
  copied.Undo(lib);
  EXPECT_EQ(DocumentDifference(*before, lib.GetMesh()), "");
}

}  // namespace
