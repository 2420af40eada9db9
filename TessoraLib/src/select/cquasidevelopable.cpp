/*
 * Splits an island into charts of nearly constant normal-to-axis angle and lists the edges between
 * them. Mosaic fills the per-polygon tables first, since charts read them even while being built,
 * then places seeds and repeats Iterate, in which charts refit, reseed and regrow and leftover
 * polygons found new charts. Merging, handing out leftovers and straightening follow, and the
 * borders are read off the labels at the end. The chart list and chartOf describe the same
 * assignment twice, a label being an index into the list, so a step that changes one must change
 * the other.
 */
#include "select/cquasidevelopable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <string>

#include "engine/ctessora.h"
#include "geometry/ngeomtools_fitting.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmeshelements.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "select/autoseamutilities.h"
#include "select/normalconefit.h"
#include "value/cprogress.h"

namespace NTZR {

namespace {

using Labels = std::vector<std::uint32_t>;
// Doubles as the "no polygon" and "no edge" marker when sub-ids are looked up, so tests against it
// below do not always concern charts.
constexpr std::uint32_t kNoChart = CQuasiDevelopable::kNoChart;
// The Lloyd rounds of one iteration.
constexpr int kMaxRounds = 30;
// A round changing at most this share of the assignment has settled.
constexpr double kSettled = 0.05;

// NaN ranks with +infinity, so that every ordering below stays a strict weak
// one and such entries come last.
double Ranked(double value) {
  return std::isnan(value) ? std::numeric_limits<double>::infinity() : value;
}

// The share of labels that differ from previous.
double ChangedShare(const Labels& labels, const Labels& previous) {
  if (labels.empty()) return 0.0;
  std::size_t changed = 0;
  // Each comparison adds 0 or 1. Before the first round previous holds only kNoChart, so the share
  // is then simply the part of the polygons that got a chart.
  for (std::size_t i = 0; i < labels.size(); ++i) changed += labels[i] != previous[i];
  return static_cast<double>(changed) / static_cast<double>(labels.size());
}

// The polygon sub-ids of the (first two) triangles of edge, kNoChart for a
// triangle outside the island (a patch's border).
std::uint32_t PolySubIDOfTri(const CSubMesh& island, const CEdgeUV& edge, std::uint32_t i) {
  const std::uint32_t polyID = edge.GetPolyID(i);
  return polyID == kNoChart ? kNoChart : island.GetPolySubID(polyID);
}

}  // namespace

// ---- Charts ------------------------------------------------------------------

CQuasiDevelopable::CChart::CChart(const CQuasiDevelopable& owner, std::uint32_t seed)
    : Polys{seed}, Area(owner.PolyAreas[seed]), Owner(&owner) {}

double CQuasiDevelopable::CChart::Error(std::uint32_t p) const {
  return Owner->ProxyError(Proxy, p);
}

// Leaves chartOf alone: the caller writes the label, and does so before computing further costs,
// because BorderRatio reads labels and not Polys.
void CQuasiDevelopable::CChart::AddPoly(std::uint32_t p) {
  Polys.push_back(p);
  Area += Owner->PolyAreas[p];
}

// Needs a seed in Polys. Proxy is kept on purpose, so that a chart regrows from its seed under the
// proxy fitted to its former polygons.
void CQuasiDevelopable::CChart::Reset() {
  Polys.resize(1);
  Area = Owner->PolyAreas[Polys[0]];
}

double CQuasiDevelopable::CChart::BorderRatio(std::uint32_t p, const Labels& chartOf) const {
  // The label comes from the seed's entry, so the seed must be labelled before any cost is asked
  // for; otherwise the label would be kNoChart and unassigned polygons would count as inside.
  const std::uint32_t label = chartOf[GetSeed()];
  double inside = 0.0;
  double outside = 0.0;
  const std::vector<std::uint32_t>& neighbours = Owner->PolyNeighbours[p];
  // A neighbour across two edges has two entries, each carrying the full shared length: edges of
  // length 1 and 2 add 3 twice, so 6 in all.
  for (std::size_t k = 0; k < neighbours.size(); ++k) {
    const std::uint32_t q = neighbours[k];
    const double shared = Owner->NeighbourSharedLengths[p][k];
    if (chartOf[q] == label) {
      inside += shared;
    } else {
      outside += shared;
    }
  }
  // With one unit side inside and two outside the ratio is 2; with every side inside it is 0,
  // which makes a hole in the chart cheap to fill. No shared length inside gives infinity or NaN,
  // which Cost ranks last.
  return outside / inside;
}

double CQuasiDevelopable::CChart::Cost(std::uint32_t p, const Labels& chartOf) const {
  const double d = Owner->PolyCentroids[GetSeed()].SquaredDistance(Owner->PolyCentroids[p]);
  // The last factor is the squared distance measured against the chart's size: it is 1 when p lies
  // at the radius of a disc with the chart's area. This favours compact charts over long ones.
  return Ranked(std::pow(BorderRatio(p, chartOf), 0.7) * Error(p) * (std::numbers::pi * d / Area));
}

// Fits one proxy per neighbour and judges it by the seed's error alone. For planes, a neighbour
// with the seed's normal gives error 0, while one at a right angle gives (0.707 - 1)^2 / 4, about
// 0.021.
void CQuasiDevelopable::CChart::InitProxyFromSeed(bool fitCones) {
  const std::uint32_t seed = GetSeed();
  bool found = false;
  double bestError = 0.0;
  for (std::uint32_t q : Owner->PolyNeighbours[seed]) {
    const CVector4 proxy = Owner->FitProxy({seed, q}, !fitCones);
    const double error = Ranked(Owner->ProxyError(proxy, seed));
    // The first candidate is taken whatever its error, so a seed with neighbours gets a proxy even
    // if all errors rank as infinite; later ones must be strictly better.
    if (!found || error < bestError) {
      found = true;
      bestError = error;
      Proxy = proxy;
    }
  }
}

void CQuasiDevelopable::CChart::Reseed() {
  // The code below reads order[0] and divides by the number of polygons, so an empty chart has to
  // leave here.
  if (Polys.empty()) return;
  // Stable: among equal errors the earlier polygon of the list comes first.
  std::vector<std::uint32_t> order(Polys.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<double> errors(Polys.size());
  for (std::size_t i = 0; i < Polys.size(); ++i) errors[i] = Ranked(Error(Polys[i]));
  const std::size_t k = std::min<std::size_t>(10, Polys.size());
  // Sorts positions in Polys, not polygon ids, because errors is indexed by position.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return errors[a] < errors[b]; });

  CVector3 centre;
  for (std::uint32_t p : Polys) centre += Owner->PolyCentroids[p];
  // A plain mean of the centroids, in which small and large polygons weigh the same.
  centre = centre * (1.0 / static_cast<double>(Polys.size()));

  std::uint32_t best = Polys[order[0]];
  double bestDistance = Ranked(Owner->PolyCentroids[best].SquaredDistance(centre));
  for (std::size_t i = 1; i < k; ++i) {
    const std::uint32_t candidate = Polys[order[i]];
    const double distance = Ranked(Owner->PolyCentroids[candidate].SquaredDistance(centre));
    if (distance < bestDistance) {
      bestDistance = distance;
      best = candidate;
    }
  }
  // Moving the winner to the front is what makes it the seed. The others stay in the list until
  // Reset, so the chart's polygon set and Area remain right.
  Polys.erase(std::find(Polys.begin(), Polys.end(), best));
  Polys.insert(Polys.begin(), best);
}

void CQuasiDevelopable::CChart::InitQueue(const Labels& chartOf) {
  Queue = {};
  // Neighbours that already have a chart are pushed too; GrowNewChart drops them when they are
  // popped.
  for (std::uint32_t q : Owner->PolyNeighbours[GetSeed()]) Queue.emplace(Cost(q, chartOf), q);
}

// ---- Tables and proxies ------------------------------------------------------------

void CQuasiDevelopable::Precompute(const CSubMesh& island) {
  const std::uint32_t polyCount = island.GetPolysNB();
  const std::uint32_t edgeCount = island.GetEdgesNB();
  // Every table is assigned afresh, so an object used for an earlier island carries nothing over,
  // and the += and push_back below start from empty entries.
  PolyNormals.assign(polyCount, CVector3());
  PolyAreas.assign(polyCount, 0.0);
  PolyNeighbours.assign(polyCount, {});
  PolyCentroids.assign(polyCount, CVector3());
  PolyEdges.assign(polyCount, {});
  EdgeLengths.assign(edgeCount, 0.0);

  for (std::uint32_t e = 0; e < edgeCount; ++e) EdgeLengths[e] = island.GetEdge(e).GetLength3D();
  for (std::uint32_t p = 0; p < polyCount; ++p) {
    const CPolyUV& poly = island.GetPoly(p);
    PolyNormals[p] = poly.ComputeNormal(true);
    const CMVector<4, std::uint32_t> tris = poly.GetTriIDs();
    for (std::uint32_t t = 0; t < tris.size(); ++t) {
      PolyAreas[p] += poly.GetMesh()->GetTri(tris[t]).GetArea(true, false);
    }
    const std::uint32_t sides = poly.GetEdgesNB();
    CVector3 sum;
    for (std::uint32_t i = 0; i < sides; ++i) {
      sum += poly.GetVert(i).GetXYZ();
      const CEdgeUV& edge = poly.GetEdge(i);
      PolyEdges[p].push_back(island.GetEdgeSubID(edge.GetID()));
      for (std::uint32_t j = 0; j < edge.GetTrisNB(); ++j) {
        const std::uint32_t q = PolySubIDOfTri(island, edge, j);
        if (q != kNoChart && q != p) PolyNeighbours[p].push_back(q);
      }
    }
    // The mean of the corners, not weighted by area: the unit square's corners sum to (2, 2, 0),
    // and a quarter of that is (0.5, 0.5, 0).
    if (sides > 0) PolyCentroids[p] = sum * (1.0 / sides);
  }
  // Has to come last, as it reads the edges, neighbours and lengths filled above.
  PrecomputeSharedLengths();
}

void CQuasiDevelopable::PrecomputeSharedLengths() {
  const std::size_t polyCount = PolyEdges.size();
  // Per edge: the polygons that list it, each once.
  std::vector<std::vector<std::uint32_t>> edgePolys(EdgeLengths.size());
  for (std::uint32_t p = 0; p < polyCount; ++p) {
    for (const std::uint32_t e : PolyEdges[p]) {
      if (e == kNoChart) continue;
      // Polygons are visited in ascending order, so a repeated entry of p can only be the last
      // one, and comparing with back() is enough to keep the list unique.
      if (edgePolys[e].empty() || edgePolys[e].back() != p) edgePolys[e].push_back(p);
    }
  }
  // Summed over p's edges in their order, as a pairwise comparison of the two
  // edge lists would; that comparison is quadratic in the sides, which a
  // polygon of many thousand corners cannot afford.
  NeighbourSharedLengths.assign(polyCount, {});
  // Scratch sums that are all zero whenever a new p starts. If p and q share edges of length 1.5
  // and 0.5, shared[q] reaches 2.
  std::vector<double> shared(polyCount, 0.0);
  for (std::uint32_t p = 0; p < polyCount; ++p) {
    for (const std::uint32_t e : PolyEdges[p]) {
      if (e == kNoChart) continue;
      for (const std::uint32_t q : edgePolys[e]) {
        if (q != p) shared[q] += EdgeLengths[e];
      }
    }
    // Follows the order of PolyNeighbours, so that entry k of both tables means the same
    // neighbour, as BorderRatio expects.
    for (const std::uint32_t q : PolyNeighbours[p]) NeighbourSharedLengths[p].push_back(shared[q]);
    // Clears just the entries this polygon touched; refilling the whole array for each polygon
    // would cost time quadratic in the polygon count.
    for (const std::uint32_t e : PolyEdges[p]) {
      if (e == kNoChart) continue;
      for (const std::uint32_t q : edgePolys[e]) shared[q] = 0.0;
    }
  }
}

// For unit normals and a plane proxy (w = 1) the error runs from 0 to 1: 0 along the axis, 0.25 at
// a right angle, 1 for the opposite direction. The threshold x is on this scale.
double CQuasiDevelopable::ProxyError(const CVector4& proxy, std::uint32_t p) const {
  const CVector3& n = PolyNormals[p];
  const double deviation = n.x * proxy.x + n.y * proxy.y + n.z * proxy.z - proxy.w;
  return deviation * deviation * 0.25;
}

CVector4 CQuasiDevelopable::FitProxy(const std::vector<std::uint32_t>& polys,
                                     bool planesOnly) const {
  // Each normal counts once here, whatever its polygon's area, unlike in the cone fit below.
  if (planesOnly) {
    CVector3 axis;
    for (std::uint32_t p : polys) axis += PolyNormals[p];
    axis.Normalize();
    return {axis.x, axis.y, axis.z, 1.0};
  }
  std::vector<CVector4> starts = {{1, 0, 0, 0},  {0, 1, 0, 0},  {0, 0, 1, 0},
                                  {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}};
  std::vector<double> residuals;
  // The starts are handed over to be fitted, and the best is read back from the same vector;
  // residuals must hold one value per start.
  CAutoTools::FitNormalConeStarts({PolyNormals, PolyAreas}, polys, starts, residuals);
  std::size_t best = 0;
  for (std::size_t i = 1; i < starts.size(); ++i) {
    if (Ranked(residuals[i]) < Ranked(residuals[best])) best = i;
  }
  return starts[best];
}

double CQuasiDevelopable::GroupArea(const std::vector<std::uint32_t>& polys) const {
  double area = 0.0;
  for (std::uint32_t p : polys) area += PolyAreas[p];
  return area;
}

// ---- Growth --------------------------------------------------------------------------

void CQuasiDevelopable::GrowCharts(std::vector<CChart>& charts, double x, Labels& chartOf,
                                   std::uint32_t o) const {
  // Equal costs leave in insertion order (a multimap keeps it).
  std::multimap<double, std::pair<std::uint32_t, std::uint32_t>> front;
  // All seeds compete in one queue, and a polygon may be queued for several charts; the cheapest
  // acceptable entry gets it. The seeds must already be labelled, since Cost reads the labels.
  for (std::uint32_t i = 0; i < charts.size(); ++i) {
    for (std::uint32_t q : PolyNeighbours[charts[i].GetSeed()]) {
      front.emplace(charts[i].Cost(q, chartOf), std::make_pair(i, q));
    }
  }
  while (!front.empty()) {
    // Copies the pair; a reference into the map would dangle after the erase on the next line.
    const auto [i, p] = front.begin()->second;
    front.erase(front.begin());
    if (chartOf[p] != kNoChart) continue;
    CChart& chart = charts[i];
    // With o = 10 and x = 0.1, a chart of 9 polygons takes anything, one of 10 only errors below
    // 0.1. A NaN error fails the comparison. A refusal is final for this chart during the growth,
    // because its proxy stays fixed and its size never falls.
    if (!(chart.Polys.size() < o || x > chart.Error(p))) continue;
    chart.AddPoly(p);
    // Labelled before the neighbours are priced, so that their costs count p as inside.
    chartOf[p] = i;
    for (std::uint32_t q : PolyNeighbours[p]) {
      // The cost is fixed at this moment and not refreshed as the chart grows. A polygon reached
      // again from another side gets a further entry, and whichever is cheaper surfaces first.
      if (chartOf[q] == kNoChart) front.emplace(chart.Cost(q, chartOf), std::make_pair(i, q));
    }
  }
}

void CQuasiDevelopable::GrowNewChart(CChart& chart, double x, Labels& chartOf, std::uint32_t label,
                                     std::uint32_t o) const {
  chart.Reset();
  // InitQueue computes costs, and these read the chart's label from the seed's entry.
  chartOf[chart.GetSeed()] = label;
  chart.InitQueue(chartOf);
  while (!chart.Queue.empty()) {
    const std::uint32_t p = chart.Queue.top().second;
    chart.Queue.pop();
    // Polygons of other charts are never taken over, so the chart spreads through unassigned ones
    // only. Equal costs pop in order of polygon sub-id here, not in insertion order as in
    // GrowCharts.
    if (chartOf[p] != kNoChart) continue;
    if (chart.Polys.size() >= o && !(x > chart.Error(p))) continue;
    chart.AddPoly(p);
    chartOf[p] = label;
    for (std::uint32_t q : PolyNeighbours[p]) {
      if (chartOf[q] == kNoChart) chart.Queue.emplace(chart.Cost(q, chartOf), q);
    }
  }
}

std::vector<std::vector<std::uint32_t>> CQuasiDevelopable::FindUnassignedGroups(
    const Labels& chartOf, std::uint32_t mark) const {
  // The copy lets the search mark visited polygons without touching the real labels. The mark must
  // differ from kNoChart, or polygons would be visited again without end.
  Labels marks = chartOf;
  std::vector<std::vector<std::uint32_t>> groups;
  std::vector<std::uint32_t> stack;
  for (std::uint32_t start = 0; start < marks.size(); ++start) {
    if (marks[start] != kNoChart) continue;
    std::vector<std::uint32_t>& group = groups.emplace_back();
    marks[start] = mark;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::uint32_t p = stack.back();
      stack.pop_back();
      group.push_back(p);
      for (std::uint32_t q : PolyNeighbours[p]) {
        if (marks[q] != kNoChart) continue;
        // Marked when pushed, not when popped, so no polygon is stacked twice.
        marks[q] = mark;
        stack.push_back(q);
      }
    }
  }
  return groups;
}

std::string CQuasiDevelopable::StatusText(std::int32_t round, double changedShare,
                                          std::size_t chartsNB) {
  // Cut to a whole number, not rounded: round 3 with a changed share of 0.25 and 12 charts reads
  // "Mosaic_3 75% 12c".
  const int settled = static_cast<int>((1.0 - changedShare) * 100.0);
  return "Mosaic_" + std::to_string(round) + " " + std::to_string(settled) + "% " +
         std::to_string(chartsNB) + "c";
}

void CQuasiDevelopable::ReportStatus(CSubMesh& island, std::int32_t round, double changed,
                                     std::size_t chartsNB) const {
  CTessora* lib = CAutoTools::FindLibrary(island);
  if (lib != nullptr) lib->GetState().SetStatusText(StatusText(round, changed, chartsNB));
}

bool CQuasiDevelopable::Iterate(CSubMesh& island, CProgress& progress, Labels& chartOf,
                                std::vector<CChart>& charts, double x, std::uint32_t o,
                                std::int32_t chartCount, double areaRatio, bool fitCones) {
  const std::size_t polyCount = chartOf.size();
  Labels previous1(polyCount, kNoChart);
  // Comparing with the assignment two rounds back also ends a run that flips between two states,
  // which the comparison with the last round alone would not notice.
  Labels previous2(polyCount, kNoChart);
  for (std::int32_t round = 0;;) {
    std::fill(chartOf.begin(), chartOf.end(), kNoChart);
    for (std::uint32_t i = 0; i < charts.size(); ++i) {
      CChart& chart = charts[i];
      // A NaN norm counts as fitted: refitting replaces it.
      if (!(chart.Proxy.SquaredNorm() == 0.0)) {
        // Order matters: the fit needs the polygons of the previous round, Reseed needs the new
        // proxy for its errors, and Reset then discards all but the new seed.
        chart.Proxy = FitProxy(chart.Polys, !fitCones);
        chart.Reseed();
      } else {
        chart.InitProxyFromSeed(fitCones);
      }
      chart.Reset();
      chartOf[chart.GetSeed()] = i;
    }
    GrowCharts(charts, x, chartOf, o);

    const double changed1 = ChangedShare(chartOf, previous1);
    const double changed2 = ChangedShare(chartOf, previous2);
    ReportStatus(island, round, changed1, charts.size());
    if (changed1 <= kSettled || changed2 <= kSettled) break;
    // Shifts the history by one round; the swap reuses the older buffer for the copy that follows.
    previous2.swap(previous1);
    previous1 = chartOf;
    if (++round == kMaxRounds) break;
  }

  for (std::uint32_t i = 0; i < charts.size();) {
    if (charts[i].Polys.size() < o) {
      // Later charts move down by one, so i stays where it is to look at the chart that slid into
      // its place.
      RemoveChart(charts, chartOf, i);
    } else {
      ++i;
    }
  }

  // Leftover groups large enough (by count or by area) become charts; a group
  // too loose to hold together is tried again from a smaller start.
  const std::vector<std::vector<std::uint32_t>> groups =
      FindUnassignedGroups(chartOf, static_cast<std::uint32_t>(charts.size()));
  const double islandArea = areaRatio > 0.0 ? island.GetDoubleByPath("Area3D") : 0.0;
  const auto qualifies = [&](std::size_t count, double area) {
    return (o > 0 && count >= o) || (areaRatio > 0.0 && area > islandArea * areaRatio);
  };
  bool newChart = false;
  std::size_t unassigned = 0;
  for (const std::vector<std::uint32_t>& group : groups) {
    unassigned += group.size();
    for (std::uint32_t m = 1;; m *= 2) {
      // With o = 10 and no area limit, a group of 45 is tried with starts of 45, 22 and 11
      // polygons; the next, 5, is too small and ends the attempts.
      const std::size_t count = group.size() / m;
      if (count == 0 || !qualifies(count, GroupArea(group) / m)) break;
      CChart chart(*this, group[0]);
      // Takes the first count polygons in depth-first order. Each of them was reached from an
      // earlier one, so the shortened start is still connected.
      for (std::size_t i = 1; i < count; ++i) chart.AddPoly(group[i]);
      chart.Proxy = FitProxy(chart.Polys, !fitCones);
      chart.Reseed();
      const std::uint32_t label = static_cast<std::uint32_t>(charts.size());
      GrowNewChart(chart, x, chartOf, label, o);
      // Judged again after growing, because the regrown chart may hold far fewer polygons than the
      // start its proxy was fitted to.
      if (qualifies(chart.Polys.size(), chart.Area)) {
        charts.push_back(std::move(chart));
        newChart = true;
        break;
      }
      // Gives the polygons back before the next attempt, which could not claim them otherwise.
      for (std::uint32_t p : chart.Polys) chartOf[p] = kNoChart;
      // Tested after the attempt, so m = 256 is still tried: at most nine attempts per group.
      if (m > 128) break;
    }
  }
  if (polyCount > 0) {
    // Counts the leftovers as they were before new charts took some of them, and stays within 0.9
    // to leave the rest of the bar to the steps after the iterations.
    progress.SetValue((1.0 - static_cast<double>(unassigned) / static_cast<double>(polyCount)) *
                      0.9);
  }
  return chartCount != -1 || newChart;
}

// ---- Driver ----------------------------------------------------------------------------

std::vector<std::uint32_t> CQuasiDevelopable::Mosaic(CSubMesh& island, CProgress& progress,
                                                     double x, std::int32_t minPolys,
                                                     double areaRatio, bool fitCones,
                                                     std::int32_t chartCount, bool straighten,
                                                     std::int32_t iterations,
                                                     const std::string& /*protectMapName*/) {
  // Set before the early returns, so that the getters do not report an earlier run.
  m_iterationsRun = 0;
  m_chartsNB = 1;
  if (chartCount == 1) return {};
  Precompute(island);
  const std::uint32_t polyCount = static_cast<std::uint32_t>(PolyNormals.size());
  if (polyCount == 0) return {};
  Labels chartOf(polyCount, kNoChart);
  std::vector<CChart> charts;
  if (chartCount < 1) {
    // One chart at polygon 0 is enough to begin with; further ones arise from the polygons it
    // refuses.
    charts.emplace_back(*this, 0);
  } else {
    const auto samples = NGeomTools::SampleFarthestPoints(PolyCentroids, chartCount);
    // The map's own order depends on the standard library; the index order
    // keeps the charts' numbering the same everywhere.
    std::vector<std::uint32_t> seeds;
    for (const auto& sample : samples) seeds.push_back(static_cast<std::uint32_t>(sample.first));
    std::sort(seeds.begin(), seeds.end());
    for (std::uint32_t seed : seeds) charts.emplace_back(*this, seed);
  }
  // A minPolys of -1 becomes the largest unsigned value in the cast, so the minimum yields the
  // polygon count.
  std::uint32_t o = std::min(static_cast<std::uint32_t>(minPolys), polyCount);

  CTessora* lib = CAutoTools::FindLibrary(island);
  for (std::int32_t t = 0; t < iterations; ++t) {
    ++m_iterationsRun;
    if (!Iterate(island, progress, chartOf, charts, x, o, chartCount, areaRatio, fitCones)) break;
    if (lib != nullptr) {
      lib->GetState().Step = t;
      // The request stays for the caller: the whole task is to stop.
      if (lib->IsCancelled()) break;
    }
    if (chartCount != -1) {
      // One iteration can add several charts, so the final count may pass chartCount.
      if (charts.size() >= static_cast<std::uint32_t>(chartCount)) break;
      // A stricter threshold leaves more polygons over to start charts. From x = 0.2, the seventh
      // reduction gives about 0.096, and from then on the smallest chart size is halved as well,
      // down to 1.
      x *= 0.9;
      if (x < 0.1 && o >= 2) o /= 2;
      if (o == 0) o = 1;
    }
  }
  progress.SetValue(0.9);

  // Only in this mode is x still the caller's threshold, as the loop above lowers it just when a
  // count is given. Merging comes before the leftovers are handed out, so those join the merged
  // charts.
  if (chartCount == -1) MergeCharts(charts, chartOf, x, fitCones, kNoChart);
  for (const std::vector<std::uint32_t>& group :
       FindUnassignedGroups(chartOf, static_cast<std::uint32_t>(charts.size()))) {
    AssignUnassigned(group, charts, chartOf);
  }
  if (straighten) {
    // Straightening can remove or merge charts. The list and the labels are saved and restored
    // together, since either alone would leave labels pointing at the wrong charts.
    const std::vector<CChart> savedCharts = charts;
    const Labels savedChartOf = chartOf;
    Straighten(chartOf, island, charts, o);
    if (chartCount != -1 && charts.size() < static_cast<std::uint32_t>(chartCount)) {
      charts = savedCharts;
      chartOf = savedChartOf;
    }
  }

  m_chartsNB = charts.size();
  std::vector<std::uint32_t> cut;
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = island.GetEdge(e);
    // An edge with fewer than two triangles has nothing on its other side to be separated from.
    if (edge.GetTrisNB() < 2) continue;
    const std::uint32_t a = PolySubIDOfTri(island, edge, 0);
    const std::uint32_t b = PolySubIDOfTri(island, edge, 1);
    // An edge on a patch's border is not a chart border.
    if (a == kNoChart || b == kNoChart) continue;
    if (chartOf[a] != chartOf[b]) cut.push_back(e);
  }
  progress.SetValue(1.0);
  return cut;
}

}  // namespace NTZR
