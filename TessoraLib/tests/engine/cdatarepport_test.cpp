/*
 * Checks how tasks describe their changes in CDataRepport, which gathers task flags and, for each
 * island, masks of changed bits and some yes or no marks. A small test task runs a given change
 * inside an undo capture, and FillRepport then turns the captured records into entries of the
 * report. Do must therefore come before FillRepport. Several tasks can add to one report, and
 * Clear starts it afresh. The document is five separate triangles, so the expected islands can be
 * worked out by hand.
 */
#include "engine/cdatarepport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ctask.h"
#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/objtestreader.h"
#include "value/cprogress.h"

namespace {

using NTZR::CDataRepport;
using NTZR::CMultiMeshUV;
using NTZR::CProgress;
using NTZR::CSubMesh;
using NTZR::CTask;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;

// A task whose change is a function of the library object.
class CTestTask : public CTask {
 public:
  using Change = std::function<void(CTessora&)>;
  // The flags choose what the base task captures, and so what the report can show; a null change
  // makes a task that alters nothing.
  CTestTask(std::int32_t flags, Change change)
      : CTask(flags, "Test", true), m_change(std::move(change)) {}
  CTestTask(const CTestTask& other) : CTask(other), m_change(other.m_change) {}
  CVal* Clone() const override { return new CTestTask(*this); }
  // The change must run between the base Do and EndUndoCapture, because the report is drawn from
  // what this capture recorded.
  void Do(CTessora& lib) override {
    CTask::Do(lib);
    // A null change gives an empty std::function, and calling that would throw.
    if (m_change) m_change(lib);
    EndUndoCapture(lib);
  }

 private:
  Change m_change;
};

// Five separate triangles: five islands, island i holding triangle i and
// vertices 3i to 3i + 2.
void BuildFiveIslands(CTessora& lib) {
  // No vertex is shared, which keeps the triangles apart as islands. Triangle 1, for example, uses
  // vertices 3, 4 and 5 and spans x from 2 to 3, with a gap of 1 before the next.
  std::vector<CVector3> positions;
  std::vector<std::vector<std::uint32_t>> triangles;
  for (std::uint32_t i = 0; i < 5; ++i) {
    positions.emplace_back(2.0 * i, 0.0, 0.0);
    positions.emplace_back(2.0 * i + 1.0, 0.0, 0.0);
    positions.emplace_back(2.0 * i, 1.0, 0.0);
    triangles.push_back({3 * i, 3 * i + 1, 3 * i + 2});
  }
  CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, positions, NTZRTest::MakePolygons(triangles));
}

// The island that holds global vertex v.
std::uint32_t IslandOfVert(const CTessora& lib, std::uint32_t v) {
  return static_cast<std::uint32_t>(lib.GetMesh().GetVertGlobIDToDoubleSubID()[v].IslandID);
}

TEST(DataRepport, ALookupStartsEmptyAndClearForgetsEverything) {
  // GetIsland makes an empty record when there is none, while FindIsland only looks and returns
  // null.
  CDataRepport report;
  const CDataRepport::SIslandChange& fresh = report.GetIsland(4);
  // An OR of zero proves that each of the four masks is zero.
  EXPECT_EQ(fresh.VertChanges | fresh.EdgeChanges | fresh.TriChanges | fresh.IslandChanges, 0u);
  EXPECT_FALSE(fresh.UVsChanged || fresh.DensityChanged || fresh.PinChanged ||
               fresh.ProtectChanged);
  report.GetIsland(4).SetAll();
  const CDataRepport::SIslandChange* all = report.FindIsland(4);
  ASSERT_NE(all, nullptr);
  // An AND with all bits set proves that each of the four masks is full.
  EXPECT_EQ(all->VertChanges & all->EdgeChanges & all->TriChanges & all->IslandChanges,
            0xFFFFFFFFu);
  EXPECT_TRUE(all->UVsChanged && all->DensityChanged && all->PinChanged && all->ProtectChanged);
  report.AddTaskFlags(0x12);
  report.Clear();
  EXPECT_TRUE(report.GetIslands().empty());
  EXPECT_EQ(report.GetTaskFlags(), 0);
}

TEST(DataRepport, TasksReportOnlyWhatReallyChanged) {
  CTessora lib;
  BuildFiveIslands(lib);
  CDataRepport report;
  // A flag set beforehand shows whether the tasks add to the flags or replace them.
  report.AddTaskFlags(0x20);

  // No capture at all: the task flags stay as they were.
  CTestTask nothing(0, nullptr);
  nothing.Do(lib);
  nothing.FillRepport(lib, report, false);
  EXPECT_EQ(report.GetTaskFlags(), 0x20);
  EXPECT_TRUE(report.GetIslands().empty());

  // UV records of every vertex, none moved.
  CTestTask still(CTask::UNDO_UVS, nullptr);
  still.Do(lib);
  // Five triangles with three vertices each give 15 records, so unmoved vertices are captured too
  // and must be left out later by FillRepport.
  ASSERT_EQ(still.GetUVRecords()->size(), 15u);
  still.FillRepport(lib, report, false);
  // The earlier 0x20 joined with 0x2 for the UV capture: the task flag is added even though no
  // island changed.
  EXPECT_EQ(report.GetTaskFlags(), 0x22);
  EXPECT_TRUE(report.GetIslands().empty());

  // A flag bit set and cleared again within the task.
  CTestTask toggled(CTask::UNDO_FLAGS, [](CTessora& l) {
    // Only the difference between the start and the end of the task counts, so two writes that
    // cancel out must leave no record.
    l.GetMesh().GetVert(4).SetProperties(l.GetMesh().GetVert(4).GetProperties() | 0x2);
    l.GetMesh().GetVert(4).SetProperties(l.GetMesh().GetVert(4).GetProperties() & ~0x2u);
  });
  toggled.Do(lib);
  toggled.FillRepport(lib, report, true);
  EXPECT_TRUE(report.GetIslands().empty());

  // One island moved: only its record, only its UVs.
  CTestTask moved(CTask::UNDO_UVS, [](CTessora& l) {
    CSubMesh& island = l.GetIsland(3);
    // A tiny shift in the third coordinate alone must still count as a UV change.
    island.GetVert(1).SetUVW(island.GetVert(1).GetUVW() + CVector3(0.0, 0.0, 1e-9));
  });
  moved.Do(lib);
  moved.FillRepport(lib, report, false);
  // All 15 vertices were captured, yet only the island with the moved one gets a record.
  ASSERT_EQ(report.GetIslands().size(), 1u);
  const CDataRepport::SIslandChange* change = report.FindIsland(3);
  ASSERT_NE(change, nullptr);
  EXPECT_TRUE(change->UVsChanged);
  EXPECT_EQ(change->VertChanges | change->EdgeChanges | change->TriChanges | change->IslandChanges,
            0u);
}

TEST(DataRepport, FlagChangesGoToTheirIslandAndKindAndAddUp) {
  CTessora lib;
  BuildFiveIslands(lib);
  CDataRepport report;
  // Vertex 6 and triangle 2 both lie in island 2, while the selection goes to island 1, so two
  // islands get records of different kinds.
  CTestTask first(CTask::UNDO_FLAGS, [](CTessora& l) {
    CMultiMeshUV& mesh = l.GetMesh();
    mesh.GetVert(6).SetProperties(mesh.GetVert(6).GetProperties() | 0x2);
    mesh.GetTri(2).SetProperty(0x2);
    mesh.GetIsland(1).SetProperty(CSubMesh::PROPERTY_SELECTED);
  });
  first.Do(lib);
  first.FillRepport(lib, report, false);
  CTestTask second(CTask::UNDO_FLAGS | CTask::UNDO_EDGES, [](CTessora& l) {
    CMultiMeshUV& mesh = l.GetMesh();
    // Marks the edges of the island that holds vertex 6. Testing one end is enough, since both
    // ends of an edge lie in the same triangle here.
    for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
      const std::uint32_t a = mesh.GetEdge(e).GetVertID(0);
      if (mesh.GetVertGlobIDToDoubleSubID()[a].IslandID ==
          mesh.GetVertGlobIDToDoubleSubID()[6].IslandID) {
        mesh.GetEdge(e).SetProperty(0x40);
      }
    }
    // This vertex bit must stay out of the report: the mask is expected to remain 0x2 from the
    // first task, not become 0x22.
    mesh.GetVert(6).SetProperties(mesh.GetVert(6).GetProperties() | 0x20);
  });
  second.Do(lib);
  second.FillRepport(lib, report, false);

  const std::uint32_t vertIsland = IslandOfVert(lib, 6);
  const auto triIsland =
      static_cast<std::uint32_t>(lib.GetMesh().GetTriGlobIDToDoubleSubID()[2].IslandID);
  const CDataRepport::SIslandChange* atVert = report.FindIsland(vertIsland);
  ASSERT_NE(atVert, nullptr);
  EXPECT_EQ(atVert->VertChanges, 0x2u);  // the second task watched edges only
  EXPECT_EQ(atVert->EdgeChanges, 0x40u);
  const CDataRepport::SIslandChange* atTri = report.FindIsland(triIsland);
  ASSERT_NE(atTri, nullptr);
  EXPECT_EQ(atTri->TriChanges, 0x2u);
  const CDataRepport::SIslandChange* island1 = report.FindIsland(1);
  ASSERT_NE(island1, nullptr);
  EXPECT_EQ(island1->IslandChanges, static_cast<std::uint32_t>(CSubMesh::PROPERTY_SELECTED));
  // The flags of both tasks are joined, and UNDO_FLAGS, which they have in common, counts once.
  EXPECT_EQ(report.GetTaskFlags(), CTask::UNDO_FLAGS | CTask::UNDO_EDGES);
}

TEST(DataRepport, AWholeMeshTaskReportsEveryIslandOfTheDocumentAsChanged) {
  CTessora lib;
  BuildFiveIslands(lib);
  ASSERT_EQ(lib.GetIslandsNB(), 5u);
  CDataRepport report;
  // The document has no island 9, so this earlier record must be gone once the whole mesh is
  // reported.
  report.GetIsland(9).UVsChanged = true;
  CTestTask whole(CTask::UNDO_MESH, nullptr);
  whole.Do(lib);
  whole.FillRepport(lib, report, false);
  ASSERT_EQ(report.GetChangedIslandsNB(), 5u);
  // Held as a count, not as a record per island (a soup has millions).
  EXPECT_TRUE(report.GetIslands().empty());
  // FindIsland must still give a full record for an island that is covered by the count alone.
  const auto expectWhole = [&](std::uint32_t i) {
    const CDataRepport::SIslandChange* change = report.FindIsland(i);
    ASSERT_NE(change, nullptr) << i;
    EXPECT_EQ(
        change->VertChanges & change->EdgeChanges & change->TriChanges & change->IslandChanges,
        0xFFFFFFFFu);
    EXPECT_TRUE(change->UVsChanged && change->DensityChanged && change->PinChanged &&
                change->ProtectChanged);
  };
  for (std::uint32_t i = 0; i < 5; ++i) expectWhole(i);
  EXPECT_EQ(report.FindIsland(9), nullptr);

  // Later tasks of the round add to it: a wholly changed island stays so,
  // even under a smaller record assigned to it; the others get records.
  report.GetIsland(2) = CDataRepport::SIslandChange();
  report.GetIsland(3).UVsChanged = true;
  // Island 7 lies outside the five that the count covers, so it gets its own record and the total
  // becomes 5 + 1 = 6. Island 3 is covered already and adds nothing.
  report.GetIsland(7).PinChanged = true;
  expectWhole(2);
  expectWhole(3);
  EXPECT_EQ(report.GetChangedIslandsNB(), 6u);
  ASSERT_NE(report.FindIsland(7), nullptr);
  EXPECT_TRUE(report.FindIsland(7)->PinChanged);
  EXPECT_FALSE(report.FindIsland(7)->UVsChanged);

  // Clear must drop the count of wholly changed islands too; otherwise island 0 would still be
  // found, and GetIsland would not start from zero.
  report.Clear();
  EXPECT_EQ(report.GetChangedIslandsNB(), 0u);
  EXPECT_EQ(report.FindIsland(0), nullptr);
  EXPECT_EQ(report.GetIsland(0).VertChanges, 0u);
}

}  // namespace
