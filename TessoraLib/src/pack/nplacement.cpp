#include "pack/nplacement.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <string>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "pack/cslicedarea.h"
#include "value/cex.h"
#include "value/paramschema.h"

namespace NTZR::NFinalPack {

namespace {

constexpr double kHuge = std::numeric_limits<double>::max();

double LookupDouble(std::string_view name, const CRef& a, const CRef& b, const CRef& c,
                    double fallback) {
  const CRef value = CVal::LookupFallback(name, a, b, c, NewVal(fallback));
  const double result = value->GetDouble();
  if (!std::isfinite(result)) {
    throw CEx("Error: The parameter '" + std::string(CVal::DeclaredName(name)) +
              "' must be a finite number.");
  }
  return result;
}

// 0.5 |aspect - w/h| / (w/h + aspect): how far a box of that width and
// height is from the requested aspect, between 0 and 0.5.
double AspectPenalty(double aspect, double width, double height) {
  const double ratio = width / height;
  return 0.5 * std::abs(aspect - ratio) / (ratio + aspect);
}

CRef GetPackTable(const CPackItem& item) {
  return item.Exists("TopoStable.Pack") ? item.GetValue()->Get("TopoStable.Pack") : CRef();
}

// The trial angles of range: from the minimum by the step, counted from the
// minimum rather than summed step by step, the last one exceeding the
// maximum by rounding only, so that 0 to 180 by 30 does try 180; the minimum
// alone for a step of 0. An angle a full turn past the minimum is the
// minimum's own trial again (0 to 360 by 90 tries four angles, not five).
std::vector<double> ListTrialAngles(const SRotationRange& range) {
  std::vector<double> angles;
  const double slack = 1e-9 * range.Step;
  const double fullTurn = 2.0 * std::numbers::pi;
  for (int k = 0;; ++k) {
    if (!(range.Min + k * range.Step <= range.Max + slack)) break;
    if (k > 0 && k * range.Step >= fullTurn - slack) break;
    angles.push_back(std::min(range.Min + k * range.Step, range.Max));
    if (range.Step == 0.0) break;
  }
  return angles;
}

// Trials whose shapes are narrower than this many columns, all together, are
// tried on one thread: waking the others costs more than they would save
// (thousands of small shells at a few angles each).
constexpr double kMinColumnsForThreads = 256.0;

// work(k) for k below count, on all cores when parallel, else in order; the
// first trial's error, if any, is thrown once all are done.
template <class WORK>
void ForEachTrial(std::size_t count, bool parallel, const WORK& work) {
  std::vector<std::exception_ptr> errors(count);
  const auto trials = static_cast<long long>(count);
  // No more threads than trials: every thread of a team must be woken and
  // reach the end, which on a busy machine costs more than the trial.
  const int threads = static_cast<int>(std::min<long long>(trials, omp_get_max_threads()));
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) if (parallel && trials > 1)
  for (long long k = 0; k < trials; ++k) {
    try {
      work(static_cast<std::size_t>(k));
    } catch (...) {
      errors[static_cast<std::size_t>(k)] = std::current_exception();
    }
  }
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

// One trial rotation of an item: its shape and where the region would take it.
struct STrial {
  CSlicedArea Shape{CVector2(0, 0), -1};
  CVector2 Translation;
};

// Every trial angle's shape and position, as trying them one after another
// finds them: the shapes are built and the positions searched on all cores,
// the region grown for each shape in turn in between (each search sees the
// region grown for its own shape and those before it, not after). An error
// of a shape's build is thrown, the first angle's first, once all are done.
std::vector<STrial> TryAngles(CSlicedArea& region, const COutline& outline, const CVector2& centre,
                              const std::vector<double>& angles, double aspect, double spacing) {
  std::vector<STrial> trials(angles.size());
  const CBox2D box = outline.GetBox();
  const double columns = (std::max(box.GetSizeX(), box.GetSizeY()) + spacing) / region.GetWidth();
  const bool parallel = columns * static_cast<double>(angles.size()) >= kMinColumnsForThreads;
  ForEachTrial(trials.size(), parallel, [&](std::size_t k) {
    trials[k].Shape.Build(outline.Transformed(CRot2(angles[k], centre)), region.GetWidth(),
                          spacing);
  });
  std::vector<CSlicedArea::SSearch> searches;
  searches.reserve(trials.size());
  for (const STrial& trial : trials) searches.push_back(region.PrepareSearch(trial.Shape));
  ForEachTrial(trials.size(), parallel, [&](std::size_t k) {
    trials[k].Translation = region.SearchPosition(trials[k].Shape, aspect, searches[k]);
  });
  return trials;
}

}  // namespace

SRotationRange GetRotationRange(const CRef& params, const CRef& rootPack, const CPackItem& item) {
  const CRef pack = GetPackTable(item);
  constexpr double toRadians = std::numbers::pi / 180.0;
  namespace NPack = NParamSchema::NPack;
  const double minDegrees = LookupDouble(NPack::kRotate_Min, params, pack, rootPack, 0.0);
  const double maxDegrees = LookupDouble(NPack::kRotate_Max, params, pack, rootPack, 360.0);
  const double stepDegrees = LookupDouble(NPack::kRotate_Step, params, pack, rootPack, 0.0);
  if (stepDegrees < 0.0) {
    throw CEx("Error: The parameter 'Rotate.Step' must not be negative.");
  }
  SRotationRange range{minDegrees * toRadians, maxDegrees * toRadians, stepDegrees * toRadians};
  if (range.Min >= range.Max) std::swap(range.Min, range.Max);
  if (range.Step > 0.0 && (range.Max - range.Min) / range.Step > kMaxRotationTrials) {
    throw CEx("Error: The parameter 'Rotate.Step' is too small for the rotation range.");
  }
  if (!item.GetMayRotate()) range.Step = 0.0;
  return range;
}

double PlaceItems(CTessora& lib, const CRef& params, const CRef& rootPack, CSlicedArea& region,
                  double aspect, const std::vector<SOrderEntry>& order,
                  const std::vector<CPackItem>& items, std::vector<CTransform2>& transforms,
                  double spacing) {
  // Everything that can fail is read before the region or any UV changes.
  double total = 0.0;
  std::vector<SRotationRange> ranges;
  std::vector<double> areas;
  ranges.reserve(order.size());
  areas.reserve(order.size());
  for (const SOrderEntry& entry : order) {
    if (entry.Index < 0 || static_cast<std::size_t>(entry.Index) >= items.size()) {
      NTZR_THROW_CODE_EX("PlaceItems: order entry " + std::to_string(entry.Index) +
                         " is outside the item list");
    }
    const CPackItem& item = items[static_cast<std::size_t>(entry.Index)];
    areas.push_back(item.GetDouble("AreaUV"));
    total += areas.back();
    ranges.push_back(GetRotationRange(params, rootPack, item));
  }
  const bool showEachIsland =
      params && params->Exists("DisplayLevel") && params->GetIntByPath("DisplayLevel") >= 2;

  transforms.clear();
  double placed = 0.0;
  const double totalForProgress = total == 0.0 ? 1.0 : total;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const CPackItem& item = items[static_cast<std::size_t>(order[i].Index)];
    const SRotationRange& range = ranges[i];
    placed += areas[i];

    COutline outline;
    CollectOutline(outline, item, CEdgeUV::FRONTIER_MASK);
    const CVector2 centre = outline.GetBox().GetCenter();
    const std::vector<double> angles = ListTrialAngles(range);
    std::vector<STrial> trials = TryAngles(region, outline, centre, angles, aspect, spacing);

    double bestCost = kHuge;
    const STrial* best = nullptr;
    CTransform2 bestTransform;
    for (std::size_t k = 0; k < trials.size(); ++k) {
      const CVector2& t = trials[k].Translation;
      CBox2D candidate = region.GetBox();
      candidate.Extend(trials[k].Shape.GetBox().Offset(t));
      double cost = kHuge;
      if (candidate.GetSizeX() > kGeometryTiny && candidate.GetSizeY() > kGeometryTiny) {
        cost = AspectPenalty(aspect, candidate.GetSizeX(), candidate.GetSizeY()) -
               placed / candidate.GetArea();
      }
      // Ties go to the later angle.
      if (bestCost >= cost) {
        bestCost = cost;
        best = &trials[k];
        bestTransform = CTransform2(angles[k], centre, t);
      }
      // A cancel keeps the best of the angles weighed so far, as when the
      // trials ran one after another.
      if (lib.IsCancelled()) break;
    }
    if (best != nullptr) region.Occupy(best->Shape, best->Translation, false);
    transforms.push_back(bestTransform);

    if (showEachIsland && item.IsGroup == 0) {
      CSubMesh& island = item.GetSubMesh();
      island.TransformUV(bestTransform);
      lib.SendLiveData("SubMesh", island.GetMultiMesh().GetIslandRef(
                                      static_cast<std::uint32_t>(island.GetIslandID())));
    }
    if (lib.IsCancelled()) return 0.0;
    lib.GetState().Progress.SetValue(static_cast<double>(i) / static_cast<double>(order.size()) *
                                         0.5 +
                                     placed / totalForProgress * 0.5);
  }

  const CBox2D& box = region.GetBox();
  const double covered = placed == 0.0 ? 0.0 : placed / box.GetArea();
  return covered - AspectPenalty(aspect, box.GetSizeX(), box.GetSizeY());
}

}  // namespace NTZR::NFinalPack
