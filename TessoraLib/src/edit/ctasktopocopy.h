#pragma once

#include <cstdint>
#include <vector>

#include "engine/ctask.h"
#include "value/cref.h"

namespace NTZR {

class CMultiMeshUV;
class CSubMesh;
class CTaskTopoCopyParams;
class CTessora;

// The counting edges around each vertex of one island: for vertex sub-id v,
// the sub-ids of its neighbours across its edges in ring order, leaving out
// the diagonals inside polygons (edge flag 0x40). What the signature walks.
struct STopoRings {
  // Neighbours of all vertices, vertex after vertex; vertex v's are
  // Neighbours[Start[v] .. Start[v + 1]).
  std::vector<std::uint32_t> Neighbours;
  std::vector<std::uint32_t> Start;
  // Per vertex sub-id: not interior (vertex flag 8 clear), on a border.
  std::vector<bool> Border;
  std::vector<std::uint32_t> GlobalIDs;

  void Build(const CSubMesh& island);
  std::uint32_t GetVertsNB() const { return static_cast<std::uint32_t>(GlobalIDs.size()); }
  std::uint32_t GetDegree(std::uint32_t v) const { return Start[v + 1] - Start[v]; }
  std::uint32_t GetNeighbour(std::uint32_t v, std::uint32_t i) const {
    return Neighbours[Start[v] + i];
  }
};

// The topology signature of an island: a depth-first walk over its counting
// edges from a fixed start vertex (its first border vertex in sub-id order,
// or sub-id 0 on a closed island), each visited vertex recording the
// rotational offsets, around it, of the neighbours it discovered, measured
// from the edge it was reached by. Replaying those offsets on another island
// from a start of its own reproduces the walk when the two have the same
// topology, and lists the other island's vertices in the same order.
//
// Threads: plain data; the worker only.
struct STopoSignature {
  struct SVisit {
    std::uint32_t Vertex = 0;  // global vertex id
    std::int64_t Parent = -1;  // global id of the vertex it was reached from
    std::vector<int> Offsets;  // of the neighbours it discovered, in order
  };

  std::int64_t Island = -1;
  std::vector<SVisit> Visits;

  // Fills the signature of island.
  void Build(const CSubMesh& island);
  // The same from its rings (built from island).
  void Build(const CSubMesh& island, const STopoRings& rings);

  // True when candidate has this signature's topology: the walk replays from
  // one of its starts (border vertices, or on a closed island every vertex in
  // every rotation; sub-id order, then rotation, first success taken) and
  // maps every counting edge onto one of candidate's, vertex degrees equal.
  // The replayed walk alone would accept an island with as many vertices but
  // other connectivity, whose copied UVs would fold. out then lists
  // candidate's vertices in this signature's visiting order.
  bool Matches(const CSubMesh& candidate, STopoSignature& out) const;
  bool Matches(const CSubMesh& candidate, const STopoRings& candidateRings,
               STopoSignature& out) const;

  // Every vertex of the matched island takes the UVW of this signature's
  // vertex at the same visit.
  void CopyUVs(CMultiMeshUV& mesh, const STopoSignature& matched) const;
  // Every selected counting edge of this island selects the edge of the
  // matched island between the images of its ends, when there is one. No
  // selection bit is cleared.
  void CopyEdgeSelection(CMultiMeshUV& mesh, const STopoSignature& matched) const;

 private:
  // Per visit: the sub-id of its vertex (the walk works on sub-ids).
  std::vector<std::uint32_t> m_subIDs;
  // Per visit: the degree of its vertex over counting edges.
  std::vector<std::uint32_t> m_degrees;
  // Per vertex sub-id: its visit.
  std::vector<std::uint32_t> m_visitOf;
  // The signature's own rings (for the edge check of a match).
  STopoRings m_rings;
  bool m_open = false;
};

// The library task "TopoCopy": finds the visible islands whose topology
// matches a source island (and, with "AreaThreshold" t, whose 3D size is
// close: 2 |l - u| <= (l + u) t for the square roots l, u of their areas),
// then by Mode:
//   "CopyCoordinates"      they take the source's UVs (sources: the visible
//                          selected islands, or all visible ones)
//   "EdgeSelection"        they take the source's edge selection (sources:
//                          the visible islands with a selected edge)
//   "SelectSimilarIsland"  they become selected (sources as for copying)
// The result's "Similars" holds the classes of similar islands over the
// whole mesh: "Group0", "Group1", ... each an int array of island indices.
//
// Undo: UVs (flags 2) for copying, element flags (flags 4) otherwise, limited
// to the kind the mode changes (islands 0x800, edges 0x200). With
// no source nothing is done and nothing captured: undoing that run does
// nothing either.
//
// Islands are first bucketed by invariants that a match preserves (vertex,
// edge, triangle and border-vertex counts and the degree histogram), so the
// walk is only replayed on islands that could match; the size test comes
// next, then the walk.
//
// Threads: built on the posting thread, run on the worker; polls the
// library's cancel state after each match and each source (a cancel keeps
// the copies made, and reports every island alone).
class CTaskTopoCopy : public CTask {
 public:
  enum MODES : int { MODE_COPY_COORDINATES = 0, MODE_EDGE_SELECTION = 1, MODE_SELECT_SIMILAR = 2 };

  // "Params" from given. Throws the path error for a missing "Mode", CEx
  // "Unknown TopoCopy Mode" for another text, CEx "TopoCopy: AreaThreshold
  // must be a number not below 0: <t>" for a negative or non-finite one.
  explicit CTaskTopoCopy(CRef given);
  CTaskTopoCopy(const CTaskTopoCopy& other);
  ~CTaskTopoCopy() override;

  CVal* Clone() const override;
  void Do(CTessora& lib) override;

  int GetMode() const { return m_mode; }

 private:
  const CTaskTopoCopyParams& GetParams() const;

  int m_mode = MODE_COPY_COORDINATES;
};

}  // namespace NTZR
