/*
 * Small queries without state of their own that the seam algorithms share: a vote over labels, the
 * climb from an island to its library, and two measures of an island. The cancel check repeats the
 * climb at every call.
 */
#include "select/autoseamutilities.h"

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"

namespace NTZR::CAutoTools {

// The whole element list is scanned once per candidate. With labels 5, 7, 7, candidates 5 and 7
// and elements 0, 1, 2, label 5 counts 1, then label 7 counts 2 and wins.
std::uint32_t MostFrequentLabel(const std::vector<std::uint32_t>& labels,
                                const std::vector<std::uint32_t>& candidates,
                                const std::vector<std::uint32_t>& elements) {
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::uint32_t best = kNone;
  std::size_t bestCount = 0;
  for (const std::uint32_t candidate : candidates) {
    std::size_t count = 0;
    for (const std::uint32_t x : elements) {
      if (x < labels.size() && labels[x] == candidate) ++count;
    }
    // Strictly more: the first candidate wins a tie.
    if (count > bestCount) {
      best = candidate;
      bestCount = count;
    }
  }
  return best;
}

CTessora* FindLibrary(const CSubMesh& island) {
  // A node of another type casts to null, and the climb goes on.
  for (CVal* node = island.GetMultiMesh().GetParent(); node != nullptr; node = node->GetParent()) {
    if (auto* lib = dynamic_cast<CTessora*>(node)) return lib;
  }
  return nullptr;
}

bool IsCancelled(const CSubMesh& island) {
  CTessora* lib = FindLibrary(island);
  return lib != nullptr && lib->IsCancelled();
}

double PathLength3D(const CSubMesh& island, const std::vector<std::uint32_t>& path) {
  double length = 0.0;
  for (const std::uint32_t e : path) length += island.GetEdge(e).GetLength3D();
  return length;
}

bool HasSeveralBoundaryLoops(const CSubMesh& island) {
  return island.GetOpeningEdgeSubIDs().size() >= 2;
}

}  // namespace NTZR::CAutoTools
