#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// The guarantee behind the automatic seams: every island they hand over can
// be flattened, i.e. is a topological disk in the sense the unfold needs:
// genus 0 with at least one frontier loop (several loops are fine, the
// unfold fills holes). The geometric cutters before it may miss a handle or
// leave a closed piece; this finds what is left and says where to cut.
//
// The surface is taken at polygon level: polygon sides are its edges (a
// diagonal is never a seam), hole-filling polygons are holes.
//
// Threads: the worker, one island per call; reads the island only.
namespace NTZR {

class CSubMesh;

namespace CAutoTools {

struct SIslandTopology {
  std::int32_t Vertices = 0;  // touched by a side
  std::int32_t Sides = 0;
  std::int32_t Polygons = 0;  // hole fillers left out
  std::int32_t Loops = 0;     // frontier loops, holes included
  // Frontier sides of the loop with the most of them.
  std::int32_t MostLoopSides = 0;
  // Sides with more than two polygons: no surface, no genus.
  std::int32_t NonManifoldSides = 0;
  // 3D length of the frontier sides and 3D area of the polygons (hole
  // fillers left out).
  double FrontierLength = 0.0;
  double Area = 0.0;

  std::int32_t Euler() const { return Vertices - Sides + Polygons; }
  // From Euler = 2 - 2 genus - loops.
  std::int32_t Genus() const { return (2 - Euler() - Loops) / 2; }
  bool IsManifold() const { return NonManifoldSides == 0; }
  // A disk as the unfold needs it; a non-manifold island counts as one, as
  // no cut can be chosen on it from its genus.
  bool IsDisk() const { return !IsManifold() || (Genus() <= 0 && Loops >= 1); }
  // A disk whose frontier is short beside its size (below half the square
  // root of its area: a sphere with a small slit) flattens no better than a
  // closed piece; such an island is opened further. So is one whose every
  // loop has fewer than three sides (a closed piece slit along one side):
  // two straight sides between the same two points enclose no area, so any
  // layout of it folds or collapses, however long the slit.
  bool HasSmallOpening() const {
    return IsManifold() && Genus() <= 0 && Loops >= 1 &&
           (FrontierLength < 0.5 * std::sqrt(Area) || MostLoopSides < 3);
  }
  // What the disk cutter leaves alone.
  bool IsOpenDisk() const { return IsDisk() && !HasSmallOpening(); }
};

// The topology of island (one connected island). Loops are counted as
// connected sets of frontier sides, so loops touching at a vertex count once.
SIslandTopology MeasureTopology(const CSubMesh& island);

// Edge sub-ids of island to cut so that it becomes a disk, none of them a
// diagonal or on a frontier; empty when island already is one (IsOpenDisk),
// and for a non-manifold island.
//
// Closed and of genus 0: the shortest path between two vertices far apart
// (the second of two farthest-vertex searches), which opens it. With a small
// opening: the shortest path from the longest frontier loop to the vertex
// farthest from it, which lengthens that opening. Closed or with a small
// opening, branches follow from what is open to each vertex still farther
// than a quarter of the square root of the area (limbs, ears: a tube left
// closed shrinks exponentially along itself in any layout), after every
// other frontier loop is joined to the open outline by its cheapest path.
// Of genus g > 0: the cut graph of the tree-cotree decomposition (Eppstein,
// "Dynamic generators of topologically embedded graphs", SODA 2003) over a
// shortest path tree, with the cotree of greatest loop lengths as in the
// greedy system of loops of Erickson and Whittlesey ("Greedy optimal
// homotopy and homology generators", SODA 2005): the 2g leftover edges, each
// with the tree paths from its ends to the root. Holes act as faces, so the
// cut never joins holes; the cut is connected, so it leaves one frontier
// loop of its own, and the island becomes a disk with its holes. Cutting
// only some of the loops would leave tubes, which flatten badly.
//
// Sides are measured by 3D length; where island holds the doubles
// protectMapName (one per vertex sub-id; an empty name for none), a side
// costs 1 + 100 x the mean of its ends' values times its length, so the cut
// keeps off protected parts where it can.
std::vector<std::uint32_t> FindDiskCut(const CSubMesh& island, const std::string& protectMapName);

// Edge sub-ids of island to cut so that every frontier loop but the longest
// (the holes the unfold would fill) joins that one by its cheapest path,
// none of them on a frontier; empty for a closed or non-manifold island.
// Sides cost as for FindDiskCut.
std::vector<std::uint32_t> FindHoleJoiningCut(const CSubMesh& island,
                                              const std::string& protectMapName);

}  // namespace CAutoTools
}  // namespace NTZR
