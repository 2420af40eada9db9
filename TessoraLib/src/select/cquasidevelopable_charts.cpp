// The last stages of the mosaic: removing and merging charts, handing out the
// polygons no chart took, and straightening chart borders quad by quad.
#include <algorithm>
#include <deque>

#include "select/autoseamutilities.h"
#include "select/cquasidevelopable.h"
#include "value/cex.h"

namespace NTZR {

namespace {

using Labels = std::vector<std::uint32_t>;
constexpr std::uint32_t kNoChart = CQuasiDevelopable::kNoChart;
// Straightening passes after the first.
constexpr int kMaxExtraPasses = 10;

double ChangedShare(const Labels& labels, const Labels& previous) {
  if (labels.empty()) return 0.0;
  std::size_t changed = 0;
  for (std::size_t i = 0; i < labels.size(); ++i) changed += labels[i] != previous[i];
  return static_cast<double>(changed) / static_cast<double>(labels.size());
}

// Removes the first occurrence of p from chart's polygons, with its area.
void TakeOut(CQuasiDevelopable::CChart& chart, std::uint32_t p) {
  const auto found = std::find(chart.Polys.begin(), chart.Polys.end(), p);
  if (found == chart.Polys.end()) return;
  chart.Polys.erase(found);
  chart.Area -= chart.Owner->PolyAreas[p];
}

}  // namespace

void CQuasiDevelopable::RemoveChart(std::vector<CChart>& charts, Labels& chartOf, std::uint32_t a) {
  for (std::uint32_t& label : chartOf) {
    if (label == a) {
      label = kNoChart;
    } else if (label != kNoChart && label > a) {
      --label;
    }
  }
  charts.erase(charts.begin() + a);
}

void CQuasiDevelopable::MergeChart(std::vector<CChart>& charts, Labels& chartOf, std::uint32_t a,
                                   std::uint32_t index) {
  if (a == index) NTZR_THROW_CODE_EX("Bad call");
  for (std::uint32_t p : charts[index].Polys) charts[a].AddPoly(p);
  RemoveChart(charts, chartOf, index);
  const std::uint32_t merged = index < a ? a - 1 : a;
  for (std::uint32_t p : charts[merged].Polys) chartOf[p] = merged;
}

std::vector<std::uint32_t> CQuasiDevelopable::NeighbourCharts(const CChart& chart,
                                                              const Labels& chartOf,
                                                              std::uint32_t chartsNB) const {
  const std::uint32_t own = chartOf[chart.GetSeed()];
  std::vector<bool> listed(chartsNB, false);
  std::vector<std::uint32_t> labels;
  for (std::uint32_t p : chart.Polys) {
    for (std::uint32_t q : PolyNeighbours[p]) {
      const std::uint32_t label = chartOf[q];
      if (label == kNoChart || label == own || label >= chartsNB || listed[label]) continue;
      listed[label] = true;
      labels.push_back(label);
    }
  }
  return labels;
}

std::vector<std::uint32_t> CQuasiDevelopable::NeighbourLabels(
    const std::vector<std::uint32_t>& polys, const Labels& chartOf, std::uint32_t chartsNB) const {
  std::vector<bool> listed(chartsNB, false);
  std::vector<std::uint32_t> labels;
  for (std::uint32_t p : polys) {
    for (std::uint32_t q : PolyNeighbours[p]) {
      const std::uint32_t label = chartOf[q];
      if (label == kNoChart || label == chartOf[p] || label >= chartsNB || listed[label]) continue;
      listed[label] = true;
      labels.push_back(label);
    }
  }
  return labels;
}

void CQuasiDevelopable::MergeCharts(std::vector<CChart>& charts, Labels& chartOf, double x,
                                    bool fitCones, std::uint32_t largest) const {
  std::uint32_t b = 0;
  while (b < charts.size() && charts.size() >= 2) {
    if (largest != kNoChart && charts[b].Polys.size() > largest) {
      ++b;
      continue;
    }
    bool merged = false;
    for (std::uint32_t j :
         NeighbourCharts(charts[b], chartOf, static_cast<std::uint32_t>(charts.size()))) {
      // The union is judged from chart j's side (its seed, refitted) but the
      // polygons move into chart b, which keeps its proxy and seed.
      CChart unionChart = charts[j];
      for (std::uint32_t p : charts[b].Polys) unionChart.AddPoly(p);
      unionChart.Proxy = FitProxy(unionChart.Polys, !fitCones);
      unionChart.Reseed();
      const bool fits = std::all_of(unionChart.Polys.begin(), unionChart.Polys.end(),
                                    [&](std::uint32_t p) { return unionChart.Error(p) <= x; });
      if (!fits) continue;
      MergeChart(charts, chartOf, b, j);
      b = std::min(b, j);
      merged = true;
      break;
    }
    if (!merged) ++b;
  }
}

void CQuasiDevelopable::AssignUnassigned(const std::vector<std::uint32_t>& group,
                                         std::vector<CChart>& charts, Labels& chartOf) const {
  if (charts.empty()) return;
  std::deque<std::uint32_t> queue(group.begin(), group.end());
  // Polygons put back in a row; once every queued polygon was put back, none
  // of them touches a chart and none ever will.
  std::size_t putBack = 0;
  while (!queue.empty()) {
    const std::uint32_t p = queue.back();
    queue.pop_back();
    std::uint32_t best = kNoChart;
    double bestError = 0.0;
    for (std::uint32_t q : PolyNeighbours[p]) {
      const std::uint32_t label = chartOf[q];
      if (label == kNoChart) continue;
      const double error = charts[label].Error(p);
      // Strictly smaller replaces; a NaN error never does.
      if (best == kNoChart || error < bestError) {
        best = label;
        bestError = error;
      }
    }
    if (best == kNoChart) {
      queue.push_front(p);
      if (++putBack < queue.size()) continue;
      // A full round without progress: the rest is cut off from every chart,
      // so it becomes a chart of its own, in the group's order.
      std::vector<std::uint32_t> restPolys;
      for (std::uint32_t r : group) {
        if (chartOf[r] == kNoChart) restPolys.push_back(r);
      }
      const std::uint32_t label = static_cast<std::uint32_t>(charts.size());
      CChart rest(*this, restPolys[0]);
      chartOf[restPolys[0]] = label;
      for (std::size_t i = 1; i < restPolys.size(); ++i) {
        rest.AddPoly(restPolys[i]);
        chartOf[restPolys[i]] = label;
      }
      rest.Proxy = FitProxy(rest.Polys, true);
      charts.push_back(std::move(rest));
      return;
    }
    putBack = 0;
    chartOf[p] = best;
    charts[best].AddPoly(p);
  }
}

void CQuasiDevelopable::MovePoly(std::uint32_t p, std::uint32_t label, CChart& from, CChart& to,
                                 Labels& chartOf, bool& changed) const {
  chartOf[p] = label;
  TakeOut(from, p);
  to.AddPoly(p);
  changed = true;
}

bool CQuasiDevelopable::StraightenPass(const CSubMesh& /*island*/, std::vector<CChart>& charts,
                                       Labels& chartOf) const {
  bool changed = false;
  const std::uint32_t chartsNB = static_cast<std::uint32_t>(charts.size());
  for (std::uint32_t k = 0; k < chartsNB; ++k) {
    if (charts[k].Polys.empty()) continue;
    const std::uint32_t own = chartOf[charts[k].Polys.front()];
    std::vector<std::uint32_t> walk = charts[k].Polys;
    for (std::size_t i = 0; i < walk.size(); ++i) {
      const std::uint32_t p = walk[i];
      const std::vector<std::uint32_t>& neighbours = PolyNeighbours[p];
      if (neighbours.size() != 4) continue;
      const auto inside = std::count_if(neighbours.begin(), neighbours.end(),
                                        [&](std::uint32_t q) { return chartOf[q] == own; });
      bool moved = false;
      if (inside < 2) {
        const std::uint32_t target = CAutoTools::MostFrequentLabel(
            chartOf, NeighbourLabels({p}, chartOf, chartsNB), neighbours);
        // No neighbour has a chart: the quad stays where it is.
        if (target == kNoChart || target >= chartsNB) continue;
        MovePoly(p, target, charts[k], charts[target], chartOf, changed);
        moved = true;
      } else if (inside == 2) {
        const double ratio = charts[k].BorderRatio(p, chartOf);
        for (std::uint32_t q : neighbours) {
          const std::uint32_t label = chartOf[q];
          if (label == own || label == kNoChart || label >= chartsNB) continue;
          if (charts[label].BorderRatio(p, chartOf) <= ratio) {
            MovePoly(p, label, charts[k], charts[label], chartOf, changed);
            moved = true;
            break;
          }
        }
      }
      if (moved) {
        // Walk the chart again from its first polygon.
        walk = charts[k].Polys;
        i = static_cast<std::size_t>(-1);
      }
    }
  }
  return changed;
}

void CQuasiDevelopable::Straighten(Labels& chartOf, const CSubMesh& island,
                                   std::vector<CChart>& charts, std::uint32_t o) const {
  Labels previous1 = chartOf;
  Labels previous2(chartOf.size(), kNoChart);
  if (StraightenPass(island, charts, chartOf)) {
    for (int pass = 0; pass < kMaxExtraPasses; ++pass) {
      // Nothing moved, or the assignment came back to the one of two passes
      // before: a quad would only swing to and fro.
      if (ChangedShare(chartOf, previous1) <= 0.0 || ChangedShare(chartOf, previous2) <= 0.0) {
        break;
      }
      previous2 = previous1;
      previous1 = chartOf;
      if (!StraightenPass(island, charts, chartOf)) break;
    }
  }
  for (std::uint32_t i = 0; i < charts.size();) {
    if (charts[i].Polys.empty()) {
      RemoveChart(charts, chartOf, i);
    } else {
      ++i;
    }
  }
  MergeCharts(charts, chartOf, 1.0, false, o);
}

}  // namespace NTZR
