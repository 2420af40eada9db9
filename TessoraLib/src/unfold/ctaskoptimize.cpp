#include "unfold/ctaskoptimize.h"

#include <algorithm>
#include <cmath>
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
#include "platform/sparsedirectsolver.h"
#include "unfold/canchoredsolver.h"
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

// The factorisation of the pass matrix M (stiffness, constraint and glue
// rows, pins) of a large system, kept across passes: M depends on the glue
// rows only, so a pass whose glue groups are those of the last factorisation
// solves with the factors it has. Small systems take CSMatrix::Solve.
class CPassFactors {
 public:
  // Factors m unless unchanged says it is the matrix factored last. With
  // stiffness given, m is that symmetric matrix bordered by the plain anchor
  // rows anchors and nothing else (CAnchoredSolver::Applies, no glue): the
  // anchors are then substituted and Cholesky factors the rest.
  int Factor(CSMatrix& m, bool unchanged, CSMatrix* stiffness,
             const std::vector<CUVConstraint>& anchors) {
    if (unchanged && IsFactored() && GetSize() == m.GetColumnCount()) return kSolveSuccess;
    m_solver.Release();
    m_anchored.Release();
    if (stiffness != nullptr) return m_anchored.Factor(*stiffness, anchors);
    SCompressedColumns compressed;
    compressed.rowCount = m.GetRowCount();
    compressed.columnCount = m.GetColumnCount();
    m.ToCompressedArrays(compressed.values, compressed.pointers, compressed.indices, 0);
    return m_solver.Factor(std::move(compressed), false);
  }

  // x = inverse(M) b, both of M's size.
  int Solve(const CFVector& b, CFVector& x) const {
    if (m_anchored.IsFactored()) return m_anchored.Solve(b, x);
    x.Reset(b.GetSize());
    return m_solver.Solve(std::span<const double>(b.Data(), b.GetSize()),
                          std::span<double>(x.Data(), x.GetSize()));
  }

 private:
  bool IsFactored() const { return m_solver.IsFactored() || m_anchored.IsFactored(); }
  std::uint32_t GetSize() const {
    return m_anchored.IsFactored() ? m_anchored.GetSize() : m_solver.GetSize();
  }

  CSparseDirectSolver m_solver;
  CAnchoredSolver m_anchored;
};

// Solves the bordered system [[M, c], [g^T, 0]] (d, dl) = (rhs, last) by
// block elimination with the factors of M: u = inverse(M) rhs, v =
// inverse(M) c, dl = (g.u - last) / (g.v), d = u - dl v. The same solution as
// a factorisation of the bordered matrix, whose dense row and column would
// cost a new factorisation every pass. Returns kSolveFailure when g.v is 0.
int SolveBordered(const CPassFactors& factors, const CFVector& c, const CFVector& g,
                  const CFVector& rhs, double last, CFVector& d) {
  CFVector u;
  CFVector v;
  int solved = factors.Solve(rhs, u);
  if (solved == kSolveSuccess) solved = factors.Solve(c, v);
  if (solved != kSolveSuccess) return solved;
  double gu = 0.0;
  double gv = 0.0;
  for (std::uint32_t l = 0; l < g.GetSize(); ++l) {
    gu += g[l] * u[l];
    gv += g[l] * v[l];
  }
  if (!(std::abs(gv) > 0.0)) return kSolveFailure;
  const double dl = (gu - last) / gv;
  const std::uint32_t n = rhs.GetSize();
  d.Reset(n + 1);
  for (std::uint32_t l = 0; l < n; ++l) d[l] = u[l] - dl * v[l];
  d[n] = dl;
  return kSolveSuccess;
}

}  // namespace

CTaskOptimize::CTaskOptimize(CRef given) : CTask(UNDO_UVS, "Optimize", true) {
  const CRef empty = NewValOfType(TYPE_TABLE, FLAG_NONE);
  Add(kParams, CRef(new CTaskOptimizeParams(given ? *given : *empty)));
}

CTaskOptimize::CTaskOptimize(const CTaskOptimize& other) : CTask(other) {}

CTaskOptimize::~CTaskOptimize() = default;

CVal* CTaskOptimize::Clone() const { return new CTaskOptimize(*this); }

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
        Optimize(progress.SubProgress(1.0 / count), lib, patch, *copy);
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
        Optimize(progress.SubProgress(1.0 / count), lib, island, params);
        island.ClearProperty(kIslandJustCut);
      }
      progress.SetValue(double(i + 1) / count);
      if (lib.IsCancelled()) break;
    }
  }
  // An empty brush region changes nothing; the ring's marks and the patches
  // go with `region`.
}

void CTaskOptimize::Optimize(CProgress& progress, CTessora& lib, CSubMesh& island,
                             const CVal& params) {
  const CTaskOptimizeParams copy(params);
  std::vector<CIsomap::CGeoTri2> geoTris;
  OptimizeIsland(progress, lib, island, copy, geoTris);
}

void CTaskOptimize::OptimizeIsland(CProgress& progress, CTessora& lib, CSubMesh& island,
                                   const CTaskOptimizeParams& params,
                                   std::vector<CIsomap::CGeoTri2>& geoTris) {
  // ---- Setup ----
  double area3D = island.GetDoubleByPath("Area3D");
  if (area3D == 0.0) area3D = 1.0;
  const bool wantedGiven = params.Exists("WantedUVSurface");
  const double wanted =
      wantedGiven ? params.GetDoubleByPath("WantedUVSurface") : island.GetDoubleByPath("AreaUV");
  if (!(wanted > 0.0)) return;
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

  const double minAngle = params.GetDoubleByPath("MinAngle");
  const bool fillHole = IsOn(params, "FillHole");
  CSMatrix cotan;
  CIsomap::ComputeCotanMatrix(island, cotan, minAngle, fillHole);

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
  if (IsOn(params, "BorderIntersection")) {
    NOptimize::FindBorderIntersections(island, x, initialPairs, 1.01 * roomSpace);
    testFlags |= NOptimize::kTestOutline;
  }
  if (geoTris.empty()) CIsomap::ComputeGeoTris(island, geoTris, true, true);
  NOptimize::CGlueGroups glue;

  // ---- Iteration ----
  const int iterations = params.GetIntByPath("Iterations");
  const double start = params.GetStart();
  const double mix = params.GetDoubleByPath("AngleDistanceMix");
  const long long maxPasses = 7LL * (start < 0.0 ? iterations + 1LL : iterations);
  const std::vector<double>& weights = constraints.GetWeights();
  const std::vector<double>& targets = constraints.GetTargets();
  std::vector<CMatrix2> targetMaps;
  CFVector b;
  CFVector t;
  CPassFactors factors;
  // The glue groups the kept factorisation was made with.
  NOptimize::CGlueGroups factoredGlue;
  // Unpinned islands held by plain anchors only (no straightening rows) have
  // a symmetric pass matrix whose anchors can be substituted while no glue
  // rows join it.
  const bool anchorsOnly = CAnchoredSolver::Applies(constraints, cotan.GetColumnCount());
  bool firstPass = true;
  double k = start;
  for (long long pass = 0; k < iterations && pass < maxPasses; ++pass) {
    CIsomap::ComputeLs(island, x, targetMaps, geoTris, mix, scale);
    CIsomap::ComputeRhs(island, targetMaps, geoTris, b, minAngle, scale, x, fillHole);

    CSMatrix m = cotan;
    CFVector r = b;
    constraints.AppendRows(m);
    constraints.AppendValues(r);
    constraints.AddGlueRows(glue, x, m, r);
    constraints.ApplyPinsToMatrix(m);
    const std::uint32_t n = m.GetColumnCount();

    int solved = kSolveFailure;
    const bool large = n >= CSMatrix::kLargeSystemColumns;
    if (large) {
      const bool anchoredOnly = glue.empty() && anchorsOnly;
      solved = factors.Factor(m, !firstPass && glue == factoredGlue,
                              anchoredOnly ? &cotan : nullptr, constraints.GetConstraints());
      factoredGlue = glue;
    }
    if (!useArea) {
      constraints.ApplyPinsToRhs(r);
      if (!large) {
        solved = m.Solve(t, r, false);
      } else if (solved == kSolveSuccess) {
        solved = factors.Solve(r, t);
      }
    } else if (!large || solved == kSolveSuccess) {
      // A Newton step on the coordinates, the constraint multipliers and the
      // scale multiplier lambda (last entry), with the area as one more
      // equation: M grows by the column c and the area gradient's row.
      CFVector y = x;
      y.Resize(n);
      CFVector q;
      m.Multiply(y, q);
      x.Resize(n + 1);
      if (firstPass) x[n] = 1.0;
      const double lambda = x[n];
      q.Resize(n + 1);
      q[n] = CIsomap::ComputeSurf(island, x) - wanted;
      CFVector c(n);
      for (std::uint32_t l = 0; l < b.GetSize(); ++l) {
        const double w = l < weights.size() ? weights[l] : 0.0;
        const double p = l < targets.size() ? targets[l] : 0.0;
        q[l] -= (1.0 - w) * lambda * b[l] + w * p;
        c[l] = (w - 1.0) * b[l];
      }
      for (std::uint32_t l = b.GetSize(); l < r.GetSize(); ++l) q[l] -= r[l];
      const CFVector gradient = CIsomap::ComputeSurfGrad(island, x);
      CFVector d;
      if (large) {
        CFVector rhs(n);
        for (std::uint32_t l = 0; l < n; ++l) rhs[l] = -q[l];
        solved = SolveBordered(factors, c, gradient, rhs, -q[n], d);
      } else {
        CFVector rhs(n + 1);
        for (std::uint32_t l = 0; l <= n; ++l) rhs[l] = -q[l];
        m.Resize(n + 1, n + 1);
        for (std::uint32_t l = 0; l < b.GetSize(); ++l) m.Append(l, n, c[l]);
        for (std::uint32_t l = 0; l < gradient.GetSize(); ++l) m.Append(n, l, gradient[l]);
        solved = m.Solve(d, rhs, false);
      }
      if (solved == kSolveSuccess) {
        t.Resize(n + 1);
        for (std::uint32_t l = 0; l <= n; ++l) t[l] = x[l] + d[l];
      }
    }
    firstPass = false;
    if (solved != kSolveSuccess || t.HasNaN()) break;

    const CFVector before = x;
    const double f = NOptimize::LineSearch(island, x, t, before, glue, initialPairs, initialFlips,
                                           roomSpace, testFlags);
    if (f >= 0.99) glue.clear();
    k += f;
    progress.SetValue((k - start) / (iterations - start));
    if (lib.IsCancelled()) break;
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
}

}  // namespace NTZR
