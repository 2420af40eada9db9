#pragma once

// The computed candidate sources of the selectors, each appending element
// ids of the document mesh to a candidate list: edge walks and shortest
// paths, volume picking and polygon-area growth.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/selectparams.h"
#include "mesh/cmultimeshuv.h"
#include "value/primtypes.h"

namespace NTZR::NSelectionSources {

// The edge loop through start (an edge id below the edge count).
void AppendEdgeLoop(CMultiMeshUV& mesh, const CTaskSelectParams& params, std::uint32_t start,
                    std::vector<std::uint32_t>& candidates);
// The arc of selected edges through start.
void AppendEdgeArc(CMultiMeshUV& mesh, const CTaskSelectParams& params, std::uint32_t start,
                   std::vector<std::uint32_t>& candidates);
// The edge ring across quads from start.
void AppendEdgeRing(CMultiMeshUV& mesh, std::uint32_t start,
                    std::vector<std::uint32_t>& candidates);
// The shortest path from "ShortestPath.EndID" to "ShortestPath.StartID"
// (vertex ids for a vertex run, edge ids for an edge run).
void AppendShortestPath(CMultiMeshUV& mesh, const CTaskSelectParams& params,
                        std::vector<std::uint32_t>& candidates);
// The elements of kind picked by the "PyramidalFrustum" volume.
void AppendPicked(CMultiMeshUV& mesh, const CTaskSelectParams& params, PRIMTYPES kind,
                  std::vector<std::uint32_t>& candidates);
// Grows the candidate triangles (kind Triangle) or polygons (Polygon) over
// similar smoothed normals ("PolyArea") and appends the grown region.
void AppendPolyAreaGrowth(CMultiMeshUV& mesh, const CTaskSelectParams& params, PRIMTYPES kind,
                          std::vector<std::uint32_t>& candidates);

// Checks, before anything changes, the parameters that the sources a run
// will reach read (the picking volume, "PolyArea"); throws CEx naming the
// parameter.
void CheckSourceParams(const CTaskSelectParams& params, PRIMTYPES kind, std::string_view source);

// Throws CEx for a source this build does not offer yet ("Auto").
[[noreturn]] void RefuseUnavailableSource(std::string_view source);

}  // namespace NTZR::NSelectionSources
