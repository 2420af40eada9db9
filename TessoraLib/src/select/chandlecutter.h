#pragma once

#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

#include "value/cref.h"

// The handle cutter of the automatic seams: edges to cut in one island so that
// no loop of polygons runs around a tunnel of the surface.
//
// A front is grown over the island's polygons from one seed polygon, always
// taking the cheapest polygon next to it (the summed length of its sides not
// yet on the front). Where the front runs into itself (a corner of the new
// polygon ends up with a number of front edges other than 0 or 2), it is
// split into its separate pieces at the vertices where three or more front
// edges meet, and each piece of more than two edges grows on its own. The
// longest active front grows each time, up to the length of the next longest.
// A front that finds no polygon left is finished; the edges on the finished
// fronts, less the island's frontier edges, are where fronts met: the cut.
//
// Edges are held by global id inside the fronts and become island sub-ids only
// in the result. Nothing is cut here.
//
// Parameters (optional ints of the table given to Run): "__IteDisp" sends the
// debug display every that many iterations (a value of 0 or less is ignored);
// "__IteMax" stops after that many iterations plus one (its value read as
// unsigned). Without them there is no display and no limit.
//
// Threads: the worker, one cutter per call. Throws CEx "seen != EdgeIDs.size()"
// when a split loses an edge (a broken invariant); bad-type errors of the
// value tree pass through.
namespace NTZR {

class CMultiMeshUV;
class CSubMesh;
class CVal;

namespace CAutoTools {

class CHandleCutter {
 public:
  class CFront {
   public:
    explicit CFront(CHandleCutter& cutter) : Cutter(&cutter) {}

    // Takes polygon (global id): marks it visited, puts its sides that are
    // not on the front yet on it, takes entryEdge off (none: kNoEdge), then
    // prunes sides of the polygon left dangling (an end with one front edge)
    // until none is.
    void AddPoly(std::uint32_t polygon, std::uint32_t entryEdge);
    // Puts edge on the front with its length and candidates.
    void AddFrontEdge(std::uint32_t edge);
    // Takes edge off the front (its length with it); nothing when absent.
    void RemoveFrontEdge(std::uint32_t edge);
    // Files edge under the cost of each unvisited polygon across it; a taken
    // key becomes (key + 2^-126) x 1.0001 until it is free.
    void AddCandidates(std::uint32_t edge);
    // The summed length of polygon's sides not on the front.
    double CandidateCost(std::uint32_t polygon) const;
    // How many edges of vertex (global id) are on the front.
    std::uint32_t CountFrontEdgesAt(std::uint32_t vertex) const;
    // Some corner of polygon has a number of front edges other than 0 or 2.
    bool IsTopologyEvent(std::uint32_t polygon) const;
    // Takes the cheapest candidates until a topology event (true), the length
    // passes bound or no candidate is left (false). Active tells whether any
    // candidate was taken.
    bool Grow(double bound);
    // The front's connected pieces, apart at vertices with three or more front
    // edges, as new fronts in out (emptied first).
    void Split(std::vector<CFront>& out) const;

    double Length = 0.0;
    std::unordered_set<std::uint32_t> EdgeIDs;
    // Cost -> front edge across which an untaken polygon lies.
    std::map<double, std::uint32_t> Candidates;
    CHandleCutter* Cutter;
    bool Active = true;
  };

  static constexpr std::uint32_t kNoEdge = 0xFFFFFFFFu;

  // The edge sub-ids of island to cut, in the order the finished fronts list
  // them, each once. Empty for an island without polygons.
  std::vector<std::uint32_t> Run(CSubMesh& island, const CVal& params);

  // Fills the edge lengths and plants the seed front on polygon n / 2; false
  // for an island without polygons.
  bool Init(CSubMesh& island);
  // The index in Fronts of the active front of greatest positive length (the
  // first on ties), or -1 as all bits set when there is none.
  std::uint32_t FindLongestFront() const;
  // Colours the fronts' edges and the visited polygons on DebugMesh and sends
  // it as live data "MeshDebug" through the library above the island.
  void ShowDebug();

  // Whether polygon (global id) was taken by a front; one outside the island
  // counts as taken, so no front leaves the island.
  bool IsVisited(std::uint32_t polygon) const;
  // The 3D length of edge (global id).
  double GetEdgeLength(std::uint32_t edge) const;

  std::vector<CFront> Fronts;
  std::vector<CFront> DoneFronts;
  std::vector<bool> VisitedPolys;
  CSubMesh* Island = nullptr;
  std::vector<double> EdgeLengths;
  CRef DebugMesh;

 private:
  // Grows the longest front once and files the outcome; false when no front
  // is left to grow.
  bool Iterate();
  // Swaps the last front into index's place.
  void RemoveFront(std::uint32_t index);
  std::vector<std::uint32_t> CollectResult() const;
};

}  // namespace CAutoTools
}  // namespace NTZR
