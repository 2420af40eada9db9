#include "unfold/ctaskoptimize.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>

#include "engine/ctessora.h"
#include "engine/cworkregion.h"
#include "engine/unfoldparams.h"
#include "mesh/cdatasym.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "mesh/ndatamap.h"
#include "platform/sparsesystem.h"
#include "unfold/cproxysystem.h"
#include "unfold/csmatrix.h"
#include "unfold/cuvconstraints.h"
#include "unfold/noptimize.h"
#include "value/cbrush.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/paramschema.h"

namespace NTZR {

namespace {

constexpr char kParams[] = "Params";
constexpr char kDensity[] = "Density";
constexpr char kOptimizerPasses[] = "OptimizerPasses";

// Bits this task reads and writes.
constexpr std::uint32_t kVertKept = CVertexUV::PROPERTY_UV_NOT_WRITTEN;
constexpr std::uint32_t kIslandJustCut = CSubMesh::PROPERTY_CUT_WELD;

CDataSym& DataSymOf(CMultiMeshUV& mesh) {
  return dynamic_cast<CDataSym&>(*mesh.GetNodeForWrite("DataSym"));
}

bool IsOn(const CVal& params, const char* key) { return params.IsEnabled(key); }

double DoubleOr(const CVal& params, const char* key, double fallback) {
  return params.Exists(key) ? params.GetDoubleByPath(key) : fallback;
}

// The island's (u, v) per vertex sub-id.
CFVector IslandCoords(const CSubMesh& island) {
  CFVector x(2 * island.GetVertsNB());
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    const CVertexUV& vert = island.GetVert(v);
    x[2 * v] = vert.GetU();
    x[2 * v + 1] = vert.GetV();
  }
  return x;
}

// A hole filler's weight in the energy when "FillHole" is off, as a share of
// the mean weight of the island's own triangles: the fillers keep the shape
// they start with only as a light scaffold, enough for the energy's barrier
// to keep a hole from folding over (Jiang, Schaefer, Zhang, Chen, Gu,
// "Simplicial Complex Augmentation Framework for Bijective Maps", ACM TOG
// 2017) and too little to hold the island's own triangles. Every filler gets
// the same weight rather than one by its own area: fillers are often
// slivers (a fan across a long hole), and a sliver weighted by its area is
// invisible to the solve, which then collapses it within a tiny fraction of
// the step, so that the flip-free bound stalls the whole island.
constexpr double kScaffoldShare = 1e-2;

double PlanarArea(const CIsomap::CGeoTri2& geo) { return 0.5 * std::abs(geo.p[1].x * geo.p[2].y); }

// Whether the triangle at coords runs counter-clockwise with some area.
bool IsPositive(const CSubMesh& island, const CFVector& x, std::uint32_t t) {
  const CTriUV& tri = island.GetTri(t);
  const std::uint32_t n = island.GetVertsNB();
  std::uint32_t c[3];
  for (std::uint32_t k = 0; k < 3; ++k) {
    c[k] = island.GetVertSubID(tri.GetVertID(k));
    if (c[k] >= n) return false;
  }
  const double cross = (x[2 * c[1]] - x[2 * c[0]]) * (x[2 * c[2] + 1] - x[2 * c[0] + 1]) -
                       (x[2 * c[1] + 1] - x[2 * c[0] + 1]) * (x[2 * c[2]] - x[2 * c[0]]);
  return cross > 0.0;
}

}  // namespace

CTaskOptimize::CTaskOptimize(CRef given) : CTask(UNDO_UVS, "Optimize", true) {
  const CRef empty = NewValOfType(TYPE_TABLE, FLAG_NONE);
  Add(kParams, CRef(new CTaskOptimizeParams(given ? *given : *empty)));
}

CTaskOptimize::CTaskOptimize(const CTaskOptimize& other) : CTask(other) {}

CTaskOptimize::~CTaskOptimize() = default;

CVal* CTaskOptimize::Clone() const { return new CTaskOptimize(*this); }

void CTaskOptimize::AddPasses(int passes) {
  CVal& result = *GetResult();
  if (result.Exists(kOptimizerPasses)) {
    result.GetIntRefByPath(kOptimizerPasses) += passes;
  } else {
    result.Add(kOptimizerPasses, NewVal(passes));
  }
}

const CTaskOptimizeParams& CTaskOptimize::GetParams() const {
  return dynamic_cast<const CTaskOptimizeParams&>(*GetNode(kParams));
}

void CTaskOptimize::RunStrokes(CTessora& lib, const CVal& strokes) {
  // Read the count before every stroke: a stroke may be appended meanwhile.
  for (std::size_t i = 0; i < strokes.GetTable().Size(); ++i) {
    const CBrush brush(*strokes.GetTable().At(i));
    Task(lib, brush);
  }
}

void CTaskOptimize::Do(CTessora& lib) {
  CTask::Do(lib);
  SetResult(NewValOfType(TYPE_TABLE, FLAG_NONE));
  const CTaskOptimizeParams& params = GetParams();
  if (IsOn(params, "ProcessUsingBrushes")) {
    RunStrokes(lib, *params.GetNode("BrushStroke"));
  } else {
    Task(lib, CBrush(1.0, 1.0, NewValOfType(TYPE_NONE, FLAG_NONE)));
  }
  EndUndoCapture(lib);
}

void CTaskOptimize::Update(CTessora& lib, CRef input) {
  if (IsOn(GetParams(), "ProcessUsingBrushes")) {
    if (input) RunStrokes(lib, *input);
  } else {
    Task(lib, CBrush(1.0, 1.0, NewValOfType(TYPE_NONE, FLAG_NONE)));
  }
  EndUndoCapture(lib);
}

void CTaskOptimize::Task(CTessora& lib, const CBrush& brush) {
  CProgress& progress = lib.GetState().Progress;
  progress.SetValue(0.0);
  CMultiMeshUV& mesh = lib.GetMesh();
  const CTaskOptimizeParams& params = GetParams();
  const bool useBrushes = IsOn(params, "ProcessUsingBrushes");
  const PRIMTYPES primType = params.GetPrimType();
  const bool processSelection = IsOn(params, "ProcessSelection");
  const bool allIfNoneSelected = IsOn(params, "ProcessAllIfNoneSelected");

  CWorkRegion region(mesh);
  if (useBrushes) {
    region.GatherBrushStroke(brush, primType, processSelection, allIfNoneSelected);
    if (IsOn(params, "ExportVertIDs")) {
      region.ExportVertIDs(lib.GetMeshIO(), IsOn(params, "ExportVertIDs.UseImportedPolygonUVW"),
                           *GetResult());
    }
  } else if (processSelection && primType != PRIMTYPE_ISLAND) {
    region.GatherSelection(primType, IsOn(params, "FreeSelectionBorders"));
  }

  DataSymOf(mesh).Compute();

  if (!region.IsEmpty()) {
    const CRef patches = region.CreatePatches();
    const CRef density = NDataMap::GetMeshBased(mesh, kDensity);
    const std::string pinMapName =
        params.Exists("PinMapName") ? params.GetStringByPath("PinMapName") : std::string();
    const CRef pinMap = pinMapName.empty() ? CRef() : NDataMap::GetMeshBased(mesh, pinMapName);
    const std::size_t count = patches->GetTable().Size();
    for (std::size_t p = 0; p < count; ++p) {
      CSubMesh& patch = dynamic_cast<CSubMesh&>(*patches->GetTableRef().At(p));
      if (patch.IsFlatW()) {
        NDataMap::CopyDataToIsland(patch, density, kDensity);
        if (pinMap) NDataMap::CopyDataToIsland(patch, pinMap, pinMapName);
        CRef copy(params.Clone());
        copy->GetDoubleRefByPath("Mix") = DoubleOr(params, "Mix", 1.0) * brush.GetPressure();
        AddPasses(Optimize(progress.SubProgress(1.0 / count), lib, patch, *copy));
        patch.GetRealSubMesh().ClearProperty(kIslandJustCut);
      }
      progress.SetValue(double(p + 1) / count);
      if (lib.IsCancelled()) break;
    }
  } else if (!useBrushes) {
    std::vector<std::uint32_t> islands;
    if (params.Exists("IDs")) {
      for (const int id : params.GetIntsByPath("IDs")) islands.push_back(std::uint32_t(id));
    } else {
      mesh.GetIslandIDs(islands, processSelection && primType == PRIMTYPE_ISLAND, true,
                        allIfNoneSelected);
    }
    const bool justCutOnly = IsOn(params, "ProcessJustCut");
    const std::size_t count = islands.size();
    for (std::size_t i = 0; i < count; ++i) {
      CSubMesh& island = mesh.GetIsland(islands[i]);
      if ((!justCutOnly || island.HasProperty(kIslandJustCut)) && island.IsFlatW()) {
        AddPasses(Optimize(progress.SubProgress(1.0 / count), lib, island, params));
        island.ClearProperty(kIslandJustCut);
      }
      progress.SetValue(double(i + 1) / count);
      if (lib.IsCancelled()) break;
    }
  }
  // An empty brush region changes nothing; the ring's marks and the patches
  // go with `region`.
}

int CTaskOptimize::Optimize(CProgress& progress, CTessora& lib, CSubMesh& island,
                            const CVal& params) {
  const CTaskOptimizeParams copy(params);
  std::vector<CIsomap::CGeoTri2> geoTris;
  return OptimizeIsland(progress, lib, island, copy, geoTris);
}

int CTaskOptimize::OptimizeIsland(CProgress& progress, CTessora& lib, CSubMesh& island,
                                  const CTaskOptimizeParams& params,
                                  std::vector<CIsomap::CGeoTri2>& geoTris) {
  // ---- Setup ----
  double area3D = island.GetDoubleByPath("Area3D");
  if (area3D == 0.0) area3D = 1.0;
  const bool wantedGiven = params.Exists("WantedUVSurface");
  const double wanted =
      wantedGiven ? params.GetDoubleByPath("WantedUVSurface") : island.GetDoubleByPath("AreaUV");
  if (!(wanted > 0.0)) return 0;
  const bool keepMetric = IsOn(params, "KeepMetric");
  const double scale = keepMetric ? 1.0 : std::sqrt(wanted / area3D);

  CMultiMeshUV& mesh = island.GetMultiMesh();
  CDataSym& dataSym = DataSymOf(mesh);
  const int symType = dataSym.GetSymType(island.GetRealSubMesh());

  CUVConstraints constraints;
  const std::string pinMapName =
      params.Exists("PinMapName") ? params.GetStringByPath("PinMapName") : std::string();
  constraints.Init(island, symType, pinMapName, CUVConstraints::PIN_NONE);
  constraints.AddAnchors(1e-6, true);

  const bool fillHole = IsOn(params, "FillHole");

  bool outlineHeld = true;
  for (const std::uint32_t v : island.GetVertsOnOpening()) {
    if (!constraints.IsFixed(2 * v, 0.9) && !constraints.IsFixed(2 * v + 1, 0.9)) {
      outlineHeld = false;
      break;
    }
  }
  const bool useArea = !outlineHeld && !keepMetric;

  const std::uint32_t vertCount = island.GetVertsNB();
  CFVector x = IslandCoords(island);
  const double roomSpace = params.GetDoubleByPath("RoomSpace");
  int testFlags = NOptimize::kMergeGlueGroups;
  std::unordered_set<std::uint32_t> initialFlips;
  NOptimize::COutlinePairs initialPairs;
  if (IsOn(params, "TriangleFlips")) {
    NOptimize::FindFlippedTris(island, x, initialFlips);
    testFlags |= NOptimize::kTestFlips;
  }
  // The outline is always tested for new crossings: the energy's barrier
  // keeps every triangle from flipping, but not the outline from sliding
  // over itself, which is how a flip-free island comes to overlap.
  // "BorderIntersection" widens the test to contacts closer than the room
  // space.
  const double testedRoom = IsOn(params, "BorderIntersection") ? roomSpace : 0.0;
  NOptimize::FindBorderIntersections(island, x, initialPairs, 1.01 * testedRoom);
  testFlags |= NOptimize::kTestOutline;
  if (geoTris.empty()) CIsomap::ComputeGeoTris(island, geoTris, true, true);
  NOptimize::CGlueGroups glue;

  // The energy's triangles and their weights: the island's own triangles
  // by their reference area; hole fillers likewise with "FillHole", else as
  // a scaffold shaped as they start (kScaffoldShare). A triangle that starts degenerate or
  // clockwise stays out: the energy's barrier could never let it turn.
  const std::uint32_t triCount = island.GetTrisNB();
  std::vector<CIsomap::CGeoTri2> reference = geoTris;
  std::vector<CIsomap::CGeoTri2> startShapes;
  std::vector<double> weights(triCount, 0.0);
  const auto isScaffold = [&](std::uint32_t t) {
    return !fillHole && island.GetTri(t).HasProperty(CTriUV::PROPERTY_FILLIN);
  };
  double ownArea = 0.0;
  std::uint32_t ownCount = 0;
  for (std::uint32_t t = 0; t < triCount; ++t) {
    if (isScaffold(t)) continue;
    ownArea += PlanarArea(reference[t]);
    ++ownCount;
  }
  const double meanOwnArea = ownCount > 0 ? ownArea / ownCount : 0.0;
  double totalWeight = 0.0;
  for (std::uint32_t t = 0; t < triCount; ++t) {
    if (!IsPositive(island, x, t)) continue;
    if (isScaffold(t)) {
      if (startShapes.empty()) CIsomap::ComputeGeoTris(island, startShapes, false, false);
      for (std::uint32_t k = 0; k < 3; ++k) {
        reference[t].p[k] = CVector2(startShapes[t].p[k].x / scale, startShapes[t].p[k].y / scale);
      }
      weights[t] = kScaffoldShare * meanOwnArea;
    } else {
      weights[t] = PlanarArea(reference[t]);
    }
    totalWeight += weights[t];
  }
  if (totalWeight > 0.0) {
    for (double& w : weights) w /= totalWeight;
  }
  std::vector<char> guarded(triCount, 0);
  for (std::uint32_t t = 0; t < triCount; ++t) guarded[t] = weights[t] > 0.0 ? 1 : 0;
  // The island's own triangles that start clockwise are held rigid by glue
  // rows in every pass: left free outside the energy they would grow and
  // cover their neighbours.
  NOptimize::CGlueGroups heldFlips;
  {
    NOptimize::CProblemGroups flipped;
    for (std::uint32_t t = 0; t < triCount; ++t) {
      const CTriUV& tri = island.GetTri(t);
      if (weights[t] > 0.0 || tri.HasProperty(CTriUV::PROPERTY_FILLIN)) continue;
      std::vector<std::uint32_t> corners;
      for (std::uint32_t c = 0; c < 3; ++c)
        corners.push_back(island.GetVertSubID(tri.GetVertID(c)));
      flipped.push_back(std::move(corners));
    }
    // Likewise the ends of the outline edges that already cross: the test
    // lets a crossing pair it started with stay, and free ends would slide
    // it deeper into the island.
    const std::vector<std::uint32_t>& outline = island.GetVertsOnOpening();
    const std::size_t m = outline.size();
    for (const auto& [i, j] : initialPairs) {
      flipped.push_back({outline[i], outline[(i + 1) % m], outline[j], outline[(j + 1) % m]});
    }
    NOptimize::MergeGlueGroups(flipped, heldFlips);
  }

  // ---- Iteration ----
  // A reweighted local/global descent of the distortion energy
  // (CIsomap::ComputeEnergy, after SLIM, Rabinovich et al. 2017): each pass
  // takes the closest rotations (or similarities) of the current maps as
  // targets, solves the proxy quadratic with the pins, anchors and glue
  // rows, and moves toward that solution as far as the energy falls and
  // no triangle collapses. The energy therefore never rises from pass to
  // pass, and an island that starts without flips never gets one.
  const int iterations = params.GetIntByPath("Iterations");
  const double start = params.GetStart();
  const double mix = params.GetDoubleByPath("AngleDistanceMix");
  const long long maxPasses = 7LL * (start < 0.0 ? iterations + 1LL : iterations);
  const auto energyAt = [&](const CFVector& y) {
    return CIsomap::ComputeEnergy(island, y, reference, weights, mix, scale);
  };
  double energy = energyAt(x);
  std::vector<CMatrix2> targetMaps;
  CFVector t;
  // The pattern of the pass's system is the same every pass: its structure
  // and the solver's symbolic analysis are worked out once.
  CProxySystem proxy;
  proxy.Build(island, reference, weights, scale);
  // Islands held by plain anchors and pins only solve a symmetric system;
  // straightening and glue rows need the bordered one.
  const bool symmetricOnly = CProxySystem::CanHold(constraints, 2 * vertCount);
  int passes = 0;
  double k = start;
  for (long long pass = 0; k < iterations && pass < maxPasses; ++pass) {
    CIsomap::ComputeLs(island, x, targetMaps, reference, mix, scale);
    proxy.Fill(x, targetMaps);
    int solved = kSolveFailure;
    if (glue.empty() && heldFlips.empty() && symmetricOnly) {
      solved = proxy.Solve(constraints, t);
    } else {
      CSMatrix m;
      proxy.ToMatrix(m);
      CFVector r = proxy.GetRhs();
      constraints.AppendRows(m);
      constraints.AppendValues(r);
      constraints.AddGlueRows(glue, x, m, r);
      constraints.AddGlueRows(heldFlips, x, m, r);
      constraints.ApplyPinsToMatrix(m);
      constraints.ApplyPinsToRhs(r);
      solved = m.Solve(t, r, false);
    }
    ++passes;
    if (solved != kSolveSuccess || t.HasNaN()) break;

    const CFVector before = x;
    const std::size_t glueBefore = glue.size();
    const double f =
        NOptimize::DescentLineSearch(island, x, t, before, energy, energyAt, guarded, glue,
                                     initialPairs, initialFlips, testedRoom, testFlags);
    if (f > 0.0) energy = energyAt(x);
    if (f >= 0.99) glue.clear();
    k += f;
    progress.SetValue((k - start) / (iterations - start));
    if (lib.IsCancelled()) break;
    // Nothing moved and nothing new to hold: the next pass would repeat this
    // one.
    if (f == 0.0 && glue.size() == glueBefore) break;
  }

  // The area the old constraint held the island to: a uniform scale about
  // its centre, which neither flips nor folds anything, when no pin would
  // move with it.
  const std::vector<double>& pinWeights = constraints.GetWeights();
  const bool pinned =
      std::any_of(pinWeights.begin(), pinWeights.end(), [](double w) { return w != 0.0; }) ||
      constraints.HasStraightening();
  if (useArea && passes > 0 && !pinned) {
    const double area = CIsomap::ComputeSurf(island, x);
    if (area > 0.0) {
      const double factor = std::sqrt(wanted / area);
      double cu = 0.0, cv = 0.0;
      for (std::uint32_t v = 0; v < vertCount; ++v) {
        cu += x[2 * v];
        cv += x[2 * v + 1];
      }
      cu /= vertCount;
      cv /= vertCount;
      for (std::uint32_t v = 0; v < vertCount; ++v) {
        x[2 * v] = cu + factor * (x[2 * v] - cu);
        x[2 * v + 1] = cv + factor * (x[2 * v + 1] - cv);
      }
    }
  }

  // ---- Finish ----
  if (constraints.GetFullyPinnedCount() < 2) constraints.RecordFrame(island);
  const double blend = DoubleOr(params, "Mix", 1.0);
  for (std::uint32_t v = 0; v < vertCount; ++v) {
    CVertexUV& vert = island.GetVert(v);
    if (vert.GetProperties() & kVertKept) continue;
    vert.BlendUVW(x[2 * v], x[2 * v + 1], 0.0, blend);
  }
  if (constraints.GetFullyPinnedCount() <= 1) {
    const bool rescale = !wantedGiven && !keepMetric;
    const bool rotate = symType != CDataSym::SYM_TYPE_SELF && !constraints.HasStraightening();
    const bool translate = constraints.GetFullyPinnedCount() == 0;
    constraints.RestoreFrame(island, rescale, rotate, translate);
  }
  if (symType == CDataSym::SYM_TYPE_SELF || symType == CDataSym::SYM_TYPE_MIRRORED) {
    dataSym.SymmetrizeUVs(island);
  }
  return passes;
}

}  // namespace NTZR
