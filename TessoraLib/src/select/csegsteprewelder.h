#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "select/csegstep.h"

namespace NTZR {

class CMultiMeshUV;
class CProgress;
class CSubMesh;
class CVal;

// The last step of the seam pipeline: gives back cuts that turned out to be
// unnecessary. Two islands flat in W that share a cut are welded again when
// the one, laid rigidly against the other along that cut (a least-squares
// similarity of the cut's two ends), crosses neither the other's outline,
// shifted away from the seam by half "Auto.ReWeld.Threshold" mean outline
// segments, nor its own. Only cuts in the runner's set of cut edges (the
// pipeline's own) are welded; seams the mesh had before stay.
//
// All the work is done in Begin; Action returns nothing. Islands are visited
// from the fewest frontier edges up (ties in index order); each takes part in
// at most one weld per pass, with the neighbour whose matching seam chain is
// longest in UV (the first on ties; a chain of length 0 never). Islands with
// several frontier loops, not flat in W, or with more polygons than
// "Auto.ReWeld.PolyMax" (int, optional; negative is no limit) are left alone.
// The step repeats itself while passes weld something, at most limit + 1
// passes.
//
// Parameters: "Auto.ReWeld.Threshold" (double, finite and above 0: the
// seam-chain tolerance in mean outline segments; CheckParams), and
// "Auto.ReWeld.PolyMax".
//
// Threads: runs on the library worker.
class CSegStepReWelder : public CSegStep {
 public:
  // limit: the largest run count at which the step still repeats itself.
  explicit CSegStepReWelder(int limit);
  ~CSegStepReWelder() override;

  // Throws CVal's path error when "Auto.ReWeld.Threshold" is missing, its
  // bad-type error when it or "Auto.ReWeld.PolyMax" has the wrong type, and
  // CEx when the threshold is not finite or not above 0. The select task
  // calls it before it changes anything; Begin calls it too.
  static void CheckParams(const CVal& params);

  // One pass of welding: publishes the run count as the library's step,
  // welds the chosen chains and renumbers cutEdges after the weld (welded
  // edges leave it). A pass that welds nothing ends the repetition.
  void Begin(CMultiMeshUV& mesh, CVal& params,
             std::unordered_set<std::uint32_t>& cutEdges) override;
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& progress, CVal& params) override;
  // current while the run count does not exceed the limit, else current + 1.
  int NextStep(int current) override;

  // Lays island against other along the cut between edge (of island) and
  // twin (of other), then answers whether island's frontier loop stays clear
  // of other's outline moved by margin mean outline segments along twin's
  // left normal. island keeps the new UVs either way. False when other has
  // no outline of three points.
  static bool CanWeld(CMultiMeshUV& mesh, CSubMesh& other, CSubMesh& island, std::uint32_t twin,
                      std::uint32_t edge, double margin);
  // The edge ids (island's, then its twin's, pair by pair) of the seam chain
  // through edge along which island, as laid by CanWeld, meets other within
  // factor mean outline segments of other: walked forward, then backward,
  // both from edge, so the seed pair is listed twice.
  static std::vector<std::uint32_t> CollectWeldChain(const CMultiMeshUV& mesh,
                                                     const CSubMesh& other, const CSubMesh& island,
                                                     std::uint32_t edge, double factor);

  int GetLimit() const { return m_limit; }

 private:
  int m_limit = 0;
};

}  // namespace NTZR
