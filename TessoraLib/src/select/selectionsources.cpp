#include "select/selectionsources.h"

#include <string>

#include "value/cex.h"

namespace NTZR::NSelectionSources {

namespace {

[[noreturn]] void RefuseMissing(const char* what) {
  throw CEx(std::string("Select: ") + what + " is not available yet");
}

}  // namespace

void AppendEdgeLoop(CMultiMeshUV&, const CTaskSelectParams&, std::uint32_t,
                    std::vector<std::uint32_t>&) {
  RefuseMissing("\"Loop\"");
}

void AppendEdgeArc(CMultiMeshUV&, const CTaskSelectParams&, std::uint32_t,
                   std::vector<std::uint32_t>&) {
  RefuseMissing("\"Arc\"");
}

void AppendEdgeRing(CMultiMeshUV&, std::uint32_t, std::vector<std::uint32_t>&) {
  RefuseMissing("\"Parallel\"");
}

void AppendShortestPath(CMultiMeshUV&, const CTaskSelectParams&, std::vector<std::uint32_t>&) {
  RefuseMissing("\"ShortestPath\"");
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
