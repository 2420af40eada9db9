/*
 * Checks that pulling polygons out of a mesh with ExtractMultiMesh yields a new mesh with the
 * right polygons, coordinates, data maps and creation record. The fixture builds a two-island mesh
 * of seven quads, a test marks triangles or islands, and Extract runs the call. Results are judged
 * mainly through CreationInfo.PolyIDToParentPolyIDs, which links a new polygon to its source and
 * so lets corners be compared one to one. The last test works on a real symmetric mesh, where the
 * symmetry plane must be set before the flags are updated and the extraction runs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "mesh/cdatasym.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ndatamap.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "value/cex.h"
#include "value/cprogress.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CTriUV;
using NTZR::CVector3;

// Absolute bound on the distance between a copied corner and its source, so it leaves room for
// rounding only.
constexpr double kTol = 1e-12;

// The cast is unchecked and the result points into the object held by ref, so callers keep the
// CRef in a named variable for as long as they use the mesh.
const CMultiMeshUV& AsMesh(const CRef& ref) { return static_cast<const CMultiMeshUV&>(*ref); }

// A grid of 3 x 2 quads and a lone quad apart: two islands (ids as
// GridAndLoneQuad gives them). UVW are set apart from XYZ so that the two can
// be told from each other.
class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const NTZRTest::SObjSoup soup = NTZRTest::GridAndLoneQuad([](int c) { return 0.5 * c; });
    NTZR::CProgress progress;
    Mesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
    // A fatal failure here makes gtest skip the test body, so the tests may index islands 0 and 1
    // without checking again.
    ASSERT_EQ(Mesh().GetIslandsNB(), 2u);
    for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v) {
      const CVector3 p = Mesh().GetVert(v).GetXYZ();
      // A vertex at x = 1, y = 2 gets UVW (0.1, 0.7, 0), so an extraction that copied XYZ into UVW
      // would be noticed.
      Mesh().GetVert(v).SetUVW(CVector3(0.1 * p.x, 0.1 * p.y + 0.5, 0.0));
    }
  }

  CMultiMeshUV& Mesh() { return static_cast<CMultiMeshUV&>(*m_mesh); }
  void SelectTri(std::uint32_t t) { Mesh().GetTri(t).SetProperty(CTriUV::PROPERTY_SELECTED); }
  // Mode 0 sets no creation flag, and the empty last argument lists no data maps. A test that
  // needs maps calls ExtractMultiMesh itself.
  CRef Extract(NTZR::PRIMTYPES kind, bool filterSelected, bool filterVisible, std::uint32_t mode) {
    NTZR::CProgress progress;
    return Mesh().ExtractMultiMesh(progress, kind, filterSelected, filterVisible,
                                   static_cast<CMultiMeshUV::CREATE_MODES>(mode), {});
  }

  // gtest makes a new fixture object for each test, so selections and cleared visibility in one
  // test do not reach the next. Mesh() relies on this being a CMultiMeshUV.
  CRef m_mesh{new CMultiMeshUV(nullptr)};
};

TEST_F(ExtractTest, OnlyTheFullySelectedQuadIsTakenWithItsCoordinates) {
  // Taken by value before the selection changes; both triangles of quad 4 are then selected
  // through it.
  const NTZR::CMVector<4, std::uint32_t> full = Mesh().GetPoly(4).GetTriIDs();
  SelectTri(full[0]);
  SelectTri(full[1]);
  SelectTri(Mesh().GetPoly(0).GetTriIDs()[0]);  // half of another quad
  // filterSelected is false, yet the triangle kind still goes by the selected triangles: quad 4
  // has both selected and is taken, quad 0 has one of two and is left out.
  const CRef result = Extract(NTZR::PRIMTYPE_TRIANGLE, false, true, 0);
  const CMultiMeshUV& part = AsMesh(result);
  ASSERT_EQ(part.GetPolysNB(), 1u);
  EXPECT_EQ(part.GetVertsNB(), 4u);
  EXPECT_EQ(part.GetIntsByPath("CreationInfo.PolyIDToParentPolyIDs"), std::vector<int>{4});
  EXPECT_EQ(part.GetIntsByPath("CreationInfo.SymTypeByPoly"), std::vector<int>{0});
  const NTZR::CPolyUV& source = Mesh().GetPoly(4);
  const NTZR::CPolyUV& copy = part.GetPoly(0);
  ASSERT_EQ(copy.GetEdgesNB(), 4u);
  for (std::uint32_t c = 0; c < 4; ++c) {
    // Corner c is compared with corner c, so the copy must keep the starting corner and the
    // winding as well as the positions.
    const auto& from = Mesh().GetVert(source.GetVertID(c));
    const auto& to = part.GetVert(copy.GetVertID(c));
    EXPECT_NEAR((to.GetXYZ() - from.GetXYZ()).Length(), 0.0, kTol) << c;
    EXPECT_NEAR((to.GetUVW() - from.GetUVW()).Length(), 0.0, kTol) << c;
  }
  // The source is left as it was.
  EXPECT_EQ(Mesh().GetPolysNB(), 7u);
}

TEST_F(ExtractTest, IslandKindTakesEveryPolygonOfTheFilteredIslands) {
  Mesh().GetIsland(1).SetProperty(CSubMesh::PROPERTY_SELECTED);
  const CRef partRef = Extract(NTZR::PRIMTYPE_ISLAND, true, true, 0);
  const CMultiMeshUV& part = AsMesh(partRef);
  // The grid holds polygons 0 to 5, so the lone quad, island 1, is polygon 6.
  EXPECT_EQ(part.GetIntsByPath("CreationInfo.PolyIDToParentPolyIDs"), std::vector<int>{6});
  EXPECT_EQ(part.GetIslandsNB(), 1u);

  const CRef allRef = Extract(NTZR::PRIMTYPE_DEFAULT, false, true, 0);
  const CMultiMeshUV& all = AsMesh(allRef);
  // Island after island, each in its polygon sub-id order.
  std::vector<int> expected;
  for (std::uint32_t i = 0; i < Mesh().GetIslandsNB(); ++i) {
    const CSubMesh& island = Mesh().GetIsland(i);
    for (std::uint32_t j = 0; j < island.GetPolysNB(); ++j) {
      expected.push_back(static_cast<int>(island.GetPoly(j).GetID()));
    }
  }
  ASSERT_EQ(expected.size(), 7u);
  EXPECT_EQ(all.GetIntsByPath("CreationInfo.PolyIDToParentPolyIDs"), expected);
  // The grid has 4 x 3 = 12 vertices and the lone quad 4 of its own, which makes 16 with none
  // duplicated or dropped.
  EXPECT_EQ(all.GetVertsNB(), 16u);
}

TEST_F(ExtractTest, ListedDataMapsFollowTheirPolygons) {
  NTZR::NDataMap::MoveToMesh(Mesh(), "Density");
  // Written while the map is based on the mesh, entry i belongs to polygon i: polygon 6 gets 7.
  // Only afterwards is the map moved to the islands, so the extraction has to gather the value
  // from island 1.
  Mesh().GetDoublesRefByPath("Maps.Density.Data") = {1, 2, 3, 4, 5, 6, 7};
  NTZR::NDataMap::MoveToIslands(Mesh(), "Density");
  Mesh().GetIsland(1).SetProperty(CSubMesh::PROPERTY_SELECTED);
  NTZR::CProgress progress;
  const CRef partRef = Mesh().ExtractMultiMesh(progress, NTZR::PRIMTYPE_ISLAND, true, true,
                                               CMultiMeshUV::CREATE_MODES{0}, {"Density"});
  const CMultiMeshUV& part = AsMesh(partRef);
  EXPECT_EQ(NTZR::NDataMap::GetMeshBased(part, "Density")->GetDoublesByPath("Data"),
            std::vector<double>{7});
  // Maps not listed keep the new mesh's own defaults.
  EXPECT_FALSE(part.Get("Maps.Pin")->Exists("Data"));
}

TEST_F(ExtractTest, NothingPassingTheFilterGivesAnEmptyMeshWithItsMode) {
  // With both islands hidden and filterVisible on, no polygon is left to copy. The call must still
  // return a usable mesh rather than fail.
  Mesh().GetIsland(0).ClearProperty(CSubMesh::PROPERTY_VISIBLE);
  Mesh().GetIsland(1).ClearProperty(CSubMesh::PROPERTY_VISIBLE);
  const CRef partRef = Extract(NTZR::PRIMTYPE_ISLAND, false, true, CMultiMeshUV::CREATE_FILL_HOLES);
  const CMultiMeshUV& part = AsMesh(partRef);
  EXPECT_EQ(part.GetPolysNB(), 0u);
  EXPECT_EQ(part.GetVertsNB(), 0u);
  EXPECT_EQ(part.GetIntByPath("CreationInfo.Mode"), CMultiMeshUV::CREATE_FILL_HOLES);
}

TEST_F(ExtractTest, PolygonKindIsRefused) {
  try {
    // FAIL returns from the test without throwing, so a call that wrongly succeeds is reported and
    // does not land in the catch below.
    Extract(NTZR::PRIMTYPE_POLYGON, false, true, 0);
    FAIL() << "no exception";
  } catch (const NTZR::CCodeEx& ex) {
    EXPECT_EQ(ex.GetMessage(), "Polygons type are not allowed for this task");
  }
}

// Suzanne is symmetric about X = 0; with the plane on, the half extraction
// of a self-symmetric island keeps the polygons on the positive side only.
TEST(ExtractSuzanneTest, SymHalfKeepsThePositiveSide) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup("suzanne_uv.obj");
  CRef meshRef(new CMultiMeshUV(nullptr));
  auto& mesh = static_cast<CMultiMeshUV&>(*meshRef);
  NTZR::CProgress progress;
  mesh.BuildFromPolygons(progress, soup.positions, soup.polygons);
  NTZR::CVal& plane = *mesh.GetNodeForWrite("SymPlane");
  // The plane's three values are in place before UpdateSymFlags runs, because the symmetry types
  // and side flags read further down depend on it.
  plane.GetBoolRefByPath("Enabled") = true;
  plane.GetVector3dRefByPath("Normal") = CVector3(1, 0, 0);
  plane.GetVector3dRefByPath("Point") = CVector3(0, 0, 0);
  auto& dataSym = dynamic_cast<NTZR::CDataSym&>(*mesh.GetNodeForWrite("DataSym"));
  dataSym.UpdateSymFlags();

  std::uint32_t selfSymmetricPolys = 0;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    if (dataSym.GetSymType(mesh.GetIsland(i)) == 2)
      selfSymmetricPolys += mesh.GetIsland(i).GetPolysNB();
  }
  // Without a self-symmetric island the checks on the kept half would pass over nothing.
  ASSERT_GT(selfSymmetricPolys, 0u);

  CRef result = mesh.ExtractMultiMesh(progress, NTZR::PRIMTYPE_ISLAND, false, true,
                                      CMultiMeshUV::CREATE_SYM_HALF, {});
  const CMultiMeshUV& half = AsMesh(result);
  const std::vector<int> parents = half.GetIntsByPath("CreationInfo.PolyIDToParentPolyIDs");
  const std::vector<int> types = half.GetIntsByPath("CreationInfo.SymTypeByPoly");
  ASSERT_EQ(parents.size(), types.size());
  EXPECT_EQ(half.GetPolysNB(), parents.size());
  std::uint32_t keptSelfSymmetric = 0;
  for (std::size_t k = 0; k < parents.size(); ++k) {
    // Type 2 marks polygons of self-symmetric islands, the ones that are cut in half; polygons of
    // other types are not held to the positive side.
    if (types[k] != 2) continue;
    ++keptSelfSymmetric;
    const NTZR::CPolyUV& source = mesh.GetPoly(static_cast<std::uint32_t>(parents[k]));
    EXPECT_TRUE(source.GetTri(0).HasProperty(CTriUV::PROPERTY_SYM_POSITIVE)) << parents[k];
    // The mean x of the corners decides the side, so a polygon touching the plane still counts as
    // positive: corners at 0, 0, 0.2 and 0.2 give 0.1.
    double x = 0.0;
    for (std::uint32_t c = 0; c < source.GetEdgesNB(); ++c) x += source.GetVert(c).GetXYZ().x;
    EXPECT_GT(x / source.GetEdgesNB(), 0.0) << parents[k];
  }
  // About half of the self-symmetric polygons stay: the positive side.
  EXPECT_GT(keptSelfSymmetric, selfSymmetricPolys / 3);
  // Both bounds use integer division: of 100 self-symmetric polygons, 34 to 65 may stay. The range
  // is wide because polygons need not split evenly.
  EXPECT_LT(keptSelfSymmetric, 2 * selfSymmetricPolys / 3);
  // XYZ and UVW come from the source vertices.
  for (std::size_t k = 0; k < parents.size(); ++k) {
    // Entry k of the parent list describes polygon k of the new mesh, which is what pairs the two
    // here.
    const NTZR::CPolyUV& from = mesh.GetPoly(static_cast<std::uint32_t>(parents[k]));
    const NTZR::CPolyUV& to = half.GetPoly(static_cast<std::uint32_t>(k));
    ASSERT_EQ(from.GetEdgesNB(), to.GetEdgesNB());
    for (std::uint32_t c = 0; c < to.GetEdgesNB(); ++c) {
      EXPECT_NEAR((to.GetVert(c).GetXYZ() - from.GetVert(c).GetXYZ()).Length(), 0.0, kTol);
      EXPECT_NEAR((to.GetVert(c).GetUVW() - from.GetVert(c).GetUVW()).Length(), 0.0, kTol);
    }
  }
}

}  // namespace
