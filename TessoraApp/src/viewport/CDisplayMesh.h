#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/cdatarepport.h"
#include "viewport/CDisplaySubMesh.h"
#include "viewport/ColorMaps.h"

namespace NTZR {
class CMultiMeshUV;
class CSubMesh;
}  // namespace NTZR

// The document mesh as the viewports draw it: one CDisplaySubMesh per
// island (index = island index), kept up to date from the worker's change
// reports, and the colour-map settings of the last update, so that only a
// change of them recolours the islands the report does not name.
//
// GUI thread only; updates read the document while the worker waits for
// the GUI. The islands of one update are rebuilt in parallel (OpenMP), each
// rebuild writing only its own sub-mesh; what they would compute on first
// read is computed on the GUI thread before.
class CDisplayMesh {
 public:
  // Draws the primitive set of the slot of every sub-mesh whose properties
  // hold every bit of propertyMask, in index order, with the colour row
  // (none, so the current GL colour applies, for -1 or an empty row).
  void DisplayPrimSet(int slot, unsigned displayModes, int colourRow,
                      std::uint32_t propertyMask) const;

  // Throw CAppException for an index at or past the count.
  const CDisplaySubMesh& GetSubMesh(std::uint32_t index) const;
  CDisplaySubMesh& GetSubMesh(std::uint32_t index);
  bool HasSubMeshProperty(std::uint32_t index, std::uint32_t mask) const;

  // The island count at the last rebuild.
  std::uint32_t GetSubMeshCount() const { return static_cast<std::uint32_t>(m_subMeshes.size()); }
  // At least one sub-mesh was never unfolded: it is not flat in W
  // (PROPERTY_NOT_FLAT), as the last property update found.
  bool HasSubMeshWithoutUVs() const;
  // Triangles of every sub-mesh, hole fillers left out: what the viewports
  // draw, for their anti-aliasing choice.
  std::size_t GetTriangleCount() const;

  // Rebuilds from the document mesh and a change report: the sub-mesh list
  // is recreated when the report's task flags have bit 1 (or when it names
  // an island past the list); then only the reported islands are rebuilt
  // with their records, unless a colour-map setting changed since the last
  // update, which rebuilds every island wholly. A colour-map id outside
  // 0..7 throws NTZR::CEx before any island is touched, leaving the cached
  // settings as they were.
  void UpdateColorMap(const NTZR::CMultiMeshUV& mesh, const NTZR::CDataRepport& report);

  const SColorMapParams& GetCachedParams() const { return m_cachedParams; }

 private:
  // One island to rebuild with its change record.
  struct SIslandRebuild {
    std::uint32_t index;
    const NTZR::CSubMesh* island;
    const NTZR::CDataRepport::SIslandChange* change;
  };

  void RecreateSubMeshes(const NTZR::CMultiMeshUV& mesh);
  void RebuildAll(const NTZR::CMultiMeshUV& mesh, const SColorMapContext& context);
  // The first failure, in list order, is rethrown once every rebuild ended.
  void RebuildIslands(const NTZR::CMultiMeshUV& mesh, const std::vector<SIslandRebuild>& rebuilds,
                      const SColorMapContext& context);

  std::vector<CDisplaySubMesh> m_subMeshes;
  SColorMapParams m_cachedParams;
};
