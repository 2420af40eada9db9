/*
 * Drives the library from a seam selection to a packed layout and records figures of the stages in
 * an SAutoSeamRun. RunAutoSeamsAndCut selects the seams, verifies that nothing else changed and
 * cuts. RunFullAuto and RunPanelFullAuto build on it, differ in how they unfold, and both finish
 * in OptimizeAndPack. Each stage works on the mesh the previous one left, so the order is fixed;
 * Seconds[0] to Seconds[5] hold select, cut, unfold, optimize, tile distribution and pack. Log
 * text is gathered in one global string, so two runs must not overlap.
 */
#include "testsupport/autoseamendtoend.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

#include "edit/ctaskcutweld.h"
#include "edit/ctaskislandgroups.h"
#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/recordbuild.h"
#include "engine/selectparams.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "pack/ctaskpack.h"
#include "select/ctaskselect.h"
#include "select/diskcutter.h"
#include "testsupport/islandoutlinecheck.h"
#include "testsupport/layoutmeasures.h"
#include "unfold/ctaskoptimize.h"
#include "unfold/ctaskunfold.h"
#include "value/cval.h"

namespace NTZRTest {

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::NewVal;
using NTZR::NewValOfType;

// The marks a selection is allowed to change on edges. They are masked out of the snapshot, so any
// other edge flag that differs counts as a change.
constexpr std::uint32_t kEdgeSelectionBits =
    CEdgeUV::PROPERTY_SELECTED | CEdgeUV::PROPERTY_SYM_SELECTED | CEdgeUV::PROPERTY_SISTER_SELECTED;

// Everything the Auto selection must leave alone.
struct SDocumentState {
  std::vector<CVector3> XYZ, UVW;
  std::vector<std::uint32_t> VertFlags, EdgeFlags, TriFlags;

  // Vertex and triangle flags are taken whole; only edge flags are masked. A selection that marked
  // vertices or triangles would therefore show up as a difference.
  explicit SDocumentState(const CMultiMeshUV& mesh) {
    for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
      XYZ.push_back(mesh.GetVert(v).GetXYZ());
      UVW.push_back(mesh.GetVert(v).GetUVW());
      VertFlags.push_back(mesh.GetVert(v).GetProperties());
    }
    for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e)
      EdgeFlags.push_back(mesh.GetEdge(e).GetProperties() & ~kEdgeSelectionBits);
    for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t)
      TriFlags.push_back(mesh.GetTri(t).GetProperties());
  }
  // Compares the lists element by element with no tolerance, so the smallest move of a vertex
  // counts.
  bool operator==(const SDocumentState&) const = default;
};

// Elapsed time, not processor time, on a clock that does not jump when the system time is set.
double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The new task goes straight into a CRef, so callers can write the new expression in the call and
// keep no pointer. The report is dropped here; callers see only the result.
CRef Do(CTessora& lib, NTZR::CTask* task) {
  NTZR::CDataRepport report;
  return lib.Do(CRef(task), report);
}

// Ids run from 0 to the island count minus 1. Cutting can change that count, so ask again after a
// cut and do not keep an older list.
std::vector<int> AllIslands(const CMultiMeshUV& mesh) {
  std::vector<int> ids(mesh.GetIslandsNB());
  for (std::uint32_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<int>(i);
  return ids;
}

// The message callback set in RunAutoSeamsAndCut captures nothing and appends here. The string is
// cleared at the start of each run.
std::string g_timings;

// The border guard is requested by adding its key. Without the guard the key is left out, not
// stored as false.
CRef UnfoldParams(const std::vector<int>& islands, bool borderGuard) {
  CRef unfold = NewValOfType(CVal::TYPE_TABLE);
  unfold->Add("IDs", NewVal(islands));
  unfold->Add("TriangleFlips", NewVal(true));
  if (borderGuard) unfold->Add("BorderIntersections", NewVal(true));
  return unfold;
}

// Each island is measured by itself, so this finds islands that fold over themselves, not islands
// lying on one another.
std::vector<int> SelfOverlappingIslands(const CMultiMeshUV& mesh) {
  std::vector<int> ids;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    if (MeasureLayout(mesh.GetIsland(i)).overlappingPairs > 0) ids.push_back(static_cast<int>(i));
  }
  return ids;
}

// Divides the 3D seam length by the square root of the 3D area, which makes the ratio independent
// of model size: doubling the model doubles both. SeamIDs must be filled already and still match
// the mesh, so this runs before the cut.
void MeasureSeams(const CMultiMeshUV& mesh, SAutoSeamRun& run) {
  double length = 0.0;
  for (const std::uint32_t e : run.SeamIDs) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    length += (mesh.GetVert(edge.GetVertID(0)).GetXYZ() - mesh.GetVert(edge.GetVertID(1)).GetXYZ())
                  .Length();
  }
  double area = 0.0;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i)
    area += mesh.GetIsland(i).GetDoubleByPath("Area3D");
  run.SeamLengthRatio = area > 0.0 ? length / std::sqrt(area) : 0.0;
}

// Stretch is averaged as a square weighted by 3D area. Islands of area 3 and 1 with stretch 1 and
// 2 give sqrt((3 + 4) / 4), about 1.32, while the plain island mean is 1.5. Several figures are
// added to what run already holds, so call this once for each run.
void MeasureLayouts(const CMultiMeshUV& mesh, SAutoSeamRun& run) {
  double area3D = 0.0, stretch = 0.0, angle = 0.0, areaUV = 0.0;
  // The box starts inside out so that the first vertex sets all its sides. With no vertices the
  // side below stays negative and the efficiency becomes 0.
  double uMin = std::numeric_limits<double>::max(), vMin = uMin;
  double uMax = std::numeric_limits<double>::lowest(), vMax = uMax;
  run.Islands = mesh.GetIslandsNB();
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const NTZR::CSubMesh& island = mesh.GetIsland(i);
    const SLayoutMeasures m = MeasureLayout(island);
    const double a = island.GetDoubleByPath("Area3D");
    area3D += a;
    stretch += a * m.l2Stretch * m.l2Stretch;
    run.WorstIslandL2 = std::max(run.WorstIslandL2, m.l2Stretch);
    run.MeanIslandL2 += m.l2Stretch;
    angle += a * m.meanAngleErrorDegrees;
    run.Flips += m.flips;
    run.ZeroAreaUV += m.zeroAreaUV;
    run.LinfStretch = std::max(run.LinfStretch, m.linfStretch);
    run.OverlappingPairs += m.overlappingPairs;
    areaUV += island.GetDoubleByPath("AreaUV");
    for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
      const CVector3& uv = island.GetVert(v).GetUVW();
      uMin = std::min(uMin, uv.x), uMax = std::max(uMax, uv.x);
      vMin = std::min(vMin, uv.y), vMax = std::max(vMax, uv.y);
    }
  }
  if (run.Islands > 0) run.MeanIslandL2 /= run.Islands;
  if (area3D > 0.0) {
    run.L2Stretch = std::sqrt(stretch / area3D);
    run.AngleErrorDegrees = angle / area3D;
  }
  // The layout is judged against a square with the longer side of the box: islands covering 1.5 in
  // a 2 by 1 box give 1.5 / 4 = 0.375.
  const double side = std::max(uMax - uMin, vMax - vMin);
  run.PackingEfficiency = side > 0.0 ? areaUV / (side * side) : 0.0;
  // An island lying wholly inside another crosses no outline, so containments have to be added to
  // the crossings.
  const SOutlineCheck outlines = CheckOutlines(mesh, 1e-9);
  run.IslandOverlaps = static_cast<std::uint32_t>(outlines.Crossings + outlines.Containments);
}

// The two counts are independent, so one island may raise both.
void CountNonDisks(const CMultiMeshUV& mesh, SAutoSeamRun& run) {
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const NTZR::CAutoTools::SIslandTopology topology =
        NTZR::CAutoTools::MeasureTopology(mesh.GetIsland(i));
    run.NonManifoldIslands += topology.IsManifold() ? 0 : 1;
    run.NonDiskIslands += topology.IsDisk() ? 0 : 1;
  }
}

// The panel's island-group requests before packing: each island to the tile
// under its box, then spread evenly over the tiles, locks respected.
void DistributeInTiles(CTessora& lib) {
  CRef byBox = NewValOfType(CVal::TYPE_TABLE);
  byBox->Add("Mode", NewVal("DistributeInTilesByBBox"));
  Do(lib, new NTZR::CTaskIslandGroups(byBox));
  CRef evenly = NewValOfType(CVal::TYPE_TABLE);
  evenly->Add("Mode", NewVal("DistributeInTilesEvenly"));
  evenly->Add("UseTileLocks", NewVal(true));
  evenly->Add("UseIslandLocks", NewVal(true));
  Do(lib, new NTZR::CTaskIslandGroups(evenly));
}

// What follows the unfold on every road: the figures after the unfold (from
// its result), Optimize with optimize, the island groups, Pack and the
// figures of the packed layout.
void OptimizeAndPack(CTessora& lib, const CVal& unfolded, const CRef& optimize, SAutoSeamRun& run) {
  CMultiMeshUV& mesh = lib.GetMesh();
  // The result holds these keys only when there is something to tell; otherwise the fields of run
  // keep their initial values.
  if (unfolded.Exists("BijectionFailedIslandIDs"))
    run.BijectionFailedIslandIDs = unfolded.GetIntsByPath("BijectionFailedIslandIDs");
  if (unfolded.Exists("Warning.Msg")) run.UnfoldWarning = unfolded.GetStringByPath("Warning.Msg");
  // Has to happen before Optimize, which works on this same layout. The measuring lies outside the
  // timed calls.
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const SLayoutMeasures m = MeasureLayout(mesh.GetIsland(i));
    run.FlipsAfterUnfold += m.flips;
    run.OverlappingPairsAfterUnfold += m.overlappingPairs;
  }
  run.Seconds[3] = Seconds([&] { Do(lib, new NTZR::CTaskOptimize(optimize)); });
  run.Seconds[4] = Seconds([&] { DistributeInTiles(lib); });
  CRef pack = NewValOfType(CVal::TYPE_TABLE);
  pack->Add("Translate", NewVal(true));
  run.Seconds[5] = Seconds([&] { Do(lib, new NTZR::CTaskPack(pack)); });
  // Packing efficiency and overlaps between islands depend on the final positions, so they are
  // measured after Pack.
  MeasureLayouts(mesh, run);
}

}  // namespace

// The keys carry no "Auto." prefix, because RunAutoSeamsEndToEnd hangs the whole table under
// "Auto": "HandleCutter" here is read as "Auto.HandleCutter".
CRef AutoSeamPreset() {
  CRef keys = NewValOfType(CVal::TYPE_TABLE);
  keys->Add("SharpEdges.AngleMin", NewVal(60.0));
  keys->Add("Skeleton.SegLevels", NewVal(std::vector<int>{1}));
  keys->Add("HandleCutter", NewVal(true));
  keys->Add("PipesCutter", NewVal(true));
  keys->Add("QuasiDevelopable.Developability", NewVal(0.85));
  keys->Add("QuasiDevelopable.IslandPolyNBMin", NewVal(60));
  keys->Add("GussetCutter", NewVal(true));
  keys->Add("StretchLimiter", NewVal(true));
  // Without a gate the guarded layout of the overlap block always passes, so
  // its overlaps are never flagged; without a level SkeletonGroup cuts nothing.
  keys->Add("SQP", NewVal(0.75));
  keys->Add("SkeletonUnoverlap.SegLevel", NewVal(1));
  keys->Add("SkeletonUnoverlap.Smooth", NewVal(3));
  keys->Add("Smooth.Force", NewVal(0.5));
  keys->Add("Smooth.Iterations", NewVal(10));
  keys->Add("FlatteningMode", NewVal(0));
  // RunAutoSeamsAndCut raises this to 2 in its own copy in order to collect the timings.
  keys->Add("LogLevel", NewVal(0));
  return keys;
}

SAutoSeamRun RunAutoSeamsEndToEnd(CTessora& lib, const CRef& autoKeys) {
  CRef select = NewValOfType(CVal::TYPE_TABLE);
  select->Add("PrimType", NewVal("Edge"));
  select->Add("Select", NewVal(true));
  select->Add("ResetBefore", NewVal(true));
  // Cloned so that the caller's preset stays separate from this request and can be used for
  // further runs.
  select->Add("Auto", CRef(autoKeys->Clone()));
  return RunFullAuto(lib, select);
}

const char* MasterToolName(EMasterTool tool) {
  switch (tool) {
    case EMasterTool::Pelt:
      return "Pelt";
    case EMasterTool::Mosaic:
      return "Mosaic";
    case EMasterTool::SharpEdges:
      return "SharpEdges";
    case EMasterTool::Box:
      return "Box";
    case EMasterTool::LinkHoles:
      return "LinkHoles";
    case EMasterTool::Handles:
      return "Handles";
  }
  // Reached only for a value outside the enumerators. With no default label in the switch,
  // compilers can warn when a new tool is not handled.
  return "?";
}

// Starts from the common request for automatic seams and adds the keys of one tool. Box counts as
// post-processed here and gets the handle cutter, but the overload with stretch control leaves it
// out.
CRef PanelSelectParams(EMasterTool tool) {
  NTZR::CTaskSelectParams params = NTZR::CTaskSelectParams::MakeAutoSeamsRequest();
  const bool postProcess = tool != EMasterTool::LinkHoles && tool != EMasterTool::Handles;
  switch (tool) {
    case EMasterTool::Pelt:
      // Pelt sets no key inside the skeleton table, so the empty table itself has to be declared
      // for the request to contain it.
      CVal::AddFormatted(params, "#Auto.Skeleton table");
      params.Add("Auto.Open", NewVal(true));
      break;
    case EMasterTool::Mosaic:
      params.Add("Auto.QuasiDevelopable.Developability", NewVal(0.5));
      params.Add("Auto.QuasiDevelopable.IslandPolyNBMin", NewVal(2));
      params.Add("Auto.QuasiDevelopable.FitCones", NewVal(false));
      params.Add("Auto.QuasiDevelopable.Straighten", NewVal(true));
      break;
    case EMasterTool::SharpEdges:
      params.Add("Auto.SharpEdges.AngleMin", NewVal(70.0));
      params.Add("Auto.PipesCutter", NewVal(false));
      params.Add("Auto.HandleCutter", NewVal(true));
      break;
    case EMasterTool::Box:
      params.Add("Auto.Box.ActiveEdges",
                 NewVal(std::vector<std::string>{"XPYP", "XPZP", "XPYM", "XPZM", "YPZP", "YMZP",
                                                 "YMZM", "YPZM", "XMYP", "XMZP", "XMYM", "XMZM"}));
      break;
    case EMasterTool::LinkHoles:
      params.Add("Auto.PipesCutter", NewVal(true));
      break;
    case EMasterTool::Handles:
      params.Add("Auto.HandleCutter", NewVal(true));
      break;
  }
  // The cutters of the post-process: "CutHandles" on, "LinkHoles" off.
  if (postProcess) params.Add("Auto.HandleCutter", NewVal(true));
  // params is a local object, so the caller is given a clone that outlives it.
  return CRef(params.Clone());
}

// Adds stretch control to the request of the simpler overload. For Box, LinkHoles and Handles, or
// with stretchControl off, that request is returned unchanged.
CRef PanelSelectParams(EMasterTool tool, bool stretchControl, double force) {
  CRef params = PanelSelectParams(tool);
  const bool postProcess =
      tool == EMasterTool::Pelt || tool == EMasterTool::Mosaic || tool == EMasterTool::SharpEdges;
  if (!stretchControl || !postProcess) return params;
  CVal& select = *params;
  select.Add("Auto.StretchLimiter", NewVal(true));
  CVal::AddFormatted(select, "#Auto.SkeletonUnoverlap table");
  select.Add("Auto.SkeletonUnoverlap.SegLevel", NewVal(1));
  select.Add("Auto.SkeletonUnoverlap.FromRoot", NewVal(true));
  select.Add("Auto.SkeletonUnoverlap.Smooth", NewVal(2));
  select.Add("Auto.FlatteningMode", NewVal(0));
  // Both small limits scale with force and are set for 0.7: that force gives SQS 0.05 and AQS
  // 0.00025, half of it gives 0.025 and 0.000125. SQP and AQP take the force itself.
  select.Add("Auto.SQS", NewVal(force * 0.05 / 0.7));
  select.Add("Auto.SQP", NewVal(force));
  select.Add("Auto.AQS", NewVal(force * 0.00025 / 0.7));
  select.Add("Auto.AQP", NewVal(force));
  return params;
}

SAutoSeamRun RunAutoSeamsAndCut(CTessora& lib, const CRef& selectRequest) {
  SAutoSeamRun run;
  CMultiMeshUV& mesh = lib.GetMesh();
  // As an import leaves the document, so that the island groups find them.
  NTZR::NRecordBuild::ListAllIslandsInRoot(mesh);
  // The log level is changed below, so work on a clone and leave the caller's request as it was.
  CRef select(selectRequest->Clone());
  // Level 2 adds each step's timing line to the log.
  if (!select->Exists("Auto.LogLevel") || select->GetIntByPath("Auto.LogLevel") < 2)
    select->Add("Auto.LogLevel", NewVal(2));
  // Only Message is replaced; the copy keeps the caller's other callbacks in force during the
  // selection.
  const CTessora::Callbacks saved = lib.GetCallbacks();
  CTessora::Callbacks callbacks = saved;
  g_timings.clear();
  // Keeps debug messages that contain a line break and drops the rest. The caller's own Message
  // handler is not called meanwhile.
  callbacks.Message = [](const std::string& text, std::uint32_t level) {
    if (level == CTessora::MESSAGE_DEBUG && text.find("\n") != std::string::npos) g_timings += text;
  };
  lib.SetCallbacks(callbacks);
  // Taken after the islands were listed in the root group, so that this preparation does not count
  // as a change made by the selection.
  const SDocumentState before(mesh);
  const std::uint32_t edges = mesh.GetEdgesNB();
  run.Seconds[0] = Seconds([&] { Do(lib, new NTZR::CTaskSelect(select)); });
  lib.SetCallbacks(saved);
  run.StepTimings = g_timings;
  // The edge count is compared first; if it differs, the second snapshot is not built.
  run.OnlySelectionChanged = mesh.GetEdgesNB() == edges && SDocumentState(mesh) == before;
  // Collects the seams from the plain selected mark. The symmetry and sister marks are not asked
  // for.
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    if (mesh.GetEdge(e).HasProperty(CEdgeUV::PROPERTY_SELECTED)) run.SeamIDs.push_back(e);
  }
  MeasureSeams(mesh, run);

  // The request names no ids. The seams reach the cut through the edge selection left in the mesh,
  // so nothing may alter that selection in between.
  CRef cut = NewValOfType(CVal::TYPE_TABLE);
  cut->Add("PrimType", NewVal("Edge"));
  run.Seconds[1] = Seconds([&] { Do(lib, new NTZR::CTaskCut(cut)); });
  CountNonDisks(mesh, run);
  return run;
}

// With stretch control, one unfold with the border guard handles all islands. Without it, a plain
// unfold comes first and only islands that overlap themselves are unfolded again with the guard.
SAutoSeamRun RunFullAuto(CTessora& lib, const CRef& selectRequest, bool stretchControl) {
  SAutoSeamRun run = RunAutoSeamsAndCut(lib, selectRequest);
  CMultiMeshUV& mesh = lib.GetMesh();
  CRef unfolded;
  // The time covers both unfolds and the search for overlaps. After a second unfold its result
  // replaces the first, so the warning and failed ids in run then describe the repeated islands
  // alone.
  run.Seconds[2] = Seconds([&] {
    unfolded = Do(lib, new NTZR::CTaskUnfold(*UnfoldParams(AllIslands(mesh), stretchControl)));
    if (stretchControl) return;
    // The border guard costs stretch, so it is asked for only where the
    // plain layout overlaps itself.
    const std::vector<int> overlapping = SelfOverlappingIslands(mesh);
    if (!overlapping.empty())
      unfolded = Do(lib, new NTZR::CTaskUnfold(*UnfoldParams(overlapping, true)));
  });
  CRef optimize = NewValOfType(CVal::TYPE_TABLE);
  optimize->Add("IDs", NewVal(AllIslands(mesh)));
  // The panel's optimise after a stretch-controlled unfold is a bare one.
  if (!stretchControl) optimize->Add("TriangleFlips", NewVal(true));
  OptimizeAndPack(lib, *unfolded, optimize, run);
  return run;
}

// Lists no islands, unlike UnfoldParams. The flags leave the choice to the task: the selection, or
// everything if nothing is selected.
CRef PanelUnfoldParams(bool triangleFlips) {
  CRef unfold = NewValOfType(CVal::TYPE_TABLE);
  unfold->Add("PrimType", NewVal("Edge"));
  unfold->Add("PinMapName", NewVal("Pin"));
  for (const char* flag :
       {"ProcessNonFlats", "ProcessSelection", "ProcessAllIfNoneSelected", "ProcessJustCut"}) {
    unfold->Add(flag, NewVal(true));
  }
  unfold->Add("RoomSpace", NewVal(0.0));
  unfold->Add("Iterations", NewVal(1));
  if (triangleFlips) unfold->Add("TriangleFlips", NewVal(true));
  return unfold;
}

// Unfolds once with the panel's request and makes no second, guarded pass, so overlaps left by
// that unfold show in the figures. triangleFlips applies to both the unfold and the optimise
// request.
SAutoSeamRun RunPanelFullAuto(CTessora& lib, const CRef& selectRequest, bool triangleFlips) {
  SAutoSeamRun run = RunAutoSeamsAndCut(lib, selectRequest);
  CRef unfolded;
  run.Seconds[2] = Seconds(
      [&] { unfolded = Do(lib, new NTZR::CTaskUnfold(*PanelUnfoldParams(triangleFlips))); });
  CRef optimize = NewValOfType(CVal::TYPE_TABLE);
  // The islands are listed here, after the cut and unfold, so the ids match the mesh that Optimize
  // receives.
  optimize->Add("IDs", NewVal(AllIslands(lib.GetMesh())));
  if (triangleFlips) optimize->Add("TriangleFlips", NewVal(true));
  OptimizeAndPack(lib, *unfolded, optimize, run);
  return run;
}

// Builds the request without running it. The ids are those of the islands at this moment, so call
// it after the last cut; a mesh without islands gives an empty list.
NTZR::CRef StartUnfoldRequest(const NTZR::CTessora& lib) {
  std::vector<int> ids(lib.GetMesh().GetIslandsNB());
  std::iota(ids.begin(), ids.end(), 0);
  NTZR::CRef unfold = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  unfold->Add("IDs", NTZR::NewVal(ids));
  unfold->Add("TriangleFlips", NTZR::NewVal(true));
  unfold->Add("Iterations", NTZR::NewVal(-1));
  return unfold;
}

}  // namespace NTZRTest
