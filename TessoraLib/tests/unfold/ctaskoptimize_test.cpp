#include "unfold/ctaskoptimize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/cmeshio.h"
#include "engine/ctessora.h"
#include "engine/unfoldparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/islanduvs.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "unfold/noptimize.h"
#include "value/cbrush.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace NTZR {
namespace {

// Records every overall progress value: one per optimiser pass when handed
// to OptimizeIsland directly.
class CRecordingSink : public IProgressSink {
 public:
  void SetProgress(double overall) override { values.push_back(overall); }
  std::vector<double> values;
};

// Builds an n x n grid of unit quads in the plane z = 0 as the library's
// document; UVW = uvScale XYZ.
void BuildGrid(CTessora& lib, std::uint32_t n, double uvScale) {
  std::vector<CVector3> positions;
  for (std::uint32_t j = 0; j <= n; ++j) {
    for (std::uint32_t i = 0; i <= n; ++i) positions.emplace_back(i, j, 0.0);
  }
  std::vector<std::vector<std::uint32_t>> quads;
  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t v = i + j * (n + 1);
      quads.push_back({v, v + 1, v + n + 2, v + n + 1});
    }
  }
  CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, positions, NTZRTest::MakePolygons(quads));
  CMultiMeshUV& mesh = lib.GetMesh();
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3 p = mesh.GetVert(v).GetXYZ();
    mesh.GetVert(v).SetUVW(uvScale * p.x, uvScale * p.y, 0.0);
  }
}

CRef Params() { return NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE); }

std::vector<CVector3> AllUVW(const CMultiMeshUV& mesh) {
  std::vector<CVector3> uvw;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) uvw.push_back(mesh.GetVert(v).GetUVW());
  return uvw;
}

// Runs OptimizeIsland on island 0 and returns the progress values it
// reported (one per pass).
std::vector<double> OptimizeFirstIsland(CTessora& lib, const CRef& given) {
  CRecordingSink sink;
  CProgress progress(&sink);
  const CTaskOptimizeParams params(*given);
  std::vector<CIsomap::CGeoTri2> geoTris;
  CTaskOptimize::OptimizeIsland(progress, lib, lib.GetMesh().GetIsland(0), params, geoTris);
  return sink.values;
}

double UVArea(const CSubMesh& island) {
  double area = 0.0;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t)
    area += island.GetTri(t).GetArea(false, false);
  return area;
}

// Grids of 4 x 4 and 32 x 32 quads: below and above the size from which the
// system goes to the large-system solver, whose factorisation is kept across
// passes (and serves the area constraint by block elimination).
class CTaskOptimizeSizeTest : public testing::TestWithParam<std::uint32_t> {};

// A layout that is already optimal (the UVs a scaled copy of the flat
// surface) is settled: no pass could lower its energy, so none runs and the
// UVs stay; with and without the area constraint.
TEST_P(CTaskOptimizeSizeTest, OptimalLayoutRunsNoPass) {
  for (const bool keepMetric : {false, true}) {
    CTessora lib;
    BuildGrid(lib, GetParam(), 1.0);
    const std::vector<CVector3> before = AllUVW(lib.GetMesh());
    CRef given = Params();
    if (keepMetric) given->Add("KeepMetric", NewVal(true));
    given->Add("Iterations", NewVal(2));
    const CTaskOptimizeParams params(*given);
    std::vector<CIsomap::CGeoTri2> geoTris;
    CProgress progress;
    EXPECT_EQ(
        CTaskOptimize::OptimizeIsland(progress, lib, lib.GetMesh().GetIsland(0), params, geoTris),
        0)
        << "KeepMetric " << keepMetric;
    const std::vector<CVector3> after = AllUVW(lib.GetMesh());
    for (std::size_t v = 0; v < before.size(); ++v) {
      EXPECT_NEAR(after[v].x, before[v].x, 1e-9);
      EXPECT_NEAR(after[v].y, before[v].y, 1e-9);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SmallAndLargeSystems, CTaskOptimizeSizeTest, testing::Values(4u, 32u));

// An island within a thousandth of the isometric energy is left as it is
// (its passes could gain less than that), one further from it is optimised;
// a pinned island runs its passes however close it is, since the pins may
// still pull it. Each case: the offset of one interior vertex from the
// isometric layout, whether a pin holds a corner, whether passes run.
TEST(CTaskOptimizeTest, NearlyIsometricIslandSkipsItsPassesUnlessPinned) {
  struct SCase {
    double offset;
    bool pinned;
    bool runs;
  };
  for (const SCase& c :
       {SCase{0.01, false, false}, SCase{0.3, false, true}, SCase{0.01, true, true}}) {
    CTessora lib;
    BuildGrid(lib, 8, 1.0);
    CMultiMeshUV& mesh = lib.GetMesh();
    // Vertex (4, 4) of the 9 x 9 grid's vertices.
    mesh.GetVert(40).SetUVW(4.0 + c.offset, 4.0, 0.0);
    CRef given = Params();
    if (c.pinned) {
      CSubMesh& island = mesh.GetIsland(0);
      std::vector<double> pins(island.GetVertsNB(), 0.0);
      pins[0] = 1.0;
      island.Add("Pin", NewVal(pins));
      given->Add("PinMapName", NewVal(std::string("Pin")));
    }
    const std::vector<CVector3> before = AllUVW(mesh);
    const CTaskOptimizeParams params(*given);
    std::vector<CIsomap::CGeoTri2> geoTris;
    CProgress progress;
    const int passes =
        CTaskOptimize::OptimizeIsland(progress, lib, mesh.GetIsland(0), params, geoTris);
    EXPECT_EQ(passes > 0, c.runs) << c.offset << " pinned " << c.pinned;
    const double moved = std::abs(mesh.GetVert(40).GetU() - before[40].x);
    if (c.runs) {
      EXPECT_GT(moved, 0.1 * c.offset) << c.offset << " pinned " << c.pinned;
    } else {
      EXPECT_LT(moved, 1e-9);
    }
  }
}

TEST(CTaskOptimizeTest, StartAtIterationsRunsNoPassAndKeepsTheIsland) {
  CTessora lib;
  BuildGrid(lib, 3, 1.0);
  // A distorted layout that a pass would change.
  CSubMesh& island = lib.GetMesh().GetIsland(0);
  island.GetVert(5).SetUVW(1.4, 1.2, 0.0);
  const std::vector<CVector3> before = AllUVW(lib.GetMesh());
  for (const double start : {2.0, 3.5}) {
    CRef given = Params();
    given->Add("Start", NewVal(start));
    EXPECT_TRUE(OptimizeFirstIsland(lib, given).empty());
    const std::vector<CVector3> after = AllUVW(lib.GetMesh());
    for (std::size_t v = 0; v < before.size(); ++v) {
      EXPECT_NEAR(after[v].x, before[v].x, 1e-12);
      EXPECT_NEAR(after[v].y, before[v].y, 1e-12);
    }
  }
}

// UVs at twice the surface's size: the default keeps the UV size (scale 2,
// area constraint, frame rescaled); KeepMetric works at the 3D size without
// area constraint or rescale, so the island shrinks to its 3D area.
TEST_P(CTaskOptimizeSizeTest, KeepMetricDropsTheAreaConstraintAndTheRescale) {
  const double n = GetParam();
  for (const bool keepMetric : {false, true}) {
    CTessora lib;
    BuildGrid(lib, GetParam(), 2.0);
    CRef given = Params();
    if (keepMetric) given->Add("KeepMetric", NewVal(true));
    given->Add("Iterations", NewVal(6));
    OptimizeFirstIsland(lib, given);
    const double expected = (keepMetric ? 1.0 : 4.0) * n * n;
    EXPECT_NEAR(UVArea(lib.GetMesh().GetIsland(0)), expected, 1e-3 * expected)
        << "KeepMetric " << keepMetric;
  }
}

// A distorted island reaches (close to) the isometric layout, and the line
// search keeps every triangle the right way round on the way.
TEST(CTaskOptimizeTest, DistortedGridRelaxesWithoutFlips) {
  CTessora lib;
  BuildGrid(lib, 6, 1.0);
  CMultiMeshUV& mesh = lib.GetMesh();
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3 p = mesh.GetVert(v).GetXYZ();
    // A shear plus a bulge: no flip, but far from isometric.
    mesh.GetVert(v).SetUVW(p.x + 0.6 * p.y + 0.3 * std::sin(p.y), p.y * (1.0 + 0.05 * p.x), 0.0);
  }
  CRef given = Params();
  given->Add("Iterations", NewVal(20));
  given->Add("TriangleFlips", NewVal(true));
  given->Add("BorderIntersection", NewVal(true));
  CTaskOptimize task(given);
  task.Do(lib);
  const CSubMesh& island = mesh.GetIsland(0);
  double worst = 0.0;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const CTriUV& tri = island.GetTri(t);
    EXPECT_FALSE(tri.IsFlippedUV());
    for (std::uint32_t e = 0; e < 3; ++e) {
      worst = std::max(
          worst, std::abs(tri.GetEdge(e).GetLength(false) / tri.GetEdge(e).GetLength(true) - 1.0));
    }
  }
  EXPECT_LT(worst, 0.05);
}

TEST(CTaskOptimizeTest, IslandNotFlatInWIsNeverOptimised) {
  CTessora lib;
  BuildGrid(lib, 3, 1.0);
  CMultiMeshUV& mesh = lib.GetMesh();
  mesh.GetVert(5).SetUVW(1.4, 1.2, 2e-7);
  const std::vector<CVector3> before = AllUVW(mesh);
  CTaskOptimize task(Params());
  task.Do(lib);
  const std::vector<CVector3> after = AllUVW(mesh);
  for (std::size_t v = 0; v < before.size(); ++v) {
    EXPECT_EQ(after[v].x, before[v].x);
    EXPECT_EQ(after[v].y, before[v].y);
  }
  // Flat again (|W| at 1e-7), the same run changes it.
  mesh.GetVert(5).SetUVW(1.4, 1.2, 1e-7);
  CTaskOptimize again(Params());
  again.Do(lib);
  EXPECT_GT(std::abs(mesh.GetVert(5).GetU() - 1.4), 1e-3);
}

CBrush BrushAt(double u, double v, double radius) {
  CBrush brush(radius, 1.0, NewValOfType(CVal::TYPE_NONE, CVal::FLAG_NONE));
  brush.RefCenter() = CVector3(u, v, 0.0);
  return brush;
}

// The first stroke covers no vertex: it changes nothing and leaves no mark;
// the second stroke of the same task still runs, moves only vertices near
// it, and reports them.
TEST(CTaskOptimizeTest, EmptyBrushRegionChangesNothingAndTheNextStrokeRuns) {
  CTessora lib;
  BuildGrid(lib, 6, 1.0);
  CMultiMeshUV& mesh = lib.GetMesh();
  const std::uint32_t moved = 3 + 3 * 7;  // vertex (3, 3)
  mesh.GetVert(moved).SetUVW(3.5, 3.4, 0.0);
  const std::vector<CVector3> before = AllUVW(mesh);
  std::vector<std::uint32_t> flagsBefore;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v)
    flagsBefore.push_back(mesh.GetVert(v).GetProperties());

  CTaskOptimizeParams params(*Params());
  params.Enable("ProcessUsingBrushes");
  params.Add("ExportVertIDs", NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE));
  params.AddBrushStroke(BrushAt(50.0, 50.0, 1.0));
  {
    CTaskOptimize task(CRef(params.Clone()));
    task.Do(lib);
    const std::vector<CVector3> after = AllUVW(mesh);
    for (std::size_t v = 0; v < before.size(); ++v) EXPECT_EQ(after[v].x, before[v].x);
    EXPECT_TRUE(task.GetResult()->GetIntsByPath("ProcessedVertIDs").empty());
  }
  params.AddBrushStroke(BrushAt(3.5, 3.4, 1.2));
  CTaskOptimize task(CRef(params.Clone()));
  task.Do(lib);
  const std::vector<CVector3> after = AllUVW(mesh);
  EXPECT_GT(std::abs(after[moved].x - before[moved].x), 1e-3);
  std::unordered_set<int> reported;
  for (const int id : task.GetResult()->GetIntsByPath("ProcessedVertIDs")) reported.insert(id);
  EXPECT_TRUE(reported.contains(int(moved)));
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    // Only the region moves; nothing keeps a mark of the run.
    if (!reported.contains(int(v))) {
      EXPECT_EQ(after[v].x, before[v].x) << v;
      EXPECT_EQ(after[v].y, before[v].y) << v;
    }
    EXPECT_EQ(mesh.GetVert(v).GetProperties(), flagsBefore[v]) << v;
  }
}

// With "UseImportedPolygonUVW" the region is reported by the UV ids of its
// polygon corners in the first UV set of the imported file; a polygon the
// file does not have is a conversion failure.
TEST(CTaskOptimizeTest, ExportsImportedUVIdsOfTheRegion) {
  CTessora lib;
  BuildGrid(lib, 4, 1.0);
  CMultiMeshUV& mesh = lib.GetMesh();
  CMeshIO& record = lib.GetMeshIO();
  CMeshIO::CUVSet& set = record.GetUVSetForWrite(record.AddUVSet("map1"));
  // UV id of a corner: 100 + its vertex id, so the expected ids are known.
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
    const CPolyUV& poly = mesh.GetPoly(p);
    CMeshIO::CPolygon corners;
    for (std::uint32_t c = 0; c < poly.GetEdgesNB(); ++c) corners.Append(100 + poly.GetVertID(c));
    set.UVPolygons.push_back(corners);
  }
  CTaskOptimizeParams params(*Params());
  params.Enable("ProcessUsingBrushes");
  params.Add("ExportVertIDs.UseImportedPolygonUVW", NewVal(true));
  params.AddBrushStroke(BrushAt(2.0, 2.0, 0.5));
  CTaskOptimize task(CRef(params.Clone()));
  task.Do(lib);
  EXPECT_EQ(task.GetResult()->GetIntsByPath("ProcessedVertIDs"), (std::vector<int>{112}));

  set.UVPolygons.clear();
  CTaskOptimize failing(CRef(params.Clone()));
  try {
    failing.Do(lib);
    ADD_FAILURE() << "no exception";
  } catch (const CCodeEx& ex) {
    EXPECT_EQ(ex.GetMessage(),
              "API Implementation problem when converting vertex ids from internal mesh into "
              "internal IOmesh.");
  }
}

// Update runs the strokes it is given, after those of Do.
TEST(CTaskOptimizeTest, UpdateRunsTheNewStrokes) {
  CTessora lib;
  BuildGrid(lib, 6, 1.0);
  CMultiMeshUV& mesh = lib.GetMesh();
  const std::uint32_t moved = 2 + 2 * 7;  // vertex (2, 2)
  mesh.GetVert(moved).SetUVW(2.4, 2.3, 0.0);
  CTaskOptimizeParams params(*Params());
  params.Enable("ProcessUsingBrushes");
  params.AddBrushStroke(BrushAt(50.0, 50.0, 1.0));
  CTaskOptimize task(CRef(params.Clone()));
  task.Do(lib);
  EXPECT_EQ(mesh.GetVert(moved).GetU(), 2.4);
  CTaskOptimizeParams more(*Params());
  more.AddBrushStroke(BrushAt(2.4, 2.3, 1.2));
  task.Update(lib, more.Get("BrushStroke"));
  EXPECT_GT(std::abs(mesh.GetVert(moved).GetU() - 2.4), 1e-3);
}

// Selected vertices (3, 3), (4, 3), (3, 4), (4, 4): only the triangles around them move;
// their other corners stay bit-identical; the frozen ring is cleared after
// the run, and the user's pin stays.
TEST(CTaskOptimizeTest, VertexSelectionMovesOnlyItsTrianglesAndClearsTheRing) {
  for (const bool freeBorders : {false, true}) {
    CTessora lib;
    BuildGrid(lib, 6, 1.0);
    CMultiMeshUV& mesh = lib.GetMesh();
    const std::vector<std::uint32_t> selected = {3 + 3 * 7, 4 + 3 * 7, 3 + 4 * 7, 4 + 4 * 7};
    for (const std::uint32_t v : selected) {
      CVertexUV& vert = mesh.GetVert(v);
      vert.SetProperties(vert.GetProperties() | CVertexUV::PROPERTY_SELECTED);
    }
    // One selected vertex out of place: the selection's own quad is distorted.
    mesh.GetVert(selected[0]).SetUVW(3.3, 3.2, 0.0);
    const std::uint32_t userPin = 0;
    mesh.GetVert(userPin).SetProperties(mesh.GetVert(userPin).GetProperties() |
                                        CVertexUV::PROPERTY_PINNED);
    const std::vector<CVector3> before = AllUVW(mesh);
    std::vector<std::uint32_t> flagsBefore;
    for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v)
      flagsBefore.push_back(mesh.GetVert(v).GetProperties());

    CRef given = Params();
    given->Add("PrimType", NewVal("Vertex"));
    given->Add("ProcessSelection", NewVal(true));
    if (freeBorders) given->Add("FreeSelectionBorders", NewVal(true));
    CTaskOptimize task(given);
    task.Do(lib);

    const std::vector<CVector3> after = AllUVW(mesh);
    std::unordered_set<std::uint32_t> region(selected.begin(), selected.end());
    bool anyMoved = false;
    for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
      if (region.contains(v)) {
        anyMoved |= std::abs(after[v].x - before[v].x) > 1e-4;
        continue;
      }
      EXPECT_EQ(after[v].x, before[v].x) << v;
      EXPECT_EQ(after[v].y, before[v].y) << v;
      EXPECT_EQ(mesh.GetVert(v).GetProperties(), flagsBefore[v]) << v;
    }
    EXPECT_TRUE(anyMoved) << "FreeSelectionBorders " << freeBorders;
    EXPECT_FALSE(mesh.Exists("SubMeshPropSets"));
  }
}

// A run that fails after its frozen ring was set (a pin map that does not
// exist) still clears the ring and drops its patches, and keeps the user's
// pins.
TEST(CTaskOptimizeTest, FailedRunLeavesNoFrozenMarks) {
  CTessora lib;
  BuildGrid(lib, 4, 1.0);
  CMultiMeshUV& mesh = lib.GetMesh();
  mesh.GetVert(12).SetProperties(mesh.GetVert(12).GetProperties() | CVertexUV::PROPERTY_SELECTED);
  mesh.GetVert(0).SetProperties(mesh.GetVert(0).GetProperties() | CVertexUV::PROPERTY_PINNED);
  std::vector<std::uint32_t> flagsBefore;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v)
    flagsBefore.push_back(mesh.GetVert(v).GetProperties());
  CRef given = Params();
  given->Add("PrimType", NewVal("Vertex"));
  given->Add("ProcessSelection", NewVal(true));
  given->Add("PinMapName", NewVal("NoSuchMap"));
  CTaskOptimize task(given);
  EXPECT_ANY_THROW(task.Do(lib));
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    EXPECT_EQ(mesh.GetVert(v).GetProperties(), flagsBefore[v]) << v;
  }
  EXPECT_FALSE(mesh.Exists("SubMeshPropSets"));
}

// Flipped triangles that are not hole fillers: the fillers of a hole whose
// projection is not convex may start flipped, which the optimiser accepts.
std::uint32_t CountFlippedRealTris(const CSubMesh& island) {
  std::uint32_t flipped = 0;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const CTriUV& tri = island.GetTri(t);
    if (!tri.HasProperty(CTriUV::PROPERTY_FILLIN) && tri.IsFlippedUV()) ++flipped;
  }
  return flipped;
}

// Real surfaces: the parts of the armadillo and the bunny that face +z, laid
// flat by dropping z (flip-free, since they face the viewer), optimised with
// both guards on: no triangle flips and no outline crossing appears that the
// projection did not have.
TEST(CTaskOptimizeTest, RealIslandsGainNoFlipAndNoOutlineCrossing) {
  TESSORA_REQUIRE_MESH_FOLDER();
  for (const std::string file : {"armadillo.obj", "stanford_bunny.obj"}) {
    const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup(file);
    std::vector<NTZR::CMVector<4, std::uint32_t>> facing;
    for (const auto& polygon : soup.polygons) {
      const CVector3& a = soup.positions[polygon[0]];
      const CVector3 normal =
          (soup.positions[polygon[1]] - a).Cross(soup.positions[polygon[2]] - a);
      if (normal.z > 0.5 * normal.Length()) facing.push_back(polygon);
    }
    CTessora lib;
    CProgress progress;
    lib.GetMesh().BuildFromPolygons(progress, soup.positions, facing);
    CMultiMeshUV& mesh = lib.GetMesh();
    for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
      const CVector3 p = mesh.GetVert(v).GetXYZ();
      mesh.GetVert(v).SetUVW(p.x, p.y, 0.0);
    }
    // The islands big enough to matter, with their start state.
    std::vector<std::int32_t> ids;
    std::vector<NOptimize::COutlinePairs> initial;
    for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
      const CSubMesh& island = mesh.GetIsland(i);
      if (island.GetTrisNB() < 200) continue;
      const CFVector x = NTZRTest::InterleavedUVs(island);
      ASSERT_EQ(CountFlippedRealTris(island), 0u) << file << " island " << i;
      NOptimize::COutlinePairs pairs;
      NOptimize::FindBorderIntersections(island, x, pairs, 1.01 * 0.001);
      ids.push_back(std::int32_t(i));
      initial.push_back(pairs);
    }
    ASSERT_GE(ids.size(), 2u) << file;

    CRef given = Params();
    given->Add("IDs", NewVal(ids));
    given->Add("TriangleFlips", NewVal(true));
    given->Add("BorderIntersection", NewVal(true));
    CTaskOptimize task(given);
    task.Do(lib);

    for (std::size_t k = 0; k < ids.size(); ++k) {
      const CSubMesh& island = mesh.GetIsland(std::uint32_t(ids[k]));
      EXPECT_EQ(CountFlippedRealTris(island), 0u) << file << " island " << ids[k];
      const CFVector x = NTZRTest::InterleavedUVs(island);
      NOptimize::COutlinePairs pairs;
      NOptimize::FindBorderIntersections(island, x, pairs, 0.0);
      for (const auto& pair : pairs) {
        EXPECT_TRUE(initial[k].contains(pair)) << file << " island " << ids[k] << " new crossing "
                                               << pair.first << ", " << pair.second;
      }
    }
  }
}

}  // namespace
}  // namespace NTZR
