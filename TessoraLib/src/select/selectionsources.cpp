#include "select/selectionsources.h"

#include <string>
#include <unordered_set>

#include "select/ctaskselectwalks.h"
#include "value/cex.h"

namespace NTZR::NSelectionSources {

namespace {

[[noreturn]] void RefuseMissing(const char* what) {
  throw CEx(std::string("Select: ") + what + " is not available yet");
}

}  // namespace

void AppendEdgeLoop(CMultiMeshUV& mesh, const CTaskSelectParams& params, std::uint32_t start,
                    std::vector<std::uint32_t>& candidates) {
  const std::vector<std::uint32_t> loop = CTaskSelectWalks::GetEdgeLoop(mesh, params, start);
  candidates.insert(candidates.end(), loop.begin(), loop.end());
}

void AppendEdgeArc(CMultiMeshUV& mesh, const CTaskSelectParams& params, std::uint32_t start,
                   std::vector<std::uint32_t>& candidates) {
  // The arc always follows the selected edges.
  const std::vector<std::uint32_t> arc = CTaskSelectWalks::GetEdgeArc(mesh, params, start, 0x2);
  candidates.insert(candidates.end(), arc.begin(), arc.end());
}

void AppendEdgeRing(CMultiMeshUV& mesh, std::uint32_t start,
                    std::vector<std::uint32_t>& candidates) {
  std::unordered_set<std::uint32_t> ring;
  CTaskSelectWalks::GetEdgeRing(mesh, start, ring);
  candidates.insert(candidates.end(), ring.begin(), ring.end());
}

void AppendShortestPath(CMultiMeshUV& mesh, const CTaskSelectParams& params,
                        std::vector<std::uint32_t>& candidates) {
  const std::vector<std::uint32_t> path = CTaskSelectWalks::GetShortestPath(
      mesh, params, params.GetShortestPathEndID(), params.GetShortestPathStartID());
  candidates.insert(candidates.end(), path.begin(), path.end());
}

void AppendPicked(CMultiMeshUV&, const CTaskSelectParams&, PRIMTYPES, std::vector<std::uint32_t>&) {
  RefuseMissing("\"PyramidalFrustum\" picking");
}

void AppendPolyAreaGrowth(CMultiMeshUV&, const CTaskSelectParams&, PRIMTYPES,
                          std::vector<std::uint32_t>&) {
  RefuseMissing("\"PolyArea\"");
}

void CheckSourceParams(const CTaskSelectParams&, PRIMTYPES, std::string_view) {}

void RefuseUnavailableSource(std::string_view source) {
  throw CEx("Select: the source \"" + std::string(source) +
            "\" is not available in this version; nothing was selected");
}

}  // namespace NTZR::NSelectionSources
