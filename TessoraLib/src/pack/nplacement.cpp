#include "pack/nplacement.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

#include "engine/cpolledruns.h"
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
  const int threads =
      static_cast<int>(std::max(1LL, std::min<long long>(trials, omp_get_max_threads())));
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

// Every trial angle's position for the item's shapes (one per angle), as
// trying them one after another finds them: the region is grown for each
// shape in turn, then the positions are searched on all cores (each search
// sees the region grown for its own shape and those before it, not after).
std::vector<CVector2> FindTrialPositions(CSlicedArea& region,
                                         const std::vector<CSlicedArea>& shapes, double columns,
                                         double aspect) {
  const bool parallel = columns * static_cast<double>(shapes.size()) >= kMinColumnsForThreads;
  std::vector<CSlicedArea::SSearch> searches;
  searches.reserve(shapes.size());
  for (const CSlicedArea& shape : shapes) searches.push_back(region.PrepareSearch(shape));
  std::vector<CVector2> positions(shapes.size());
  ForEachTrial(shapes.size(), parallel, [&](std::size_t k) {
    positions[k] = region.SearchPosition(shapes[k], aspect, searches[k]);
  });
  return positions;
}

// What a run needs of one item: the same for every run over the items'
// current UVs and the region's slice width, so it is read and built once
// however many orders are tried.
struct SPreparedItem {
  COutline Outline;
  CVector2 Centre;
  std::vector<double> Angles;
  // The outline rotated by each angle about the centre, sliced.
  std::vector<CSlicedArea> Shapes;
  // The shape's larger side in columns, for the choice of threads.
  double Columns = 0.0;
  double Area = 0.0;
};

// The prepared items of every entry of order, indexed like items (the
// others stay empty). Everything that can fail is read here, before the
// region or any UV changes.
void CheckOrderEntries(const std::vector<SOrderEntry>& order, std::size_t itemCount) {
  for (const SOrderEntry& entry : order) {
    if (entry.Index < 0 || static_cast<std::size_t>(entry.Index) >= itemCount) {
      NTZR_THROW_CODE_EX("PlaceItems: order entry " + std::to_string(entry.Index) +
                         " is outside the item list");
    }
  }
}

// The most trial shapes built ahead of a run (some tens of megabytes for
// small islands); an order asking for more has each item's shapes built as
// it is placed, so that fine rotation steps on many islands cannot exhaust
// memory.
constexpr std::size_t kMaxTrialShapesAhead = 1 << 18;

// Slices item's outline rotated by its k-th angle about its centre.
void BuildTrialShape(const SPreparedItem& item, std::size_t k, double width, double spacing,
                     CSlicedArea& shape) {
  shape.Build(item.Outline.Transformed(CRot2(item.Angles[k], item.Centre)), width, spacing);
}

// The shapes of every trial angle of one item, on all cores when the item is
// large enough; the first angle's error first, once all are done.
std::vector<CSlicedArea> BuildItemShapes(const SPreparedItem& item, double width, double spacing) {
  std::vector<CSlicedArea> shapes(item.Angles.size(), CSlicedArea(CVector2(0, 0), -1));
  const bool parallel = item.Columns * static_cast<double>(shapes.size()) >= kMinColumnsForThreads;
  ForEachTrial(shapes.size(), parallel,
               [&](std::size_t k) { BuildTrialShape(item, k, width, spacing, shapes[k]); });
  return shapes;
}

// Slices every trial rotation of the prepared items of order, all items and
// angles at once on all cores: a run places them one after another, but
// their shapes depend on nothing placed before, and most items are too
// small for their own few angles to keep more than one core busy. The
// first error in order (of the entries, then of their angles) is thrown
// once all are done. Beyond kMaxTrialShapesAhead shapes builds none (the
// run then builds each item's).
void BuildTrialShapes(std::vector<SPreparedItem>& prepared, const std::vector<SOrderEntry>& order,
                      double width, double spacing) {
  struct SJob {
    SPreparedItem* Item = nullptr;
    std::size_t Angle = 0;
  };
  std::vector<SJob> jobs;
  std::vector<bool> seen(prepared.size(), false);
  for (const SOrderEntry& entry : order) {
    const auto index = static_cast<std::size_t>(entry.Index);
    if (seen[index]) continue;
    seen[index] = true;
    SPreparedItem& item = prepared[index];
    const CBox2D box = item.Outline.GetBox();
    item.Columns = (std::max(box.GetSizeX(), box.GetSizeY()) + spacing) / width;
    for (std::size_t k = 0; k < item.Angles.size(); ++k) jobs.push_back({&item, k});
  }
  if (jobs.size() > kMaxTrialShapesAhead) return;
  for (const SJob& job : jobs) {
    if (job.Angle == 0) {
      job.Item->Shapes.assign(job.Item->Angles.size(), CSlicedArea(CVector2(0, 0), -1));
    }
  }
  ForEachTrial(jobs.size(), true, [&](std::size_t j) {
    SPreparedItem& item = *jobs[j].Item;
    BuildTrialShape(item, jobs[j].Angle, width, spacing, item.Shapes[jobs[j].Angle]);
  });
}

// width, spacing: the region's slice width and the spacing, with which
// the trial shapes are built.
std::vector<SPreparedItem> PrepareItems(const CRef& params, const CRef& rootPack,
                                        const std::vector<SOrderEntry>& order,
                                        const std::vector<CPackItem>& items, double width,
                                        double spacing) {
  CheckOrderEntries(order, items.size());
  std::vector<SPreparedItem> prepared(items.size());
  for (const SOrderEntry& entry : order) {
    const CPackItem& item = items[static_cast<std::size_t>(entry.Index)];
    SPreparedItem& target = prepared[static_cast<std::size_t>(entry.Index)];
    target.Area = item.GetDouble("AreaUV");
    target.Angles = ListTrialAngles(GetRotationRange(params, rootPack, item));
  }
  for (const SOrderEntry& entry : order) {
    const CPackItem& item = items[static_cast<std::size_t>(entry.Index)];
    SPreparedItem& target = prepared[static_cast<std::size_t>(entry.Index)];
    CollectOutline(target.Outline, item, CEdgeUV::FRONTIER_MASK);
    // Also fills the outline's cached box, which runs on other threads
    // then only read.
    target.Centre = target.Outline.GetBox().GetCenter();
  }
  BuildTrialShapes(prepared, order, width, spacing);
  return prepared;
}

// How a run reports: whether to stop (a cancel), its progress (a fraction
// of the run) when set, and, when ShowItem is set, each item as it is
// placed (by its index in the item list).
struct SRunReports {
  std::function<bool()> IsCancelled;
  std::function<void(double)> Progress;
  std::function<void(std::size_t, const CTransform2&)> ShowItem;
};

// One placement run of order into region (see PlaceItems).
double RunPlacement(CSlicedArea& region, double aspect, const std::vector<SOrderEntry>& order,
                    const std::vector<SPreparedItem>& prepared,
                    std::vector<CTransform2>& transforms, double spacing,
                    const SRunReports& reports) {
  double total = 0.0;
  for (const SOrderEntry& entry : order)
    total += prepared[static_cast<std::size_t>(entry.Index)].Area;
  transforms.clear();
  transforms.reserve(order.size());
  double placed = 0.0;
  const double totalForProgress = total == 0.0 ? 1.0 : total;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const SPreparedItem& item = prepared[static_cast<std::size_t>(order[i].Index)];
    placed += item.Area;
    // Shapes not built ahead (too many of them) are built here.
    const std::vector<CSlicedArea> ownShapes =
        item.Shapes.size() == item.Angles.size()
            ? std::vector<CSlicedArea>()
            : BuildItemShapes(item, region.GetWidth(), spacing);
    const std::vector<CSlicedArea>& shapes = ownShapes.empty() ? item.Shapes : ownShapes;
    const std::vector<CVector2> positions =
        FindTrialPositions(region, shapes, item.Columns, aspect);

    double bestCost = kHuge;
    std::size_t best = positions.size();
    CTransform2 bestTransform;
    for (std::size_t k = 0; k < positions.size(); ++k) {
      const CVector2& t = positions[k];
      CBox2D candidate = region.GetBox();
      candidate.Extend(shapes[k].GetBox().Offset(t));
      double cost = kHuge;
      if (candidate.GetSizeX() > kGeometryTiny && candidate.GetSizeY() > kGeometryTiny) {
        cost = AspectPenalty(aspect, candidate.GetSizeX(), candidate.GetSizeY()) -
               placed / candidate.GetArea();
      }
      // Ties go to the later angle.
      if (bestCost >= cost) {
        bestCost = cost;
        best = k;
        bestTransform = CTransform2(item.Angles[k], item.Centre, t);
      }
      // A cancel keeps the best of the angles weighed so far, as when the
      // trials ran one after another.
      if (reports.IsCancelled()) break;
    }
    if (best < positions.size()) region.Occupy(shapes[best], positions[best], false);
    transforms.push_back(bestTransform);

    if (reports.ShowItem) reports.ShowItem(static_cast<std::size_t>(order[i].Index), bestTransform);
    if (reports.IsCancelled()) return 0.0;
    if (reports.Progress) {
      reports.Progress(static_cast<double>(i) / static_cast<double>(order.size()) * 0.5 +
                       placed / totalForProgress * 0.5);
    }
  }

  const CBox2D& box = region.GetBox();
  const double covered = placed == 0.0 ? 0.0 : placed / box.GetArea();
  return covered - AspectPenalty(aspect, box.GetSizeX(), box.GetSizeY());
}

// Restores OpenMP's nesting depth when it leaves scope.
class CNestingGuard {
 public:
  explicit CNestingGuard(int levels) : m_levels(omp_get_max_active_levels()) {
    omp_set_max_active_levels(levels);
  }
  ~CNestingGuard() { omp_set_max_active_levels(m_levels); }
  CNestingGuard(const CNestingGuard&) = delete;
  CNestingGuard& operator=(const CNestingGuard&) = delete;

 private:
  int m_levels;
};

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
  const std::vector<SPreparedItem> prepared =
      PrepareItems(params, rootPack, order, items, region.GetWidth(), spacing);
  const bool showEachIsland =
      params && params->Exists("DisplayLevel") && params->GetIntByPath("DisplayLevel") >= 2;
  SRunReports reports;
  reports.IsCancelled = [&lib]() { return lib.IsCancelled(); };
  reports.Progress = [&lib](double value) { lib.GetState().Progress.SetValue(value); };
  if (showEachIsland) {
    reports.ShowItem = [&lib, &items](std::size_t index, const CTransform2& transform) {
      const CPackItem& item = items[index];
      if (item.IsGroup != 0) return;
      CSubMesh& island = item.GetSubMesh();
      island.TransformUV(transform);
      lib.SendLiveData("SubMesh", island.GetMultiMesh().GetIslandRef(
                                      static_cast<std::uint32_t>(island.GetIslandID())));
    };
  }
  return RunPlacement(region, aspect, order, prepared, transforms, spacing, reports);
}

std::vector<double> PlaceOrders(CTessora& lib, const CRef& params, const CRef& rootPack,
                                const CSlicedArea& region, double aspect,
                                const std::vector<std::vector<SOrderEntry>>& orders,
                                const std::vector<CPackItem>& items,
                                std::vector<std::vector<CTransform2>>& transforms, double spacing) {
  std::vector<double> qualities(orders.size(), 0.0);
  transforms.assign(orders.size(), {});
  if (orders.empty()) return qualities;
  // Every order holds the same entries: one preparation serves them all.
  for (const std::vector<SOrderEntry>& order : orders) CheckOrderEntries(order, items.size());
  const std::vector<SPreparedItem> prepared =
      PrepareItems(params, rootPack, orders[0], items, region.GetWidth(), spacing);

  // The library is asked on its own thread only; the other runs read the
  // answer it last gave, the first one before any run starts.
  CPolledRuns polled(lib, orders.size());
  const auto runs = static_cast<long long>(orders.size());
  const int maxThreads = omp_get_max_threads();
  const int outer = static_cast<int>(std::min<long long>(runs, maxThreads));
  // The cores left over go to each run's trial rotations.
  const int inner = std::max(1, maxThreads / outer);
  const CNestingGuard nesting(std::max(2, omp_get_max_active_levels()));
  std::vector<std::exception_ptr> errors(orders.size());
  std::exception_ptr waitError;
#pragma omp parallel num_threads(outer) if (runs > 1)
  {
#pragma omp for schedule(dynamic, 1) nowait
    for (long long k = 0; k < runs; ++k) {
      const auto run = static_cast<std::size_t>(k);
      try {
        omp_set_num_threads(inner);
        SRunReports reports;
        reports.IsCancelled = [&polled]() { return polled.IsCancelled(); };
        reports.Progress = [&polled, run](double value) { polled.SetProgress(run, value); };
        CSlicedArea runRegion(region);
        qualities[run] = RunPlacement(runRegion, aspect, orders[run], prepared, transforms[run],
                                      spacing, reports);
      } catch (...) {
        errors[run] = std::current_exception();
      }
      polled.EndRun(run);
    }
    // The worker's own runs may end first: it goes on asking for the others.
    if (omp_get_thread_num() == 0) {
      // The library's cancel and progress calls may throw; nothing may leave
      // the parallel region.
      try {
        polled.WaitForRuns();
      } catch (...) {
        waitError = std::current_exception();
      }
    }
  }
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  if (waitError) std::rethrow_exception(waitError);
  return qualities;
}

}  // namespace NTZR::NFinalPack
