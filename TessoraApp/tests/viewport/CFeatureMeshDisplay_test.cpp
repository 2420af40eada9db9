// The mesh display: which islands and slots a worker result refills (read
// through the primitive sets' change counters), the state and pick colours,
// live outputs, and the triangle count the canvases smooth by.
#include "viewport/CFeatureMeshDisplay.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/cdatarepport.h"
#include "feature/CAppException.h"
#include "feature/CAppHost.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "shell/CAppPrefs.h"
#include "shell/CAppVars.h"
#include "shell/CLibWorker.h"
#include "shell/CTaskDataTreeChange.h"
#include "support/appids.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "testsupport/meshfolder.h"
#include "testsupport/tempfoldertest.h"
#include "value/cex.h"
#include "value/cval.h"
#include "viewport/ColorMaps.h"
#include "viewport/canvastest.h"

namespace {

namespace fs = std::filesystem;
using namespace NTZRAppTest::AppIds;
using NTZR::CRef;
using NTZR::NewVal;
using NTZRAppTest::CAppWithWorker;
using SIslandChange = NTZR::CDataRepport::SIslandChange;

// A colour-row word as its four bytes, red first.
CColour ColourOf(unsigned word) {
  return CColour(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF, word >> 24);
}

bool IsFillableSlot(int slot) { return slot != 0 && slot != 10; }

// Every slot's change counter, island by island.
using CCounters = std::vector<std::array<std::uint64_t, CDisplaySubMesh::kSlotCount>>;
// (island, slot) pairs.
using CSlots = std::set<std::pair<std::uint32_t, int>>;

CCounters ReadCounters(const CDisplayMesh& display) {
  CCounters counters(display.GetSubMeshCount());
  for (std::uint32_t i = 0; i < display.GetSubMeshCount(); ++i) {
    for (int slot = 0; slot < CDisplaySubMesh::kSlotCount; ++slot) {
      counters[i][slot] = display.GetSlotRefills(i, slot);
    }
  }
  return counters;
}

CSlots RefilledSlots(const CCounters& before, const CCounters& after) {
  CSlots moved;
  for (std::uint32_t i = 0; i < before.size() && i < after.size(); ++i) {
    for (int slot = 0; slot < CDisplaySubMesh::kSlotCount; ++slot) {
      if (IsFillableSlot(slot) && before[i][slot] != after[i][slot]) moved.insert({i, slot});
    }
  }
  return moved;
}

// Every slot of every island but 0 and 10, which are never filled: what a
// whole rebuild refills.
CSlots EverySlot(const CDisplayMesh& display) {
  CSlots slots;
  for (std::uint32_t i = 0; i < display.GetSubMeshCount(); ++i) {
    for (int slot = 0; slot < CDisplaySubMesh::kSlotCount; ++slot) {
      if (IsFillableSlot(slot)) slots.insert({i, slot});
    }
  }
  return slots;
}

// A report of a new mesh: the topology bit and every island wholly changed.
NTZR::CDataRepport WholeMeshReport(const NTZR::CMultiMeshUV& mesh) {
  NTZR::CDataRepport report;
  report.AddTaskFlags(0x1);
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) report.GetIsland(i).SetAll();
  return report;
}

template <typename T>
bool SameElements(const CVBO<T>& a, const CVBO<T>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The two sets draw the same: kind, count, positions, normals and colour rows.
void ExpectSameSet(const CDispPrimSet& s, const CDispPrimSet& t) {
  EXPECT_EQ(s.GetKind(), t.GetKind());
  EXPECT_EQ(s.GetCount(), t.GetCount());
  EXPECT_TRUE(SameElements(s.GetPositions3D(), t.GetPositions3D())) << "3D positions";
  EXPECT_TRUE(SameElements(s.GetPositionsUV(), t.GetPositionsUV())) << "UV positions";
  EXPECT_TRUE(SameElements(s.GetNormals(), t.GetNormals())) << "normals";
  ASSERT_EQ(s.GetColourRows().size(), t.GetColourRows().size());
  for (std::size_t row = 0; row < s.GetColourRows().size(); ++row) {
    EXPECT_TRUE(SameElements(s.GetColourRows()[row], t.GetColourRows()[row])) << "row " << row;
  }
}

// The two displays draw the same: per island its properties and counts, per
// slot its kind, count, positions, normals and colour rows.
void ExpectSameDrawing(const CDisplayMesh& actual, const CDisplayMesh& expected) {
  ASSERT_EQ(actual.GetSubMeshCount(), expected.GetSubMeshCount());
  for (std::uint32_t i = 0; i < actual.GetSubMeshCount(); ++i) {
    const CDisplaySubMesh& a = actual.GetSubMesh(i);
    const CDisplaySubMesh& e = expected.GetSubMesh(i);
    EXPECT_EQ(a.GetProperties(), e.GetProperties()) << "island " << i;
    EXPECT_EQ(a.GetVertexCount(), e.GetVertexCount()) << "island " << i;
    EXPECT_EQ(a.GetEdgeCount(), e.GetEdgeCount()) << "island " << i;
    EXPECT_EQ(a.GetTriangleCount(), e.GetTriangleCount()) << "island " << i;
    for (int slot = 0; slot < CDisplaySubMesh::kSlotCount; ++slot) {
      SCOPED_TRACE("island " + std::to_string(i) + " slot " + std::to_string(slot));
      ExpectSameSet(a.GetPrimSet(slot), e.GetPrimSet(slot));
    }
  }
}

// The bytes the display's arrays reserve.
std::size_t HeldBytes(const CDisplayMesh& display) { return display.GetHeldBytes(); }

// The application with its registry, the worker inline, and a shared mesh
// loaded through the load command as the user loads it.
class MeshDisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_MESH_FOLDER();
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    world = std::make_unique<CAppWithWorker>(GetWorkerKind());
    App().BuildFeatures();
    Load(NTZRTest::MeshPath("suzanne_uv.obj"));
    ASSERT_GT(Mesh().GetIslandsNB(), 3u);
  }

  virtual CAppWithWorker::EWorker GetWorkerKind() const { return CAppWithWorker::EWorker::Inline; }
  CApp& App() { return **world; }
  NTZR::CMultiMeshUV& Mesh() { return App().GetLib().GetMesh(); }
  CDisplayMesh& Display() { return GetDisplayMesh(App()); }
  NTZR::CDataRepport& WorkerReport() { return App().GetWorker()->GetChangeReport(); }

  void Load(const std::string& path) {
    wxCommandEvent event(wxEVT_MENU, TZRID_LOAD_DRAG_N_DROP_UI);
    event.SetString(wxString::FromUTF8(path));
    App().OnCommandEvent(event);
    world->CollectUntilReady();
  }

  void Run(int id, const CRef& parameters) {
    const CCommandRequest request = App().ExecuteCommand(id, *parameters, false, 0, false);
    world->CollectUntilReady();
    ASSERT_FALSE(request.immediate && request.immediate->Exists("Error"))
        << request.immediate->GetStringByPath("Error");
    ASSERT_TRUE(request.workerResult.valid());
    const CRef result = request.workerResult.get();
    ASSERT_FALSE(result->Exists("Error")) << result->GetStringByPath("Error");
  }

  // Selects one vertex (global id) through the select command.
  // mode: "Select" or "DeSelect".
  void SelectVertex(std::uint32_t vertex, const char* mode = "Select") {
    CRef parameters = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    parameters->Add("PrimType", NewVal(std::string("Vertex")));
    parameters->Add(mode, NewVal(true));
    parameters->Add("List", NewVal(true));
    parameters->Add("IDs", NewVal(std::vector<int>{static_cast<int>(vertex)}));
    Run(TZRID_CMD_SELECT, parameters);
  }
  void DeselectVertex(std::uint32_t vertex) { SelectVertex(vertex, "DeSelect"); }

  // One small stroke of the pin map in UV space around the UVs of a vertex.
  void PaintPinAt(const NTZR::CVector3& uvw) {
    CRef brush = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    brush->Add("Center", NewVal(uvw));
    brush->Add("Radius", NewVal(1e-3));
    brush->Add("Pressure", NewVal(1.0));
    brush->Add("Value", NewVal(1.0));
    brush->Add("ProfileType", NewVal(0));
    CRef parameters = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    parameters->Add("PaintMode", NewVal(1));
    parameters->Add("MapName", NewVal(std::string("Pin")));
    parameters->Add("BrushStroke.B0", brush);
    parameters->Add("Use3D", NewVal(false));
    Run(TZRID_CMD_PAINT_MAP, parameters);
  }

  std::unique_ptr<CAppWithWorker> world;
};

TEST_F(MeshDisplayTest, TheLoadBuildsOneSubMeshPerIslandWithEveryTriangleAndVertex) {
  const CDisplayMesh& display = Display();
  ASSERT_EQ(display.GetSubMeshCount(), Mesh().GetIslandsNB());
  std::size_t triangles = 0;
  for (std::uint32_t i = 0; i < display.GetSubMeshCount(); ++i) {
    SCOPED_TRACE("island " + std::to_string(i));
    const CDisplaySubMesh& subMesh = display.GetSubMesh(i);
    const NTZR::CSubMesh& island = Mesh().GetIsland(i);
    EXPECT_EQ(subMesh.GetVertexCount(), island.GetVertsNB());
    EXPECT_EQ(subMesh.GetPrimSet(3).GetCount(), island.GetVertsNB()) << "every vertex is a point";
    EXPECT_EQ(subMesh.GetPrimSet(1).GetCount(), subMesh.GetTriangleCount());
    EXPECT_EQ(subMesh.GetPrimSet(1).GetPositions3D().GetSize(), subMesh.GetTriangleCount() * 9);
    EXPECT_EQ(subMesh.GetPrimSet(1).GetColourRows().at(0).GetSize(),
              subMesh.GetTriangleCount() * 3);
    // suzanne_uv's islands are laid out in the UV plane.
    EXPECT_TRUE(
        subMesh.HasProperty(CDisplaySubMesh::PROPERTY_VISIBLE | CDisplaySubMesh::PROPERTY_FLAT));
    EXPECT_FALSE(subMesh.HasProperty(CDisplaySubMesh::PROPERTY_NOT_FLAT));
    triangles += subMesh.GetTriangleCount();
  }
  EXPECT_EQ(display.GetTriangleCount(), triangles);
  EXPECT_EQ(CountDisplayedTriangles(), triangles);
  EXPECT_FALSE(display.HasSubMeshWithoutUVs()) << "every island of suzanne_uv has its UVs";
  EXPECT_EQ(WorkerReport().GetIslands().size(), 0u) << "the display clears the report it took";
  EXPECT_THROW(display.GetSubMesh(display.GetSubMeshCount()), CAppException);
  EXPECT_THROW(display.HasSubMeshProperty(display.GetSubMeshCount(), 0x8), CAppException);
}

TEST_F(MeshDisplayTest, TheFirstUpdateRebuildsEveryIslandEvenWithAnEmptyReport) {
  CFeatureMeshDisplay::CGLWidget fresh;
  ASSERT_EQ(fresh.GetDisplayMesh().GetCachedParams().ColorMapID, -1);
  // A report with the topology bit and no island: the list is made, and the
  // unknown colour-map settings of a new display colour every island.
  NTZR::CDataRepport report;
  report.AddTaskFlags(0x1);
  fresh.GetDisplayMesh().UpdateColorMap(Mesh(), report);
  ASSERT_EQ(fresh.GetDisplayMesh().GetSubMeshCount(), Display().GetSubMeshCount());
  for (const auto& [island, slot] : EverySlot(Display())) {
    SCOPED_TRACE("island " + std::to_string(island) + " slot " + std::to_string(slot));
    const CDisplaySubMesh subMesh = fresh.GetDisplayMesh().GetSubMesh(island);
    const CDispPrimSet& set = subMesh.GetPrimSet(slot);
    EXPECT_NE(set.GetKind(), 0) << "filled";
    EXPECT_EQ(set.GetCount(), Display().GetSubMesh(island).GetPrimSet(slot).GetCount());
  }
  EXPECT_EQ(fresh.GetDisplayMesh().GetCachedParams(), Display().GetCachedParams());
}

// The same with the worker on its own thread: the display reads the report
// in the idle pass while the worker waits for the GUI.
class MeshDisplayWorkerTest : public MeshDisplayTest,
                              public testing::WithParamInterface<CAppWithWorker::EWorker> {
 protected:
  CAppWithWorker::EWorker GetWorkerKind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Workers, MeshDisplayWorkerTest,
                         testing::Values(CAppWithWorker::EWorker::Inline,
                                         CAppWithWorker::EWorker::Thread),
                         [](const auto& info) {
                           return info.param == CAppWithWorker::EWorker::Inline ? "Inline"
                                                                                : "Thread";
                         });

TEST_P(MeshDisplayWorkerTest, AVertexSelectionInIsland3RefillsOnlySlot6OfIsland3) {
  const NTZR::CSubMesh& island = Mesh().GetIsland(3);
  const std::uint32_t vertex = island.GetVert(0).GetID();
  const CCounters before = ReadCounters(Display());
  SelectVertex(vertex);
  ASSERT_TRUE(Mesh().GetVert(vertex).GetProperties() & NTZR::CVertexUV::PROPERTY_SELECTED);
  EXPECT_EQ(RefilledSlots(before, ReadCounters(Display())), (CSlots{{3, 6}}));
  // The selected vertex is the one point of slot 6, in the selection colour.
  const CDisplaySubMesh island3 = Display().GetSubMesh(3);
  const CDispPrimSet& selected = island3.GetPrimSet(6);
  ASSERT_EQ(selected.GetCount(), 1u);
  EXPECT_EQ(ColourOf(selected.GetColourRows().at(1)[0]), CColour(0, 255, 225, 255));
}

TEST_P(MeshDisplayWorkerTest, APinPaintRefillsSlot3AndOnlyTheMapRowOfSlot1) {
  const NTZR::CSubMesh& island = Mesh().GetIsland(3);
  // A copy: the arrays the refill must leave as they were.
  const CDispPrimSet faces = Display().GetSubMesh(3).GetPrimSet(1);
  const CCounters before = ReadCounters(Display());
  const auto pinned = [this] {
    std::set<std::uint32_t> islands;
    for (std::uint32_t i = 0; i < Display().GetSubMeshCount(); ++i) {
      if (Display().HasSubMeshProperty(i, CDisplaySubMesh::PROPERTY_PIN_WEIGHTS)) islands.insert(i);
    }
    return islands;
  };
  ASSERT_EQ(pinned(), std::set<std::uint32_t>{}) << "no island has a pin weight yet";

  PaintPinAt(island.GetVert(0).GetUVW());

  ASSERT_TRUE(Mesh().GetIsland(3).Exists("Pin")) << "the stroke painted island 3";
  EXPECT_EQ(RefilledSlots(before, ReadCounters(Display())), (CSlots{{3, 1}, {3, 3}}));
  const CDisplaySubMesh painted = Display().GetSubMesh(3);
  const CDispPrimSet& facesAfter = painted.GetPrimSet(1);
  EXPECT_TRUE(SameElements(facesAfter.GetPositions3D(), faces.GetPositions3D()));
  EXPECT_TRUE(SameElements(facesAfter.GetPositionsUV(), faces.GetPositionsUV()));
  EXPECT_TRUE(SameElements(facesAfter.GetNormals(), faces.GetNormals()));
  EXPECT_TRUE(SameElements(facesAfter.GetColourRows().at(0), faces.GetColourRows().at(0)));
  EXPECT_EQ(facesAfter.GetColourRows().at(2).GetSize(), faces.GetColourRows().at(2).GetSize());
  // The painted vertex carries its weight as alpha over black.
  const CDispPrimSet& points = painted.GetPrimSet(3);
  EXPECT_EQ(ColourOf(points.GetColourRows().at(2)[0]), CColour(0, 0, 0, 255));
  // Only its island's pin points are drawn: the others are transparent.
  EXPECT_EQ(pinned(), std::set<std::uint32_t>{3});
}

TEST_F(MeshDisplayTest, AMapResolutionChangeRecoloursEveryIsland) {
  const CCounters before = ReadCounters(Display());
  const int resolution = App().GetPrefs().GetIntByPath("PackOptions.MapResolution");
  Run(TZRID_CMD_SET, CRef(new CTaskDataTreeChangeParam("Prefs.PackOptions.MapResolution",
                                                       NewVal(resolution * 2), false, false)));
  ASSERT_EQ(App().GetPrefs().GetIntByPath("PackOptions.MapResolution"), resolution * 2);
  EXPECT_EQ(RefilledSlots(before, ReadCounters(Display())), EverySlot(Display()));
  EXPECT_EQ(Display().GetCachedParams().MapResolution, resolution * 2);
}

TEST_F(MeshDisplayTest, ARecordPastTheSubMeshListRebuildsTheWholeListFromTheMesh) {
  // A vertex of every island selected behind the display's back: only an
  // island rebuilt from the mesh shows it.
  for (std::uint32_t i = 0; i < Mesh().GetIslandsNB(); ++i) {
    NTZR::CVertexUV& vertex = Mesh().GetIsland(i).GetVert(0);
    vertex.SetProperties(vertex.GetProperties() | NTZR::CVertexUV::PROPERTY_SELECTED);
  }
  CFeatureMeshDisplay::CGLWidget fromMesh;
  fromMesh.GetDisplayMesh().UpdateColorMap(Mesh(), WholeMeshReport(Mesh()));
  for (std::uint32_t i = 0; i < Mesh().GetIslandsNB(); ++i) {
    ASSERT_NE(Display().GetSubMesh(i).GetPrimSet(6).GetCount(),
              fromMesh.GetDisplayMesh().GetSubMesh(i).GetPrimSet(6).GetCount())
        << "island " << i << " shows the selection before the update";
  }

  NTZR::CDataRepport report;
  report.GetIsland(Display().GetSubMeshCount() + 5).UVsChanged = true;
  Display().UpdateColorMap(Mesh(), report);
  ExpectSameDrawing(Display(), fromMesh.GetDisplayMesh());
}

TEST_F(MeshDisplayTest, ARecreatedListHoldsNoArrayOfTheListBefore) {
  // A larger mesh, then the small one again: the display of the second
  // holds what a display that never saw the first holds.
  Load(NTZRTest::MeshPath("pizza_uv.obj"));
  CFeatureMeshDisplay::CGLWidget reused, fresh;
  reused.GetDisplayMesh().UpdateColorMap(Mesh(), WholeMeshReport(Mesh()));
  Load(NTZRTest::MeshPath("suzanne_uv.obj"));
  reused.GetDisplayMesh().UpdateColorMap(Mesh(), WholeMeshReport(Mesh()));
  fresh.GetDisplayMesh().UpdateColorMap(Mesh(), WholeMeshReport(Mesh()));
  EXPECT_EQ(HeldBytes(reused.GetDisplayMesh()), HeldBytes(fresh.GetDisplayMesh()));
}

// Islands rebuilt on several threads fill the same arrays as on one, on a
// real mesh of many islands: with the stretch map, read from a derived value
// of each island that is out of date when the update starts (the update
// computes it before the islands go to the threads), and with the material
// map, read from the mesh.
TEST_F(MeshDisplayTest, AParallelRebuildFillsTheSameArraysAsASerialOne) {
  Load(NTZRTest::MeshPath("pizza_uv.obj"));
  ASSERT_GT(Mesh().GetIslandsNB(), 8u);
  for (const int colorMap : {1, 7}) {
    SCOPED_TRACE("colour map " + std::to_string(colorMap));
    App().GetVarsRef().GetIntRefByPath("Viewport.ColorMapIDDisplayMode") = colorMap;
    for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v) {
      NTZR::CVertexUV& vertex = Mesh().GetVert(v);
      vertex.SetUVW(vertex.GetUVW() * 1.5);
    }
    CFeatureMeshDisplay::CGLWidget parallel, serial;
    const int threads = omp_get_max_threads();
    omp_set_num_threads(4);
    parallel.GetDisplayMesh().UpdateColorMap(Mesh(), WholeMeshReport(Mesh()));
    omp_set_num_threads(1);
    serial.GetDisplayMesh().UpdateColorMap(Mesh(), WholeMeshReport(Mesh()));
    omp_set_num_threads(threads);
    ExpectSameDrawing(parallel.GetDisplayMesh(), serial.GetDisplayMesh());
  }
}

// The display keeps no arrays for the borders: it draws each island's from
// the head of its wireframe, which must then hold them as the island's own
// rebuild fills its border set, also after a border flag changed.
TEST_F(MeshDisplayTest, BordersAreDrawnFromTheHeadOfTheWireframeAsARebuildFillsThem) {
  const int wireframe = CDisplaySubMesh::kWireframeSlot;
  const int borders = CDisplaySubMesh::kBorderSlot;
  const auto expectIslandsAsRebuilt = [&] {
    const SColorMapContext context =
        MakeColorMapContext(App().GetIntByPath("Vars.Viewport.ColorMapIDDisplayed"));
    bool someInnerEdge = false;
    for (std::uint32_t i = 0; i < Mesh().GetIslandsNB(); ++i) {
      SCOPED_TRACE("island " + std::to_string(i));
      CDisplaySubMesh rebuilt;
      rebuilt.Rebuild(Mesh().GetIsland(i), CDisplaySubMesh::AllChanged(), context);
      const CDisplaySubMesh shown = Display().GetSubMesh(i);
      ExpectSameSet(shown.GetPrimSet(borders), rebuilt.GetPrimSet(borders));
      ExpectSameSet(shown.GetPrimSet(wireframe), rebuilt.GetPrimSet(wireframe));
      const CVBO<float>& head = rebuilt.GetPrimSet(wireframe).GetPositionsUV();
      const CVBO<float>& border = rebuilt.GetPrimSet(borders).GetPositionsUV();
      ASSERT_GE(head.GetSize(), border.GetSize());
      EXPECT_TRUE(std::equal(border.begin(), border.end(), head.begin()));
      someInnerEdge = someInnerEdge || head.GetSize() > border.GetSize();
    }
    EXPECT_TRUE(someInnerEdge) << "the wireframe holds more than the borders";
  };
  ASSERT_GT(Display().GetSlotSet(borders).GetCount(), 0u);
  EXPECT_TRUE(Display().GetSlotSet(borders).GetPositions3D().IsEmpty());
  EXPECT_TRUE(Display().GetSlotSet(borders).GetPositionsUV().IsEmpty());
  expectIslandsAsRebuilt();

  // A border of island 3 that is no longer one, past its first edge: the
  // wireframe is put in order again.
  NTZR::CSubMesh& island = Mesh().GetIsland(3);
  const std::uint32_t bordersBefore = Display().GetSubMesh(3).GetPrimSet(borders).GetCount();
  std::uint32_t lastBorder = 0;
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const std::uint32_t flags = island.GetEdge(e).GetProperties() & NTZR::CEdgeUV::FRONTIER_MASK;
    if (flags == NTZR::CEdgeUV::PROPERTY_FRONTIER) lastBorder = e;
  }
  ASSERT_GT(lastBorder, 0u);
  island.GetEdge(lastBorder).ClearProperty(NTZR::CEdgeUV::PROPERTY_FRONTIER);
  NTZR::CDataRepport report;
  report.GetIsland(3).EdgeChanges = NTZR::CEdgeUV::PROPERTY_FRONTIER;
  Display().UpdateColorMap(Mesh(), report);
  EXPECT_EQ(Display().GetSubMesh(3).GetPrimSet(borders).GetCount(), bordersBefore - 1);
  expectIslandsAsRebuilt();
}

// An OBJ file of count unconnected triangles: every triangle is an island.
std::string WriteTriangleSoup(std::uint32_t count) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("tessora-display-soup-" + std::to_string(::getpid()) + "-" + std::to_string(count) + ".obj");
  std::ofstream out(path);
  for (std::uint32_t t = 0; t < count; ++t) {
    const std::uint32_t x = t % 100, y = t / 100;
    out << "v " << x << ' ' << y << " 0\nv " << x << ".5 " << y << " 0\nv " << x << ' ' << y
        << ".5 0\n";
  }
  for (std::uint32_t t = 0; t < count; ++t) {
    out << "f " << 3 * t + 1 << ' ' << 3 * t + 2 << ' ' << 3 * t + 3 << '\n';
  }
  return path.string();
}

std::int64_t LiveArrays() { return CVBO<float>::GetLiveCount() + CVBO<unsigned>::GetLiveCount(); }

// The display keeps each slot's elements of every island in one set: the
// arrays (each with its GL buffer) it holds do not grow with the islands,
// and an island rebuilt in the middle of the sets, with a new element count,
// leaves them as a display built anew from the mesh.
TEST_F(MeshDisplayTest, ASoupKeepsTheSameArraysWhateverItsIslandCount) {
  std::map<std::uint32_t, std::int64_t> arrays;
  for (const std::uint32_t islands : {10u, 3000u}) {
    const std::string path = WriteTriangleSoup(islands);
    Load(path);
    std::filesystem::remove(path);
    ASSERT_EQ(Display().GetSubMeshCount(), islands);
    arrays[islands] = LiveArrays();
    EXPECT_EQ(Display().GetSlotSet(1).GetCount(), islands) << "every triangle once";
    EXPECT_EQ(Display().GetSlotSet(3).GetCount(), 3 * islands) << "every vertex once";
    for (const int slot : {1, 2, 3}) {
      EXPECT_TRUE(Display().GetSlotSet(slot).AreUVsFrom3D()) << "read without UVs, slot " << slot;
      EXPECT_TRUE(Display().GetSlotSet(slot).GetPositionsUV().IsEmpty());
    }
  }
  EXPECT_EQ(arrays[3000], arrays[10]);

  // A new count in the middle (a selected vertex), then the same counts
  // with new UVs (written in place).
  SelectVertex(Mesh().GetIsland(1500).GetVert(1).GetID());
  ASSERT_EQ(Display().GetSubMesh(1500).GetPrimSet(6).GetCount(), 1u);
  NTZR::CVertexUV& moved = Mesh().GetVert(Mesh().GetIsland(1600).GetVert(2).GetID());
  moved.SetUVW(moved.GetUVW() + NTZR::CVector3(0.25, 0.5, 0));
  NTZR::CDataRepport uvs;
  uvs.GetIsland(1600).UVsChanged = true;
  Display().UpdateColorMap(Mesh(), uvs);
  CFeatureMeshDisplay::CGLWidget fromMesh;
  fromMesh.GetDisplayMesh().UpdateColorMap(Mesh(), WholeMeshReport(Mesh()));
  ExpectSameDrawing(Display(), fromMesh.GetDisplayMesh());
  EXPECT_FLOAT_EQ(Display().GetSubMesh(1600).GetPrimSet(3).GetPositionsUV()[6],
                  static_cast<float>(moved.GetUVW().x));
  EXPECT_FALSE(Display().GetSlotSet(3).AreUVsFrom3D()) << "an island has UVs of its own";

  // A slot that only a few islands fill: one selected vertex before the
  // other, then the later one deselected, so that the slot ends early.
  SelectVertex(Mesh().GetIsland(20).GetVert(0).GetID());
  DeselectVertex(Mesh().GetIsland(1500).GetVert(1).GetID());
  EXPECT_EQ(Display().GetSlotSet(6).GetCount(), 1u);
  EXPECT_EQ(Display().GetSubMesh(20).GetPrimSet(6).GetCount(), 1u);
  EXPECT_EQ(Display().GetSubMesh(1500).GetPrimSet(6).GetCount(), 0u);
  CFeatureMeshDisplay::CGLWidget afterDeselect;
  afterDeselect.GetDisplayMesh().UpdateColorMap(Mesh(), WholeMeshReport(Mesh()));
  ExpectSameDrawing(Display(), afterDeselect.GetDisplayMesh());
}

// A replaced mesh recreates the list, and every island is rebuilt whatever
// records the report holds, also with unchanged colour-map settings: the
// feature drops the worker's records before the rebuild.
TEST_F(MeshDisplayTest, AReplacedMeshRebuildsEveryIslandWhateverTheRecords) {
  CFeatureMeshDisplay::CGLWidget anew;
  anew.GetDisplayMesh().UpdateColorMap(Mesh(), WholeMeshReport(Mesh()));
  NTZR::CDataRepport flagOnly;
  flagOnly.AddTaskFlags(0x1);
  ASSERT_EQ(Display().GetCachedParams(), ReadColorMapParams(Mesh()));
  Display().UpdateColorMap(Mesh(), flagOnly);
  ExpectSameDrawing(Display(), anew.GetDisplayMesh());

  WorkerReport().AddTaskFlags(0x1);
  WorkerReport().GetIsland(2).UVsChanged = true;
  CFeature& feature = *App().GetFeatureToSet(TZRID_CUSTOM_MESH_DISPLAY_UI);
  feature.OnDataChanged(NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE));
  ExpectSameDrawing(Display(), anew.GetDisplayMesh());
  EXPECT_EQ(WorkerReport().GetIslands().size(), 0u);
  EXPECT_EQ(WorkerReport().GetTaskFlags(), 0);
}

TEST_F(MeshDisplayTest, AnUnknownColourMapRebuildsNothingAndKeepsTheReportAndTheSettings) {
  const SColorMapParams cached = Display().GetCachedParams();
  const CCounters before = ReadCounters(Display());
  App().GetVarsRef().GetIntRefByPath("Viewport.ColorMapIDDisplayMode") = 8;
  WorkerReport().GetIsland(1).UVsChanged = true;
  CFeature& feature = *App().GetFeatureToSet(TZRID_CUSTOM_MESH_DISPLAY_UI);
  try {
    feature.OnDataChanged(NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE));
    ADD_FAILURE() << "no exception";
  } catch (const NTZR::CEx& exception) {
    EXPECT_STREQ(exception.what(), "Color Map unhandled.");
  }
  EXPECT_EQ(RefilledSlots(before, ReadCounters(Display())), CSlots{});
  EXPECT_EQ(Display().GetCachedParams(), cached);
  EXPECT_NE(WorkerReport().FindIsland(1), nullptr) << "left for the next update";
}

TEST_F(MeshDisplayTest, LiveOutputsRebuildTheirIslandOrTheWholeMeshAndLeaveTheReport) {
  WorkerReport().GetIsland(1).UVsChanged = true;
  CFeature& feature = *App().GetFeatureToSet(TZRID_CUSTOM_MESH_DISPLAY_UI);
  // Islands 1 and 2 hidden behind the display's back: only what a live
  // output rebuilds can show it.
  Mesh().GetIsland(1).ClearProperty(NTZR::CSubMesh::PROPERTY_VISIBLE);
  Mesh().GetIsland(2).ClearProperty(NTZR::CSubMesh::PROPERTY_VISIBLE);
  const auto shown = [this](std::uint32_t i) {
    return Display().HasSubMeshProperty(i, CDisplaySubMesh::PROPERTY_VISIBLE);
  };

  const CCounters before = ReadCounters(Display());
  CRef island = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  island->Add("LibOutputName", NewVal(std::string("SubMesh")));
  island->Add("LibOutput", Mesh().GetIslandRef(2), false);
  feature.OnDataChanged(island);
  CSlots islandTwo;
  for (const auto& [index, slot] : EverySlot(Display())) {
    if (index == 2) islandTwo.insert({index, slot});
  }
  EXPECT_EQ(RefilledSlots(before, ReadCounters(Display())), islandTwo);
  EXPECT_FALSE(shown(2));
  EXPECT_TRUE(shown(1));

  CRef mesh = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  mesh->Add("LibOutputName", NewVal(std::string("Mesh")));
  mesh->Add("LibOutput", App().GetLib().Get("Mesh"), false);
  feature.OnDataChanged(mesh);
  EXPECT_FALSE(shown(1));
  EXPECT_FALSE(shown(2));
  EXPECT_TRUE(shown(0));

  // An island streamed past the list (its topology changed earlier in the
  // same request) brings the whole list up to its mesh.
  NTZR::CDataRepport shorter;
  shorter.AddTaskFlags(0x1);
  NTZR::CMultiMeshUV empty(nullptr);
  Display().UpdateColorMap(empty, shorter);
  ASSERT_EQ(Display().GetSubMeshCount(), 0u);
  feature.OnDataChanged(island);
  EXPECT_EQ(Display().GetSubMeshCount(), Mesh().GetIslandsNB());
  EXPECT_FALSE(shown(2));
  EXPECT_TRUE(shown(3));

  EXPECT_NE(WorkerReport().FindIsland(1), nullptr) << "live outputs leave the worker's report";
}

// ---- Colours ----------------------------------------------------------------------------------

struct SStateCase {
  const char* name;
  unsigned (*colourOf)(std::uint32_t);
  std::uint32_t flags;
  CColour expected;
};

TEST(MeshDisplayColours, StateColoursFollowTheFirstMatchingFlagAndLightenWhenHighlighted) {
  const SStateCase cases[] = {
      {"vertex plain", &CDisplaySubMesh::GetVertexStateColour, 0x1, {255, 255, 255, 255}},
      {"vertex selected", &CDisplaySubMesh::GetVertexStateColour, 0x2 | 0x40, {0, 255, 225, 255}},
      {"vertex 0x20", &CDisplaySubMesh::GetVertexStateColour, 0x20 | 0x40, {0, 128, 128, 255}},
      {"vertex pinned", &CDisplaySubMesh::GetVertexStateColour, 0x40 | 0x1000, {0, 0, 0, 255}},
      {"vertex 0x1000", &CDisplaySubMesh::GetVertexStateColour, 0x1000 | 0x800, {255, 0, 0, 255}},
      {"vertex 0x800", &CDisplaySubMesh::GetVertexStateColour, 0x800, {255, 165, 0, 255}},
      {"vertex selected highlighted",
       &CDisplaySubMesh::GetVertexStateColour,
       0x2 | 0x4,
       {127, 255, 240, 255}},
      {"vertex pinned highlighted",
       &CDisplaySubMesh::GetVertexStateColour,
       0x40 | 0x4,
       {127, 127, 127, 255}},
      {"edge plain", &CDisplaySubMesh::GetEdgeStateColour, 0x1, {255, 255, 255, 255}},
      {"edge selected", &CDisplaySubMesh::GetEdgeStateColour, 0x2 | 0x1000, {0, 255, 225, 255}},
      {"edge 0x1000", &CDisplaySubMesh::GetEdgeStateColour, 0x1000 | 0x100, {0, 150, 150, 255}},
      {"edge horizontal",
       &CDisplaySubMesh::GetEdgeStateColour,
       0x100 | 0x200,
       {128, 128, 255, 255}},
      {"edge vertical", &CDisplaySubMesh::GetEdgeStateColour, 0x200 | 0x800, {128, 255, 128, 255}},
      {"edge 0x800", &CDisplaySubMesh::GetEdgeStateColour, 0x800 | 0x80, {0, 128, 128, 255}},
      {"edge 0x80", &CDisplaySubMesh::GetEdgeStateColour, 0x80 | 0x8, {200, 200, 200, 255}},
      {"edge border", &CDisplaySubMesh::GetEdgeStateColour, 0x8, {255, 100, 30, 255}},
      {"edge by a fill-in", &CDisplaySubMesh::GetEdgeStateColour, 0x20, {255, 100, 30, 255}},
      {"edge selected highlighted",
       &CDisplaySubMesh::GetEdgeStateColour,
       0x2 | 0x4,
       {216, 255, 250, 254}},
      {"edge highlighted", &CDisplaySubMesh::GetEdgeStateColour, 0x4, {255, 255, 255, 254}},
      {"triangle plain", &CDisplaySubMesh::GetTriangleStateColour, 0x1, {255, 255, 255, 255}},
      {"triangle selected", &CDisplaySubMesh::GetTriangleStateColour, 0x2, {0, 255, 225, 100}},
      {"triangle highlighted", &CDisplaySubMesh::GetTriangleStateColour, 0x4, {255, 255, 255, 177}},
      {"triangle selected highlighted",
       &CDisplaySubMesh::GetTriangleStateColour,
       0x2 | 0x4,
       {127, 255, 240, 100}},
      {"triangle 0x200 over selection",
       &CDisplaySubMesh::GetTriangleStateColour,
       0x200 | 0x2 | 0x4,
       {0, 128, 128, 100}},
  };
  for (const SStateCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ColourOf(c.colourOf(c.flags)), c.expected);
  }
}

TEST(MeshDisplayColours, PickColoursCarryIdsUpTo0xFFFFFEAndNothingAbove) {
  const std::pair<std::uint32_t, unsigned> cases[] = {
      {0, 0x000000},        {5, 0x000005},         {0x123456, 0x123456},  {0xFFFFFE, 0xFFFFFE},
      {0xFFFFFF, 0xFFFFFF}, {0x1000000, 0xFFFFFF}, {0x1000005, 0xFFFFFF}, {0xFFFFFFFF, 0xFFFFFF},
  };
  for (const auto& [id, colour] : cases) {
    SCOPED_TRACE(id);
    // An id past 24 bits would otherwise read back as its low 24 bits: the
    // pick would name another element.
    EXPECT_EQ(CDisplaySubMesh::GetPickColour(id) & 0xFFFFFF, colour);
  }
}

// ---- Anti-aliasing by triangle count ----------------------------------------------------------

// Records at each frame whether the composer left smoothing on for the mesh.
class CSmoothingProbe : public CTZRGLWidgetBase {
 public:
  CSmoothingProbe() : CTZRGLWidgetBase(6) {}
  void Render(CTZRGLWidgetCompositor&, unsigned) override {
    smoothing = glIsEnabled(GL_LINE_SMOOTH) == GL_TRUE;
    ++frames;
  }
  bool smoothing = false;
  int frames = 0;
};

class MeshDisplayCanvasTest : public NTZRAppTest::CCanvasWindowTest {
 protected:
  void SetUp() override {
    CCanvasWindowTest::SetUp();
    if (IsSkipped()) return;
    (*app)->BuildFeatures();
    auto* feature = new CFeature();
    feature->m_id = 9001;
    probe = new CSmoothingProbe();
    feature->m_glWidgets.emplace_back(probe);
    (*app)->AddChild(feature);
    folder = fs::temp_directory_path() / ("tessora-meshdisplay-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    CCanvasWindowTest::TearDown();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // A flat grid of columns x rows quads, each two triangles, and optionally
  // one more triangle apart: an OBJ with UVs.
  std::string WriteGrid(int columns, int rows, bool extraTriangle) {
    const fs::path path = folder / ("grid-" + std::to_string(extraTriangle) + ".obj");
    std::ofstream out(path);
    for (int y = 0; y <= rows; ++y) {
      for (int x = 0; x <= columns; ++x) {
        out << "v " << x << ' ' << y << " 0\nvt " << double(x) / columns << ' ' << double(y) / rows
            << '\n';
      }
    }
    const auto at = [columns](int x, int y) { return y * (columns + 1) + x + 1; };
    const auto corner = [](int i) { return std::to_string(i) + '/' + std::to_string(i); };
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < columns; ++x) {
        out << "f " << corner(at(x, y)) << ' ' << corner(at(x + 1, y)) << ' '
            << corner(at(x + 1, y + 1)) << "\nf " << corner(at(x, y)) << ' '
            << corner(at(x + 1, y + 1)) << ' ' << corner(at(x, y + 1)) << '\n';
      }
    }
    if (extraTriangle) {
      const int first = at(columns, rows) + 1;
      out << "v -5 -5 0\nvt 0 0\nv -4 -5 0\nvt 1 0\nv -5 -4 0\nvt 0 1\n";
      out << "f " << corner(first) << ' ' << corner(first + 1) << ' ' << corner(first + 2) << '\n';
    }
    return path.string();
  }

  void Load(const std::string& path) {
    wxCommandEvent event(wxEVT_MENU, TZRID_LOAD_DRAG_N_DROP_UI);
    event.SetString(wxString::FromUTF8(path));
    (*app)->OnCommandEvent(event);
    app->CollectUntilReady();
  }

  CSmoothingProbe* probe = nullptr;
  fs::path folder;
};

TEST_F(MeshDisplayCanvasTest, AntialiasMode2SmoothsUpTo100000TrianglesAndNotAbove) {
  (*app)->GetPrefs().GetIntRefByPath("Viewport.AntialiasMode") = 2;
  CGLCanvas& uv = MakeCanvas(120, 80, false);
  const std::pair<bool, std::size_t> cases[] = {{false, 100000}, {true, 100001}};
  for (const auto& [extra, triangles] : cases) {
    SCOPED_TRACE(triangles);
    Load(WriteGrid(250, 200, extra));
    ASSERT_EQ(CountDisplayedTriangles(), triangles);
    const int frames = probe->frames;
    uv.Render();
    ASSERT_EQ(probe->frames, frames + 1);
    EXPECT_EQ(probe->smoothing, triangles <= 100000);
  }
}

// The pixels of a frame that differ from its top-left corner (the
// background).
int CountDrawnPixels(const wxImage& image) {
  int drawn = 0;
  const unsigned char* corner = image.GetData();
  const unsigned char* pixel = image.GetData();
  for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, pixel += 3) {
    drawn += pixel[0] != corner[0] || pixel[1] != corner[1] || pixel[2] != corner[2];
  }
  return drawn;
}

// A load that fails keeps the document, and both views keep drawing it.
TEST_F(MeshDisplayCanvasTest, AFailedLoadKeepsTheDocumentDrawnInBothViews) {
  TESSORA_REQUIRE_MESH_FOLDER();
  Load(NTZRTest::MeshPath("suzanne_uv.obj"));
  const std::uint32_t islands = (*app)->GetLib().GetMesh().GetIslandsNB();
  // A picture renamed .obj.
  const std::string picture = (folder / "picture.obj").string();
  std::ofstream(picture, std::ios::binary)
      << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << std::string(300, '\x42');
  for (const bool is3D : {true, false}) {
    SCOPED_TRACE(is3D ? "3D view" : "UV view");
    CGLCanvas& view = MakeCanvas(200, 200, is3D);
    view.CenterViewOnAll(true);
    view.Render();
    const int before =
        CountDrawnPixels(ReadFramePixels(is3D ? "kept-3d-before" : "kept-uv-before"));
    ASSERT_GT(before, 1000) << "the mesh is drawn";
    Load(picture);
    ASSERT_EQ((*app)->GetLib().GetMesh().GetIslandsNB(), islands) << "the document is kept";
    view.Render();
    EXPECT_EQ(CountDrawnPixels(ReadFramePixels(is3D ? "kept-3d-after" : "kept-uv-after")), before);
  }
}

bool SamePixels(const wxImage& a, const wxImage& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
         std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

// The pin row of the points is kept only once an island has a weight: the
// view draws a weight painted on one island, and then taken off again, as a
// display built anew from the mesh draws it.
TEST_F(MeshDisplayCanvasTest, PinWeightsOfOneIslandDrawAsInADisplayBuiltAnew) {
  TESSORA_REQUIRE_MESH_FOLDER();
  Load(NTZRTest::MeshPath("suzanne_uv.obj"));
  NTZR::CMultiMeshUV& mesh = (*app)->GetLib().GetMesh();
  CDisplayMesh& display = GetDisplayMesh(**app);
  const auto pinRowSize = [&display] {
    const auto& rows = display.GetSlotSet(3).GetColourRows();
    return rows.size() > 2 ? rows[2].GetSize() : 0u;
  };
  EXPECT_EQ(pinRowSize(), 0u) << "no island has a weight";
  CGLCanvas& uv = MakeCanvas(200, 200, false);
  uv.CenterViewOnAll(true);
  uv.Render();
  const wxImage unpinned = ReadFramePixels("pins-none");
  const auto setWeights = [&](double weight) {
    NTZR::CSubMesh& island = mesh.GetIsland(3);
    const std::vector<double> weights(island.GetVertsNB(), weight);
    if (island.Exists("Pin")) {
      island.GetNode("Pin")->GetDoublesRef() = weights;
    } else {
      island.Add("Pin", NewVal(weights));
    }
    NTZR::CDataRepport report;
    report.GetIsland(3).PinChanged = true;
    display.UpdateColorMap(mesh, report);
  };
  const auto drawnAsAnew = [&](const std::string& name) {
    uv.Render();
    const wxImage edited = ReadFramePixels(name + "-edited");
    display.UpdateColorMap(mesh, WholeMeshReport(mesh));
    uv.Render();
    EXPECT_TRUE(SamePixels(edited, ReadFramePixels(name + "-anew")));
    return edited;
  };

  setWeights(1.0);
  EXPECT_EQ(pinRowSize(), display.GetSlotSet(3).GetCount());
  EXPECT_FALSE(SamePixels(drawnAsAnew("pins-painted"), unpinned)) << "the weights are drawn";
  setWeights(0.0);
  EXPECT_TRUE(SamePixels(drawnAsAnew("pins-cleared"), unpinned));
  EXPECT_EQ(pinRowSize(), 0u) << "rebuilt without a weight";
}

// The borders switch of each view draws them in their colour over the
// wireframe, and only there.
TEST_F(MeshDisplayCanvasTest, BordersDrawInTheirColourWhereTheirSwitchIsOn) {
  TESSORA_REQUIRE_MESH_FOLDER();
  Load(NTZRTest::MeshPath("suzanne_uv.obj"));
  const unsigned colour = CDisplaySubMesh::GetBorderColour();
  ASSERT_GT(colour & 0xFF, (colour >> 8) & 0xFF);
  ASSERT_GT((colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  // Pixels the borders changed, and those of them whose channels rank as the
  // border colour's (red over green over blue): smoothed lines blend it.
  const auto changedPixels = [](const wxImage& off, const wxImage& on) {
    std::pair<int, int> counts{0, 0};
    for (int y = 0; y < on.GetHeight(); ++y) {
      for (int x = 0; x < on.GetWidth(); ++x) {
        const int r = on.GetRed(x, y), g = on.GetGreen(x, y), b = on.GetBlue(x, y);
        if (r == off.GetRed(x, y) && g == off.GetGreen(x, y) && b == off.GetBlue(x, y)) continue;
        ++counts.first;
        counts.second += r > g && g > b;
      }
    }
    return counts;
  };
  for (const bool is3D : {false, true}) {
    SCOPED_TRACE(is3D ? "3D view" : "UV view");
    CGLCanvas& view = MakeCanvas(240, 240, is3D);
    view.CenterViewOnAll(true);
    bool& on = (*app)->GetVarsRef().GetBoolRefByPath(is3D ? "Viewport.Viewport3D.BordersOn"
                                                          : "Viewport.ViewportUV.BordersOn");
    on = false;
    view.Render();
    const wxImage without = ReadFramePixels("borders-off");
    on = true;
    view.Render();
    const auto [changed, borderColoured] = changedPixels(without, ReadFramePixels("borders-on"));
    EXPECT_GT(changed, 100);
    EXPECT_GT(borderColoured, changed * 9 / 10);
  }
}

// Ids drawn by a pick render of the canvas for an element mode, read as the
// picking code reads them: R + 256 G + 65536 B at a window pixel (origin
// bottom left).
unsigned PickAt(CGLCanvas& canvas, int elementMode, int x, int y) {
  canvas.pickElementMode = elementMode;
  canvas.Redraw(CGLCanvas::REDRAW_PICK);
  canvas.pickElementMode = -1;
  canvas.MakeCurrent();
  unsigned char pixel[3] = {0, 0, 0};
  glReadBuffer(GL_BACK);
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
  return pixel[0] + 256u * pixel[1] + 65536u * pixel[2];
}

// The triangle of the island with the largest UV area: its centroid is
// well inside it on screen.
const NTZR::CTriUV& LargestUVTriangle(const NTZR::CSubMesh& island) {
  std::uint32_t largest = 0;
  for (std::uint32_t t = 1; t < island.GetTrisNB(); ++t) {
    if (island.GetTri(t).GetArea(false, false) > island.GetTri(largest).GetArea(false, false)) {
      largest = t;
    }
  }
  return island.GetTri(largest);
}

TEST_F(MeshDisplayCanvasTest, PickRendersDrawTriangleIdsOrIslandIndicesOfVisibleIslandsOnly) {
  TESSORA_REQUIRE_MESH_FOLDER();
  Load(NTZRTest::MeshPath("suzanne_uv.obj"));
  NTZR::CMultiMeshUV& mesh = (*app)->GetLib().GetMesh();
  CGLCanvas& uv = MakeCanvas(300, 300, false);
  uv.CenterViewOnAll(true);
  uv.Render();
  const int editMode = (*app)->GetIntByPath("Vars.EditMode.ElementMode");
  const auto pixelOf = [&uv](const NTZR::CTriUV& triangle) {
    uv.MakeCurrent();
    uv.SetProjection();
    const NTZR::CVector3 at = uv.Project(triangle.GetCentroid(false));
    return std::pair<int, int>(static_cast<int>(at.x), static_cast<int>(at.y));
  };
  for (const std::uint32_t island : {0u, 3u}) {
    SCOPED_TRACE("island " + std::to_string(island));
    const NTZR::CTriUV& triangle = LargestUVTriangle(mesh.GetIsland(island));
    const auto [x, y] = pixelOf(triangle);
    EXPECT_EQ(PickAt(uv, 2, x, y), triangle.GetID());
    EXPECT_EQ(PickAt(uv, 3, x, y), island);
  }
  EXPECT_EQ(PickAt(uv, 3, 2, 2), 0xFFFFFFu) << "a corner away from every island";

  // Island 3 hidden: neither drawn nor picked.
  const auto [x, y] = pixelOf(LargestUVTriangle(mesh.GetIsland(3)));
  mesh.GetIsland(3).ClearProperty(NTZR::CSubMesh::PROPERTY_VISIBLE);
  NTZR::CDataRepport report;
  report.GetIsland(3).IslandChanges = NTZR::CSubMesh::PROPERTY_VISIBLE;
  GetDisplayMesh(**app).UpdateColorMap(mesh, report);
  EXPECT_EQ(PickAt(uv, 3, x, y), 0xFFFFFFu);
  EXPECT_EQ(PickAt(uv, 2, x, y), 0xFFFFFFu);
  EXPECT_EQ((*app)->GetIntByPath("Vars.EditMode.ElementMode"), editMode);
}

// A mesh read without UVs draws its UV view from the 3D positions until an
// island gets UVs of its own: the view and its picks stay as they were once
// the UV arrays are stored again.
TEST_F(MeshDisplayCanvasTest, AMeshWithoutUVsDrawsAndPicksTheSameOnceItsUVArraysAreStored) {
  const std::string path = WriteTriangleSoup(300);
  Load(path);
  std::filesystem::remove(path);
  NTZR::CMultiMeshUV& mesh = (*app)->GetLib().GetMesh();
  CDisplayMesh& display = GetDisplayMesh(**app);
  ASSERT_EQ(display.GetSubMeshCount(), 300u);
  ASSERT_TRUE(display.GetSlotSet(1).AreUVsFrom3D());
  CGLCanvas& uv = MakeCanvas(300, 300, false);
  uv.CenterViewOnAll(true);
  uv.Render();
  const wxImage shared = ReadFramePixels("no-uvs-shared");
  const NTZR::CTriUV& triangle = mesh.GetIsland(150).GetTri(0);
  uv.MakeCurrent();
  uv.SetProjection();
  const NTZR::CVector3 at = uv.Project(triangle.GetCentroid(false));
  const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
  EXPECT_EQ(PickAt(uv, 2, x, y), triangle.GetID());
  EXPECT_EQ(PickAt(uv, 3, x, y), 150u);

  // One vertex moved in UV and back: every slot stores its UVs again.
  NTZR::CVertexUV& vertex = mesh.GetVert(mesh.GetIsland(7).GetVert(0).GetID());
  const NTZR::CVector3 uvw = vertex.GetUVW();
  for (const NTZR::CVector3& to : {uvw + NTZR::CVector3(0.25, 0, 0), uvw}) {
    vertex.SetUVW(to);
    NTZR::CDataRepport report;
    report.GetIsland(7).UVsChanged = true;
    display.UpdateColorMap(mesh, report);
  }
  for (const int slot : {1, 2, 3}) EXPECT_FALSE(display.GetSlotSet(slot).AreUVsFrom3D());
  uv.Render();
  EXPECT_TRUE(SamePixels(ReadFramePixels("no-uvs-stored"), shared));
  EXPECT_EQ(PickAt(uv, 2, x, y), triangle.GetID());
  EXPECT_EQ(PickAt(uv, 3, x, y), 150u);
}

}  // namespace
