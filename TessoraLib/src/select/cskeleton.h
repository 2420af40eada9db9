#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "mesh/cmeshuv.h"

namespace NTZR {

// The automatic-seam algorithms and their per-call objects. A namespace, not
// a class, so that each algorithm keeps its own header.
namespace CAutoTools {

// A curve skeleton of one island, kept to cut the island into segments by
// skeleton level. Mesh holds the skeleton: its vertex ids are the island's
// vertex sub-ids, vertices removed by the extraction keep their place with id
// -1; the live vertices are the nodes, the edges between them the branches. A
// node's degree is its number of edges: an end node has 1, a junction more
// than 2. NodeBorders holds, per live node in ascending id order, the island
// edge sub-ids on the border of that node's segment.
//
// Orientation: a pointer set per skeleton vertex; node a points to node b when
// b is in a's set. Orient points every node towards the centre of the
// skeleton, the root points nowhere.
//
// Selection types of the cuts:
//   0  nodes of level below L; the border of their union (edges listed by
//      only one selected segment)
//   1  nodes of level below L; every border edge of their segments
//   2  nodes of level L or above; every border edge of their segments
//   any other type behaves as 1.
//
// Threads: runs on the library worker; every member reads Mesh only.
class CSkeleton {
 public:
  using PointerSets = std::vector<std::unordered_set<std::uint32_t>>;

  CMeshUV Mesh;
  std::vector<std::vector<std::uint32_t>> NodeBorders;

  // Orients the skeleton from its end nodes inwards: leaves are peeled
  // first, chains pass the orientation on, and a junction is oriented once
  // all its branches but one are (it is looked at again at most 49 times while
  // two or more branches are open). pointers receives one set per vertex.
  void Orient(PointerSets& pointers) const;

  // The one node with an empty pointer set; when there are none or several,
  // the node with the most edges (the lowest id among equals); -1 when no
  // node has an edge.
  std::uint32_t FindRoot(const PointerSets& pointers) const;

  // Levels counted from the end nodes (level 0) along the pointers, a node
  // keeping the level of its first discovery. Returns, in the order they are
  // taken, the nodes below L (below) or at L and above (not below).
  std::vector<std::uint32_t> LevelsFromEnds(const PointerSets& pointers, int level,
                                            bool below) const;

  // The same walk from a single start, root at level 0, along the branches
  // in both directions. A root that is no node (-1 from FindRoot) selects
  // nothing.
  std::vector<std::uint32_t> LevelsFromRoot(std::uint32_t root, int level, bool below) const;

  // The border edges of the given nodes' segments: an edge listed by two
  // selected segments lies between them and is kept only with keepInner. A
  // node given twice counts once; ids that are no node are ignored. Ascending
  // edge sub-ids.
  std::vector<std::uint32_t> CollectBorders(const std::vector<std::uint32_t>& nodes,
                                            bool keepInner) const;

  // The border edges of the nodes selected by level L and type (see above),
  // levels counted from the end nodes or from the root.
  std::vector<std::uint32_t> CutByLevelFromEnds(int level, int type) const;
  std::vector<std::uint32_t> CutByLevelFromRoot(int level, int type) const;

 private:
  bool IsNode(std::uint32_t v) const;
  std::uint32_t Degree(std::uint32_t v) const;
  std::uint32_t OtherEnd(std::uint32_t v, std::uint32_t edge) const;
};

}  // namespace CAutoTools
}  // namespace NTZR
