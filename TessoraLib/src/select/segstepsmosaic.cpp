#include "select/segstepsmosaic.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <string_view>

#include "engine/ctessora.h"
#include "engine/unfoldparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "select/autoseamparams.h"
#include "select/autoseamutilities.h"
#include "select/cquasidevelopable.h"
#include "select/cserialsegment.h"
#include "select/diskcutter.h"
#include "unfold/ctaskunfold.h"
#include "unfold/islandselfoverlap.h"
#include "value/cbrush.h"
#include "value/cprogress.h"
#include "value/cval.h"
#include "value/cvector3.h"

namespace NTZR {

namespace {

// A piece of a chart stretched past kBrokenL2 (no curvature does that: broken
// triangles do) is halved again only when it has shed this share of the
// chart's stretch.
constexpr double kBrokenL2 = 3.0;
constexpr double kHalvingGain = 0.9;
// The quality flag of a chart cut open at its holes, which the check measures
// again on its next pass and halving leaves alone until then.
constexpr int kRecheckFlag = 3;
// Check passes a chart of holes gets halved in before the check cuts it at
// its holes instead.
constexpr int kHalvingsBeforeHoleCut = 5;
constexpr const char* kPolyIDToParent = "CreationInfo.PolyIDToParentPolyIDs";
constexpr std::uint32_t kNoNewVertex = 0xFFFFFFFFu;

std::string ReadProtectMapName(const CVal& params) {
  return ReadParamOr(params, "ProtectMapName", std::string());
}

// The island's polygons in the order of the document polygons they come
// from (documentPolyIDs per working polygon id; one it does not cover keeps
// its own id).
std::vector<std::uint32_t> PolygonsInDocumentOrder(const CSubMesh& island,
                                                   const std::vector<int>& documentPolyIDs) {
  std::vector<std::uint32_t> order(island.GetPolysNB());
  for (std::uint32_t p = 0; p < island.GetPolysNB(); ++p) order[p] = p;
  const auto documentID = [&](std::uint32_t p) {
    const std::uint32_t id = island.GetPoly(p).GetID();
    return id < documentPolyIDs.size() ? documentPolyIDs[id] : static_cast<int>(id);
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return documentID(a) < documentID(b); });
  return order;
}

// The island's worst L2 stretch as the unfold task lays it out in the
// document: there every frontier loop but the longest is closed by a
// hole-filling polygon, which the seam pipeline's working mesh does not have.
// So the island is rebuilt alone, as a document is built, and numbered as
// the document numbers it after the cut (polygons by document id, vertices
// as the polygons first reach them): where the build starts each loop
// decides how its filler is triangulated, and on an island with many holes
// that swings the layout by a tenth of L2 and more. A patch the build
// refuses gets no verdict (0). With overlapFails, a layout that overlaps
// itself reads as unbounded: the document would lay it out again under the
// outline guard, pressed against its own outline.
double DocumentL2Stretch(const CSubMesh& island, const CVal& unfoldParams,
                         const std::vector<int>& documentPolyIDs, bool overlapFails) {
  std::vector<std::uint32_t> newVertex(island.GetVertsNB(), kNoNewVertex);
  std::vector<CVector3> positions;
  std::vector<CMVector<4, std::uint32_t>> polygons;
  polygons.reserve(island.GetPolysNB());
  for (const std::uint32_t p : PolygonsInDocumentOrder(island, documentPolyIDs)) {
    const CPolyUV& poly = island.GetPoly(p);
    CMVector<4, std::uint32_t>& corners = polygons.emplace_back();
    for (std::uint32_t j = 0; j < poly.GetEdgesNB(); ++j) {
      const std::uint32_t v = island.GetVertSubID(poly.GetVertID(j));
      if (newVertex[v] == kNoNewVertex) {
        newVertex[v] = static_cast<std::uint32_t>(positions.size());
        positions.push_back(island.GetVert(v).GetXYZ());
      }
      corners.Append(newVertex[v]);
    }
  }
  CTessora alone;
  CProgress progress;
  const CBrush brush(1.0, 1.0, NewValOfType(CVal::TYPE_NONE, CVal::FLAG_NONE));
  double worst = 0.0;
  try {
    alone.GetMesh().BuildFromPolygons(progress, positions, polygons);
    for (std::uint32_t i = 0; i < alone.GetMesh().GetIslandsNB(); ++i) {
      CSubMesh& rebuilt = alone.GetMesh().GetIsland(i);
      CTaskUnfold::UnfoldIsland(progress, alone, rebuilt, unfoldParams, brush);
      worst = std::max(worst, MeasureL2Stretch(rebuilt));
      if (overlapFails && OverlapsItselfBeyondTouching(rebuilt))
        return std::numeric_limits<double>::infinity();
    }
  } catch (const std::exception&) {
    return 0.0;
  }
  return worst;
}

// Cuts add no polygon, so a cut chart's polygons all keep the flag.
bool AwaitsRecheck(const CSegStep& step, const CSubMesh& island) {
  return island.GetPolysNB() > 0 &&
         step.GetOwner()->QualityFlags[island.GetPoly(0).GetID()] == kRecheckFlag;
}

}  // namespace

CSegStepMosaic::CSegStepMosaic() : CSegStep("Mosaic", true) {}

std::vector<std::uint32_t> CSegStepMosaic::Action(CSubMesh& island, CProgress& progress,
                                                  CVal& params) {
  const double developability = ReadParamOr(params, "Auto.QuasiDevelopable.Developability", 0.8);
  const int minPolys = ReadParamOr(params, "Auto.QuasiDevelopable.IslandPolyNBMin", -1);
  const double areaRatio = ReadParamOr(params, "Auto.QuasiDevelopable.AreaMinRatio", -1.0);
  const bool fitCones = ReadParamOr(params, "Auto.QuasiDevelopable.FitCones", false);
  const int islands = ReadParamOr(params, "Auto.QuasiDevelopable.IslandsNB", -1);
  const bool straighten = ReadParamOr(params, "Auto.QuasiDevelopable.Straighten", true);
  CQuasiDevelopable mosaic;
  return mosaic.Mosaic(island, progress, 1.0 - developability, minPolys, areaRatio, fitCones,
                       islands, straighten, 30, ReadProtectMapName(params));
}

CSegStepSplit::CSegStepSplit() : CSegStep("SplitInTwo", true) {}

bool CSegStepSplit::IsApplicable(CSubMesh& island) {
  return HasQualityPending(island) && !AwaitsRecheck(*this, island);
}

std::vector<std::uint32_t> CSegStepSplit::Action(CSubMesh& island, CProgress& progress,
                                                 CVal& params) {
  const auto polys = static_cast<std::int32_t>(island.GetPolysNB());
  CQuasiDevelopable mosaic;
  return mosaic.Mosaic(island, progress, 0.5, polys / 3, -1.0, false, std::min(2, polys), true, 50,
                       ReadProtectMapName(params));
}

CSegStepMosaicCheck::CSegStepMosaicCheck(int mode, double l2Limit)
    : CSegStepUnfold(mode, false, l2Limit), m_l2Limit(l2Limit) {
  CRef given = NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE);
  given->Add("TriangleFlips", NewVal(true));
  m_unfoldParams = CRef(new CTaskUnfoldParams(*given));
  SetUnfoldParams(m_unfoldParams);
}

bool CSegStepMosaicCheck::IsApplicable(CSubMesh& island) { return HasQualityPending(island); }

void CSegStepMosaicCheck::Begin(CMultiMeshUV& mesh, CVal& params,
                                std::unordered_set<std::uint32_t>& cutEdges) {
  CSegStepUnfold::Begin(mesh, params, cutEdges);
  // Cuts add no polygon, so the ids stay valid over the passes of one run.
  if (GetRunCount() > 0) return;
  m_failedL2.assign(mesh.GetPolysNB(), 0.0);
  m_documentPolyIDs.clear();
  if (mesh.Exists(kPolyIDToParent)) m_documentPolyIDs = mesh.GetIntsByPath(kPolyIDToParent);
}

std::vector<std::uint32_t> CSegStepMosaicCheck::Action(CSubMesh& island, CProgress& progress,
                                                       CVal& params) {
  const bool cutAtHoles = AwaitsRecheck(*this, island);
  CSegStepUnfold::Action(island, progress, params);
  double l2 = MeasureL2Stretch(island);
  // A chart cut open at its holes is measured as the document lays it out
  // once more: the cut may leave it a slit whose layout differs.
  if (!HasQualityPending(island) && (cutAtHoles || CAutoTools::HasSeveralBoundaryLoops(island))) {
    const double filledL2 =
        DocumentL2Stretch(island, *m_unfoldParams, m_documentPolyIDs, cutAtHoles);
    if (filledL2 > m_l2Limit) {
      // The chart flattens within the limit with its holes open, so the
      // stretch is the curvature the fillers enclose (often charts of their
      // own). Halving opens them with the fewest seams when it can, but on
      // a chart of many holes it sheds one rim piece after another and hands
      // the chart over still filled. So a piece that halvings have left
      // failing for some passes is cut from each hole to the outline
      // instead; laid out about as it passed, it is checked on the next pass,
      // and one that still fails is halved.
      std::vector<std::uint32_t> cut;
      if (!cutAtHoles && GetRunCount() >= kHalvingsBeforeHoleCut)
        cut = CAutoTools::FindHoleJoiningCut(island, ReadProtectMapName(params));
      if (!cut.empty()) {
        SetQualityFlags(island, kRecheckFlag);
        return cut;
      }
      // An overlap tells no stretch, so a piece that overlapped is halved
      // unless its own stretch marks it broken.
      if (std::isfinite(filledL2)) l2 = filledL2;
      SetQualityFlags(island, 2);
    }
  }
  if (HasQualityPending(island)) KeepUnlessHalvingPays(island, l2);
  return {};
}

double CSegStepMosaicCheck::FailedParentL2(const CSubMesh& island) const {
  double parent = 0.0;
  for (std::uint32_t p = 0; p < island.GetPolysNB(); ++p)
    parent = std::max(parent, m_failedL2[island.GetPoly(p).GetID()]);
  return parent;
}

void CSegStepMosaicCheck::KeepUnlessHalvingPays(const CSubMesh& island, double l2) {
  const double parent = FailedParentL2(island);
  // A chart whose stretch sits in a few broken triangles (slivers of a scan)
  // keeps it in whichever piece holds them: halving that one on only
  // multiplies the seams. A merely curved chart may need several halvings
  // (a band often does) and gets them.
  if (parent > kBrokenL2 && !(l2 < kHalvingGain * parent)) {
    SetQualityFlags(island, 1);
    return;
  }
  for (std::uint32_t p = 0; p < island.GetPolysNB(); ++p)
    m_failedL2[island.GetPoly(p).GetID()] = l2;
}

}  // namespace NTZR
