#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "value/cvector3.h"
#include "value/cvector4.h"

namespace NTZR {

class CProgress;
class CSubMesh;

// Cuts one island (or patch) into charts that are each close to developable,
// so that every chart flattens with little distortion (after Julius, Kraevoy
// and Sheffer, "D-Charts: Quasi-Developable Mesh Segmentation", 2005).
//
// Every chart has a proxy (ax, ay, az, w): an axis and a cosine with
// n . axis = w for the normals n of a developable chart (w = 1 and the mean
// normal for a plane, a cone or cylinder otherwise). The error of polygon p
// under chart C is err(C, p) = (n_p . axis - w)^2 / 4. Charts grow from their
// seeds best first under
//   cost(C, p) = BorderRatio(C, p)^0.7 * err(C, p) * pi d^2 / Area(C),
// d the distance between the centroids of C's seed and p; proxies and seeds
// are refitted and the charts regrown until the assignment settles (Lloyd
// iterations), polygons no chart wants start new charts, and the charts are
// merged, the leftovers handed out and the borders straightened. Mosaic
// returns the island edges between two charts; it cuts nothing.
//
// All indices are island sub-ids. chartOf holds one label per polygon: the
// index of its chart, or kNoChart. A cost or error that is infinite or not a
// number (zero-length shared edges, a chart of zero area) ranks as +infinity,
// after every finite one.
//
// Threads: the worker, one object per call. Only the cone fits of FitProxy
// run OpenMP threads. The status text goes through the library object's lock.
// Cancellation: polled once per iteration; the iterations stop and the
// request is left standing for the caller, while the charts built so far are
// still merged, completed, straightened and returned as cuts.
class CQuasiDevelopable {
 public:
  static constexpr std::uint32_t kNoChart = 0xFFFFFFFFu;

  class CChart {
   public:
    CChart(const CQuasiDevelopable& owner, std::uint32_t seed);

    // Axis and cosine; zero for a new chart.
    CVector4 Proxy;
    // (cost, polygon), smallest cost on top; used when one chart grows alone.
    std::priority_queue<std::pair<double, std::uint32_t>,
                        std::vector<std::pair<double, std::uint32_t>>, std::greater<>>
        Queue;
    // The first entry is the seed.
    std::vector<std::uint32_t> Polys;
    double Area = 0.0;
    const CQuasiDevelopable* Owner = nullptr;

    std::uint32_t GetSeed() const { return Polys.front(); }
    // err(this, p).
    double Error(std::uint32_t p) const;
    void AddPoly(std::uint32_t p);
    // Keeps the seed alone.
    void Reset();
    // O / S: the lengths p shares with polygons outside this chart (O) and
    // inside it (S), the chart's label being chartOf of its seed.
    double BorderRatio(std::uint32_t p, const std::vector<std::uint32_t>& chartOf) const;
    double Cost(std::uint32_t p, const std::vector<std::uint32_t>& chartOf) const;
    // The best proxy fitted to the seed and one neighbour; a seed without
    // neighbours keeps the zero proxy.
    void InitProxyFromSeed(bool fitCones);
    // Of the (up to) ten polygons with the smallest error, the one nearest the
    // chart's mean centroid becomes the seed.
    void Reseed();
    // Empties the queue and pushes the seed's neighbours.
    void InitQueue(const std::vector<std::uint32_t>& chartOf);
  };

  // The edge sub-ids to cut, in sub-id order. x: the developability
  // threshold; minPolys (o): the smallest chart, -1 for the polygon count;
  // areaRatio: a leftover group larger than this share of the island's area
  // becomes a chart (off when not above 0); chartCount (h): the number of
  // charts wanted, -1 for as many as needed, 1 for no cut; iterations: the
  // largest number of mosaic iterations. protectMapName does not change the
  // result.
  std::vector<std::uint32_t> Mosaic(CSubMesh& island, CProgress& progress, double x,
                                    std::int32_t minPolys, double areaRatio, bool fitCones,
                                    std::int32_t chartCount, bool straighten,
                                    std::int32_t iterations, const std::string& protectMapName);

  // Fills the per-polygon and per-edge tables below from the island.
  void Precompute(const CSubMesh& island);

  // Planes only: the normalised sum of the normals, w = 1 (a zero sum gives
  // the axis (1, 0, 0)). Otherwise the normal cone of least residual from the
  // six axis starts, weighted by the polygon areas.
  CVector4 FitProxy(const std::vector<std::uint32_t>& polys, bool planesOnly) const;

  // Grows every chart (holding only its seed) together, best cost first. A
  // polygon joins when its chart has fewer than o polygons or x > err.
  void GrowCharts(std::vector<CChart>& charts, double x, std::vector<std::uint32_t>& chartOf,
                  std::uint32_t o) const;
  // Grows chart from its seed alone under label.
  void GrowNewChart(CChart& chart, double x, std::vector<std::uint32_t>& chartOf,
                    std::uint32_t label, std::uint32_t o) const;
  // One mosaic iteration: Lloyd rounds until the assignment settles, small
  // charts dropped, new charts from leftover groups. True when chartCount is
  // given, else whether a new chart was made.
  bool Iterate(CSubMesh& island, CProgress& progress, std::vector<std::uint32_t>& chartOf,
               std::vector<CChart>& charts, double x, std::uint32_t o, std::int32_t chartCount,
               double areaRatio, bool fitCones);
  // The connected groups of polygons without a chart, depth first from the
  // lowest polygon of each; mark stands for "visited" in a copy of chartOf.
  std::vector<std::vector<std::uint32_t>> FindUnassignedGroups(
      const std::vector<std::uint32_t>& chartOf, std::uint32_t mark) const;
  double GroupArea(const std::vector<std::uint32_t>& polys) const;

  // ---- Merging, leftovers and straightening (cquasidevelopable_charts.cpp) ----

  // Chart a goes; labels above it drop by one, its polygons get kNoChart.
  static void RemoveChart(std::vector<CChart>& charts, std::vector<std::uint32_t>& chartOf,
                          std::uint32_t a);
  // Moves the polygons of chart index into chart a (which keeps its proxy and
  // seed) and removes chart index. a == index throws CCodeEx "Bad call".
  static void MergeChart(std::vector<CChart>& charts, std::vector<std::uint32_t>& chartOf,
                         std::uint32_t a, std::uint32_t index);
  // The labels next to chart, other than its own, each once.
  std::vector<std::uint32_t> NeighbourCharts(const CChart& chart,
                                             const std::vector<std::uint32_t>& chartOf,
                                             std::uint32_t chartsNB) const;
  // Merges a chart (of at most largest polygons; kNoChart for any) into a
  // neighbour while one proxy refitted to their union keeps err <= x for
  // every polygon.
  void MergeCharts(std::vector<CChart>& charts, std::vector<std::uint32_t>& chartOf, double x,
                   bool fitCones, std::uint32_t largest) const;
  // Gives every polygon of group the neighbouring chart of least error,
  // retrying polygons without a neighbouring chart after the others; what is
  // left after a full round without progress becomes one new chart. Nothing
  // happens without charts.
  void AssignUnassigned(const std::vector<std::uint32_t>& group, std::vector<CChart>& charts,
                        std::vector<std::uint32_t>& chartOf) const;
  // The labels next to the listed polygons other than their own, each once.
  std::vector<std::uint32_t> NeighbourLabels(const std::vector<std::uint32_t>& polys,
                                             const std::vector<std::uint32_t>& chartOf,
                                             std::uint32_t chartsNB) const;
  // Moves p from chart from to chart to under label; sets changed.
  void MovePoly(std::uint32_t p, std::uint32_t label, CChart& from, CChart& to,
                std::vector<std::uint32_t>& chartOf, bool& changed) const;
  // Moves quads that stick out of or into a chart border; true when one moved.
  bool StraightenPass(const CSubMesh& island, std::vector<CChart>& charts,
                      std::vector<std::uint32_t>& chartOf) const;
  // Straightening passes until the assignment settles (at most 11), then
  // empty charts removed and charts of at most o polygons merged.
  void Straighten(std::vector<std::uint32_t>& chartOf, const CSubMesh& island,
                  std::vector<CChart>& charts, std::uint32_t o) const;

  // Per polygon: 3D normal, 3D area, neighbour entries (one per triangle of
  // each of its edges whose polygon is another one: a neighbour across two
  // edges occurs twice), centroid, edge sub-ids. Per edge: 3D length.
  std::vector<CVector3> PolyNormals;
  std::vector<double> PolyAreas;
  std::vector<std::vector<std::uint32_t>> PolyNeighbours;
  std::vector<CVector3> PolyCentroids;
  std::vector<std::vector<std::uint32_t>> PolyEdges;
  std::vector<double> EdgeLengths;
  // Per polygon and neighbour entry: the length of the edges the two share.
  std::vector<std::vector<double>> NeighbourSharedLengths;

  // The status text of a Lloyd round: "Mosaic_" round, the settled share
  // (1 - changedShare) in whole percent, and the number of charts:
  // "Mosaic_0 0% 3c".
  static std::string StatusText(std::int32_t round, double changedShare, std::size_t chartsNB);

  // The last mosaic's iteration count and final number of charts (for the
  // benchmark's report).
  std::int32_t GetIterationsRun() const { return m_iterationsRun; }
  std::size_t GetChartsNB() const { return m_chartsNB; }

 private:
  // The proxy error of p under proxy.
  double ProxyError(const CVector4& proxy, std::uint32_t p) const;
  // Fills NeighbourSharedLengths from PolyEdges, PolyNeighbours and
  // EdgeLengths.
  void PrecomputeSharedLengths();
  // Sets the status text "Mosaic_<round> <percent>% <charts>c" when the island
  // lives in a library object.
  void ReportStatus(CSubMesh& island, std::int32_t round, double changed,
                    std::size_t chartsNB) const;

  std::int32_t m_iterationsRun = 0;
  std::size_t m_chartsNB = 0;
};

}  // namespace NTZR
