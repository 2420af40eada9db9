#include "select/csegstepunfold.h"

#include <cmath>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "engine/unfoldparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "platform/textformat.h"
#include "select/autoseamparams.h"
#include "select/autoseamutilities.h"
#include "unfold/ctaskunfold.h"
#include "value/cbox3d.h"
#include "value/cbrush.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/cval.h"
#include "value/cvector3.h"

namespace NTZR {

namespace {

constexpr double kLargestDouble = std::numeric_limits<double>::max();
constexpr char kNotADiskWarning[] = "Island is not homeomorphic to a disk. Unfold step avoided.";
constexpr std::array<const char*, CSegStepUnfold::kMeasureCount> kThresholdKeys = {
    "Auto.SQS", "Auto.SQP", "Auto.AQS", "Auto.AQP"};

// The unfold parameters of the angle-based mode: no optimiser, stop when the
// flattening stays out of domain, no folded triangle; the bijective mode
// iterates longer and keeps the outline from crossing itself.
CRef MakeUnfoldParams(bool bijective) {
  CRef given = NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE);
  CVal::AddFormatted(*given, "#MinAngle double 0.00001");
  given->Add("Iterations", NewVal(-1));
  given->Add("PreIterations", NewVal(bijective ? 5 : 2));
  given->Add("StopIfOutOFDomain", NewVal(true));
  given->Add("TriangleFlips", NewVal(true));
  given->Add("Mix", NewVal(1.0));
  given->Add("BorderIntersections", NewVal(bijective));
  return CRef(new CTaskUnfoldParams(*given));
}

const CBrush& DefaultBrush() {
  static const CBrush brush(1.0, 1.0, NewValOfType(CVal::TYPE_NONE, CVal::FLAG_NONE));
  return brush;
}

// SQS, SQP, AQS and AQP of an island's current layout, and whether the
// layout collapsed.
struct SLayoutMeasures {
  std::array<double, CSegStepUnfold::kMeasureCount> Values{};
  bool Collapsed = false;
};

SLayoutMeasures MeasureLayout(const CSubMesh& island) {
  const std::vector<double> stretch = island.GetDoublesByPath("Stretch");
  const std::vector<double> angles = island.GetDoublesByPath("ADMin_ADMax_AQS_AQP");
  // With every stretch value equal no value lies below their mean, which
  // would make SQP 0: such an island has no stretch to spread, so its SQP
  // is 1. The largest double is no stretch value but the mark of a triangle
  // without 3D area.
  const double largest = stretch[1];
  const bool uniform = largest > 0.0 && largest < kLargestDouble && stretch[0] == largest;
  const double sqp = uniform ? 1.0 : stretch[6];
  SLayoutMeasures measures;
  measures.Values = {stretch[5], sqp, angles[2], angles[3]};
  // A layout without any UV area (every triangle gathered on a line or a
  // point), or one whose measures are not numbers, is no flattening at all.
  measures.Collapsed = (island.GetTrisNB() > 0 && largest == 0.0) ||
                       std::any_of(measures.Values.begin(), measures.Values.end(),
                                   [](double value) { return std::isnan(value); });
  return measures;
}

// An absent threshold is the lowest double, which no measure falls below.
double ReadThreshold(const CVal& params, const char* key) {
  return ReadParamOr(params, key, std::numeric_limits<double>::lowest());
}

// The sum over the triangles of area x (p1 - p0) x (p2 - p0), divided by the
// summed area when that is positive, as a unit vector ((1, 0, 0) when it
// vanishes).
CVector3 MeanNormal(const CSubMesh& island) {
  CVector3 sum;
  double area = 0.0;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const CTriUV& tri = island.GetTri(t);
    const CVector3& p0 = tri.GetVert(0).GetXYZ();
    const CVector3 cross = (tri.GetVert(1).GetXYZ() - p0).Cross(tri.GetVert(2).GetXYZ() - p0);
    const double triArea = tri.GetArea(true, false);
    sum += cross * triArea;
    area += triArea;
  }
  if (area > 0.0) sum = sum / area;
  sum.Normalize();
  return sum;
}

// Of the six axis directions, the first with the largest dot product with n.
CVector3 DominantAxis(const CVector3& n) {
  static const CVector3 kAxes[] = {{1.0, 0.0, 0.0},  {0.0, 1.0, 0.0},  {0.0, 0.0, 1.0},
                                   {-1.0, 0.0, 0.0}, {0.0, -1.0, 0.0}, {0.0, 0.0, -1.0}};
  CVector3 chosen = kAxes[0];
  double best = std::numeric_limits<double>::lowest();
  for (const CVector3& axis : kAxes) {
    const double dot = axis.Dot(n);
    if (dot > best) {
      best = dot;
      chosen = axis;
    }
  }
  return chosen;
}

// sqrt(UV area / 3D area) before the projection, so that the island keeps
// its UV size; 1 when either area is 0 or not finite: a layout gathered on
// one point (or an island without 3D area) has no size worth keeping, and
// scaling by it would collapse the projection too.
double ProjectionScale(const CSubMesh& island) {
  const double areaUV = island.GetDoubleByPath("AreaUV");
  const double area3D = island.GetDoubleByPath("Area3D");
  const auto usable = [](double area) { return std::isfinite(area) && area > 0.0; };
  if (!usable(areaUV) || !usable(area3D)) return 1.0;
  return std::sqrt(areaUV / area3D);
}

// The plain solved positions of the flattening (entries 2i, 2i + 1 for
// vertex sub-id i), W = 0.
void SetSolvedPositions(CSubMesh& island, const std::vector<double>& positions) {
  const std::uint32_t n = island.GetVertsNB();
  if (positions.size() < 2 * static_cast<std::size_t>(n)) {
    NTZR_THROW_CODE_EX("The flattening returned " + std::to_string(positions.size()) +
                       " coordinates for " + std::to_string(n) + " vertices");
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    island.GetVert(i).SetUVW(positions[2 * i], positions[2 * i + 1], 0.0);
  }
  island.OnUVChanged();
}

}  // namespace

CSegStepUnfold::CSegStepUnfold(int mode, bool bijective, double l2Limit)
    : CSegStep(bijective ? "Unfold Bijective" : "Unfold", false),
      m_bijective(bijective),
      m_mode(mode),
      m_l2Limit(l2Limit),
      m_unfoldParams(MakeUnfoldParams(bijective)) {}

CSegStepUnfold::~CSegStepUnfold() = default;

void CSegStepUnfold::CheckParams(const CVal& params) {
  for (const char* key : kThresholdKeys) ReadThreshold(params, key);
}

void CSegStepUnfold::Begin(CMultiMeshUV& /*mesh*/, CVal& /*params*/,
                           std::unordered_set<std::uint32_t>& /*cutEdges*/) {
  m_counts = SPassCounts{};
}

bool CSegStepUnfold::IsApplicable(CSubMesh& island) {
  if (CAutoTools::HasSeveralBoundaryLoops(island)) {
    if (CTessora* lib = CAutoTools::FindLibrary(island)) {
      lib->SendMessage(std::string(kNotADiskWarning), CTessora::MESSAGE_WARNING);
    }
    return false;
  }
  return m_bijective ? HasOverlapPending(island) : HasQualityPending(island);
}

std::vector<std::uint32_t> CSegStepUnfold::Action(CSubMesh& island, CProgress& progress,
                                                  CVal& params) {
  int quality = 0;
  switch (m_mode) {
    case 0:
      quality = FlattenByAngles(island, progress, params);
      break;
    case 1:
    case 2:
      quality = Project(island, progress, params);
      break;
    default:
      throw CEx("Flatten mode unknown");
  }
  SetQualityFlags(island, quality);
  return {};
}

int CSegStepUnfold::FlattenByAngles(CSubMesh& island, CProgress& progress, const CVal& params) {
  progress.SetValue(0.0);
  CTessora& lib = GetParentOfType<CTessora>(island.GetMultiMesh());
  const CRef result =
      CTaskUnfold::UnfoldIsland(progress, lib, island, *m_unfoldParams, DefaultBrush());
  progress.SetValue(1.0);

  if (island.GetPolysNB() == 1) return 1;
  if (result->Exists("IslandClosed")) {
    ++m_counts.Closed;
    return 2;
  }
  // A flattening that could not be solved left the island's old UVs, which
  // say nothing about this layout: judging them could pass an island that
  // was never laid out.
  if (result->Exists("OutOfPreIterations") || result->Exists("Warning")) {
    ++m_counts.FlatteningFailures;
    return 2;
  }
  const int quality = CheckQuality(island, params, GetFactor());
  if (!m_bijective) return quality;
  if (quality == 1) {
    SetOverlapFlags(island, 1);
    return 1;
  }
  // The overlap-free layout failed the gates: the plain flattened positions
  // are kept instead, and the Overlap State step decides about overlaps.
  SetSolvedPositions(island, result->GetDoublesByPath("ABFPositions"));
  SetOverlapFlags(island, 0);
  return CheckQuality(island, params, GetFactor());
}

int CSegStepUnfold::Project(CSubMesh& island, CProgress& progress, const CVal& params) {
  progress.SetValue(0.0);
  if (!island.HasOpening()) {
    ++m_counts.Closed;
    return 2;
  }
  const CBox3D box3D = island.GetBox3dByPath("BBox3D");
  const CBox3D boxUV = island.GetBox3dByPath("BBoxUV");
  CVector3 normal = MeanNormal(island);
  if (m_mode == 2) normal = DominantAxis(normal);
  CVector3 u;
  CVector3::GetOrthogonal(normal, u);
  const CVector3 v = normal.Cross(u);
  const double scale = ProjectionScale(island);

  const CVector3 centre = box3D.GetCenter();
  const double centreU = boxUV.GetCenterX();
  const double centreV = boxUV.GetCenterY();
  for (std::uint32_t i = 0; i < island.GetVertsNB(); ++i) {
    CVertexUV& vert = island.GetVert(i);
    const CVector3 p = vert.GetXYZ() - centre;
    vert.SetUVW(scale * u.Dot(p) + centreU, scale * v.Dot(p) + centreV, 0.0);
  }
  island.OnUVChanged();
  progress.SetValue(1.0);

  const int quality = CheckQuality(island, params, GetFactor());
  if (m_bijective) SetOverlapFlags(island, 0);
  return quality;
}

int CSegStepUnfold::CheckQuality(CSubMesh& island, const CVal& params, double factor) {
  const SLayoutMeasures measures = MeasureLayout(island);
  bool failed = false;
  for (std::uint32_t m = 0; m < kMeasureCount; ++m) {
    const double value = measures.Values[m];
    const double threshold =
        ReadThreshold(params, kThresholdKeys[m]) * (m == MEASURE_AQS ? factor : 1.0);
    if (std::isnan(value)) continue;
    m_counts.Worst[m] = std::min(m_counts.Worst[m], value);
    if (threshold > value) {
      ++m_counts.Failures[m];
      failed = true;
    }
  }
  if (measures.Collapsed) ++m_counts.FlatteningFailures;
  if (m_l2Limit > 0.0 && !measures.Collapsed && !(MeasureL2Stretch(island) <= m_l2Limit)) {
    ++m_counts.L2Failures;
    failed = true;
  }
  return failed || measures.Collapsed ? 2 : 1;
}

std::string CSegStepUnfold::GetSummary() {
  return FormatText(
      "                               \\__ Processed %-7d [SQS %-4d %-4f] [SQP %-4d %-4f] "
      "[AQS %-4d %-6f] [AQP %-4d %-4f] Closed %-4d ABFFAIL %-4d",
      {GetProcessed(), m_counts.Failures[MEASURE_SQS], m_counts.Worst[MEASURE_SQS],
       m_counts.Failures[MEASURE_SQP], m_counts.Worst[MEASURE_SQP], m_counts.Failures[MEASURE_AQS],
       m_counts.Worst[MEASURE_AQS], m_counts.Failures[MEASURE_AQP], m_counts.Worst[MEASURE_AQP],
       m_counts.Closed, m_counts.FlatteningFailures});
}

}  // namespace NTZR
