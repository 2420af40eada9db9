#include "unfold/ctaskunfold.h"

#include <cmath>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/ctessora.h"
#include "engine/cworkregion.h"
#include "geometry/ngeomtools_segments.h"
#include "mesh/cdatasym.h"
#include "mesh/cmeshuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctrigrid.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "mesh/islanduvws.h"
#include "mesh/ndatamap.h"
#include "platform/idlecoreteams.h"
#include "unfold/cabf.h"
#include "unfold/cisomap.h"
#include "unfold/ctaskoptimize.h"
#include "unfold/islandselfoverlap.h"
#include "unfold/localflipmend.h"
#include "value/cbrush.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/cval.h"
#include "value/paramschema.h"
#include "value/primtypes.h"

namespace NTZR {

namespace {

namespace NKeys = NParamSchema::NUnfold;
namespace NOptimizeKeys = NParamSchema::NOptimize;

constexpr char kParams[] = "Params";
constexpr char kBrushStroke[] = "BrushStroke";
constexpr char kDisplayLevel[] = "DisplayLevel";
constexpr char kDensity[] = "Density";
constexpr char kBijectionFailedIslandIDs[] = "BijectionFailedIslandIDs";
constexpr char kMixAcheived[] = "MixAcheived";
constexpr char kOptimizerPasses[] = "OptimizerPasses";
constexpr char kIslandClosed[] = "IslandClosed";
constexpr char kClosedIslandIDs[] = "ClosedIslandIDs";
constexpr char kOutOfPreIterations[] = "OutOfPreIterations";
constexpr char kStart[] = "Start";
constexpr char kWantedUVSurface[] = "WantedUVSurface";
constexpr char kAreaUV[] = "AreaUV";
constexpr char kLiveSubMesh[] = "SubMesh";

// Island flag: cut by the last cut (the unfold is its follow-up).
constexpr std::uint32_t kJustCut = CSubMesh::PROPERTY_CUT_WELD;

CBrush DefaultBrush() { return CBrush(1.0, 1.0, NewValOfType(CVal::TYPE_NONE, CVal::FLAG_NONE)); }

// The island's entry of the document, sent to the viewer as live data.
void SendIsland(CTessora& lib, const CSubMesh& island) {
  const CMultiMeshUV& mesh = lib.GetMesh();
  const std::int32_t id = island.GetIslandID();
  if (id >= 0 && static_cast<std::uint32_t>(id) < mesh.GetIslandsNB()) {
    lib.SendLiveData(kLiveSubMesh, mesh.GetIslandRef(static_cast<std::uint32_t>(id)));
  }
}

// Whether every UV of the island is a finite number. The layout is placed
// in the frame of the island's UVs, which NaN or infinite UVs (a broken
// file) would turn into NaN. UVs without area are fine: an island never laid
// out gets its 3D area; and 3D positions that are not finite already end in
// a solve that fails.
bool HasFiniteUVs(const CSubMesh& island) {
  for (std::uint32_t j = 0; j < island.GetVertsNB(); ++j) {
    const CVector3& uvw = island.GetVert(j).GetUVW();
    if (!std::isfinite(uvw.x) || !std::isfinite(uvw.y) || !std::isfinite(uvw.z)) return false;
  }
  return true;
}

bool HasFlippedTri(const CSubMesh& island) {
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    if (island.GetTri(t).IsFlippedUV()) return true;
  }
  return false;
}

// A warning entry for a layout that could not be computed.
void AddWarning(CVal& result, const std::string& message, int code) {
  result.Add("Warning.Msg", NewVal(message));
  result.Add("Warning.Code", NewVal(code));
}

// Adds message to the result's warning, after the one it holds (an island's
// may be there already), so that the user reads both.
void AppendWarning(CVal& result, const std::string& message, int code) {
  if (!result.Exists("Warning")) {
    AddWarning(result, message, code);
    return;
  }
  result.Add("Warning.Msg", NewVal(result.GetStringByPath("Warning.Msg") + "\n" + message));
}

// "3, 7, 12": the island ids of a warning.
std::string JoinIslandIDs(const std::vector<int>& ids) {
  std::string list;
  for (const int id : ids) list += (list.empty() ? "" : ", ") + std::to_string(id);
  return list;
}

// The warning naming the islands whose layout still folds (flipped
// triangles, or an overlap despite the border guard): a layout that folds
// must not pass for a sound one. whatOne, whatMany: the complaint for one
// island and for several.
std::string DescribeFailedIslands(const std::vector<int>& ids, const char* whatOne,
                                  const char* whatMany) {
  const std::string list = JoinIslandIDs(ids);
  const bool one = ids.size() == 1;
  return std::to_string(ids.size()) + (one ? whatOne : whatMany) + " (island" + (one ? " " : "s ") +
         list + ").";
}

// Appends the warnings for the islands of ids that fold, those the pass laid
// out apart from those it left with their own UVs (an island neither just
// cut nor out of the UV plane, say, whose file UVs fold): the unfold must
// not be blamed for a fold it never made, nor that fold go unreported.
void AppendFoldWarnings(CVal& result, const std::vector<int>& ids,
                        const std::unordered_set<int>& laidOut, const char* laidOutOne,
                        const char* laidOutMany, const char* keptOne, const char* keptMany) {
  std::vector<int> unfolded, kept;
  for (const int id : ids) (laidOut.count(id) ? unfolded : kept).push_back(id);
  if (!unfolded.empty())
    AppendWarning(result, DescribeFailedIslands(unfolded, laidOutOne, laidOutMany), 0);
  if (!kept.empty()) AppendWarning(result, DescribeFailedIslands(kept, keptOne, keptMany), 0);
}

// The warning naming the closed islands the unfold left out: without an
// opening there is no border to lay them out from, and their UVs (perhaps
// collapsed or folded) must not pass for an unfold's.
std::string DescribeClosedIslands(const std::vector<int>& ids) {
  const std::string list = JoinIslandIDs(ids);
  if (ids.size() == 1) {
    return "1 island is closed and was left out of the unfold (island " + list +
           "); it keeps its UVs: cut a seam to open it.";
  }
  return std::to_string(ids.size()) +
         " islands are closed and were left out of the unfold (islands " + list +
         "); they keep their UVs: cut seams to open them.";
}

// What an island's result tells the task's: the optimiser passes it ran
// (added up over the pass's islands, so that the result tells what was done
// rather than what was asked), and the warning of an island that kept its
// UVs because its layout failed.
void ForwardIslandResult(CVal& taskResult, const CVal& islandResult) {
  if (islandResult.Exists(kOptimizerPasses)) {
    const int passes = islandResult.GetIntByPath(kOptimizerPasses);
    if (taskResult.Exists(kOptimizerPasses)) {
      taskResult.GetIntRefByPath(kOptimizerPasses) += passes;
    } else {
      taskResult.Add(kOptimizerPasses, NewVal(passes));
    }
  }
  if (!islandResult.Exists("Warning")) return;
  taskResult.Add("Warning.Msg", NewVal(islandResult.GetStringByPath("Warning.Msg")));
  taskResult.Add("Warning.Code", NewVal(islandResult.GetIntByPath("Warning.Code")));
}

}  // namespace

double MeasureL2Stretch(const CSubMesh& island) {
  std::vector<CIsomap::CGeoTri2> flat;
  std::vector<CIsomap::CGeoTri2> laid;
  CIsomap::ComputeGeoTris(island, flat, true, false);
  CIsomap::ComputeGeoTris(island, laid, false, false);
  double area3D = 0.0;
  double areaUV = 0.0;
  double sum = 0.0;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    if (island.GetTri(t).HasProperty(CTriUV::PROPERTY_FILLIN)) continue;
    const CIsomap::CGeoTri2& q = flat[t];
    const CIsomap::CGeoTri2& p = laid[t];
    const double a3 = 0.5 * std::abs(q.p[1].x * q.p[2].y);
    const double aUV = 0.5 * std::abs(p.p[1].x * p.p[2].y);
    area3D += a3;
    areaUV += aUV;
    if (!(a3 > 0.0)) continue;
    if (!(aUV > 0.0)) return std::numeric_limits<double>::infinity();
    // The map from UV back to 3D: its Frobenius norm squared over two is
    // the triangle's stretch squared; both triangles lie in their own frame,
    // so the norm needs only the squared edge lengths and the areas.
    const double l01 = q.p[1].x * q.p[1].x;
    const double l02 = q.p[2].x * q.p[2].x + q.p[2].y * q.p[2].y;
    const CVector2 d12(q.p[2].x - q.p[1].x, q.p[2].y);
    const double l12 = d12.x * d12.x + d12.y * d12.y;
    const double m01 = p.p[1].x * p.p[1].x;
    const double m02 = p.p[2].x * p.p[2].x + p.p[2].y * p.p[2].y;
    const CVector2 e12(p.p[2].x - p.p[1].x, p.p[2].y);
    const double m12 = e12.x * e12.x + e12.y * e12.y;
    // |J|^2 of the affine map between two triangles with corner angles'
    // cotangents: sum over edges of cot(opposite UV angle) times the 3D
    // edge length squared, over twice the UV area.
    const double cot0 = (m01 + m02 - m12) / (4.0 * aUV);
    const double cot1 = (m01 + m12 - m02) / (4.0 * aUV);
    const double cot2 = (m02 + m12 - m01) / (4.0 * aUV);
    const double frobenius = (cot0 * l12 + cot1 * l02 + cot2 * l01) / (2.0 * aUV);
    sum += a3 * 0.5 * frobenius;
  }
  if (!(area3D > 0.0) || !(areaUV > 0.0)) return 1.0;
  return std::sqrt(sum / area3D * (areaUV / area3D));
}

namespace {

// The pairs of outline edges that touch or cross in the island's UVs.
std::set<std::pair<unsigned, unsigned>> FindOutlineContacts(const CSubMesh& island) {
  std::set<std::pair<unsigned, unsigned>> pairs;
  NGeomTools::FindOutlineSelfIntersections(island.GetOutline(), pairs, 0.0);
  return pairs;
}

// The L2 stretch below which the unfold's further optimiser rounds leave an
// island alone. The plain limit sits below what the single-island tools
// promise, with room for the optimiser run after the unfold, which may raise
// this measure a little. Under the outline guard an island that overlapped
// itself starts from the disk layout, and pressed against its own outline it
// still gains a tenth a round well below the plain limit.
constexpr double kSettledStretch = 2.5;
constexpr double kSettledStretchUnderOutlineGuard = 1.15;

// More rounds of the optimiser, each of the passes opt asks for, while the
// island's L2 stretch stays above settledStretch and one of the last two
// rounds (the first being the one that took the island from startStretch
// to its present layout) took at least kWorthwhileGain of it off (under the
// outline guard, while each round takes at least kLeastGain off). A
// flattening of a broken surface (CAD slivers, scans), of a surface of many
// handles cut open along short seams (the layout from angles shrinks the
// parts far from the border by orders of magnitude), or a fold mended by a
// convex combination patch can leave a layout many times its settled
// stretch, which one round only starts to relax, and the relaxing slows
// down for a round now and then before it speeds up again; a sound layout,
// or one the optimiser cannot move, stops after the measure. Returns the
// passes run.
int OptimizeWhileFarFromSettled(CTessora& lib, CSubMesh& island, const CVal& opt,
                                double startStretch, double settledStretch) {
  constexpr double kWorthwhileGain = 0.1;
  // Below this share a round moved nothing worth its cost.
  constexpr double kLeastGain = 1e-4;
  // A bound on the time, each round costing as much as the first. On
  // progressive references (CTaskOptimize) a 50k-triangle broken scan laid
  // out at L2 200,000 settles in five; the bound is for layouts that relax
  // a little every round and never settle.
  constexpr int kLargestRounds = 40;
  // The optimiser holds a flipped triangle as it is, so an island with one
  // keeps its stretch however many rounds follow, each as costly as the
  // first; and on an island with handles nothing keeps the relaxing layout
  // from sliding over itself.
  if (HasFlippedTri(island) || !IsDiskWithHoles(island)) return 0;
  // Pressed against its own outline, a layout often loses little a round
  // while its contacts hold and much once one lets go (an island of a
  // broken scan restarted from the disk layout: L2 1.30 after three rounds,
  // 1.15 after 29), so under the outline guard only a round that takes next
  // to nothing off ends the rounds early. Each round starts from the
  // contacts the last one left, which the guard lets stay, and over many
  // rounds one of them may close (a pizza after 17 rounds): a round that
  // leaves the outline touching itself anew is undone and ends the rounds.
  const bool outlineGuarded = opt.IsEnabled("BorderIntersection");
  int passes = 0;
  double stretch = MeasureL2Stretch(island);
  if (!(stretch < (1.0 - kWorthwhileGain) * startStretch)) return 0;
  // The rounds start flip-free and keep it so, with the flip guard asked
  // for or not: the energy's barrier holds only the triangles it weighs,
  // and a triangle left out of it (a hole filler or a sliver squeezed flat
  // by the disk start) may then be pulled through its neighbours, which a
  // pizza scan laid out at L2 160,000 answered with 3,000,000 in one round
  // where the guarded rounds settle it near 5.
  CRef guarded(opt.Clone());
  guarded->Add("TriangleFlips", NewVal(true));
  // Rounds in a row that took less than kWorthwhileGain off.
  int slowRounds = 0;
  for (int round = 0; round < kLargestRounds && stretch > settledStretch; ++round) {
    if (lib.IsCancelled()) break;
    CProgress unreported;
    // A round that leaves the island worse is undone, not kept.
    const std::vector<CVector3> before = SaveUVWs(island);
    std::set<std::pair<unsigned, unsigned>> contacts;
    if (outlineGuarded) contacts = FindOutlineContacts(island);
    const int ran = CTaskOptimize::Optimize(unreported, lib, island, *guarded);
    passes += ran;
    if (outlineGuarded) {
      const std::set<std::pair<unsigned, unsigned>> after = FindOutlineContacts(island);
      if (!std::includes(contacts.begin(), contacts.end(), after.begin(), after.end())) {
        RestoreUVWs(island, before);
        break;
      }
    }
    const double next = MeasureL2Stretch(island);
    if (!(next < stretch)) {
      RestoreUVWs(island, before);
      break;
    }
    if (ran == 0 || !(next < (1.0 - kLeastGain) * stretch)) break;
    slowRounds = next < (1.0 - kWorthwhileGain) * stretch ? 0 : slowRounds + 1;
    stretch = next;
    if (slowRounds == 2 && !outlineGuarded) break;
  }
  return passes;
}

}  // namespace

// ---- Task --------------------------------------------------------------------

CTaskUnfold::CTaskUnfold(const CVal& params) : CTask(UNDO_UVS | UNDO_FLAGS, "Unfold", true) {
  Add(kParams, CRef(new CTaskUnfoldParams(params)));
}

CTaskUnfold::CTaskUnfold(const CTaskUnfold& other) : CTask(other) {}

CTaskUnfold::~CTaskUnfold() = default;

CVal* CTaskUnfold::Clone() const { return new CTaskUnfold(*this); }

const CTaskUnfoldParams& CTaskUnfold::GetParams() const {
  return dynamic_cast<const CTaskUnfoldParams&>(*GetNode(kParams));
}

void CTaskUnfold::Do(CTessora& lib) {
  CTask::Do(lib);
  SetResult(NewValOfType(TYPE_TABLE, FLAG_NONE));
  const CTaskUnfoldParams& params = GetParams();
  if (params.IsEnabled(NKeys::kProcessUsingBrushes)) {
    // The stroke count is read again for every stroke.
    for (std::size_t i = 0; i < params.GetTableByPath(kBrushStroke).Size(); ++i) {
      Task(lib, CBrush(*params.GetTableByPath(kBrushStroke).At(i)));
    }
  } else {
    Task(lib, DefaultBrush());
  }
  EndUndoCapture(lib);
}

void CTaskUnfold::Update(CTessora& lib, CRef input) {
  if (!GetResult() || !GetResult()->IsTable()) SetResult(NewValOfType(TYPE_TABLE, FLAG_NONE));
  if (GetParams().IsEnabled(NKeys::kProcessUsingBrushes) && input && input->IsTable()) {
    for (std::size_t i = 0; i < input->GetTable().Size(); ++i) {
      Task(lib, CBrush(*input->GetTable().At(i)));
    }
  } else {
    Task(lib, DefaultBrush());
  }
  EndUndoCapture(lib);
}

void CTaskUnfold::Task(CTessora& lib, const CBrush& brush) {
  const CTaskUnfoldParams& params = GetParams();
  CMultiMeshUV& mesh = lib.GetMesh();
  if (!GetResult() || !GetResult()->IsTable()) SetResult(NewValOfType(TYPE_TABLE, FLAG_NONE));
  CVal& result = *GetResult();
  const bool byBrush = params.IsEnabled(NKeys::kProcessUsingBrushes);
  const bool bySelection = params.IsEnabled(NKeys::kProcessSelection);
  const bool allIfNoneSelected = params.IsEnabled(NKeys::kProcessAllIfNoneSelected);
  const PRIMTYPES primType = params.GetPrimType();
  const bool islandKind = primType == PRIMTYPE_ISLAND;

  CWorkRegion region(mesh);
  if (byBrush) {
    region.GatherBrushStroke(brush, primType, bySelection, allIfNoneSelected);
    if (params.IsEnabled(NKeys::kExportVertIDs)) {
      region.ExportVertIDs(lib.GetMeshIO(),
                           params.IsEnabled(NKeys::kExportVertIDs_UseImportedPolygonUVW), result);
    }
  } else if (bySelection && !islandKind) {
    region.GatherSelection(primType, params.IsEnabled(NKeys::kFreeSelectionBorders));
  }

  dynamic_cast<CDataSym&>(*mesh.GetNodeForWrite("DataSym")).Compute();

  CProgress& progress = lib.GetState().Progress;
  // The islands this pass laid out, all or part: the fold warnings tell
  // them apart from islands that kept their UVs. And those of them it left
  // out for want of an opening.
  std::unordered_set<int> laidOut;
  std::vector<int> closed;
  if ((byBrush || bySelection) && !region.IsEmpty()) {
    const CRef patches = region.CreatePatches();
    const CRef density = NDataMap::GetMeshBased(mesh, kDensity);
    std::string pinMapName;
    CRef pinMap;
    if (params.IsEnabled(NKeys::kPinMapName)) {
      pinMapName = params.GetStringByPath(NKeys::kPinMapName);
      pinMap = NDataMap::GetMeshBased(mesh, pinMapName);
    }
    progress.SetValue(0.0);
    const std::size_t n = patches->GetTable().Size();
    for (std::size_t i = 0; i < n; ++i) {
      CSubMesh& patch = dynamic_cast<CSubMesh&>(*patches->GetTable().At(i));
      NDataMap::CopyDataToIsland(patch, density, kDensity);
      if (pinMap) NDataMap::CopyDataToIsland(patch, pinMap, pinMapName);
      const CRef islandResult =
          UnfoldIsland(progress.SubProgress(1.0 / double(n)), lib, patch, params, brush);
      ForwardIslandResult(result, *islandResult);
      CSubMesh& island = patch.GetRealSubMesh();
      laidOut.insert(island.GetIslandID());
      if (islandResult->Exists(kIslandClosed)) closed.push_back(island.GetIslandID());
      island.ClearProperty(kJustCut);
      if (params.IsEnabled(kDisplayLevel)) SendIsland(lib, island);
      progress.SetValue(double(i + 1) / double(n));
      if (lib.IsCancelled()) break;
    }
  } else if (!byBrush) {
    // A brush stroke that reaches no vertex changes nothing; only without
    // brushes do whole islands take the place of an empty region.
    std::vector<std::uint32_t> islands;
    bool processAll = true;
    if (params.IsEnabled(NKeys::kIDs)) {
      for (const int id : params.GetIntsByPath(NKeys::kIDs)) {
        if (id < 0 || static_cast<std::uint32_t>(id) >= mesh.GetIslandsNB()) {
          throw CVal::CExBadArrayIndex(static_cast<std::size_t>(id), mesh.GetIslandsNB());
        }
        islands.push_back(static_cast<std::uint32_t>(id));
      }
    } else {
      const bool filterSelected = bySelection && islandKind;
      const bool someSelected = mesh.GetIslandIDs(islands, filterSelected, true, allIfNoneSelected);
      processAll = filterSelected && someSelected;
    }
    const bool nonFlats = params.IsEnabled(NKeys::kProcessNonFlats);
    const bool justCut = params.IsEnabled(NKeys::kProcessJustCut);
    const CBrush defaultBrush = DefaultBrush();
    progress.SetValue(0.0);
    const std::size_t n = islands.size();
    for (std::size_t i = 0; i < n; ++i) {
      CSubMesh& island = mesh.GetIsland(islands[i]);
      const bool unfold = processAll || (nonFlats && !island.IsFlatW()) ||
                          (justCut && island.HasProperty(kJustCut));
      if (!unfold) continue;
      laidOut.insert(static_cast<int>(islands[i]));
      const CRef islandResult =
          UnfoldIsland(progress.SubProgress(1.0 / double(n)), lib, island, params, defaultBrush);
      ForwardIslandResult(result, *islandResult);
      if (islandResult->Exists(kIslandClosed)) closed.push_back(static_cast<int>(islands[i]));
      island.ClearProperty(kJustCut);
      if (params.IsEnabled(kDisplayLevel)) SendIsland(lib, island);
      progress.SetValue(double(i + 1) / double(n));
      if (lib.IsCancelled()) break;
    }
  }

  // Every listed island still holding a flipped triangle and, when the
  // border guard was asked for (a promise of no overlap), every one whose
  // layout overlaps itself: a layout that folds must not pass for a sound one.
  // Triangles that only touch (the two ends of a strip laid around a hole)
  // do not overlap. The warnings tell the islands this pass laid out from
  // those that kept their own UVs.
  std::vector<std::uint32_t> listed;
  mesh.GetIslandIDs(listed, islandKind, true, true);
  const bool guarded = params.IsEnabled(NKeys::kBorderIntersections);
  std::vector<int> failed, flipped, overlapping;
  for (const std::uint32_t i : listed) {
    const bool flips = HasFlippedTri(mesh.GetIsland(i));
    const bool overlaps = guarded && OverlapsItselfBeyondTouching(mesh.GetIsland(i));
    if (flips) flipped.push_back(static_cast<int>(i));
    if (overlaps) overlapping.push_back(static_cast<int>(i));
    if (flips || overlaps) failed.push_back(static_cast<int>(i));
  }
  result.Add(kBijectionFailedIslandIDs, NewVal(failed));
  // Several patches may come from one island.
  std::sort(closed.begin(), closed.end());
  closed.erase(std::unique(closed.begin(), closed.end()), closed.end());
  result.Add(kClosedIslandIDs, NewVal(closed));
  if (!closed.empty()) AppendWarning(result, DescribeClosedIslands(closed), 0);
  AppendFoldWarnings(result, flipped, laidOut,
                     " island still has flipped triangles after the unfold",
                     " islands still have flipped triangles after the unfold",
                     " island that was not unfolded has flipped triangles in its own UVs",
                     " islands that were not unfolded have flipped triangles in their own UVs");
  AppendFoldWarnings(result, overlapping, laidOut, " island still overlaps itself after the unfold",
                     " islands still overlap themselves after the unfold",
                     " island that was not unfolded overlaps itself in its own UVs",
                     " islands that were not unfolded overlap themselves in their own UVs");
}

// ---- One island ----------------------------------------------------------------

CRef CTaskUnfold::UnfoldIsland(CProgress& progress, CTessora& lib, CSubMesh& subMesh,
                               const CVal& params, const CBrush& brush) {
  const CIdleCoreTeams teams;
  CRef result = NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE);
  result->Add(kMixAcheived, NewVal(0));
  if (!subMesh.HasOpening()) {
    result->Add(kIslandClosed, NewVal(true));
    return result;
  }
  if (!HasFiniteUVs(subMesh)) {
    AddWarning(*result,
               "An island whose UVs are not finite numbers was left out of the unfold; it keeps "
               "its UVs.",
               0);
    return result;
  }

  progress.SetValue(1.0 / 30.0);
  // Positions need one angle per triangle corner, so at least one step.
  const int preIterations = std::max(1, params.GetIntByPath(NKeys::kPreIterations));
  CFastVector<double> angles;
  unsigned steps = 0;
  try {
    steps = CABF::PreIterate(subMesh, params.GetDoubleByPath(NKeys::kMinAngle), angles,
                             static_cast<unsigned>(preIterations));
  } catch (const CABF::CExSolveFailed& failure) {
    // Without angles there is no layout: the island keeps its UVs.
    AddWarning(*result,
               "The flattening of an island could not be solved; the island keeps its UVs.",
               failure.GetSolveResult());
    return result;
  }
  if (params.IsEnabled(NKeys::kStopIfOutOFDomain) &&
      steps == static_cast<unsigned>(preIterations)) {
    result->Add(kOutOfPreIterations, NewVal(true));
    return result;
  }

  progress.SetValue(1.0 / 3.0);
  const bool flat = subMesh.IsFlatW();
  const double area = subMesh.GetDoubleByPath(kAreaUV);
  result = ComputePositions(subMesh, angles, params, brush);
  progress.SetValue(2.0 / 3.0);
  // A layout that failed left the UVs as they were; optimising them would
  // move an island that reported it was kept.
  if (result->Exists("Warning")) return result;

  if (params.GetIntByPath(NKeys::kIterations) >= 0) {
    CRef optimizeParams(new CTaskOptimizeParams(CVal::FLAG_ADD_DEFAULT));
    CVal& opt = *optimizeParams;
    if (params.IsEnabled(NKeys::kProcessUsingBrushes)) {
      const double pressure = brush.GetPressure();
      const double mix = opt.Exists("Mix") ? opt.GetDoubleByPath("Mix") * pressure : pressure;
      opt.Add("Mix", NewVal(mix));
      opt.Add("ProcessUsingBrushes", NewVal(true));
    }
    if (params.IsEnabled(NKeys::kBorderIntersections)) opt.Add("BorderIntersection", NewVal(true));
    if (params.IsEnabled(NKeys::kTriangleFlips)) opt.Add("TriangleFlips", NewVal(true));
    opt.Add("FreeSelectionBorders", NewVal(params.IsEnabled(NKeys::kFreeSelectionBorders)));
    opt.Add("FillHole", NewVal(params.IsEnabled(NKeys::kFillHole)));
    if (params.IsEnabled(NKeys::kPinMapName) && flat) {
      opt.Add("PinMapName", NewVal(params.GetStringByPath(NKeys::kPinMapName)));
    }
    opt.Add("Iterations", NewVal(params.GetIntByPath(NKeys::kIterations)));
    opt.Add("RoomSpace", NewVal(params.GetDoubleByPath(NKeys::kRoomSpace)));
    // A layout that stopped short of the solved positions gets more passes.
    opt.Add(kStart, NewVal((result->GetDoubleByPath(kMixAcheived) - 1.0) * 2.0));
    if (area != 0.0) opt.Add(kWantedUVSurface, NewVal(area));
    const bool furtherRounds = params.GetIntByPath(NKeys::kIterations) > 0;
    const double startStretch = furtherRounds ? MeasureL2Stretch(subMesh) : 1.0;
    int passes = CTaskOptimize::Optimize(progress.SubProgress(1.0 / 3.0), lib, subMesh, opt);
    // An island the optimiser left as it was (settled) keeps its stretch, so
    // further rounds would stop at their first measure.
    if (furtherRounds && passes > 0) {
      opt.Add(kStart, NewVal(0.0));
      const double settled = params.IsEnabled(NKeys::kBorderIntersections)
                                 ? kSettledStretchUnderOutlineGuard
                                 : kSettledStretch;
      passes += OptimizeWhileFarFromSettled(lib, subMesh, opt, startStretch, settled);
    }
    result->Add(kOptimizerPasses, NewVal(passes));
  }
  progress.SetValue(1.0);
  return result;
}

}  // namespace NTZR
