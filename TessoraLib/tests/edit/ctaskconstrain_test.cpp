/*
 * Runs the constrain task on a small mesh of three islands and checks the "Pin" arrays, the edge
 * constraint flags and the undo history it leaves. Each test builds its own CTessora, sets
 * selection flags or map values directly on the mesh, runs tasks through RunTask and compares the
 * result with hand-built arrays or with flag words read before the run. The order matters:
 * selection has to be in place before the run that uses it, and a flag snapshot has to be taken
 * after the selection is set, so that undo is also held to restoring it.
 */
#include "edit/ctaskconstrain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "testsupport/editdocuments.h"
#include "testsupport/thrownmessage.h"
#include "value/cval.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CTaskConstrain;
using NTZR::CTessora;
using NTZR::CVector3;
using NTZR::CVertexUV;
using NTZRTest::BuildPatches;
using NTZRTest::RunTask;

// PrimType names the kind of element the task works on and Mode the action. Neither is checked
// here, which lets the refusal test pass a misspelled mode through to the task.
CRef Params(const std::string& primType, const std::string& mode) {
  CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("PrimType", NTZR::NewVal(primType));
  params->Add("Mode", NTZR::NewVal(mode));
  return params;
}

// Three separate unit quads along x (islands 0, 1, 2), the third one a 2 x 1
// strip.
void BuildThreeIslands(CTessora& lib) {
  // The patches leave gaps along x (0 to 1, 3 to 4, 6 to 8), so no vertex is shared. The islands
  // have 4, 4 and 6 vertices, which are the array lengths the tests expect.
  BuildPatches(lib, {{1, 1, {0, 0, 0}}, {1, 1, {3, 0, 0}}, {2, 1, {6, 0, 0}}});
}

void SelectVert(CMultiMeshUV& mesh, std::uint32_t v) {
  // The flag is joined to the current word, so properties already set on the vertex are written
  // back with it.
  CVertexUV& vertex = mesh.GetVert(v);
  vertex.SetProperties(vertex.GetProperties() | CVertexUV::PROPERTY_SELECTED);
}

std::vector<double> PinOf(const CMultiMeshUV& mesh, std::uint32_t island) {
  return mesh.GetIsland(island).GetDoublesByPath("Pin");
}

// The expected "Pin" array of an island: 1.0 at the listed global vertices.
std::vector<double> PinsAt(const CMultiMeshUV& mesh, std::uint32_t island,
                           const std::vector<std::uint32_t>& pinned) {
  const CSubMesh& sub = mesh.GetIsland(island);
  std::vector<double> pins(sub.GetVertsNB(), 0.0);
  // A "Pin" array follows the island's own vertex numbering, so a global id must go through
  // GetVertSubID first. Each listed vertex therefore has to belong to this island.
  for (const std::uint32_t v : pinned) pins[sub.GetVertSubID(v)] = 1.0;
  return pins;
}

TEST(CTaskConstrain, PinsSelectedVerticesOfTwoIslandsAndUndoPutsEverythingBack) {
  CTessora lib;
  BuildThreeIslands(lib);
  CMultiMeshUV& mesh = lib.GetMesh();
  const std::uint32_t a = NTZRTest::VertAt(mesh, {1, 1, 0});
  const std::uint32_t b = NTZRTest::VertAt(mesh, {3, 0, 0});
  SelectVert(mesh, a);
  SelectVert(mesh, b);
  const NTZRTest::SFlagWords flagsBefore = NTZRTest::ReadFlagWords(mesh);

  RunTask(lib, new CTaskConstrain(Params("Vertex", "Pin")));
  EXPECT_EQ(PinOf(mesh, 0), PinsAt(mesh, 0, {a}));
  EXPECT_EQ(PinOf(mesh, 1), PinsAt(mesh, 1, {b}));
  // An island with nothing selected still ends with its (free) array.
  EXPECT_EQ(PinOf(mesh, 2), std::vector<double>(6, 0.0));
  EXPECT_FALSE(mesh.GetVert(a).GetProperties() & CVertexUV::PROPERTY_SELECTED);
  EXPECT_FALSE(mesh.GetVert(b).GetProperties() & CVertexUV::PROPERTY_SELECTED);
  EXPECT_EQ(lib.GetUndoTaskName(), "Constrain");

  ASSERT_TRUE(NTZRTest::UndoLast(lib));
  // The islands had no "Pin" before the run, so undo must remove the key, not leave an array of
  // zeros.
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_FALSE(mesh.GetIsland(i).Exists("Pin")) << i;
  EXPECT_EQ(NTZRTest::ReadFlagWords(mesh), flagsBefore);

  ASSERT_TRUE(NTZRTest::RedoNext(lib));
  EXPECT_EQ(PinOf(mesh, 0), PinsAt(mesh, 0, {a}));
  EXPECT_EQ(PinOf(mesh, 2), std::vector<double>(6, 0.0));
}

TEST(CTaskConstrain, PinnedEdgeEndsBecomeOneOverPaintedValuesAndUnPinKeepsTheArray) {
  CTessora lib;
  BuildThreeIslands(lib);
  CMultiMeshUV& mesh = lib.GetMesh();
  // A painted, mesh-based map: 0.5 everywhere.
  mesh.GetNodeForWrite("Maps.Pin")
      ->Add("Data", NTZR::NewVal(std::vector<double>(mesh.GetVertsNB(), 0.5)));
  const std::uint32_t p = NTZRTest::VertAt(mesh, {0, 0, 0});
  const std::uint32_t q = NTZRTest::VertAt(mesh, {1, 0, 0});
  mesh.GetEdge(NTZRTest::EdgeAt(mesh, {0, 0, 0}, {1, 0, 0}))
      .SetProperty(CEdgeUV::PROPERTY_SELECTED);

  RunTask(lib, new CTaskConstrain(Params("Edge", "Pin")));
  const CSubMesh& island = mesh.GetIsland(0);
  // Starting from 0.5 shows that pinning an edge writes 1.0 at its two ends only and fills the
  // rest of the island's array from the mesh-wide map.
  std::vector<double> expected(4, 0.5);
  expected[island.GetVertSubID(p)] = 1.0;
  expected[island.GetVertSubID(q)] = 1.0;
  EXPECT_EQ(PinOf(mesh, 0), expected);
  EXPECT_EQ(PinOf(mesh, 1), std::vector<double>(4, 0.5));

  // Only p is selected, so q keeps 1.0 and the other two vertices keep 0.5. UnPin writes 0.0 at p;
  // it does not bring back the painted 0.5.
  SelectVert(mesh, p);
  RunTask(lib, new CTaskConstrain(Params("Vertex", "UnPin")));
  expected[island.GetVertSubID(p)] = 0.0;
  EXPECT_EQ(PinOf(mesh, 0), expected);

  // Two tasks have run, so it takes two undos to get back to the state before the first.
  ASSERT_TRUE(NTZRTest::UndoLast(lib));
  ASSERT_TRUE(NTZRTest::UndoLast(lib));
  // The painted values come back island by island.
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(PinOf(mesh, i), std::vector<double>(mesh.GetIsland(i).GetVertsNB(), 0.5)) << i;
  }
}

TEST(CTaskConstrain, IslandKindPinsWholeSelectedIslandsAndUnPinAllRemovesTheirMaps) {
  CTessora lib;
  BuildThreeIslands(lib);
  CMultiMeshUV& mesh = lib.GetMesh();
  mesh.GetIsland(2).SetProperty(CSubMesh::PROPERTY_SELECTED);

  RunTask(lib, new CTaskConstrain(Params("Island", "Pin")));
  EXPECT_EQ(PinOf(mesh, 2), std::vector<double>(6, 1.0));
  // Unlike the vertex kind, which gives an unselected island an array of zeros, the island kind
  // adds no key to it.
  EXPECT_FALSE(mesh.GetIsland(0).Exists("Pin"));

  // Island 0 is not selected and gets a map by hand, to show that the island kind spares it.
  // Island 2 is not selected again, so the next run relies on its selection having outlasted the
  // pin run.
  mesh.GetIsland(0).Add("Pin", NTZR::NewVal(std::vector<double>(4, 1.0)));
  RunTask(lib, new CTaskConstrain(Params("Island", "UnPinAll")));
  EXPECT_FALSE(mesh.GetIsland(2).Exists("Pin"));
  EXPECT_TRUE(mesh.GetIsland(0).Exists("Pin"));
  // Any other kind unpins every visible island.
  RunTask(lib, new CTaskConstrain(Params("Vertex", "UnPinAll")));
  EXPECT_FALSE(mesh.GetIsland(0).Exists("Pin"));
}

TEST(CTaskConstrain, EdgeConstraintsReplaceEachOtherAndDeselect) {
  CTessora lib;
  BuildThreeIslands(lib);
  CMultiMeshUV& mesh = lib.GetMesh();
  CEdgeUV& edge = mesh.GetEdge(NTZRTest::EdgeAt(mesh, {0, 0, 0}, {1, 0, 0}));
  // The edge starts with the V constraint, so EdgeH has to clear one flag as well as set the
  // other, and undo has to bring back both V and the selection.
  edge.SetProperty(CEdgeUV::PROPERTY_CONSTRAINED_V | CEdgeUV::PROPERTY_SELECTED);
  const NTZRTest::SFlagWords before = NTZRTest::ReadFlagWords(mesh);

  RunTask(lib, new CTaskConstrain(Params("Edge", "EdgeH")));
  EXPECT_TRUE(edge.HasProperty(CEdgeUV::PROPERTY_CONSTRAINED_H));
  EXPECT_FALSE(edge.GetProperties() &
               (CEdgeUV::PROPERTY_CONSTRAINED_V | CEdgeUV::PROPERTY_SELECTED));
  ASSERT_TRUE(NTZRTest::UndoLast(lib));
  EXPECT_EQ(NTZRTest::ReadFlagWords(mesh), before);

  // No island selected: every edge of every visible island.
  RunTask(lib, new CTaskConstrain(Params("Island", "EdgeV")));
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    // Entries whose id differs from their index are passed over here. The loop after
    // UnConstrainAllEdges has no such skip and expects V to be off in every entry.
    if (mesh.GetEdge(e).GetID() != e) continue;
    // Masking with both constraint bits and comparing with V alone checks in one step that V is
    // set and H is clear.
    EXPECT_EQ(mesh.GetEdge(e).GetProperties() &
                  (CEdgeUV::PROPERTY_CONSTRAINED_H | CEdgeUV::PROPERTY_CONSTRAINED_V),
              CEdgeUV::PROPERTY_CONSTRAINED_V)
        << e;
  }
  RunTask(lib, new CTaskConstrain(Params("Island", "UnConstrainAllEdges")));
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    EXPECT_FALSE(mesh.GetEdge(e).GetProperties() & CEdgeUV::PROPERTY_CONSTRAINED_V) << e;
  }
}

TEST(CTaskConstrain, RefusesKindsAndModesItCannotTakeAndFilesNothing) {
  struct SCase {
    const char* kind;
    const char* mode;
    const char* message;
  };
  // An edge mode given vertices fails with the same pinUnPin text as a pin given polygons, so the
  // message alone does not tell which mode was asked for.
  const SCase cases[] = {
      {"Vertex", "EdgeH", "Unsupported primType for pinUnPin method"},
      {"Polygon", "Pin", "Unsupported primType for pinUnPin method"},
      {"Vertex", "Pinn", "Unknown Constrain Mode: Pinn"},
  };
  for (const SCase& c : cases) {
    // A fresh document for each case keeps one refusal from influencing the undo name or flags
    // seen by the next.
    CTessora lib;
    BuildThreeIslands(lib);
    CMultiMeshUV& mesh = lib.GetMesh();
    // With a vertex selected there is a flag to lose, so unchanged flag words show that the
    // refused task left the selection alone.
    SelectVert(mesh, 0);
    const NTZRTest::SFlagWords before = NTZRTest::ReadFlagWords(mesh);
    EXPECT_EQ(
        NTZRTest::ThrownMessage([&] { RunTask(lib, new CTaskConstrain(Params(c.kind, c.mode))); }),
        c.message)
        << c.kind << " " << c.mode;
    EXPECT_EQ(NTZRTest::ReadFlagWords(mesh), before) << c.mode;
    EXPECT_EQ(lib.GetUndoTaskName(), "none") << c.mode;
  }
  // The documented no-op is accepted.
  CTessora lib;
  BuildThreeIslands(lib);
  RunTask(lib, new CTaskConstrain(Params("Edge", "AutoEdgeHV")));
  // The mode is still filed as an undo step, whereas the refused cases above leave the name at
  // "none".
  EXPECT_EQ(lib.GetUndoTaskName(), "Constrain");
}

}  // namespace
