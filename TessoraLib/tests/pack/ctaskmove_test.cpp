/*
 * Checks that a move task changes UV positions through the document's Do, Update, Undo and Redo.
 * The fixture builds a two-island mesh whose UVW equals its XYZ, so expected results can be worked
 * out by hand. A test selects primitives on the mesh, builds a parameter table, runs the task and
 * reads the positions back by XYZ, which stays a valid key because the moves write UVW. Most tests
 * then step back and forward through the queue and compare whole position lists exactly. Others
 * feed in bad parameters or records and check that positions and queue are unchanged.
 */
#include "pack/ctaskmove.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/editdocuments.h"
#include "testsupport/thrownmessage.h"
#include "value/cex.h"
#include "value/cmatrix3.h"
#include "value/cval.h"

namespace {

using NTZR::CDataRepport;
using NTZR::CEdgeUV;
using NTZR::CMatrix3;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CTaskMove;
using NTZR::CTessora;
using NTZR::CVector3;
using NTZRTest::BuildPatches;
using NTZRTest::ReadUVWs;
using NTZRTest::RunTask;

// Translation by (tu, tv).
CMatrix3 Translation(double tu, double tv) {
  // Nine values row by row, with the shift in the third column: Translation(0.5, 0.25) takes (1,
  // 0) to (1.5, 0.25).
  return CMatrix3(std::vector<double>{1, 0, tu, 0, 1, tv, 0, 0, 1});
}

// Named modes such as CrushLeft get a zero translation here, so any movement seen in their tests
// comes from the mode and not from the matrix.
CRef Params(const std::string& primType, const std::string& mode, const CMatrix3& transform,
            bool useIslandSelection = true) {
  CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("PrimType", NTZR::NewVal(primType));
  params->Add("Mode", NTZR::NewVal(mode));
  params->Add("Transform", NTZR::NewVal(transform));
  params->Add("UseIslandSelection", NTZR::NewVal(useIslandSelection));
  return params;
}

// An Update input of the given records.
CRef UpdateInput(const std::vector<double>& xyz, const std::vector<int>& islands,
                 const std::vector<int>& verts) {
  // Three parallel arrays: three numbers per record in xyz, one in each of the others. Lengths are
  // not checked here, which lets the bad-record test build mismatched inputs.
  CRef input = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  input->Add("xyz", NTZR::NewVal(xyz));
  input->Add("SubMeshID", NTZR::NewVal(islands));
  input->Add("SubVertID", NTZR::NewVal(verts));
  return input;
}

// Island 0: a 2 x 1 strip at the origin; island 1: a unit quad at x = 5.
// UVW starts equal to XYZ.
class MoveTaskTest : public ::testing::Test {
 protected:
  // Each patch is given as columns, rows and origin, with unit cells. The strip ends at x = 2 and
  // the quad starts at x = 5, so no two islands share a position and a lookup by XYZ finds one
  // vertex.
  void SetUp() override { BuildPatches(m_lib, {{2, 1, {0, 0, 0}}, {1, 1, {5, 0, 0}}}); }
  CMultiMeshUV& Mesh() { return m_lib.GetMesh(); }
  void SelectEdge(const CVector3& p, const CVector3& q) {
    // A failed assertion leaves this helper but not the calling test, which would go on without
    // the selection.
    const std::uint32_t e = NTZRTest::EdgeAt(Mesh(), p, q);
    ASSERT_NE(e, NTZR::kNoID);
    Mesh().GetEdge(e).SetProperty(CEdgeUV::PROPERTY_SELECTED);
  }
  // Looks the vertex up by its XYZ, so a test names it by its original place even after its UVW
  // has moved.
  CVector3 UVW(const CVector3& xyz) {
    return Mesh().GetVert(NTZRTest::VertAt(Mesh(), xyz)).GetUVW();
  }
  // The task the queue holds at its current position.
  CTaskMove& Current() {
    // A cast to a reference throws if the task is of another type, so callers need no null check.
    return dynamic_cast<CTaskMove&>(*m_lib.GetTask(static_cast<std::uint32_t>(0)));
  }
  // Drops the report; tests that need its contents call the library directly.
  CRef Update(const CRef& input) {
    CDataRepport report;
    return m_lib.Update(report, input);
  }

  CTessora m_lib;
};

// The edges meet at (1, 0, 0). Two edges with two ends each give four records, yet that vertex
// must end at 1 + 0.5 = 1.5 and not at 2, as it would if the shift were applied per record.
TEST_F(MoveTaskTest, SharedVertexOfTwoSelectedEdgesMovesOnceAndUndoRestoresIt) {
  SelectEdge({0, 0, 0}, {1, 0, 0});
  SelectEdge({1, 0, 0}, {1, 1, 0});
  const std::vector<CVector3> start = ReadUVWs(Mesh());
  RunTask(m_lib, new CTaskMove(Params("Edge", "Transform", Translation(0.5, 0.25))));

  EXPECT_EQ(UVW({1, 0, 0}), CVector3(1.5, 0.25, 0));
  EXPECT_EQ(UVW({0, 0, 0}), CVector3(0.5, 0.25, 0));
  EXPECT_EQ(UVW({1, 1, 0}), CVector3(1.5, 1.25, 0));
  EXPECT_EQ(UVW({2, 0, 0}), CVector3(2, 0, 0));
  EXPECT_EQ(Current().GetAfterRecords().size(), 4u);  // the shared vertex twice
  const std::vector<CVector3> moved = ReadUVWs(Mesh());

  // Repeated rounds with exact comparison would show any drift, or a shift added again on each
  // Redo.
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(NTZRTest::UndoLast(m_lib));
    EXPECT_EQ(ReadUVWs(Mesh()), start) << round;
    ASSERT_TRUE(NTZRTest::RedoNext(m_lib));
    EXPECT_EQ(ReadUVWs(Mesh()), moved) << round;
  }
}

TEST_F(MoveTaskTest, KeepsNoMeshCopiesAndReportsOnlyTheMovedIsland) {
  SelectEdge({5, 0, 0}, {6, 0, 0});
  CDataRepport report;
  m_lib.Do(CRef(new CTaskMove(Params("Edge", "Transform", Translation(0, 1)))), report);
  const CTaskMove& task = Current();
  EXPECT_EQ(task.GetBeforeSnapshot(), nullptr);
  EXPECT_EQ(task.GetAfterSnapshot(), nullptr);
  EXPECT_EQ(task.GetUVRecords(), nullptr);
  // The selected edge belongs to island 1, so island 0 must have no entry at all, not merely one
  // with its flag unset.
  ASSERT_NE(report.FindIsland(1), nullptr);
  EXPECT_TRUE(report.FindIsland(1)->UVsChanged);
  EXPECT_EQ(report.FindIsland(0), nullptr);
  EXPECT_NE(report.GetTaskFlags() & CTaskMove::UNDO_UVS, 0);
}

TEST_F(MoveTaskTest, IslandKindMovesTheSelectedIslandOrEveryVisibleOne) {
  Mesh().GetIsland(1).SetProperty(CSubMesh::PROPERTY_SELECTED);
  // Island selection still counts with UseIslandSelection false: island 1 is selected and goes
  // from 5 to 6, while island 0 stays.
  RunTask(m_lib, new CTaskMove(Params("Island", "Transform", Translation(1, 0), false)));
  EXPECT_EQ(UVW({0, 0, 0}), CVector3(0, 0, 0));
  EXPECT_EQ(UVW({5, 0, 0}), CVector3(6, 0, 0));

  Mesh().GetIsland(1).ClearProperty(CSubMesh::PROPERTY_SELECTED);
  // With no island selected, both move. The shift adds to the current UVW, so island 1 goes from 6
  // to 7 and island 0 from 0 to 1.
  RunTask(m_lib, new CTaskMove(Params("Island", "Transform", Translation(1, 0), false)));
  EXPECT_EQ(UVW({0, 0, 0}), CVector3(1, 0, 0));
  EXPECT_EQ(UVW({5, 0, 0}), CVector3(7, 0, 0));
}

// A named move takes the geometrical moves' road; Undo and Redo work the
// same.
TEST_F(MoveTaskTest, NamedMoveIsWrittenAndUndone) {
  // The selected U values are 1 and 2. CrushLeft brings both to the smaller, so (2, 1) becomes (1,
  // 1), V is kept, and (1, 0) is already in place.
  for (const CVector3& p : {CVector3(1, 0, 0), CVector3(2, 1, 0)}) {
    NTZR::CVertexUV& vertex = Mesh().GetVert(NTZRTest::VertAt(Mesh(), p));
    vertex.SetProperties(vertex.GetProperties() | NTZR::CVertexUV::PROPERTY_SELECTED);
  }
  const std::vector<CVector3> start = ReadUVWs(Mesh());
  RunTask(m_lib, new CTaskMove(Params("Vertex", "CrushLeft", Translation(0, 0))));
  EXPECT_EQ(UVW({2, 1, 0}), CVector3(1, 1, 0));
  EXPECT_EQ(UVW({1, 0, 0}), CVector3(1, 0, 0));
  ASSERT_TRUE(NTZRTest::UndoLast(m_lib));
  EXPECT_EQ(ReadUVWs(Mesh()), start);
  ASSERT_TRUE(NTZRTest::RedoNext(m_lib));
  EXPECT_EQ(UVW({2, 1, 0}), CVector3(1, 1, 0));
}

// Quad-grid straightening through the task: the selected quads of a
// sheared strip come out as a rectangle, long side horizontal.
TEST_F(MoveTaskTest, SelectedQuadsAreStraightenedAndUndone) {
  // Shears both islands: (2, 1) becomes (2.3, 0.6) and (5, 0) becomes (5, -1). The start positions
  // must therefore be read after this loop, not before.
  for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v) {
    NTZR::CVertexUV& vertex = Mesh().GetVert(v);
    const CVector3& p = vertex.GetXYZ();
    vertex.SetUVW(p.x + 0.3 * p.y, p.y - 0.2 * p.x, 0.0);
  }
  const CSubMesh& island = Mesh().GetIsland(0);
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    Mesh().GetIsland(0).GetTri(t).SetProperty(NTZR::CTriUV::PROPERTY_SELECTED);
  }
  const std::vector<CVector3> start = ReadUVWs(Mesh());
  const CVector3 unselected = UVW({5, 0, 0});
  RunTask(m_lib, new CTaskMove(Params("Triangle", "Horizontalize", Translation(0, 0))));
  // The strip's four outer corners in order around it: a to b is the long side, a to d the short
  // one.
  const CVector3 a = UVW({0, 0, 0}), b = UVW({2, 0, 0}), c = UVW({2, 1, 0}), d = UVW({0, 1, 0});
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(d.y, c.y, 1e-9);
  EXPECT_NEAR(a.x, d.x, 1e-9);
  EXPECT_NEAR(b.x, c.x, 1e-9);
  // Two unit quads side by side keep their 2 to 1 proportion. Absolute values leave the direction
  // of the sides open.
  EXPECT_NEAR(std::abs(b.x - a.x), 2.0 * std::abs(d.y - a.y), 1e-9);
  EXPECT_EQ(UVW({5, 0, 0}), unselected);  // island 1 not selected
  ASSERT_TRUE(NTZRTest::UndoLast(m_lib));
  EXPECT_EQ(ReadUVWs(Mesh()), start);
}

// The quad-grid records name the island by its index, with W 0 and weight 1.
TEST_F(MoveTaskTest, RectangularizeRecordsNameTheIsland) {
  // Island 1 is used first because an index of 0 could also come from a field left at its default.
  EXPECT_EQ(CTaskMove::Rectangularize(Mesh().GetIsland(1), {0}, "Parallelize")[0].SubMeshID, 1);
  const CSubMesh& island = Mesh().GetIsland(0);
  const NTZR::CVertexIOs records = CTaskMove::Rectangularize(island, {1, 0}, "Horizontalize");
  // The strip has 3 x 2 vertices, so the two that both quads share must not add further records.
  ASSERT_EQ(records.size(), 6u);
  for (const NTZR::CVertexIO& record : records) {
    EXPECT_EQ(record.SubMeshID, 0);
    EXPECT_LT(record.SubVertID, 6);
    EXPECT_EQ(record.weight, 1.0);
    EXPECT_EQ(record.xyz.z, 0.0);
    // A wide strip already in place stays where it is.
    const CVector3 was = island.GetVert(static_cast<std::uint32_t>(record.SubVertID)).GetUVW();
    EXPECT_NEAR(record.xyz.x, was.x, 1e-12);
    EXPECT_NEAR(record.xyz.y, was.y, 1e-12);
  }
}

// Bad Do input: the system's message, nothing moved, nothing filed.
TEST_F(MoveTaskTest, RejectedDoLeavesTheDocumentAndTheQueueAsTheyWere) {
  // A valid selection is in place, so the refusals below come from the parameters and not from
  // having nothing to move.
  SelectEdge({0, 0, 0}, {1, 0, 0});
  const std::vector<CVector3> start = ReadUVWs(Mesh());
  EXPECT_EQ(NTZRTest::CodeExMessage([&] {
              RunTask(m_lib, new CTaskMove(Params("Polygon", "Transform", Translation(1, 0))));
            }),
            "The Move operation is not implemented for that kind of primitive. Supported are "
            "Vertex/Edge/Tri/Island (but not Poly)");
  CMatrix3 notFinite = Translation(std::numeric_limits<double>::quiet_NaN(), 0);
  EXPECT_NE(NTZRTest::ThrownMessage(
                [&] { RunTask(m_lib, new CTaskMove(Params("Edge", "Transform", notFinite))); }),
            NTZRTest::kNoException);
  // The task has no grid size of its own: the grid modes are refused.
  const std::string gridMessage = NTZRTest::ThrownMessage(
      [&] { RunTask(m_lib, new CTaskMove(Params("Edge", "SnapToGrid", Translation(0, 0)))); });
  EXPECT_TRUE(gridMessage.starts_with("The grid size must be positive and finite")) << gridMessage;
  // Checked once after all three refusals: a change made by any of them would still show here, and
  // "none" means that no task was filed for Undo.
  EXPECT_EQ(ReadUVWs(Mesh()), start);
  EXPECT_EQ(m_lib.GetUndoTaskName(), "none");
}

TEST_F(MoveTaskTest, RedoReturnsToTheLastUpdateAndUndoToTheStart) {
  SelectEdge({0, 0, 0}, {1, 0, 0});
  const std::vector<CVector3> start = ReadUVWs(Mesh());
  RunTask(m_lib, new CTaskMove(Params("Edge", "Transform", Translation(0.5, 0))));
  const CSubMesh& island = Mesh().GetIsland(0);
  // Update records use the island's own vertex numbering, so the mesh-wide index has to be
  // converted first.
  const int a = static_cast<int>(island.GetVertSubID(NTZRTest::VertAt(Mesh(), {0, 0, 0})));
  const int far = static_cast<int>(island.GetVertSubID(NTZRTest::VertAt(Mesh(), {2, 1, 0})));
  // The user drags on: the first update moves a further, the second moves a
  // and also a vertex that Do did not touch.
  Update(UpdateInput({0.7, 0.1, 0}, {0}, {a}));
  // Update positions are absolute, not offsets: a lands at 0.9, not at 0.7 + 0.9.
  Update(UpdateInput({0.9, 0.2, 0, 3, 3, 0}, {0, 0}, {a, far}));
  EXPECT_EQ(UVW({0, 0, 0}), CVector3(0.9, 0.2, 0));
  EXPECT_EQ(UVW({2, 1, 0}), CVector3(3, 3, 0));
  const std::vector<CVector3> released = ReadUVWs(Mesh());
  {
    CDataRepport report;
    // Ends the drag with an empty input. Redo must afterwards give the last Update's (0.9, 0.2)
    // for a, not Do's (0.5, 0), and Undo must also bring back the far vertex, which Do never
    // recorded.
    m_lib.EndDo(report, CRef());
  }

  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(NTZRTest::UndoLast(m_lib));
    EXPECT_EQ(ReadUVWs(Mesh()), start) << round;
    ASSERT_TRUE(NTZRTest::RedoNext(m_lib));
    EXPECT_EQ(ReadUVWs(Mesh()), released) << round;
  }
}

// Each bad Update input throws before anything is written, and the task's
// way back and forth stays as it was.
TEST_F(MoveTaskTest, UpdateWithBadRecordsWritesNothing) {
  SelectEdge({0, 0, 0}, {1, 0, 0});
  const std::vector<CVector3> start = ReadUVWs(Mesh());
  RunTask(m_lib, new CTaskMove(Params("Edge", "Transform", Translation(0.5, 0))));
  const std::vector<CVector3> moved = ReadUVWs(Mesh());
  // The island's vertex indices run from 0 to verts0 - 1, so verts0 itself is the first one out of
  // range.
  const int verts0 = static_cast<int>(Mesh().GetIsland(0).GetVertsNB());
  const double nan = std::numeric_limits<double>::quiet_NaN();

  struct SCase {
    const char* Name;
    CRef Input;
  };
  // In the cases with a bad index or number, the first record is valid and the second is bad.
  // Checking each record just before writing it would already have moved a vertex, so all of them
  // must be checked first.
  const std::vector<SCase> cases = {
      {"island past the end", UpdateInput({0, 0, 0, 1, 1, 0}, {0, 2}, {0, 0})},
      {"negative island", UpdateInput({0, 0, 0, 1, 1, 0}, {0, -1}, {0, 0})},
      {"vertex past the end", UpdateInput({0, 0, 0, 1, 1, 0}, {0, 0}, {0, verts0})},
      {"negative vertex", UpdateInput({0, 0, 0, 1, 1, 0}, {0, 0}, {1, -1})},
      {"short xyz", UpdateInput({0, 0, 0, 1, 1}, {0, 0}, {0, 1})},
      {"short SubVertID", UpdateInput({0, 0, 0, 1, 1, 0}, {0, 0}, {0})},
      {"not finite", UpdateInput({0, 0, 0, nan, 1, 0}, {0, 0}, {0, 1})},
  };
  for (const SCase& c : cases) {
    EXPECT_NE(NTZRTest::ThrownMessage([&] { Update(c.Input); }), NTZRTest::kNoException) << c.Name;
    EXPECT_EQ(ReadUVWs(Mesh()), moved) << c.Name;
  }
  // A missing entry is the value tree's path error, equally before writing.
  CRef missing = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  // Holds neither xyz nor SubVertID.
  missing->Add("SubMeshID", NTZR::NewVal(std::vector<int>{0}));
  EXPECT_NE(NTZRTest::ThrownMessage([&] { Update(missing); }), NTZRTest::kNoException);
  EXPECT_EQ(ReadUVWs(Mesh()), moved);

  // The refused updates must not have touched the stored positions either: Undo still reaches the
  // start and Redo the result of Do.
  ASSERT_TRUE(NTZRTest::UndoLast(m_lib));
  EXPECT_EQ(ReadUVWs(Mesh()), start);
  ASSERT_TRUE(NTZRTest::RedoNext(m_lib));
  EXPECT_EQ(ReadUVWs(Mesh()), moved);
}

}  // namespace
