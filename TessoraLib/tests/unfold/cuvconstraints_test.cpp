/*
 * Exercises the set of linear conditions that holds a UV island in place while its positions are
 * solved for. Unknowns are interleaved, so vertex j owns variable 2j for u and 2j + 1 for v. Init
 * gathers pin weights, targets and straightening rows from the island; AddAnchors then adds rows
 * for freedoms still open. The solving tests feed the result into a small graph Laplacian through
 * SolveWith: rows and their values first, glue rows next, pins last. The final tests record the
 * island's frame, transform the island and restore it.
 */
#include "unfold/cuvconstraints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "mesh/cdatasym.h"
#include "mesh/cedgeuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/islanduvs.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "unfold/csmatrix.h"
#include "value/cex.h"
#include "value/ctransform2.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CFVector;
using NTZR::CSMatrix;
using NTZR::CSubMesh;
using NTZR::CUVConstraint;
using NTZR::CUVConstraints;
using NTZR::CVector3;
using NTZR::CVertexUV;
using NTZRTest::BuildGrid;
using NTZRTest::InterleavedUVs;
using NTZRTest::MeshOf;

// Solutions of the small test systems are exact to rounding.
constexpr double kTolerance = 1e-9;
constexpr int kSymOff = NTZR::CDataSym::SYM_TYPE_DISABLED;

// Grid vertex (i, j) of an n x n grid, as a sub-id of island 0.
std::uint32_t GridVert(const CSubMesh& island, std::uint32_t n, std::uint32_t i, std::uint32_t j) {
  // Vertices run row by row with n + 1 in each row: for n = 3, (2, 1) is 1 * 4 + 2 = 6. That
  // number is a mesh-wide id, so it is translated to the island's own numbering.
  return island.GetVertSubID(j * (n + 1) + i);
}

// Merges the flag into the current bits before writing them back, so properties the vertex already
// has are kept.
void SetFlag(CVertexUV& vertex, std::uint32_t flag) {
  vertex.SetProperties(vertex.GetProperties() | flag);
}

// Returns copies in the order of the set, so the result stays usable after a later AddAnchors call
// changes the set.
std::vector<CUVConstraint> OfKind(const CUVConstraints& set, std::int32_t kind) {
  std::vector<CUVConstraint> out;
  for (const CUVConstraint& r : set.GetConstraints()) {
    if (r.Kind == kind) out.push_back(r);
  }
  return out;
}

// The graph Laplacian of the island's edges on both coordinates: singular in
// exactly the translations, so it shows whether anchors and pins make a
// system solvable.
CSMatrix Laplacian(const CSubMesh& island) {
  // Two unknowns per vertex: vertex 3, for example, owns column 6 for u and column 7 for v.
  const std::uint32_t vars = 2 * island.GetVertsNB();
  CSMatrix matrix(vars, vars);
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = island.GetEdge(e);
    // Edges name their ends by mesh-wide id, while the variables are numbered by sub-id; without
    // the translation the entries could land in the wrong columns.
    const std::uint32_t a = island.GetVertSubID(edge.GetVertID(0));
    const std::uint32_t b = island.GetVertSubID(edge.GetVertID(1));
    for (std::uint32_t c = 0; c < 2; ++c) {
      const std::uint32_t A = 2 * a + c;
      const std::uint32_t B = 2 * b + c;
      // An edge adds +1 to both diagonal entries and -1 to both mixed ones, so each row sums to
      // zero and a constant shift maps to zero. Both indices use the same c, so u and v never
      // couple.
      matrix.GetColumn(A).Add(A, 1.0);
      matrix.GetColumn(B).Add(B, 1.0);
      matrix.GetColumn(B).Add(A, -1.0);
      matrix.GetColumn(A).Add(B, -1.0);
    }
  }
  return matrix;
}

// Solves the Laplacian system of the island with the set's rows, glue rows
// and pins, as the optimiser enters them.
CFVector SolveWith(const CUVConstraints& set, const CSubMesh& island,
                   const std::vector<std::unordered_set<std::uint32_t>>& glue = {}) {
  CSMatrix matrix = Laplacian(island);
  // Sized before any row is appended, so that AppendValues, which lengthens the vector, keeps it
  // in step with the matrix that AppendRows has grown.
  CFVector rhs(matrix.GetColumnCount());
  set.AppendRows(matrix);
  set.AppendValues(rhs);
  // Glue rows come after the constraint rows and grow matrix and right-hand side together; a
  // right-hand side of the wrong length makes this call throw.
  set.AddGlueRows(glue, InterleavedUVs(island), matrix, rhs);
  // Pins blend existing equations instead of adding any, and they must be applied to both sides:
  // blending the matrix alone would leave the old right-hand side against new coefficients.
  set.ApplyPinsToMatrix(matrix);
  set.ApplyPinsToRhs(rhs);
  CFVector x;
  // A non-zero result fails the test but lets it run on, because gtest's ASSERT macros cannot be
  // used in a function that returns a value.
  EXPECT_EQ(matrix.Solve(x, rhs, false), 0);
  return x;
}

// ---- Anchors ---------------------------------------------------------------------

TEST(CUVConstraints, AnUnpinnedIslandGetsOneUAndOneVAnchorOnItsFirstVertex) {
  NTZR::CRef doc = BuildGrid(3);
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  // The shift puts the island at positive coordinates. The bounds checked below, from p to p * (1
  // + 1e-6), are in order only for a non-negative p and collapse to a point at zero.
  island.TransformUV(NTZR::CTransl2(2.0, 3.0));

  CUVConstraints set;
  set.Init(island, kSymOff, "", CUVConstraints::PIN_NONE);
  EXPECT_TRUE(set.GetConstraints().empty());
  EXPECT_EQ(set.GetFullyPinnedCount(), 0);
  EXPECT_EQ(set.GetReferenceVertex(), -1);
  EXPECT_FALSE(set.AddAnchors(1e-6, true));

  ASSERT_EQ(set.GetConstraints().size(), 2u);
  const CUVConstraint& u = set.GetConstraints()[0];
  const CUVConstraint& v = set.GetConstraints()[1];
  EXPECT_EQ(u.Kind, CUVConstraint::KIND_ANCHOR_U);
  EXPECT_EQ(u.VarA, 0);
  // An anchor fixes a single variable, so the second slot holds -1 where a straightening row names
  // its other variable.
  EXPECT_EQ(u.VarB, -1);
  EXPECT_EQ(v.Kind, CUVConstraint::KIND_ANCHOR_V);
  EXPECT_EQ(v.VarA, 1);
  const CVector3& uvw = island.GetVert(0).GetUVW();
  // The anchor may exceed the vertex's position by at most the relative amount given to
  // AddAnchors, here 1e-6: a coordinate of 2 allows values from 2 to 2.000002.
  EXPECT_GE(u.Value, uvw.x);
  EXPECT_LE(u.Value, uvw.x * (1.0 + 1e-6));
  EXPECT_GE(v.Value, uvw.y);
  EXPECT_LE(v.Value, uvw.y * (1.0 + 1e-6));
  EXPECT_EQ(set.GetReferenceVertex(), 0);
  EXPECT_TRUE(set.IsFixed(0, 0.9));
  EXPECT_TRUE(set.IsFixed(1, 2.0));  // a row fixes whatever the threshold
  // Variable 2 is the u of vertex 1, which has neither a row nor a pin.
  EXPECT_FALSE(set.IsFixed(2, 0.9));

  // The translations were the Laplacian's only freedom: the solution is the
  // anchor's position everywhere.
  const CFVector x = SolveWith(set, island);
  for (std::uint32_t j = 0; j < island.GetVertsNB(); ++j) {
    EXPECT_NEAR(x[2 * j], u.Value, kTolerance);
    EXPECT_NEAR(x[2 * j + 1], v.Value, kTolerance);
  }
}

TEST(CUVConstraints, WithoutTranslationOnlyTwoVerticesAreAnchored) {
  NTZR::CRef doc = BuildGrid(3);
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  const std::uint32_t n = island.GetVertsNB();

  CUVConstraints set;
  set.Init(island, kSymOff, "", CUVConstraints::PIN_NONE);
  // With false, rotation and scale have to be fixed as well as translation, which takes two
  // points, hence four values instead of two.
  EXPECT_FALSE(set.AddAnchors(1e-6, false));
  // Vertex 0 first, then the second probe, 1 + n/2.
  const std::vector<std::int32_t> expected = {0, 1, static_cast<std::int32_t>(2 * (1 + n / 2)),
                                              static_cast<std::int32_t>(2 * (1 + n / 2) + 1)};
  ASSERT_EQ(set.GetConstraints().size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(set.GetConstraints()[k].VarA, expected[k]) << k;
  }
  EXPECT_EQ(set.GetReferenceVertex(), 0);
}

TEST(CUVConstraints, AFullyPinnedVertexNeedsNoAnchorAndBecomesTheReference) {
  NTZR::CRef doc = BuildGrid(3);
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  // Any vertex but the first will do: vertex 0 is the reference in the unpinned tests, so a
  // different one shows that the reference follows the pin.
  const std::uint32_t pinned = GridVert(island, 3, 2, 1);
  SetFlag(island.GetVert(pinned), CVertexUV::PROPERTY_PINNED);

  CUVConstraints set;
  // PIN_NONE switches off pinning by selection only; the vertex's own pinned flag still counts.
  set.Init(island, kSymOff, "", CUVConstraints::PIN_NONE);
  EXPECT_EQ(set.GetFullyPinnedCount(), 1);
  EXPECT_EQ(set.GetReferenceVertex(), static_cast<std::int32_t>(pinned));
  EXPECT_DOUBLE_EQ(set.GetWeights()[2 * pinned], 1.0);
  EXPECT_DOUBLE_EQ(set.GetWeights()[2 * pinned + 1], 1.0);
  set.AddAnchors(1e-6, true);
  EXPECT_TRUE(set.GetConstraints().empty());

  // The pin alone places the island: everything lands on its target.
  const CFVector x = SolveWith(set, island);
  for (std::uint32_t j = 0; j < island.GetVertsNB(); ++j) {
    // At weight 1 the pinned vertex's equations reduce to x = target, and the Laplacian then
    // spreads that value over the connected island.
    EXPECT_NEAR(x[2 * j], set.GetTargets()[2 * pinned], kTolerance);
    EXPECT_NEAR(x[2 * j + 1], set.GetTargets()[2 * pinned + 1], kTolerance);
  }
}

TEST(CUVConstraints, PinMapAndFrozenRingBothHoldAndCountAsFixedForTheAnchors) {
  NTZR::CRef doc = BuildGrid(2);
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  const std::uint32_t n = island.GetVertsNB();
  const std::uint32_t mapped = GridVert(island, 2, 0, 0);
  const std::uint32_t half = GridVert(island, 2, 1, 1);
  const std::uint32_t frozen = GridVert(island, 2, 2, 2);
  // The map has one weight per island vertex, indexed by sub-id, and one weight serves both u and
  // v.
  std::vector<double> pin(n, 0.0);
  pin[mapped] = 1.0;
  pin[half] = 0.5;
  island.Add("PinWeights", NTZR::NewVal(pin));
  SetFlag(island.GetVert(frozen), CVertexUV::PROPERTY_PINNED);

  CUVConstraints set;
  set.Init(island, kSymOff, "PinWeights", CUVConstraints::PIN_NONE);
  EXPECT_DOUBLE_EQ(set.GetWeights()[2 * half], 0.5);
  EXPECT_DOUBLE_EQ(set.GetWeights()[2 * half + 1], 0.5);
  // A weight of 0.5 is below the threshold of 0.9, so this variable still counts as free, although
  // its equation will be pulled towards the target.
  EXPECT_FALSE(set.IsFixed(2 * half, 0.9));
  for (const std::uint32_t j : {mapped, frozen}) {
    EXPECT_TRUE(set.IsFixed(2 * j, 0.9)) << j;
    EXPECT_TRUE(set.IsFixed(2 * j + 1, 0.9)) << j;
  }
  EXPECT_EQ(set.GetFullyPinnedCount(), 2);
  // Two held vertices fix rotation and scale too: nothing to anchor.
  EXPECT_FALSE(set.AddAnchors(1e-6, false));
  EXPECT_TRUE(set.GetConstraints().empty());

  // A missing map name pins nothing.
  set.Init(island, kSymOff, "NoSuchMap", CUVConstraints::PIN_NONE);
  EXPECT_EQ(set.GetFullyPinnedCount(), 1);
}

TEST(CUVConstraints, PinKindsHoldTheCornersOfSelectedElements) {
  NTZR::CRef doc = BuildGrid(2);
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  NTZR::CMultiMeshUV& mesh = MeshOf(doc);
  SetFlag(island.GetVert(GridVert(island, 2, 0, 0)), CVertexUV::PROPERTY_SELECTED);
  const std::uint32_t edge = mesh.FindEdge(4, 5);  // (1, 1) - (2, 1)
  mesh.GetEdge(edge).SetProperty(CEdgeUV::PROPERTY_SELECTED);
  NTZR::CTriUV& tri = island.GetTri(island.GetTrisNB() - 1);
  tri.SetProperty(NTZR::CTriUV::PROPERTY_SELECTED);

  // Builds a new set for each kind so that no weights carry over, and reports mesh-wide ids, which
  // can be compared with the ends of edges and the corners of triangles. Looking at u alone is
  // enough here, since these pins act on whole vertices.
  const auto heldVerts = [&](int kind) {
    CUVConstraints set;
    set.Init(island, kSymOff, "", kind);
    std::set<std::uint32_t> held;
    for (std::uint32_t j = 0; j < island.GetVertsNB(); ++j) {
      if (set.GetWeights()[2 * j] == 1.0) held.insert(island.GetVert(j).GetID());
    }
    return held;
  };
  EXPECT_TRUE(heldVerts(CUVConstraints::PIN_NONE).empty());
  EXPECT_EQ(heldVerts(CUVConstraints::PIN_SELECTED_VERTS), (std::set<std::uint32_t>{0}));
  EXPECT_EQ(heldVerts(CUVConstraints::PIN_SELECTED_EDGES), (std::set<std::uint32_t>{4, 5}));
  std::set<std::uint32_t> corners;
  for (std::uint32_t k = 0; k < 3; ++k) corners.insert(tri.GetVertID(k));
  EXPECT_EQ(heldVerts(CUVConstraints::PIN_SELECTED_TRIS), corners);

  CUVConstraints set;
  // A value outside the accepted pin kinds is rejected with an exception, not treated as PIN_NONE.
  EXPECT_THROW(set.Init(island, kSymOff, "", 4), NTZR::CCodeEx);
}

TEST(CUVConstraints, AnIslandNeverPlacedGetsAnchorValuesOfOne) {
  NTZR::CRef doc = BuildGrid(2);
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  // Scaling by zero puts all vertices on one point, which leaves no usable positions to take
  // anchor values from.
  island.TransformUV(NTZR::CScale2(0.0, 0.0, 0.0));

  CUVConstraints set;
  set.Init(island, kSymOff, "", CUVConstraints::PIN_NONE);
  set.AddAnchors(0.0, true);
  ASSERT_EQ(set.GetConstraints().size(), 2u);
  // The comparison is exact because the tolerance passed to AddAnchors is zero, so nothing is
  // added to the 1.0.
  for (const CUVConstraint& r : set.GetConstraints()) EXPECT_EQ(r.Value, 1.0);
}

// ---- Self-symmetric islands --------------------------------------------------------

TEST(CUVConstraints, ASelfSymmetricIslandHoldsItsPlaneVerticesOnTheLineAndGetsOneVAnchor) {
  // A 4 x 2 grid of unit quads from x = -2 to 2: the column x = 0 lies on the
  // symmetry plane.
  std::vector<CVector3> positions;
  for (int j = 0; j <= 2; ++j) {
    // Each row has five vertices, so the one at x = i has index 5j + i + 2, and x = 0 gives 2, 7
    // and 12.
    for (int i = -2; i <= 2; ++i) positions.emplace_back(i, j, 0.0);
  }
  std::vector<std::vector<std::uint32_t>> quads;
  for (std::uint32_t j = 0; j < 2; ++j) {
    for (std::uint32_t i = 0; i < 4; ++i) {
      // c is the lower left corner and the quad runs counter-clockwise: j = 1, i = 1 gives c = 6
      // and corners 6, 7, 12, 11.
      const std::uint32_t c = j * 5 + i;
      quads.push_back({c, c + 1, c + 6, c + 5});
    }
  }
  NTZR::CRef doc = NTZRTest::BuildDocument(positions, quads, false);
  NTZR::CMultiMeshUV& mesh = MeshOf(doc);
  mesh.GetBoolRefByPath("SymPlane.Enabled") = true;
  mesh.GetVector3dRefByPath("SymPlane.Point") = CVector3(0, 0, 0);
  mesh.GetVector3dRefByPath("SymPlane.Normal") = CVector3(1, 0, 0);
  CSubMesh& island = mesh.GetIsland(0);
  const auto& sym = dynamic_cast<const NTZR::CDataSym&>(*mesh.Get("DataSym"));
  // The rest of the test rests on this classification, so it stops here if the island is not found
  // to be its own mirror image.
  ASSERT_EQ(sym.GetSymType(island), NTZR::CDataSym::SYM_TYPE_SELF);

  // Plane vertices 2, 7, 12; one of them drifted off the line in UV.
  island.GetVert(island.GetVertSubID(7)).SetUVW(0.3, 1.0, 0.0);
  // Vertices 2 and 12 keep u = 0, so the mean is (0 + 0.3 + 0) / 3 = 0.1.
  const double lineU = 0.1;  // their mean u

  CUVConstraints set;
  set.Init(island, NTZR::CDataSym::SYM_TYPE_SELF, "", CUVConstraints::PIN_NONE);
  for (const std::uint32_t glob : {2u, 7u, 12u}) {
    const std::uint32_t j = island.GetVertSubID(glob);
    EXPECT_DOUBLE_EQ(set.GetWeights()[2 * j], 1.0) << glob;
    // The plane fixes only the distance from the line. With weight 0 in v the vertices may still
    // slide along it, and their v target is simply where they are.
    EXPECT_DOUBLE_EQ(set.GetWeights()[2 * j + 1], 0.0) << glob;
    EXPECT_NEAR(set.GetTargets()[2 * j], lineU, 1e-15) << glob;
    EXPECT_DOUBLE_EQ(set.GetTargets()[2 * j + 1], island.GetVert(j).GetV()) << glob;
  }
  // A vertex counts as fully pinned only when both of its coordinates are held; these hold u
  // alone.
  EXPECT_EQ(set.GetFullyPinnedCount(), 0);

  set.AddAnchors(1e-6, true);
  // The held u values already rule out a sideways shift, leaving only the shift along v to be
  // fixed.
  ASSERT_EQ(set.GetConstraints().size(), 1u);
  EXPECT_EQ(set.GetConstraints()[0].Kind, CUVConstraint::KIND_ANCHOR_V);
  EXPECT_EQ(set.GetConstraints()[0].VarA, 1);

  // The held u values put the whole island on the line.
  const CFVector x = SolveWith(set, island);
  for (std::uint32_t j = 0; j < island.GetVertsNB(); ++j) {
    EXPECT_NEAR(x[2 * j], lineU, kTolerance);
  }
}

// ---- Straightening -----------------------------------------------------------------

// The middle column of a grid 2 quads wide and 4 high: vertices (1, 0) to
// (1, 4), joined by vertically constrained edges.
std::vector<std::uint32_t> ColumnVerts() { return {1, 4, 7, 10, 13}; }

NTZR::CRef StripWithVerticalChain() {
  NTZR::CRef doc = NTZRTest::BuildDocument(
      [] {
        std::vector<CVector3> p;
        for (int j = 0; j <= 4; ++j) {
          for (int i = 0; i <= 2; ++i) p.emplace_back(i, j, 0.0);
        }
        return p;
      }(),
      [] {
        std::vector<std::vector<std::uint32_t>> quads;
        for (std::uint32_t j = 0; j < 4; ++j) {
          for (std::uint32_t i = 0; i < 2; ++i) {
            // Rows hold three vertices, so (i, j) is 3j + i and the middle column, i = 1, is 1, 4,
            // 7, 10, 13.
            const std::uint32_t c = j * 3 + i;
            quads.push_back({c, c + 1, c + 4, c + 3});
          }
        }
        return quads;
      }(),
      false);
  NTZR::CMultiMeshUV& mesh = MeshOf(doc);
  const std::vector<std::uint32_t> column = ColumnVerts();
  // Pairs each vertex with the next one up, giving four edges for five vertices.
  for (std::size_t k = 0; k + 1 < column.size(); ++k) {
    mesh.GetEdge(mesh.FindEdge(column[k], column[k + 1]))
        .SetProperty(CEdgeUV::PROPERTY_CONSTRAINED_V);
  }
  return doc;
}

TEST(CUVConstraints, AFreeChainIsStraightenedEdgeByEdge) {
  NTZR::CRef doc = StripWithVerticalChain();
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  CUVConstraints set;
  set.Init(island, kSymOff, "", CUVConstraints::PIN_NONE);
  EXPECT_TRUE(set.HasStraightening());
  const std::vector<CUVConstraint> rows = OfKind(set, CUVConstraint::KIND_EQUAL_U);
  ASSERT_EQ(rows.size(), 4u);
  std::set<std::uint32_t> named;
  for (const CUVConstraint& r : rows) {
    // Even variables are u coordinates. A vertical edge asks for equal u at its ends, and halving
    // the variable gives back the sub-id.
    EXPECT_EQ(r.VarA % 2, 0);
    EXPECT_EQ(r.VarB % 2, 0);
    EXPECT_EQ(r.Value, 0.0);
    named.insert(island.GetVert(r.VarA / 2).GetID());
    named.insert(island.GetVert(r.VarB / 2).GetID());
  }
  const std::vector<std::uint32_t> column = ColumnVerts();
  EXPECT_EQ(named, std::set<std::uint32_t>(column.begin(), column.end()));

  // A straightened island needs two more u and two v values for positions
  // from angles, and reports that it had fewer.
  EXPECT_TRUE(set.AddAnchors(1e-6, false));
  EXPECT_EQ(OfKind(set, CUVConstraint::KIND_ANCHOR_U).size(), 2u);
  EXPECT_EQ(OfKind(set, CUVConstraint::KIND_ANCHOR_V).size(), 1u);

  // The chain ends up on one vertical line.
  const CFVector x = SolveWith(set, island);
  for (const std::uint32_t glob : column) {
    EXPECT_NEAR(x[2 * island.GetVertSubID(glob)], x[2 * island.GetVertSubID(column[0])],
                kTolerance);
  }
}

TEST(CUVConstraints, AChainKeepsOnlyOneHeldVertex) {
  NTZR::CRef doc = StripWithVerticalChain();
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  const std::vector<std::uint32_t> column = ColumnVerts();
  // Held at (1, 1) and (1, 3): at different heights of one line.
  const std::set<std::uint32_t> heldIDs = {column[1], column[3]};
  for (const std::uint32_t glob : heldIDs) {
    SetFlag(island.GetVert(island.GetVertSubID(glob)), CVertexUV::PROPERTY_PINNED);
  }

  CUVConstraints set;
  set.Init(island, kSymOff, "", CUVConstraints::PIN_NONE);
  const std::vector<CUVConstraint> rows = OfKind(set, CUVConstraint::KIND_EQUAL_U);
  // The two edges at the first held vertex met stay; the two that would tie
  // the second held vertex to it go.
  ASSERT_EQ(rows.size(), 2u);
  std::set<std::uint32_t> named;
  for (const CUVConstraint& r : rows) {
    named.insert(island.GetVert(r.VarA / 2).GetID());
    named.insert(island.GetVert(r.VarB / 2).GetID());
  }
  // The chain's edges are 1-4, 4-7, 7-10 and 10-13, with 4 and 10 held. If 4 is met first, 1-4 and
  // 4-7 stay and name 1, 4, 7; if 10 is first, 7, 10, 13 are named. Vertex 7 appears either way,
  // so the test does not depend on the order.
  EXPECT_EQ(named.size(), 3u);
  EXPECT_TRUE(named.count(column[2]) == 1);
  std::size_t heldNamed = 0;
  for (const std::uint32_t glob : heldIDs) heldNamed += named.count(glob);
  EXPECT_EQ(heldNamed, 1u);
}

TEST(CUVConstraints, AnchorsTakeTheVariableOfAStraighteningRowOnlyAsALastResort) {
  // A single triangle whose three edges all carry both constraints: every
  // vertex is named by straightening rows, so only stage 4 can anchor.
  NTZR::CRef doc = NTZRTest::BuildDocument({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, false);
  NTZR::CMultiMeshUV& mesh = MeshOf(doc);
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    mesh.GetEdge(e).SetProperty(CEdgeUV::PROPERTY_CONSTRAINED_V | CEdgeUV::PROPERTY_CONSTRAINED_H);
  }
  CSubMesh& island = mesh.GetIsland(0);
  CUVConstraints set;
  set.Init(island, kSymOff, "", CUVConstraints::PIN_NONE);
  ASSERT_EQ(OfKind(set, CUVConstraint::KIND_EQUAL_U).size(), 3u);
  ASSERT_EQ(OfKind(set, CUVConstraint::KIND_EQUAL_V).size(), 3u);

  set.AddAnchors(1e-6, true);
  const std::vector<CUVConstraint> anchorsU = OfKind(set, CUVConstraint::KIND_ANCHOR_U);
  const std::vector<CUVConstraint> anchorsV = OfKind(set, CUVConstraint::KIND_ANCHOR_V);
  ASSERT_EQ(anchorsU.size(), 1u);
  ASSERT_EQ(anchorsV.size(), 1u);
  EXPECT_EQ(anchorsU[0].VarA, 0);
  EXPECT_EQ(anchorsV[0].VarA, 1);
  // Each anchor replaced the first straightening row on its variable.
  EXPECT_EQ(OfKind(set, CUVConstraint::KIND_EQUAL_U).size(), 2u);
  EXPECT_EQ(OfKind(set, CUVConstraint::KIND_EQUAL_V).size(), 2u);
  EXPECT_EQ(set.GetReferenceVertex(), 0);
}

// ---- Entering the system -----------------------------------------------------------

TEST(CUVConstraints, RowsAndPinsEnterTheSystemAsLagrangeRowsAndBlendedEquations) {
  NTZR::CRef doc = NTZRTest::BuildDocument({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, false);
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  CUVConstraints set;
  set.Init(island, kSymOff, "", CUVConstraints::PIN_NONE);
  // Entered by hand, as no edge here is constrained: x2 - x4 = 0.25, that is, the u of vertex 1
  // minus the u of vertex 2.
  set.AddConstraint({CUVConstraint::KIND_EQUAL_U, 2, 4, 0.25});

  CSMatrix matrix(6, 6);
  for (std::uint32_t i = 0; i < 6; ++i) matrix.Set(i, i, 2.0);
  set.AppendRows(matrix);
  EXPECT_EQ(matrix.GetRowCount(), 7u);
  EXPECT_EQ(matrix.GetColumnCount(), 7u);
  CFVector x(7), product;
  // x6 is the multiplier belonging to the new row. The sizes 1 and 10 keep the diagonal's share
  // apart from the multiplier's: entry 2 is 2 * 1 + 1 * 10 = 12.
  x[2] = 1.0;
  x[6] = 10.0;
  matrix.Multiply(x, product);
  EXPECT_DOUBLE_EQ(product[2], 2.0 + 10.0);  // (2, 6) = 1
  EXPECT_DOUBLE_EQ(product[4], -10.0);       // (4, 6) = -1
  EXPECT_DOUBLE_EQ(product[6], 1.0);         // row 6: x2 - x4
  CFVector rhs(6);
  set.AppendValues(rhs);
  ASSERT_EQ(rhs.GetSize(), 7u);
  EXPECT_DOUBLE_EQ(rhs[6], 0.25);

  // No weight: pins change nothing.
  const CSMatrix before = matrix;
  set.ApplyPinsToMatrix(matrix);
  CFVector ones(7), a, b;
  // Entries run from 1 to 7, none of them zero, so a single altered coefficient in any column
  // would change the product.
  for (std::uint32_t i = 0; i < 7; ++i) ones[i] = i + 1.0;
  before.Multiply(ones, a);
  matrix.Multiply(ones, b);
  for (std::uint32_t i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(a[i], b[i]);

  // Three entries cannot cover the island's six variables, so the call throws.
  CFVector shortRhs(3);
  EXPECT_THROW(set.ApplyPinsToRhs(shortRhs), NTZR::CCodeEx);
}

TEST(CUVConstraints, APartialPinBlendsTheEquationWithItsTarget) {
  NTZR::CRef doc = BuildGrid(1);
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  std::vector<double> pin(island.GetVertsNB(), 0.0);
  pin[0] = 0.25;
  island.Add("Pin", NTZR::NewVal(pin));
  CUVConstraints set;
  set.Init(island, kSymOff, "Pin", CUVConstraints::PIN_NONE);

  CSMatrix matrix = Laplacian(island);
  const CSMatrix original = matrix;
  CFVector rhs(8);
  for (std::uint32_t i = 0; i < 8; ++i) rhs[i] = 0.5 * i;
  // Pins are applied in place, so the untouched system is kept for the comparison.
  const CFVector originalRhs = rhs;
  set.ApplyPinsToMatrix(matrix);
  set.ApplyPinsToRhs(rhs);

  // Row i of the pinned system = (1 - w) (row i) + w (x_i - t_i).
  CFVector probe(8), plain, pinned;
  for (std::uint32_t i = 0; i < 8; ++i) probe[i] = std::sin(i + 1.0);
  original.Multiply(probe, plain);
  matrix.Multiply(probe, pinned);
  for (std::uint32_t i = 0; i < 8; ++i) {
    const double w = set.GetWeights()[i];
    EXPECT_NEAR(pinned[i], (1 - w) * plain[i] + w * probe[i], 1e-15) << i;
    // For i = 1 the weight is 0.25 and the old value 0.5, giving 0.375 + 0.25 * target. Where the
    // weight is 0 the equation stays as it was.
    EXPECT_NEAR(rhs[i], (1 - w) * originalRhs[i] + w * set.GetTargets()[i], 1e-15) << i;
  }
}

TEST(CUVConstraints, GlueRowsKeepTheOffsetsOfFreeVerticesAndSkipHeldOnes) {
  NTZR::CRef doc = BuildGrid(3);
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  const std::uint32_t a = GridVert(island, 3, 1, 1);
  const std::uint32_t b = GridVert(island, 3, 2, 2);
  const std::uint32_t held = GridVert(island, 3, 3, 3);
  SetFlag(island.GetVert(held), CVertexUV::PROPERTY_PINNED);

  CUVConstraints set;
  set.Init(island, kSymOff, "", CUVConstraints::PIN_NONE);
  set.AddAnchors(1e-6, true);

  // Groups list sub-ids. The second one pairs the pinned vertex with a free one, which shows that
  // a single held member is enough to leave the pair out.
  const std::vector<std::unordered_set<std::uint32_t>> glue = {{a, b}, {held, 0}};
  CSMatrix matrix = Laplacian(island);
  CFVector rhs(matrix.GetColumnCount());
  set.AppendRows(matrix);
  set.AppendValues(rhs);
  // Taken after AppendRows, so the growth measured below comes from the glue rows alone.
  const std::uint32_t size = matrix.GetColumnCount();
  set.AddGlueRows(glue, InterleavedUVs(island), matrix, rhs);
  // Two rows for the free pair, none for the pair with the held vertex.
  EXPECT_EQ(matrix.GetColumnCount(), size + 2);
  EXPECT_EQ(matrix.GetRowCount(), size + 2);
  EXPECT_EQ(rhs.GetSize(), size + 2);

  const CFVector x = SolveWith(set, island, glue);
  const CFVector p = InterleavedUVs(island);
  for (std::uint32_t c = 0; c < 2; ++c) {
    // Without glue the Laplacian would draw both vertices to the pin's target and their difference
    // would vanish; the offset survives because of the two extra rows.
    EXPECT_NEAR(x[2 * a + c] - x[2 * b + c], p[2 * a + c] - p[2 * b + c], kTolerance) << c;
  }

  CFVector wrongRhs(3);
  CSMatrix square = Laplacian(island);
  EXPECT_THROW(set.AddGlueRows(glue, p, square, wrongRhs), NTZR::CCodeEx);
}

// ---- Frame -------------------------------------------------------------------------

TEST(CUVConstraints, RestoreFrameUndoesAMoveTurnAndScaleOfAnUnpinnedIsland) {
  TESSORA_REQUIRE_MESH_FOLDER();
  NTZR::CRef doc = NTZRTest::BuildObjDocument("suzanne_uv.obj");
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  for (std::uint32_t j = 0; j < island.GetVertsNB(); ++j) island.GetVert(j).SetW(0.0);
  const CFVector before = InterleavedUVs(island);

  CUVConstraints set;
  set.Init(island, kSymOff, "", CUVConstraints::PIN_NONE);
  set.AddAnchors(1e-6, true);
  // AddAnchors has run by now, so the unpinned island has a reference vertex; straight after Init
  // it would still be -1.
  set.RecordFrame(island);
  EXPECT_EQ(set.GetRecordedAngles().size(), island.GetVertsNB() - 2);
  EXPECT_DOUBLE_EQ(set.GetRecordedArea(), island.GetDoubleByPath("AreaUV"));

  // Both scale factors are equal, so the shape is unchanged and a move, a turn and a uniform scale
  // can bring back the original coordinates.
  island.TransformUV(NTZR::CTransform2(1.7, 1.7, 0.9, {0.3, -0.2}, {5.0, -4.0}));
  set.RestoreFrame(island, true, true, true);
  const CFVector after = InterleavedUVs(island);
  for (std::uint32_t i = 0; i < before.GetSize(); ++i) {
    EXPECT_NEAR(after[i], before[i], 1e-9) << i;
  }
}

TEST(CUVConstraints, RestoreFrameLeavesTheTurnOfAStraightenedIsland) {
  NTZR::CRef doc = StripWithVerticalChain();
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  CUVConstraints set;
  set.Init(island, kSymOff, "", CUVConstraints::PIN_NONE);
  set.AddAnchors(1e-6, true);
  set.RecordFrame(island);
  // Columns 0 to 2 average 1 and rows 0 to 4 average 2.
  const CVector3 centre(1.0, 2.0, 0.0);  // the strip's mean

  // Turning about the origin also carries the mean away from (1, 2), so there is a move to undo as
  // well.
  island.TransformUV(NTZR::CRot2(0.5, 0.0, 0.0));
  const CFVector turned = InterleavedUVs(island);
  // The arguments are those of the test above, yet the turn stays: the set has straightening rows,
  // and turning the island back could tilt chains that were made vertical or horizontal.
  set.RestoreFrame(island, true, true, true);
  // Only moved back: the shape keeps its turn, its mean is the recorded one.
  const CFVector after = InterleavedUVs(island);
  double u = 0.0, v = 0.0;
  for (std::uint32_t j = 0; j < island.GetVertsNB(); ++j) {
    u += after[2 * j];
    v += after[2 * j + 1];
    // Differences to vertex 0 cancel any shift, so they compare shape and turn alone.
    EXPECT_NEAR(after[2 * j] - after[0], turned[2 * j] - turned[0], 1e-9);
    EXPECT_NEAR(after[2 * j + 1] - after[1], turned[2 * j + 1] - turned[1], 1e-9);
  }
  EXPECT_NEAR(u / island.GetVertsNB(), centre.x, 1e-9);
  EXPECT_NEAR(v / island.GetVertsNB(), centre.y, 1e-9);
}

}  // namespace
