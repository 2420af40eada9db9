/*
 * Runs the hide, show and isolate task on a document of three small islands and checks which
 * visible and selected flags it changes. For a parameterised case, the case prepares the mesh and
 * returns the task's parameters, then the shared test body snapshots the flag words, runs the
 * task, lets the case inspect the mesh, undoes and compares with the snapshot. Vertices, edges and
 * polygons are found by position, so the expectations do not depend on how the mesh numbers them.
 * A separate test passes lists whose second ID is invalid and expects an error, unchanged flags
 * and nothing to undo.
 */
#include "edit/ctaskhide.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/editdocuments.h"
#include "testsupport/thrownmessage.h"
#include "value/cval.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CTaskHide;
using NTZR::CTessora;
using NTZR::CTriUV;
using NTZR::CVector3;
using NTZR::CVertexUV;
using NTZRTest::EdgeAt;
using NTZRTest::RunTask;
using NTZRTest::VertAt;

// These bits apply to the property words of vertices, edges and triangles. Islands are tested
// through the named constants of CSubMesh instead.
constexpr std::uint32_t kVisible = 0x1;
constexpr std::uint32_t kSelected = 0x2;

// Island 0: two quads side by side, (0,0)-(1,1) and (1,0)-(2,1); islands 1
// and 2: one quad each, further along x.
void BuildFixture(CTessora& lib) {
  NTZRTest::BuildPatches(lib, {{2, 1, {0, 0, 0}}, {1, 1, {4, 0, 0}}, {1, 1, {7, 0, 0}}});
}

// Returns the triangles whose polygon has both given corners. Diagonal corners make the choice
// unique: (1,1,0) belongs to both quads of island 0, but together with (0,0,0) it leaves just the
// left one. The IDs come back in ascending order, so element 0 is the same triangle when a case
// asks once before the task and again after it.
std::vector<std::uint32_t> TrisOfPolygonAt(const CMultiMeshUV& mesh, const CVector3& corner,
                                           const CVector3& opposite) {
  std::vector<std::uint32_t> tris;
  const std::uint32_t a = VertAt(mesh, corner);
  const std::uint32_t b = VertAt(mesh, opposite);
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    const CTriUV& tri = mesh.GetTri(t);
    std::unordered_set<std::uint32_t> polyVerts;
    const NTZR::CPolyUV& poly = mesh.GetPoly(tri.GetPolyID());
    // The test is made on the corners of the whole polygon, not of the triangle, because one
    // triangle of a quad may lack one of the two diagonal corners.
    for (std::uint32_t k = 0; k < poly.GetEdgesNB(); ++k) polyVerts.insert(poly.GetVertID(k));
    if (polyVerts.count(a) != 0 && polyVerts.count(b) != 0) tris.push_back(t);
  }
  return tris;
}

bool VertHas(const CMultiMeshUV& mesh, const CVector3& p, std::uint32_t bits) {
  // All requested bits must be set. With a mask of several bits, a false result therefore means
  // that at least one is missing, not that none is set.
  return (mesh.GetVert(VertAt(mesh, p)).GetProperties() & bits) == bits;
}

bool EdgeHas(const CMultiMeshUV& mesh, const CVector3& p, const CVector3& q, std::uint32_t bits) {
  return mesh.GetEdge(EdgeAt(mesh, p, q)).HasProperty(bits);
}

// Gives the vertices, edges and triangles a common starting state. Island flags are left alone, so
// the islands stay as the fixture built them.
void SetAllFlags(CMultiMeshUV& mesh, std::uint32_t set, std::uint32_t clear) {
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    CVertexUV& vertex = mesh.GetVert(v);
    // Setting comes before clearing, so a bit passed in both masks ends up cleared. The edge and
    // triangle loops keep the same order.
    vertex.SetProperties((vertex.GetProperties() | set) & ~clear);
  }
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    mesh.GetEdge(e).SetProperty(set);
    mesh.GetEdge(e).ClearProperty(clear);
  }
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    mesh.GetTri(t).SetProperty(set);
    mesh.GetTri(t).ClearProperty(clear);
  }
}

// One row of the parameterised test. The name becomes part of the gtest test name, so it must be
// unique and made of letters, digits or underscores. The prepare step may change the mesh, and
// those changes belong to the state that undo has to bring back.
struct SHideCase {
  std::string name;
  std::function<CRef(CMultiMeshUV&)> prepare;  // returns the parameters
  std::function<void(const CMultiMeshUV&)> check;
};

// Switches are added as true and the others are left out entirely, so the task sees a missing key
// rather than a false one. Callers add UseList themselves when a case needs it.
CRef Params(const std::string& primType, const std::vector<std::string>& switches) {
  CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("PrimType", NTZR::NewVal(primType));
  for (const std::string& key : switches) params->Add(key, NTZR::NewVal(true));
  return params;
}

std::vector<SHideCase> HideCases() {
  return {
      {"HideIslandAloneHidesEveryIsland", [](CMultiMeshUV&) { return Params("Island", {"Hide"}); },
       [](const CMultiMeshUV& mesh) {
         for (std::uint32_t i = 0; i < 3; ++i) {
           EXPECT_FALSE(mesh.GetIsland(i).HasProperty(CSubMesh::PROPERTY_VISIBLE)) << i;
         }
         // Element flags are not the island kind's business.
         EXPECT_TRUE(VertHas(mesh, {0, 0, 0}, kVisible));
       }},
      {"IsolateSelectedIslandsShowsExactlyThem",
       [](CMultiMeshUV& mesh) {
         // The three islands cover the three outcomes: island 0 is selected and already visible
         // and must stay so, island 2 is selected but hidden and must appear, and island 1 is
         // unselected and must vanish.
         mesh.GetIsland(0).SetProperty(CSubMesh::PROPERTY_SELECTED);
         mesh.GetIsland(2).SetProperty(CSubMesh::PROPERTY_SELECTED);
         mesh.GetIsland(2).ClearProperty(CSubMesh::PROPERTY_VISIBLE);
         return Params("Island", {"Isolate", "UseSelection"});
       },
       [](const CMultiMeshUV& mesh) {
         EXPECT_TRUE(mesh.GetIsland(0).HasProperty(CSubMesh::PROPERTY_VISIBLE));
         EXPECT_FALSE(mesh.GetIsland(1).HasProperty(CSubMesh::PROPERTY_VISIBLE));
         EXPECT_TRUE(mesh.GetIsland(2).HasProperty(CSubMesh::PROPERTY_VISIBLE));
       }},
      {"ShowAndDeselectListedTrianglesWidenToWholePolygons",
       [](CMultiMeshUV& mesh) {
         // Starting with everything hidden and selected makes both switches observable: Show has a
         // bit to set and Deselect has a bit to clear.
         SetAllFlags(mesh, kSelected, kVisible);
         CRef params = Params("Triangle", {"Show", "Deselect"});
         // One triangle of the left quad is listed, although the check expects both triangles of
         // that quad to change.
         const std::uint32_t t = TrisOfPolygonAt(mesh, {0, 0, 0}, {1, 1, 0})[0];
         params->Add("UseList", NTZR::NewVal(std::vector<int>{static_cast<int>(t)}));
         return params;
       },
       [](const CMultiMeshUV& mesh) {
         const std::vector<std::uint32_t> tris = TrisOfPolygonAt(mesh, {0, 0, 0}, {1, 1, 0});
         ASSERT_EQ(tris.size(), 2u);
         for (const std::uint32_t t : tris) {
           // Masking with both bits and comparing with the visible bit alone checks two things at
           // once: the triangle was shown and its selection was removed.
           EXPECT_EQ(mesh.GetTri(t).GetProperties() & (kVisible | kSelected), kVisible) << t;
         }
         // The listed triangle's corners lose their selection; the corner
         // only the other triangle of the quad has keeps it.
         const CTriUV& listed = mesh.GetTri(tris[0]);
         // Two triangles of a quad have 3 + 3 corners over 4 vertices, so they share 2. Exactly
         // one corner of the other triangle is missing from this set, and that one must be visible
         // yet still selected.
         std::unordered_set<std::uint32_t> corners;
         for (std::uint32_t k = 0; k < 3; ++k) {
           corners.insert(listed.GetVertID(k));
           EXPECT_EQ(mesh.GetVert(listed.GetVertID(k)).GetProperties() & (kVisible | kSelected),
                     kVisible);
         }
         const CTriUV& other = mesh.GetTri(tris[1]);
         for (std::uint32_t k = 0; k < 3; ++k) {
           const std::uint32_t v = other.GetVertID(k);
           if (corners.count(v) == 0) {
             EXPECT_EQ(mesh.GetVert(v).GetProperties() & (kVisible | kSelected),
                       kVisible | kSelected);
           }
         }
         // The other quad stays hidden.
         for (const std::uint32_t t : TrisOfPolygonAt(mesh, {2, 0, 0}, {1, 1, 0})) {
           EXPECT_FALSE(mesh.GetTri(t).HasProperty(kVisible)) << t;
         }
         // This vertex belongs to the right quad alone. The shared corners (1,0,0) and (1,1,0)
         // could not serve here, because showing the left quad makes them visible.
         EXPECT_FALSE(VertHas(mesh, {2, 0, 0}, kVisible));
       }},
      {"HidingAVertexHidesItsPolygonsAndWhatOnlyTheyTouch",
       [](CMultiMeshUV& mesh) {
         CRef params = Params("Vertex", {"Hide"});
         params->Add("UseList",
                     NTZR::NewVal(std::vector<int>{static_cast<int>(VertAt(mesh, {0, 0, 0}))}));
         return params;
       },
       [](const CMultiMeshUV& mesh) {
         for (const std::uint32_t t : TrisOfPolygonAt(mesh, {0, 0, 0}, {1, 1, 0})) {
           EXPECT_FALSE(mesh.GetTri(t).HasProperty(kVisible)) << t;
         }
         // The corners (0,0,0) and (0,1,0) touch just the hidden left quad and disappear with it.
         // Vertex (1,0,0) and the edge from it to (1,1,0) also border the right quad, which is
         // still shown, so they must stay visible.
         EXPECT_FALSE(VertHas(mesh, {0, 0, 0}, kVisible));
         EXPECT_FALSE(VertHas(mesh, {0, 1, 0}, kVisible));
         EXPECT_TRUE(VertHas(mesh, {1, 0, 0}, kVisible));
         EXPECT_FALSE(EdgeHas(mesh, {0, 0, 0}, {1, 0, 0}, kVisible));
         EXPECT_TRUE(EdgeHas(mesh, {1, 0, 0}, {1, 1, 0}, kVisible));
         EXPECT_TRUE(EdgeHas(mesh, {1, 0, 0}, {2, 0, 0}, kVisible));
       }},
      {"IsolatePolygonNamesNothingAndHidesEverything",
       [](CMultiMeshUV&) { return Params("Polygon", {"Isolate"}); },
       [](const CMultiMeshUV& mesh) {
         // Neither UseSelection nor UseList was given, so the set to keep is empty and isolating
         // it hides the vertices, edges and triangles of the whole mesh.
         for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
           EXPECT_FALSE(mesh.GetVert(v).GetProperties() & kVisible) << v;
         }
         for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
           EXPECT_FALSE(mesh.GetEdge(e).HasProperty(kVisible)) << e;
         }
         for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
           EXPECT_FALSE(mesh.GetTri(t).HasProperty(kVisible)) << t;
         }
       }},
      {"ASelectedHiddenEdgeIsNotNamed",
       [](CMultiMeshUV& mesh) {
         // The empty set mask leaves the selection bits untouched while everything is hidden. The
         // edge selected next is therefore both selected and hidden, the combination that
         // UseSelection must pass over.
         SetAllFlags(mesh, 0, kVisible);
         mesh.GetEdge(EdgeAt(mesh, {4, 0, 0}, {5, 0, 0})).SetProperty(kSelected);
         return Params("Edge", {"Show", "UseSelection"});
       },
       [](const CMultiMeshUV& mesh) {
         for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
           EXPECT_FALSE(mesh.GetTri(t).HasProperty(kVisible)) << t;
         }
         EXPECT_FALSE(EdgeHas(mesh, {4, 0, 0}, {5, 0, 0}, kVisible));
       }},
  };
}

class CTaskHideCases : public testing::TestWithParam<SHideCase> {};

TEST_P(CTaskHideCases, ChangesTheNamedFlagsAndUndoPutsThemBack) {
  CTessora lib;
  BuildFixture(lib);
  CMultiMeshUV& mesh = lib.GetMesh();
  const CRef params = GetParam().prepare(mesh);
  // The snapshot is taken after prepare and before the task. Taken earlier, it would lack the
  // flags that prepare changed, and the comparison after undo would fail for those cases.
  const NTZRTest::SFlagWords before = NTZRTest::ReadFlagWords(mesh);
  RunTask(lib, new CTaskHide(params));
  GetParam().check(mesh);
  ASSERT_TRUE(NTZRTest::UndoLast(lib));
  EXPECT_EQ(NTZRTest::ReadFlagWords(mesh), before);
}

INSTANTIATE_TEST_SUITE_P(Hide, CTaskHideCases, testing::ValuesIn(HideCases()),
                         [](const testing::TestParamInfo<SHideCase>& info) {
                           return info.param.name;
                         });

TEST(CTaskHide, RefusesAListIdThatNamesNoElementBeforeAnythingChanges) {
  struct SCase {
    const char* kind;
    int id;
    const char* message;
  };
  // The bad IDs sit at the edges of the valid ranges where possible: the fixture has 4 quads and
  // so 8 triangles numbered 0 to 7, and 3 islands numbered 0 to 2, which makes 8 and 3 the first
  // invalid values.
  const SCase cases[] = {
      {"Vertex", 999, "Hide/UnHide: Invalid Vertex ID: 999"},
      {"Edge", -1, "Hide/UnHide: Invalid Edge ID: -1"},
      {"Triangle", 8, "Hide/UnHide: Invalid Triangle ID: 8"},
      {"Island", 3, "Hide/UnHide: Invalid Island ID: 3"},
  };
  for (const SCase& c : cases) {
    // A fresh document per case keeps a change left by one refused task from showing up in the
    // next.
    CTessora lib;
    BuildFixture(lib);
    CRef params = Params(c.kind, {"Hide"});
    // A good id first: it must not be hidden when the bad one is refused.
    params->Add("UseList", NTZR::NewVal(std::vector<int>{0, c.id}));
    const NTZRTest::SFlagWords before = NTZRTest::ReadFlagWords(lib.GetMesh());
    EXPECT_EQ(NTZRTest::ThrownMessage([&] { RunTask(lib, new CTaskHide(params)); }), c.message);
    EXPECT_EQ(NTZRTest::ReadFlagWords(lib.GetMesh()), before) << c.kind;
    // A refused task must not be filed for undo either, since there would be nothing for it to
    // take back.
    EXPECT_EQ(lib.GetUndoTaskName(), "none") << c.kind;
  }
}

}  // namespace
