// What the unfold and the optimise task do alike with their work region: the
// ids they report for brush strokes and the marks a pass leaves behind. Every
// case runs against both tasks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/cmeshio.h"
#include "engine/ctessora.h"
#include "engine/unfoldparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/testdocuments.h"
#include "unfold/ctaskoptimize.h"
#include "unfold/ctaskunfold.h"
#include "value/cbrush.h"
#include "value/cex.h"
#include "value/ctaskparams.h"
#include "value/cval.h"

namespace {

using NTZR::CBrush;
using NTZR::CDataRepport;
using NTZR::CMeshIO;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::CVertexUV;

struct STaskKind {
  std::string name;
  CRef (*make)(const CVal& given);
};

CRef MakeUnfold(const CVal& given) { return CRef(new NTZR::CTaskUnfold(given)); }
CRef MakeOptimize(const CVal& given) { return CRef(new NTZR::CTaskOptimize(CRef(given.Clone()))); }

class CWorkRegionTasksTest : public testing::TestWithParam<STaskKind> {
 protected:
  // A flat 4 x 4 grid of unit quads, vertex (i, j) with id 5 j + i, UVW =
  // XYZ.
  void SetUp() override {
    NTZRTest::BuildSoup(m_lib.GetMesh(), {NTZRTest::GridPositions(
                                              4, [](std::uint32_t, std::uint32_t) { return 0.0; }),
                                          NTZRTest::MakePolygons(NTZRTest::GridQuads(4))});
  }

  CRef Run(const CVal& given) { return m_lib.Do(GetParam().make(given), m_report); }

  CMultiMeshUV& Mesh() { return m_lib.GetMesh(); }

  CTessora m_lib;
  CDataRepport m_report;
};

// A brush of radius 0.5 on grid vertex (i, j): that vertex alone.
CBrush BrushOn(std::uint32_t i, std::uint32_t j) {
  CBrush brush(0.5, 1.0, NTZR::NewValOfType(CVal::TYPE_NONE));
  brush.RefCenter() = CVector3(i, j, 0.0);
  return brush;
}

CRef BrushParams(const std::vector<CBrush>& strokes, bool importedIDs) {
  CRef given = NTZR::NewValOfType(CVal::TYPE_TABLE);
  given->Add("ProcessUsingBrushes", NTZR::NewVal(true));
  given->Add("ExportVertIDs", NTZR::NewValOfType(CVal::TYPE_TABLE));
  if (importedIDs) given->Add("ExportVertIDs.UseImportedPolygonUVW", NTZR::NewVal(true));
  for (const CBrush& brush : strokes) NTZR::NTaskParams::AddBrushStroke(*given, brush);
  return given;
}

// Reports in the numbering of the imported file need exactly one UV set to
// number by: none, or two, is refused with the same message by both tasks.
TEST_P(CWorkRegionTasksTest, ImportedIdsNeedExactlyOneUVSet) {
  for (const int sets : {0, 2}) {
    CMeshIO& record = m_lib.GetMeshIO();
    record.UVSets.clear();
    for (int s = 0; s < sets; ++s) record.AddUVSet("map" + std::to_string(s));
    try {
      Run(*BrushParams({BrushOn(2, 2)}, true));
      ADD_FAILURE() << sets << " UV sets: no exception";
    } catch (const NTZR::CEx& error) {
      EXPECT_EQ(std::string(error.what()),
                "UseImportedPolygonUVW is not compatible yet when working with several UV "
                "channels at a time.")
          << sets << " UV sets";
    }
  }
}

// Two strokes, on vertex 12 = (2, 2) and then on vertex 6 = (1, 1): every
// stroke is reported. Vertex ids follow in stroke order; ids in the file's
// numbering, each once and ascending within a stroke, go in front of those
// of earlier strokes.
TEST_P(CWorkRegionTasksTest, EveryBrushStrokeIsReported) {
  const std::vector<CBrush> strokes = {BrushOn(2, 2), BrushOn(1, 1)};
  EXPECT_EQ(Run(*BrushParams(strokes, false))->GetIntsByPath("ProcessedVertIDs"),
            (std::vector<int>{12, 6}));

  // The file's UV id of the corner c of a polygon at vertex v: 1000 - 10 v -
  // c. An inner vertex of the grid is corner 0, 1, 2 and 3 of its four
  // quads, so vertex v has the ids 997 - 10 v to 1000 - 10 v.
  CMeshIO& record = m_lib.GetMeshIO();
  CMeshIO::CUVSet& set = record.GetUVSetForWrite(record.AddUVSet("map1"));
  for (std::uint32_t p = 0; p < Mesh().GetPolysNB(); ++p) {
    const NTZR::CPolyUV& poly = Mesh().GetPoly(p);
    CMeshIO::CPolygon corners;
    for (std::uint32_t c = 0; c < poly.GetEdgesNB(); ++c)
      corners.Append(1000 - 10 * poly.GetVertID(c) - c);
    set.UVPolygons.push_back(corners);
  }
  EXPECT_EQ(Run(*BrushParams(strokes, true))->GetIntsByPath("ProcessedVertIDs"),
            (std::vector<int>{937, 938, 939, 940, 877, 878, 879, 880}));
}

// A selection pass on vertex 12 holds its ring (6, 7, 8, 11, 13, 16, 17,
// 18) for the pass only. Marks that ring vertices carried before the pass
// are not the pass's own: a user's pin on 6 and the keep mark on 7 stay, and
// the kept vertex does not move.
TEST_P(CWorkRegionTasksTest, PassClearsOnlyTheMarksItSet) {
  CMultiMeshUV& mesh = Mesh();
  // Vertex 12 off its place, so that the pass has something to do.
  mesh.GetVert(12).SetUVW(2.3, 2.2, 0.0);
  const auto addFlags = [&mesh](std::uint32_t v, std::uint32_t bits) {
    mesh.GetVert(v).SetProperties(mesh.GetVert(v).GetProperties() | bits);
  };
  addFlags(12, CVertexUV::PROPERTY_SELECTED);
  addFlags(6, CVertexUV::PROPERTY_PINNED);
  addFlags(7, CVertexUV::PROPERTY_UV_NOT_WRITTEN);
  std::vector<std::uint32_t> flagsBefore;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v)
    flagsBefore.push_back(mesh.GetVert(v).GetProperties());
  const CVector3 keptBefore = mesh.GetVert(7).GetUVW();

  CRef given = NTZR::NewValOfType(CVal::TYPE_TABLE);
  given->Add("ProcessSelection", NTZR::NewVal(true));
  given->Add("PrimType", NTZR::NewVal(std::string("Vertex")));
  Run(*given);

  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    EXPECT_EQ(mesh.GetVert(v).GetProperties(), flagsBefore[v]) << "vertex " << v;
  }
  EXPECT_GT(mesh.GetVert(12).GetUVW().Distance(CVector3(2.3, 2.2, 0.0)), 1e-3);
  EXPECT_EQ(mesh.GetVert(7).GetU(), keptBefore.x);
  EXPECT_EQ(mesh.GetVert(7).GetV(), keptBefore.y);
}

INSTANTIATE_TEST_SUITE_P(BothTasks, CWorkRegionTasksTest,
                         testing::Values(STaskKind{"Unfold", &MakeUnfold},
                                         STaskKind{"Optimize", &MakeOptimize}),
                         [](const testing::TestParamInfo<STaskKind>& info) {
                           return info.param.name;
                         });

}  // namespace
