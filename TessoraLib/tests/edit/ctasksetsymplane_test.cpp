/*
 * Runs the symmetry-plane task through an engine and checks two results: the document's stored
 * SymPlane value and the side bits left on the vertices. The task gets a held plane and a second
 * argument. With 1 the plane comes from the selected edges, so edges must be selected before the
 * run; with 0 the held plane goes in unchanged. The tests also cover undo and redo, too few edges,
 * and planes that are refused with an exception.
 */
#include "edit/ctasksetsymplane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/editdocuments.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "testsupport/thrownmessage.h"
#include "value/csymplane.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CSymPlane;
using NTZR::CTaskSetSymPlane;
using NTZR::CTessora;
using NTZR::CVector3;
using NTZR::CVertexUV;
using NTZRTest::RunTask;

constexpr std::uint32_t kSideBits = CVertexUV::PROPERTY_SYM_POSITIVE |
                                    CVertexUV::PROPERTY_SYM_NEGATIVE |
                                    CVertexUV::PROPERTY_SYM_ON_PLANE;

// Vertices by side bit: positive, negative, on the plane.
std::vector<std::uint32_t> CountSides(const CMultiMeshUV& mesh) {
  // The three tests are independent, so a vertex that carried two side bits would count in two
  // slots; a vertex with none counts nowhere.
  std::vector<std::uint32_t> counts(3, 0);
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const std::uint32_t flags = mesh.GetVert(v).GetProperties();
    if (flags & CVertexUV::PROPERTY_SYM_POSITIVE) ++counts[0];
    if (flags & CVertexUV::PROPERTY_SYM_NEGATIVE) ++counts[1];
    if (flags & CVertexUV::PROPERTY_SYM_ON_PLANE) ++counts[2];
  }
  return counts;
}

// The first two live edges, by id, whose ends both satisfy onPlane.
std::vector<std::uint32_t> EdgesWhere(const CMultiMeshUV& mesh, bool (*onPlane)(const CVector3&),
                                      std::size_t count) {
  // Ids are scanned upwards, so the result is sorted and its first entry is the lowest matching
  // id. It can hold fewer than count entries, so a caller has to check the size before indexing.
  std::vector<std::uint32_t> edges;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB() && edges.size() < count; ++e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    // A slot whose stored id differs from its index is not a live edge, and its vertex ids must
    // not be followed.
    if (edge.GetID() != e) continue;
    if (onPlane(mesh.GetVert(edge.GetVertID(0)).GetXYZ()) &&
        onPlane(mesh.GetVert(edge.GetVertID(1)).GetXYZ())) {
      edges.push_back(e);
    }
  }
  return edges;
}

TEST(CTaskSetSymPlane, TwoEdgesInTheMidPlaneOfSuzanneGiveItsPlaneAndUndoRedoTheFlags) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(4);
  NTZRTest::BuildDocument(lib, "suzanne_uv.obj");
  CMultiMeshUV& mesh = lib.GetMesh();
  // The comparison with 0.0 is exact, so only edges whose two ends are stored precisely on the mid
  // plane qualify.
  const std::vector<std::uint32_t> edges = EdgesWhere(
      mesh, [](const CVector3& p) { return p.x == 0.0; }, 2);
  ASSERT_EQ(edges.size(), 2u);
  for (const std::uint32_t e : edges) mesh.GetEdge(e).SetProperty(CEdgeUV::PROPERTY_SELECTED);
  // Cloned so that the comparison after undo has its own value and does not look at the one the
  // task replaces.
  const NTZR::CRef planeBefore(mesh.Get("SymPlane")->Clone());
  const NTZRTest::SFlagWords flagsBefore = NTZRTest::ReadFlagWords(mesh);

  RunTask(lib, new CTaskSetSymPlane(CSymPlane(true, 0.001), 1));
  const CVector3 normal = mesh.GetVector3dByPath("SymPlane.Normal");
  // The sign is left open because (1, 0, 0) and (-1, 0, 0) describe the same plane; only the
  // direction of the axis matters.
  EXPECT_NEAR(std::fabs(normal.x), 1.0, 1e-12);
  EXPECT_NEAR(normal.y, 0.0, 1e-12);
  EXPECT_NEAR(normal.z, 0.0, 1e-12);
  // The Point is the first end of the selected edge with the lowest id, which is edges[0] because
  // EdgesWhere collects in id order.
  EXPECT_EQ(mesh.GetVector3dByPath("SymPlane.Point"),
            mesh.GetVert(mesh.GetEdge(edges[0]).GetVertID(0)).GetXYZ());
  EXPECT_TRUE(mesh.GetBoolByPath("SymPlane.Enabled"));
  // Suzanne is a mirror image of herself: both sides and the seam are marked.
  const std::vector<std::uint32_t> sides = CountSides(mesh);
  EXPECT_GT(sides[0], 100u);
  EXPECT_GT(sides[1], 100u);
  EXPECT_GT(sides[2], 10u);
  const NTZRTest::SFlagWords flagsAfter = NTZRTest::ReadFlagWords(lib.GetMesh());

  ASSERT_TRUE(NTZRTest::UndoLast(lib));
  // The stars compare the values; the two references point at different objects.
  EXPECT_TRUE(*lib.GetMesh().Get("SymPlane") == *planeBefore);
  EXPECT_EQ(NTZRTest::ReadFlagWords(lib.GetMesh()), flagsBefore);
  // No vertex had a side bit before the task ran, so undo must bring all three counts back to
  // zero.
  EXPECT_EQ(CountSides(lib.GetMesh()), std::vector<std::uint32_t>(3, 0));

  ASSERT_TRUE(NTZRTest::RedoNext(lib));
  EXPECT_EQ(lib.GetMesh().GetVector3dByPath("SymPlane.Normal"), normal);
  EXPECT_EQ(NTZRTest::ReadFlagWords(lib.GetMesh()), flagsAfter);
}

TEST(CTaskSetSymPlane, ParallelEdgesGiveTheXNormalAndFewerThanTwoChangeNothing) {
  CTessora lib;
  NTZRTest::BuildPatches(lib, {{2, 1, {-1, 0, 0}}});
  CMultiMeshUV& mesh = lib.GetMesh();
  const NTZR::CRef planeBefore(mesh.Get("SymPlane")->Clone());
  // The held normal points along z on purpose: an x normal in the document later can then only
  // have come from the task, not from this plane.
  CSymPlane plane(true, 0.001);
  plane.GetVector3dRefByPath("Normal") = CVector3(0, 0, 1);

  mesh.GetEdge(NTZRTest::EdgeAt(mesh, {-1, 0, 0}, {-1, 1, 0}))
      .SetProperty(CEdgeUV::PROPERTY_SELECTED);
  // One selected edge is too few for mode 1: the stored plane stays, yet the run still gets its
  // undo entry.
  RunTask(lib, new CTaskSetSymPlane(plane, 1));
  EXPECT_TRUE(*mesh.Get("SymPlane") == *planeBefore);
  EXPECT_EQ(lib.GetUndoTaskName(), "SetSymPlane");

  // Adds to the first selection, so two edges are now selected, at x = -1 and x = 1, both running
  // along y. Parallel directions have a zero cross product and so fix no normal by themselves; the
  // expected answer is (1, 0, 0).
  mesh.GetEdge(NTZRTest::EdgeAt(mesh, {1, 0, 0}, {1, 1, 0}))
      .SetProperty(CEdgeUV::PROPERTY_SELECTED);
  RunTask(lib, new CTaskSetSymPlane(plane, 1));
  EXPECT_EQ(mesh.GetVector3dByPath("SymPlane.Normal"), CVector3(1, 0, 0));
  const std::uint32_t first = std::min(NTZRTest::EdgeAt(mesh, {-1, 0, 0}, {-1, 1, 0}),
                                       NTZRTest::EdgeAt(mesh, {1, 0, 0}, {1, 1, 0}));
  EXPECT_EQ(mesh.GetVector3dByPath("SymPlane.Point"),
            mesh.GetVert(mesh.GetEdge(first).GetVertID(0)).GetXYZ());

  // The held plane goes in as it is: every vertex of the strip on it.
  RunTask(lib, new CTaskSetSymPlane(plane, 0));
  // A strip of 2 by 1 cells has 3 * 2 = 6 vertices, all at z = 0, and the held normal is (0, 0,
  // 1). The two edges are still selected but have no say in mode 0.
  EXPECT_EQ(CountSides(mesh)[2], 6u);
  EXPECT_TRUE(*mesh.Get("SymPlane") == plane);
}

TEST(CTaskSetSymPlane, RefusesAPlaneThatCannotPairVerticesAndLeavesTheDocument) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // An empty message stands for the threshold cases, which are checked against the shared prefix
  // badThreshold because the refused number follows it in the text.
  struct SCase {
    const char* name;
    double threshold;
    CVector3 point;
    CVector3 normal;
    const char* message;
  };
  const std::string badThreshold =
      "SetSymPlane: the Threshold must be a finite number of 0 or more, not ";
  const SCase cases[] = {
      {"negative threshold", -1.0, {0, 0, 0}, {1, 0, 0}, ""},
      {"NaN threshold", nan, {0, 0, 0}, {1, 0, 0}, ""},
      {"infinite threshold", inf, {0, 0, 0}, {1, 0, 0}, ""},
      {"NaN point",
       0.01,
       {nan, 0, 0},
       {1, 0, 0},
       "SetSymPlane: the Point must have finite coordinates"},
      {"infinite normal",
       0.01,
       {0, 0, 0},
       {0, inf, 0},
       "SetSymPlane: the Normal must have finite coordinates"},
  };
  // Each case gets a fresh engine, so an undo name of "none" shows that this very run filed
  // nothing.
  for (const SCase& c : cases) {
    CTessora lib;
    NTZRTest::BuildPatches(lib, {{2, 1, {-1, 0, 0}}});
    const NTZR::CRef planeBefore(lib.GetMesh().Get("SymPlane")->Clone());
    CSymPlane plane(true, c.threshold);
    plane.GetVector3dRefByPath("Point") = c.point;
    plane.GetVector3dRefByPath("Normal") = c.normal;
    const std::string message =
        NTZRTest::ThrownMessage([&] { RunTask(lib, new CTaskSetSymPlane(plane, 0)); });
    if (*c.message == '\0') {
      // Searching backwards from position 0 can only match at the start, so this is a starts-with
      // test.
      EXPECT_EQ(message.rfind(badThreshold, 0), 0u) << c.name << ": " << message;
    } else {
      EXPECT_EQ(message, c.message) << c.name;
    }
    EXPECT_TRUE(*lib.GetMesh().Get("SymPlane") == *planeBefore) << c.name;
    EXPECT_EQ(lib.GetUndoTaskName(), "none") << c.name;
  }
  // A zero normal is symmetry off, not an error.
  CTessora lib;
  NTZRTest::BuildPatches(lib, {{2, 1, {-1, 0, 0}}});
  CSymPlane off(true, 0.01);
  off.GetVector3dRefByPath("Normal") = CVector3(0, 0, 0);
  RunTask(lib, new CTaskSetSymPlane(off, 0));
  // With a zero normal every vertex would have distance 0 and could pass for lying on the plane;
  // the expected counts of 0, 0, 0 rule that out.
  EXPECT_EQ(CountSides(lib.GetMesh()), std::vector<std::uint32_t>(3, 0));
}

}  // namespace
