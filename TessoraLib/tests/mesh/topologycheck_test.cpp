#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/cmeshuv.h"
#include "mesh/ctopoerror.h"
#include "testsupport/objtestreader.h"
#include "value/cex.h"
#include "value/cprogress.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMeshUV;
using NTZR::CTopoError;
using NTZR::CTopoErrors;
using NTZR::CVector3;
using NTZR::kNoID;

// A mesh laid out through its own primitives or its triangulated build, with
// access to the polygon array for fixtures that no builder would make.
class CCheckMesh : public CMeshUV {
 public:
  // The edge joining a and b, made a -> b when missing.
  std::uint32_t EdgeBetween(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t found = FindEdge(a, b);
    return found != kNoID ? found : AddEdge(a, b, 0);
  }
  // A triangle on the three edges (a, b), (b, c), (c, a), never flipped.
  std::uint32_t AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                            std::uint32_t polygon = kNoID) {
    return AddTri(EdgeBetween(a, b), EdgeBetween(b, c), EdgeBetween(c, a), polygon, 0, false);
  }
  // A polygon record on the given sides, whatever they are.
  std::uint32_t AddPolygonRecord(const std::vector<std::uint32_t>& sides) {
    const std::uint32_t id = GetPolysNB();
    NTZR::CPolyUV& polygon = m_polys.emplace_back(this, id);
    for (const std::uint32_t e : sides) polygon.AddEdgeID(e);
    return id;
  }
};

// columns x rows unit quads, each split into two triangles, vertex (i, j)
// with id j * (columns + 1) + i; vertex triangle lists are refreshed.
void BuildQuadGrid(CCheckMesh& mesh, std::uint32_t columns, std::uint32_t rows) {
  std::vector<CVector3> positions;
  for (std::uint32_t j = 0; j <= rows; ++j) {
    for (std::uint32_t i = 0; i <= columns; ++i) positions.emplace_back(i, j, 0.0);
  }
  std::vector<std::vector<std::uint32_t>> quads;
  std::vector<std::uint32_t> corners;
  for (std::uint32_t j = 0; j < rows; ++j) {
    for (std::uint32_t i = 0; i < columns; ++i) {
      const std::uint32_t a = j * (columns + 1) + i;
      const std::uint32_t b = a + 1, c = a + columns + 2, d = a + columns + 1;
      quads.push_back({a, b, c, d});
      corners.insert(corners.end(), {a, b, c, a, c, d});
    }
  }
  NTZR::CProgress progress;
  mesh.BuildTriangulated(progress, positions, NTZRTest::MakePolygons(quads), corners);
  mesh.RefreshVertAdjacency();
}

// A closed tetrahedron, outward facing.
void BuildTetrahedron(CCheckMesh& mesh) {
  const std::vector<CVector3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  NTZR::CProgress progress;
  mesh.BuildTriangulated(progress, positions,
                         NTZRTest::MakePolygons({{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}}),
                         {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3});
  mesh.RefreshVertAdjacency();
}

// What a topology record says, in a comparable form.
struct SRecord {
  int code;
  std::string sentence;
  int kind;
  std::vector<int> ids;
  bool operator==(const SRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SRecord& r) {
  out << "{" << r.code << ", \"" << r.sentence << "\", kind " << r.kind << ", ids";
  for (int id : r.ids) out << " " << id;
  return out << "}";
}

// The records of "Errors"; every record of the topology check is fatal.
std::vector<SRecord> Records(CMeshUV& mesh) {
  std::vector<SRecord> records;
  CTopoErrors& errors = mesh.GetTopoErrorsForWrite();
  for (std::size_t i = 0; i < errors.GetErrorsNB(); ++i) {
    const CTopoError& error = *errors.GetError(i);
    EXPECT_TRUE(error.GetBoolByPath("Fatal")) << error.GetStringByPath("CustomMsg");
    records.push_back({error.GetIntByPath("Code"), error.GetStringByPath("CustomMsg"),
                       error.GetIntByPath("PrimType"), error.GetIntsByPath("VertIDs")});
  }
  return records;
}

// The opening lines of the report's entries, in order.
std::vector<std::string> Openings(const std::string& report) {
  std::vector<std::string> openings;
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("<ERROR>", 0) == 0 || line.rfind("<WARNING>", 0) == 0) {
      openings.push_back(line);
    }
  }
  return openings;
}

const std::string kE1 = "Something goes wrong with mesh topology (ERROR E1)";

TEST(TopologyCheck, SoundMeshesGiveNoRecordAndAnEmptyReport) {
  CCheckMesh closed;
  BuildTetrahedron(closed);
  CCheckMesh open;
  BuildQuadGrid(open, 3, 2);
  // A cut leaves two sister edges between the same two vertices, one
  // triangle each: still sound.
  CCheckMesh cut;
  BuildQuadGrid(cut, 3, 2);
  const std::uint32_t seam = cut.FindEdge(5, 6);
  cut.CheckEdges({seam}, false);
  cut.RefreshVertAdjacency();
  ASSERT_EQ(cut.GetEdge(cut.GetEdgesNB() - 1).GetSisterEdgeID(), seam);

  for (CCheckMesh* mesh : {&closed, &open, &cut}) {
    mesh->CheckTopology();
    EXPECT_EQ(Records(*mesh), std::vector<SRecord>{});
    EXPECT_EQ(mesh->CheckConsistency(), "");
  }
}

TEST(TopologyCheck, AnUnflaggedBorderEdgeGivesOneE1RecordAndOneEntry) {
  CCheckMesh mesh;
  BuildQuadGrid(mesh, 2, 2);
  const std::uint32_t border = mesh.FindEdge(0, 1);
  ASSERT_EQ(mesh.GetEdge(border).GetTrisNB(), 1u);
  mesh.GetEdge(border).ClearProperty(CEdgeUV::PROPERTY_FRONTIER);

  mesh.CheckTopology();
  EXPECT_EQ(Records(mesh), (std::vector<SRecord>{{8, kE1, 2, {0, 1}}}));
  EXPECT_TRUE(mesh.GetTopoErrors().HasFatal());
  EXPECT_EQ(mesh.CheckConsistency(),
            "<ERROR> edge.GetTrisNB() == 1 && !edge.HasProperty(CEdgeUV::PROPERTY_FRONTIER)\n" +
                mesh.GetEdge(border).ToString(1) + "\n</ERROR>\n");

  // Nothing is cleared first: a second check appends again.
  mesh.CheckTopology();
  EXPECT_EQ(mesh.GetTopoErrors().GetErrorsNB(), 2u);
}

// Each defect, made on a sound 2 x 2 grid (vertices 0..8, row by row) or on
// a mesh of its own, with the records the check gives for it.
struct SDefectCase {
  const char* name;
  std::function<void(CCheckMesh&)> make;
  std::vector<SRecord> records;
};

TEST(TopologyCheck, EachDefectGivesItsFatalRecords) {
  const std::vector<SDefectCase> cases = {
      {"dangling edge",
       [](CCheckMesh& m) {
         BuildQuadGrid(m, 2, 2);
         m.AddEdge(0, 8, 0);
       },
       {{6, "The edge is not connected to any polygons", 2, {0, 8}}}},
      {"third triangle on an edge",
       [](CCheckMesh& m) {
         for (int i = 0; i < 5; ++i) m.AddVert(CVector3(i, i % 3, i % 2));
         m.AddTriangle(0, 1, 2);
         m.AddTriangle(1, 0, 3);
         m.AddTriangle(1, 0, 4);
       },
       {{0, "The edge is connected to more than two polygons", 2, {0, 1}}}},
      {"two triangles running the same way along their edge",
       [](CCheckMesh& m) {
         for (int i = 0; i < 4; ++i) m.AddVert(CVector3(i, i % 2, 0));
         m.AddTriangle(0, 1, 2);
         m.AddTriangle(0, 1, 3);
       },
       {{1, "The 2 polygons connected to the edge have different orientation", 2, {0, 1}}}},
      {"triangle whose edges do not close",
       [](CCheckMesh& m) {
         for (int i = 0; i < 5; ++i) m.AddVert(CVector3(i, 0, 0));
         const std::uint32_t e01 = m.AddEdge(0, 1, 0);
         const std::uint32_t e12 = m.AddEdge(1, 2, 0);
         const std::uint32_t e34 = m.AddEdge(3, 4, 0);
         m.AddTri(e01, e12, e34, kNoID, 0, false);
       },
       // Only corner 1 (between edges 0 and 1) can be derived.
       {{8, "Something goes wrong with mesh topology (ERROR T1)", 3, {-1, 1, -1}}}},
      {"polygon whose sides do not close",
       [](CCheckMesh& m) {
         for (int i = 0; i < 6; ++i) m.AddVert(CVector3(i, i % 2, 0));
         m.AddTriangle(0, 1, 2, 0);
         m.AddTriangle(3, 4, 5, 0);
         m.AddPolygonRecord({m.FindEdge(0, 1), m.FindEdge(3, 4)});
       },
       {{8, "Something goes wrong with mesh topology (ERROR P1) ", 4, {}}}},
      {"polygon side without a triangle of the polygon",
       [](CCheckMesh& m) {
         for (int i = 0; i < 3; ++i) m.AddVert(CVector3(i, i % 2, 0));
         m.AddTriangle(0, 1, 2);
         m.AddPolygonRecord({m.FindEdge(0, 1), m.FindEdge(1, 2), m.FindEdge(2, 0)});
       },
       {{8, "Something goes wrong with mesh topology (ERROR P2) ", 4, {}}}},
  };
  for (const SDefectCase& test : cases) {
    SCOPED_TRACE(test.name);
    CCheckMesh mesh;
    test.make(mesh);
    mesh.CheckTopology();
    EXPECT_EQ(Records(mesh), test.records);
  }
}

// Report entries on a 2 x 2 grid whose vertex lists are sound, so that each
// change shows only its own entries.
struct SReportCase {
  const char* name;
  std::function<void(CCheckMesh&)> change;
  std::vector<std::string> openings;
};

TEST(TopologyCheck, ReportNamesEachMismatch) {
  const std::string sister = "<ERROR> GetEdge(edge.GetSisterEdgeID()).GetSisterEdgeID() != i";
  const std::string pair =
      "<ERROR> Two edge share the same pair of vertices, and have more than 2 triangles "
      "connected in total.";
  const std::vector<SReportCase> cases = {
      {"dangling edge", [](CCheckMesh& m) { m.AddEdge(0, 8, 0); }, {"<ERROR> Unconnected edge"}},
      {"sister that does not point back",
       [](CCheckMesh& m) { m.GetEdge(m.FindEdge(0, 1)).SetSisterEdgeID(m.FindEdge(1, 2)); },
       {sister}},
      {"two sisters pointing elsewhere",
       [](CCheckMesh& m) {
         m.GetEdge(m.FindEdge(0, 1)).SetSisterEdgeID(m.FindEdge(1, 2));
         m.GetEdge(m.FindEdge(1, 2)).SetSisterEdgeID(m.FindEdge(2, 5));
       },
       {sister, sister}},
      {"an edge with two triangles beside one with one between the same vertices",
       [](CCheckMesh& m) {
         const std::uint32_t apex = m.AddVert(CVector3(1, 1, 1));
         const std::uint32_t twin = m.AddEdge(4, 5, 0);
         m.AddTri(twin, m.AddEdge(5, apex, 0), m.AddEdge(apex, 4, 0), kNoID, 0, false);
       },
       // Reported from each of the two edges; the apex was never given its
       // triangle list (a refresh would refuse the non-manifold pair).
       {"<ERROR> CVertUV::TriIDs vertex is not connected to any triangle", pair, pair}},
      {"triangle that does not list the edge",
       [](CCheckMesh& m) {
         // Edge 0-1 claims a triangle of the other corner of the grid.
         const std::uint32_t far = m.GetEdge(m.FindEdge(7, 8)).GetTriID(0);
         m.GetEdge(m.FindEdge(0, 1)).AddTriID(far, false);
       },
       {"<ERROR> CEdgeUV::TriIDs !<=> CTriUV::Edges"}},
  };
  for (const SReportCase& test : cases) {
    SCOPED_TRACE(test.name);
    CCheckMesh mesh;
    BuildQuadGrid(mesh, 2, 2);
    test.change(mesh);
    EXPECT_EQ(Openings(mesh.CheckConsistency()), test.openings);
  }
}

TEST(TopologyCheck, SisterEntryEndsWithAnEmptyLine) {
  CCheckMesh mesh;
  BuildQuadGrid(mesh, 2, 2);
  CEdgeUV& edge = mesh.GetEdge(mesh.FindEdge(0, 1));
  edge.SetSisterEdgeID(mesh.FindEdge(1, 2));
  EXPECT_EQ(mesh.CheckConsistency(),
            "<ERROR> GetEdge(edge.GetSisterEdgeID()).GetSisterEdgeID() != i\n" + edge.ToString(1) +
                "\n\n</ERROR>\n");
}

TEST(TopologyCheck, OpenTriangleEntryListsItsThreeEdges) {
  CCheckMesh mesh;
  for (int i = 0; i < 5; ++i) mesh.AddVert(CVector3(i, 0, 0));
  const std::uint32_t e01 = mesh.AddEdge(0, 1, 0);
  const std::uint32_t e12 = mesh.AddEdge(1, 2, 0);
  const std::uint32_t e34 = mesh.AddEdge(3, 4, 0);
  const std::uint32_t t = mesh.AddTri(e01, e12, e34, kNoID, 0, false);
  const std::string report = mesh.CheckConsistency();
  const std::string entry = "<ERROR> CTriUV::EdgeIDs do not form a loop\n" +
                            mesh.GetTri(t).ToString(1) + "\n" + mesh.GetEdge(e01).ToString(1) +
                            "\n" + mesh.GetEdge(e12).ToString(1) + "\n" +
                            mesh.GetEdge(e34).ToString(1) + "\n</ERROR>\n";
  EXPECT_NE(report.find(entry), std::string::npos) << report;
}

TEST(TopologyCheck, OpenTriangleInAVertexTriangleListEndsTheReport) {
  CCheckMesh mesh;
  BuildQuadGrid(mesh, 1, 1);
  // Triangle 0 takes an edge of the other triangle: its edges no longer
  // close, and its corners' triangle lists still name it.
  NTZR::CTriUV& tri = mesh.GetTri(0);
  tri.SetEdgeID(1, mesh.GetTri(1).GetEdgeID(1));
  try {
    mesh.CheckConsistency();
    ADD_FAILURE() << "no exception";
  } catch (const NTZR::CCodeEx& error) {
    EXPECT_EQ(error.GetCodeMessage(),
              "Misformed triangle : edges doesn't make a closed loop on triangle");
  }
}

}  // namespace
