#include "unfold/ctaskoptimize.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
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
#include "platform/idlecoreteams.h"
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

namespace {

// The UV area an island is optimised toward and the scale of its reference
// triangles against its UVs.
struct SWantedArea {
  double Area = 0.0;
  // "WantedUVSurface" was given; otherwise Area is the island's own UV area.
  bool Given = false;
  bool KeepMetric = false;
  double Scale = 1.0;
};

// What the line search tests, with the faults the island starts with, which
// those tests let stay.
struct SStartFaults {
  std::unordered_set<std::uint32_t> Flips;
  NOptimize::COutlinePairs OutlinePairs;
  // Glue rows of every pass: the corners of the triangles left out of the
  // energy and the ends of the outline edges that cross at the start.
  NOptimize::CGlueGroups Held;
  double TestedRoom = 0.0;
  int TestFlags = 0;
};

// The distortion energy's terms: a reference shape and a weight per island
// triangle (weights sum to 1; 0 leaves the triangle out), the triangles whose
// barrier the line search relies on, and the reference scale.
struct SEnergyTerms {
  std::vector<CIsomap::CGeoTri2> Reference;
  std::vector<double> Weights;
  std::vector<char> Guarded;
  double Scale = 1.0;
};

// out: the wanted UV area and scale of island from params. Returns false
// when the wanted area is 0 or less (or NaN): the island is then left alone.
bool FindWantedArea(const CSubMesh& island, const CTaskOptimizeParams& params, SWantedArea& out) {
  double area3D = island.GetDoubleByPath("Area3D");
  if (area3D == 0.0) area3D = 1.0;
  out.Given = params.Exists("WantedUVSurface");
  out.Area =
      out.Given ? params.GetDoubleByPath("WantedUVSurface") : island.GetDoubleByPath("AreaUV");
  if (!(out.Area > 0.0)) return false;
  out.KeepMetric = IsOn(params, "KeepMetric");
  out.Scale = out.KeepMetric ? 1.0 : std::sqrt(out.Area / area3D);
  return true;
}

// constraints: the island's pins ("PinMapName"), symmetry and anchors.
void InitConstraints(const CSubMesh& island, int symType, const CTaskOptimizeParams& params,
                     CUVConstraints& constraints) {
  const std::string pinMapName =
      params.Exists("PinMapName") ? params.GetStringByPath("PinMapName") : std::string();
  constraints.Init(island, symType, pinMapName, CUVConstraints::PIN_NONE);
  constraints.AddAnchors(1e-6, true);
}

// Whether every outline vertex has u or v held: the outline then cannot move
// to give the island its wanted area.
bool IsOutlineHeld(const CSubMesh& island, const CUVConstraints& constraints) {
  for (const std::uint32_t v : island.GetVertsOnOpening()) {
    if (!constraints.IsFixed(2 * v, 0.9) && !constraints.IsFixed(2 * v + 1, 0.9)) return false;
  }
  return true;
}

// The line search's tests for island at x and the flips and outline
// crossings it starts with (Held is left empty: see HoldStartFaults).
SStartFaults FindStartFaults(const CSubMesh& island, const CFVector& x,
                             const CTaskOptimizeParams& params) {
  SStartFaults faults;
  const double roomSpace = params.GetDoubleByPath("RoomSpace");
  faults.TestFlags = NOptimize::kMergeGlueGroups;
  if (IsOn(params, "TriangleFlips")) {
    NOptimize::FindFlippedTris(island, x, faults.Flips);
    faults.TestFlags |= NOptimize::kTestFlips;
  }
  // The outline is always tested for new crossings: the energy's barrier
  // keeps every triangle from flipping, but not the outline from sliding
  // over itself, which is how a flip-free island comes to overlap.
  // "BorderIntersection" widens the test to contacts closer than the room
  // space.
  faults.TestedRoom = IsOn(params, "BorderIntersection") ? roomSpace : 0.0;
  NOptimize::FindBorderIntersections(island, x, faults.OutlinePairs, 1.01 * faults.TestedRoom);
  faults.TestFlags |= NOptimize::kTestOutline;
  return faults;
}

// The energy's triangles and their weights: the island's own triangles by
// their reference area (geoTris, scaled by scale); hole fillers likewise
// with fillHole, else as a scaffold shaped as they start at the island's UVs
// (kScaffoldShare). A triangle that starts degenerate or clockwise at x
// stays out: the energy's barrier could never let it turn.
SEnergyTerms WeighEnergyTriangles(const CSubMesh& island, const CFVector& x,
                                  const std::vector<CIsomap::CGeoTri2>& geoTris, bool fillHole,
                                  double scale) {
  const std::uint32_t triCount = island.GetTrisNB();
  SEnergyTerms terms;
  terms.Scale = scale;
  std::vector<CIsomap::CGeoTri2>& reference = terms.Reference;
  std::vector<double>& weights = terms.Weights;
  reference = geoTris;
  std::vector<CIsomap::CGeoTri2> startShapes;
  weights.assign(triCount, 0.0);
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
  terms.Guarded.assign(triCount, 0);
  for (std::uint32_t t = 0; t < triCount; ++t) terms.Guarded[t] = weights[t] > 0.0 ? 1 : 0;
  return terms;
}

// The glue groups that hold the start's faults rigid in every pass: the
// island's own triangles left out of the energy (weight 0) and the ends of
// the outline edges of pairs.
NOptimize::CGlueGroups HoldStartFaults(const CSubMesh& island, const std::vector<double>& weights,
                                       const NOptimize::COutlinePairs& pairs) {
  // Own triangles that start clockwise, left free outside the energy, would
  // grow and cover their neighbours.
  NOptimize::CProblemGroups flipped;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const CTriUV& tri = island.GetTri(t);
    if (weights[t] > 0.0 || tri.HasProperty(CTriUV::PROPERTY_FILLIN)) continue;
    std::vector<std::uint32_t> corners;
    for (std::uint32_t c = 0; c < 3; ++c) corners.push_back(island.GetVertSubID(tri.GetVertID(c)));
    flipped.push_back(std::move(corners));
  }
  // The test lets a crossing pair the island started with stay, and free
  // ends would slide it deeper into the island.
  const std::span<const std::uint32_t> outline = island.GetVertsOnOpening();
  const std::size_t m = outline.size();
  for (const auto& [i, j] : pairs) {
    flipped.push_back({outline[i], outline[(i + 1) % m], outline[j], outline[(j + 1) % m]});
  }
  NOptimize::CGlueGroups held;
  NOptimize::MergeGlueGroups(flipped, held);
  return held;
}

// A start squeezed by orders of magnitude in places (the flattening of a
// broken scan, say) gives its squeezed triangles proxy weights of the order
// of s^-3, and so a system far beyond double precision: its solve sends
// vertices hundreds of island widths away, and the flip-free bound cuts
// every step to a billionth, for hundreds of passes. While some triangle's
// map stretches or squeezes it by more than kProgressiveAbove, each pass
// descends toward progressive references instead (Liu, Ye, Chen and Liu,
// "Progressive Parameterizations", ACM TOG 2018): every triangle's
// reference moved toward its present shape, by the one exponent that
// leaves no map stretching by more than kProgressiveStep, so that each
// pass's system stays well conditioned and its solve close to the island.
constexpr double kProgressiveAbove = 100.0;
constexpr double kProgressiveStep = 10.0;

// The map from triangle t's scaled reference to its triangle in x, as the
// singular value decomposition R(phi) diag(s1, s2) R(theta) (s1 >= |s2|).
struct SDecomposedMap {
  double S1 = 1.0, S2 = 1.0, Theta = 0.0;
};

SDecomposedMap DecomposeMap(const CSubMesh& island, const CFVector& x,
                            const CIsomap::CGeoTri2& reference, double scale, std::uint32_t t) {
  const CTriUV& tri = island.GetTri(t);
  std::uint32_t c[3];
  for (std::uint32_t k = 0; k < 3; ++k) c[k] = island.GetVertSubID(tri.GetVertID(k));
  const double d = scale * reference.p[1].x, e = scale * reference.p[2].y;
  const double r2x = scale * reference.p[2].x;
  const double u1 = x[2 * c[1]] - x[2 * c[0]], v1 = x[2 * c[1] + 1] - x[2 * c[0] + 1];
  const double u2 = x[2 * c[2]] - x[2 * c[0]], v2 = x[2 * c[2] + 1] - x[2 * c[0] + 1];
  // J = [edges in x] times the inverse of [(d, 0), (r2x, e)] (columns).
  const double j00 = u1 / d, j10 = v1 / d;
  const double j01 = (u2 - r2x * j00) / e, j11 = (v2 - r2x * j10) / e;
  const double ce = (j00 + j11) / 2.0, cf = (j00 - j11) / 2.0;
  const double cg = (j10 + j01) / 2.0, ch = (j10 - j01) / 2.0;
  const double q = std::hypot(ce, ch), r = std::hypot(cf, cg);
  const double a1 = std::atan2(cg, cf), a2 = std::atan2(ch, ce);
  return {q + r, q - r, (a2 - a1) / 2.0};
}

// Whether the scaled reference of triangle t is a triangle the map can be
// taken from.
bool HasSoundReference(const CIsomap::CGeoTri2& reference, double scale) {
  const double d = scale * reference.p[1].x, e = scale * reference.p[2].y;
  constexpr double kTiny = std::numeric_limits<float>::min();
  return std::abs(d) > kTiny && std::abs(e) > kTiny && std::abs(d * e) > kTiny;
}

// out: the progressive references of the energy's triangles at x (the
// others keep theirs). Returns false, leaving out alone, when no triangle's
// map stretches or squeezes it by more than kProgressiveAbove.
bool FindProgressiveReference(const CSubMesh& island, const CFVector& x, const SEnergyTerms& terms,
                              std::vector<CIsomap::CGeoTri2>& out) {
  const std::uint32_t triCount = island.GetTrisNB();
  std::vector<SDecomposedMap> maps(triCount);
  double largestLog = 0.0;
  const long long count = triCount;
  const bool parallel = triCount >= CIsomap::kParallelTris;
#pragma omp parallel for schedule(static) reduction(max : largestLog) if (parallel)
  for (long long i = 0; i < count; ++i) {
    const auto t = static_cast<std::uint32_t>(i);
    if (!(terms.Weights[t] > 0.0) || !HasSoundReference(terms.Reference[t], terms.Scale)) continue;
    maps[t] = DecomposeMap(island, x, terms.Reference[t], terms.Scale, t);
    if (!(maps[t].S2 > 0.0)) continue;
    largestLog =
        std::max({largestLog, std::abs(std::log(maps[t].S1)), std::abs(std::log(maps[t].S2))});
  }
  if (!(largestLog > std::log(kProgressiveAbove))) return false;
  // Each reference takes s^(1 - gamma) of its map along the map's own axes,
  // leaving the map from it to x with singular values s^gamma.
  const double gamma = std::log(kProgressiveStep) / largestLog;
  out = terms.Reference;
#pragma omp parallel for schedule(static) if (parallel)
  for (long long i = 0; i < count; ++i) {
    const auto t = static_cast<std::uint32_t>(i);
    const SDecomposedMap& map = maps[t];
    if (!(terms.Weights[t] > 0.0) || !HasSoundReference(terms.Reference[t], terms.Scale) ||
        !(map.S2 > 0.0)) {
      continue;
    }
    const double g1 = std::pow(map.S1, 1.0 - gamma), g2 = std::pow(map.S2, 1.0 - gamma);
    const double c = std::cos(map.Theta), s = std::sin(map.Theta);
    // M = R(-theta) diag(g1, g2) R(theta), applied to the scaled edges.
    const auto grow = [&](const CVector2& p) {
      const double a = terms.Scale * (c * p.x - s * p.y), b = terms.Scale * (s * p.x + c * p.y);
      return CVector2(c * g1 * a + s * g2 * b, -s * g1 * a + c * g2 * b);
    };
    const CVector2 e1 = grow(terms.Reference[t].p[1]), e2 = grow(terms.Reference[t].p[2]);
    // Back to the record's frame: corner 1 on the positive x axis, unscaled.
    const double length = std::hypot(e1.x, e1.y);
    const double cu = e1.x / length, su = e1.y / length;
    CIsomap::CGeoTri2& ref = out[t];
    ref.p[0] = CVector2(0.0, 0.0);
    ref.p[1] = CVector2(length / terms.Scale, 0.0);
    ref.p[2] =
        CVector2((cu * e2.x + su * e2.y) / terms.Scale, (-su * e2.x + cu * e2.y) / terms.Scale);
    // A reference too small to take a map from keeps its own shape.
    if (!HasSoundReference(ref, terms.Scale)) ref = terms.Reference[t];
  }
  return true;
}

// The energy density of an isometric map, the floor of every triangle's.
constexpr double kIsometricDensity = 4.0;
// An island whose every triangle is within this share of that floor is
// settled: no pass could take more than that share off its energy, or
// straighten any triangle by more than a few hundredths, and each pass costs
// a factorisation of the island's system.
constexpr double kSettledShare = 1e-3;

// The most passes a descent may run: seven per iteration, one iteration
// more for a start below 0.
long long CountAllowedPasses(const CTaskOptimizeParams& params) {
  const int iterations = params.GetIntByPath("Iterations");
  return 7LL * (params.GetStart() < 0.0 ? iterations + 1LL : iterations);
}

// Whether the passes were asked for at all: a descent that starts at or
// past its iteration count, or may run none, runs none.
bool AsksForPasses(const CTaskOptimizeParams& params) {
  return params.GetStart() < params.GetIntByPath("Iterations") && CountAllowedPasses(params) > 0;
}

// A reweighted local/global descent of the distortion energy
// (CIsomap::ComputeEnergy, after SLIM, Rabinovich et al. 2017) from x: each
// pass takes the closest rotations (or similarities) of the current maps as
// targets, solves the proxy quadratic with the pins, anchors and glue rows,
// and moves toward that solution as far as the energy falls and no
// triangle collapses. While some triangle is far from its reference, the
// passes run on progressive references (FindProgressiveReference), each kept
// only when the island's own energy falls too. The energy therefore never
// rises from pass to pass, and an island that starts without flips never
// gets one.
// x: left at the last accepted position. Returns the passes run (solves
// made); a failed or NaN solve, a cancel, or a pass that moved nothing and
// held nothing new ends it early. With skipWhenSettled an island whose
// triangles all start within kSettledShare of isometric runs none.
int RunDescent(CProgress& progress, CTessora& lib, const CSubMesh& island,
               const CTaskOptimizeParams& params, const CUVConstraints& constraints,
               const SEnergyTerms& terms, const SStartFaults& faults, bool skipWhenSettled,
               CFVector& x) {
  const std::uint32_t vertCount = island.GetVertsNB();
  const int iterations = params.GetIntByPath("Iterations");
  const double start = params.GetStart();
  const double mix = params.GetDoubleByPath("AngleDistanceMix");
  const long long maxPasses = CountAllowedPasses(params);
  // The references of the present pass: the energy's own, or progressive
  // ones while the layout is far from them.
  std::vector<CIsomap::CGeoTri2> progressive;
  const std::vector<CIsomap::CGeoTri2>* reference = &terms.Reference;
  const auto energyAt = [&](const CFVector& y) {
    return CIsomap::ComputeEnergy(island, y, *reference, terms.Weights, mix, terms.Scale);
  };
  const auto ownEnergyAt = [&](const CFVector& y) {
    return CIsomap::ComputeEnergy(island, y, terms.Reference, terms.Weights, mix, terms.Scale);
  };
  if (skipWhenSettled && CIsomap::ComputeLargestEnergyDensity(island, x, terms.Reference,
                                                              terms.Weights, mix, terms.Scale) <=
                             kIsometricDensity * (1.0 + kSettledShare)) {
    return 0;
  }
  NOptimize::CGlueGroups glue;
  std::vector<CMatrix2> targetMaps;
  CFVector t;
  // The pattern of the pass's system is the same every pass: its structure
  // is worked out once, and again for each pass on progressive references,
  // and the solver's symbolic analysis, the same for all of them, once.
  CProxySystem proxy;
  bool progressing = true;
  double energy = 0.0;
  double ownEnergy = ownEnergyAt(x);
  const auto chooseReferences = [&]() {
    progressing = progressing && FindProgressiveReference(island, x, terms, progressive);
    reference = progressing ? &progressive : &terms.Reference;
    proxy.Build(island, *reference, terms.Weights, terms.Scale);
    energy = energyAt(x);
  };
  // The analysis depends on the island's triangles only: it is made while
  // the first pass's references and system are worked out.
  if (AsksForPasses(params)) {
    proxy.AnalyseBeside(island, chooseReferences);
  } else {
    chooseReferences();
  }
  // Islands held by plain anchors and pins only solve a symmetric system;
  // straightening and glue rows need the bordered one.
  const bool symmetricOnly = CProxySystem::CanHold(constraints, 2 * vertCount);
  int passes = 0;
  double k = start;
  for (long long pass = 0; k < iterations && pass < maxPasses; ++pass) {
    if (progressing && pass > 0) chooseReferences();
    CIsomap::ComputeLs(island, x, targetMaps, *reference, mix, terms.Scale);
    proxy.Fill(x, targetMaps);
    int solved = kSolveFailure;
    if (glue.empty() && faults.Held.empty() && symmetricOnly) {
      solved = proxy.Solve(constraints, t);
    } else {
      CSMatrix m;
      proxy.ToMatrix(m);
      CFVector r = proxy.GetRhs();
      constraints.AppendRows(m);
      constraints.AppendValues(r);
      constraints.AddGlueRows(glue, x, m, r);
      constraints.AddGlueRows(faults.Held, x, m, r);
      constraints.ApplyPinsToMatrix(m);
      constraints.ApplyPinsToRhs(r);
      solved = m.Solve(t, r, false);
    }
    ++passes;
    if (solved != kSolveSuccess || t.HasNaN()) break;

    const CFVector before = x;
    const std::size_t glueBefore = glue.size();
    const double f = NOptimize::DescentLineSearch(
        island, x, t, before, energy, energyAt, terms.Guarded, glue, faults.OutlinePairs,
        faults.Flips, faults.TestedRoom, faults.TestFlags);
    if (f > 0.0) energy = energyAt(x);
    if (progressing) {
      // A pass on progressive references lowers their energy; the island's
      // own must not rise either, or the descent goes on without them from
      // where the pass started.
      const double reached = ownEnergyAt(x);
      if (!(reached <= ownEnergy)) {
        x = before;
        progressing = false;
        chooseReferences();
        continue;
      }
      ownEnergy = reached;
    }
    if (f >= 0.99) glue.clear();
    // A pass on progressive references only brings the island within reach
    // of its own descent: it takes none of the iterations asked for, only
    // one of the passes allowed.
    if (!progressing) k += f;
    progress.SetValue((k - start) / (iterations - start));
    if (lib.IsCancelled()) break;
    // Nothing moved and nothing new to hold: the next pass would repeat this
    // one.
    if (f == 0.0 && glue.size() == glueBefore) break;
  }
  return passes;
}

// Whether a pin or a straightening would have to move with a rescale.
bool IsPinned(const CUVConstraints& constraints) {
  const std::vector<double>& pinWeights = constraints.GetWeights();
  return std::any_of(pinWeights.begin(), pinWeights.end(), [](double w) { return w != 0.0; }) ||
         constraints.HasStraightening();
}

// Whether a pass could move the island only where its energy takes it:
// no pin, straightening or symmetry row, only the anchors that fix its
// place, which the frame's restoring undoes.
bool IsHeldOnlyInPlace(const CSubMesh& island, const CUVConstraints& constraints, int symType) {
  return (symType == CDataSym::SYM_TYPE_NONE || symType == CDataSym::SYM_TYPE_DISABLED) &&
         !IsPinned(constraints) && CProxySystem::CanHold(constraints, 2 * island.GetVertsNB());
}

// x: scaled uniformly about its centre to the UV area wanted (the area the
// old constraint held the island to), which neither flips nor folds
// anything; unchanged when x has no area.
void ScaleToArea(const CSubMesh& island, double wanted, CFVector& x) {
  const std::uint32_t vertCount = island.GetVertsNB();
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

// The island's UVs blended toward x by blend (vertices flagged kVertKept
// never move), then its frame (recorded before the blend) restored as far
// as its pins leave it free.
void BlendIntoIsland(CSubMesh& island, const CFVector& x, double blend, const SWantedArea& wanted,
                     int symType, CUVConstraints& constraints) {
  if (constraints.GetFullyPinnedCount() < 2) constraints.RecordFrame(island);
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    CVertexUV& vert = island.GetVert(v);
    if (vert.GetProperties() & kVertKept) continue;
    vert.BlendUVW(x[2 * v], x[2 * v + 1], 0.0, blend);
  }
  if (constraints.GetFullyPinnedCount() <= 1) {
    const bool rescale = !wanted.Given && !wanted.KeepMetric;
    const bool rotate = symType != CDataSym::SYM_TYPE_SELF && !constraints.HasStraightening();
    const bool translate = constraints.GetFullyPinnedCount() == 0;
    constraints.RestoreFrame(island, rescale, rotate, translate);
  }
}

}  // namespace

int CTaskOptimize::OptimizeIsland(CProgress& progress, CTessora& lib, CSubMesh& island,
                                  const CTaskOptimizeParams& params,
                                  std::vector<CIsomap::CGeoTri2>& geoTris) {
  const CIdleCoreTeams teams;
  SWantedArea wanted;
  if (!FindWantedArea(island, params, wanted)) return 0;
  CDataSym& dataSym = DataSymOf(island.GetMultiMesh());
  const int symType = dataSym.GetSymType(island.GetRealSubMesh());
  CUVConstraints constraints;
  InitConstraints(island, symType, params, constraints);
  const bool useArea = !IsOutlineHeld(island, constraints) && !wanted.KeepMetric;

  CFVector x = IslandCoords(island);
  SStartFaults faults = FindStartFaults(island, x, params);
  if (geoTris.empty()) CIsomap::ComputeGeoTris(island, geoTris, true, true);
  const SEnergyTerms terms =
      WeighEnergyTriangles(island, x, geoTris, IsOn(params, "FillHole"), wanted.Scale);
  faults.Held = HoldStartFaults(island, terms.Weights, faults.OutlinePairs);

  const bool skipWhenSettled = IsHeldOnlyInPlace(island, constraints, symType);
  const int passes =
      RunDescent(progress, lib, island, params, constraints, terms, faults, skipWhenSettled, x);
  if (useArea && AsksForPasses(params) && !IsPinned(constraints)) {
    ScaleToArea(island, wanted.Area, x);
  }

  BlendIntoIsland(island, x, DoubleOr(params, "Mix", 1.0), wanted, symType, constraints);
  if (symType == CDataSym::SYM_TYPE_SELF || symType == CDataSym::SYM_TYPE_MIRRORED) {
    dataSym.SymmetrizeUVs(island);
  }
  return passes;
}

}  // namespace NTZR
