/*
 * Turns the parameters of a select run into candidate element ids by reading the settings a source
 * needs and handing the work to the edge walks, the volume picking or the polygon-area growth. The
 * walk functions add their result at the end of the caller's list, duplicates included. Growth
 * takes that list as its input too, so the seeds must be in it before the call. CheckSourceParams
 * runs the same parameter readers ahead of time and drops their results.
 */
#include "select/selectionsources.h"

#include <string>
#include <unordered_set>

#include "mesh/cdataraytrace.h"
#include "select/ctaskselectwalks.h"
#include "select/nvolumepick.h"
#include "select/polyareagrowth.h"
#include "select/selectorsupport.h"
#include "value/cex.h"

namespace NTZR::NSelectionSources {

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
  // The set holds an edge once even if the walk meets it again, but its iteration order is
  // unspecified, so nothing may rely on the order of the ring's ids.
  candidates.insert(candidates.end(), ring.begin(), ring.end());
}

void AppendShortestPath(CMultiMeshUV& mesh, const CTaskSelectParams& params,
                        std::vector<std::uint32_t>& candidates) {
  const std::vector<std::uint32_t> path = CTaskSelectWalks::GetShortestPath(
      mesh, params, params.GetShortestPathEndID(), params.GetShortestPathStartID());
  candidates.insert(candidates.end(), path.begin(), path.end());
}

void AppendPicked(CMultiMeshUV& mesh, const CTaskSelectParams& params, PRIMTYPES kind,
                  std::vector<std::uint32_t>& candidates) {
  // Read first, so that a volume that cannot be read throws before the scene is prepared.
  const CPyramidalFrustum volume = NVolumePick::ReadPickingVolume(params);
  const bool xyz = params.IsEnabled("XYZSpace");
  const bool raycast = params.IsEnabled("Raycast");
  const bool crossing = params.IsEnabled("Crossing");
  // The scene is built here, once, before the parallel loops query it.
  const CDataRayTrace& scene = NVolumePick::PreparePickingScene(mesh, xyz, raycast);
  switch (kind) {
    case PRIMTYPE_VERTEX:
      NVolumePick::PickVerts(volume, scene, mesh, raycast, xyz, candidates);
      break;
    case PRIMTYPE_EDGE:
      NVolumePick::PickEdges(volume, scene, mesh, raycast, xyz, crossing, candidates);
      break;
    case PRIMTYPE_TRIANGLE:
      NVolumePick::PickTris(volume, scene, mesh, raycast, xyz, crossing, candidates);
      break;
    case PRIMTYPE_POLYGON:
      NVolumePick::PickPolys(volume, scene, mesh, raycast, xyz, crossing, candidates);
      break;
    case PRIMTYPE_ISLAND:
      // Like vertices, islands are picked without the crossing flag, so "Crossing" has no effect
      // on these two kinds.
      NVolumePick::PickIslands(volume, scene, mesh, raycast, xyz, candidates);
      break;
    default:
      break;
  }
}

void AppendPolyAreaGrowth(CMultiMeshUV& mesh, const CTaskSelectParams& params, PRIMTYPES kind,
                          std::vector<std::uint32_t>& candidates) {
  NPolyAreaGrowth::GrowPolyArea(mesh, NPolyAreaGrowth::ReadPolyAreaParams(params), kind,
                                candidates);
}

void CheckSourceParams(const CTaskSelectParams& params, PRIMTYPES kind, std::string_view source) {
  if (source == NSelectorSupport::kPickingSource) NVolumePick::ReadPickingVolume(params);
  // "PolyArea" is not a name in the source chains, so it is checked whatever source was chosen.
  if ((kind == PRIMTYPE_TRIANGLE || kind == PRIMTYPE_POLYGON) && params.IsEnabled("PolyArea")) {
    NPolyAreaGrowth::ReadPolyAreaParams(params);
  }
}

void RefuseUnavailableSource(std::string_view source) {
  // The view is copied into a string because + does not join a literal and a string_view.
  throw CEx("Select: the source \"" + std::string(source) +
            "\" is not available in this version; nothing was selected");
}

}  // namespace NTZR::NSelectionSources
