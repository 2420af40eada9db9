#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/cdatarepport.h"
#include "viewport/CDisplaySubMesh.h"
#include "viewport/ColorMaps.h"

namespace NTZR {
class CMultiMeshUV;
class CSubMesh;
}  // namespace NTZR

// The document mesh as the viewports draw it, kept up to date from the
// worker's change reports, and the colour-map settings of the last update,
// so that only a change of them recolours the islands the report does not
// name.
//
// Every island's elements of one slot live in one shared display set, the
// islands one after the other in index order, each with its range: a soup of
// a hundred thousand islands is then twelve sets (and their GL buffers)
// rather than twelve per island, which cost the GL driver more than the
// elements themselves. The borders' set keeps only its ranges: each island's
// borders are the head of its wireframe range, drawn from the wireframe's
// arrays (in a soup every edge is a border, and would be stored twice). An
// island is rebuilt as a CDisplaySubMesh copied out of the shared sets and
// spliced back in.
//
// GUI thread only; updates read the document while the worker waits for
// the GUI. The islands of one update are rebuilt in parallel (OpenMP), each
// rebuild writing only its own copy; what they would compute on first read
// is computed on the GUI thread before.
class CDisplayMesh {
 public:
  CDisplayMesh();

  // Draws the primitives of slot of every island whose properties hold every
  // bit of propertyMask and none of excludedMask, with the colour row (none,
  // so the current GL colour applies, for -1 or an empty row).
  void DisplayPrimSet(int slot, unsigned displayModes, int colourRow, std::uint32_t propertyMask,
                      std::uint32_t excludedMask = 0) const;
  // The same for one island alone, whatever its properties.
  void DisplayIsland(int slot, std::uint32_t index, unsigned displayModes, int colourRow) const;

  // A copy of the island's display data (its sets hold its elements only).
  // Throws CAppException for an index at or past the count.
  CDisplaySubMesh GetSubMesh(std::uint32_t index) const;
  bool HasSubMeshProperty(std::uint32_t index, std::uint32_t mask) const;
  // How many rebuilds refilled the slot of the island since the list was
  // made (modulo 256): what shows that an update touched only the slots it
  // had to.
  std::uint32_t GetSlotRefills(std::uint32_t index, int slot) const;
  // The shared set of a slot: every island's elements.
  const CDispPrimSet& GetSlotSet(int slot) const { return m_slots[slot]; }
  // The bytes the shared sets' client arrays reserve.
  std::size_t GetHeldBytes() const;

  // The island count at the last rebuild.
  std::uint32_t GetSubMeshCount() const { return static_cast<std::uint32_t>(m_islands.size()); }
  // At least one sub-mesh was never unfolded: it is not flat in W
  // (PROPERTY_NOT_FLAT), as the last property update found.
  bool HasSubMeshWithoutUVs() const;
  // Triangles of every sub-mesh, hole fillers left out: what the viewports
  // draw, for their anti-aliasing choice.
  std::size_t GetTriangleCount() const;

  // Rebuilds from the document mesh and a change report: the sub-mesh list
  // is recreated when the report's task flags have bit 1, and every island
  // rebuilt wholly, whatever records the report holds (or when it names an
  // island past the list); otherwise only the reported islands are rebuilt
  // with their records, unless a colour-map setting changed since the last
  // update, which rebuilds every island wholly. A colour-map id outside
  // 0..7 throws NTZR::CEx before any island is touched, leaving the cached
  // settings as they were.
  void UpdateColorMap(const NTZR::CMultiMeshUV& mesh, const NTZR::CDataRepport& report);
  // Rebuilds one island wholly (an island the worker streams while it
  // works); the index must be below the count (CAppException otherwise).
  void RebuildIsland(std::uint32_t index, const NTZR::CSubMesh& island,
                     const SColorMapContext& context);

  const SColorMapParams& GetCachedParams() const { return m_cachedParams; }

 private:
  // One island to rebuild with its change record.
  struct SIslandRebuild {
    std::uint32_t index;
    const NTZR::CSubMesh* island;
    const NTZR::CDataRepport::SIslandChange* change;
  };
  // What the display keeps of an island beside its ranges.
  struct SIslandState {
    std::uint32_t vertexCount = 0;
    std::uint32_t edgeCount = 0;
    std::uint32_t triangleCount = 0;
    std::uint32_t properties = CDisplaySubMesh::PROPERTY_VISIBLE;
    // Counted modulo 256: they only show which slots an update refilled
    // (one step each), and a soup keeps one record per triangle.
    std::array<std::uint8_t, CDisplaySubMesh::kSlotCount> refills{};
  };

  // The rebuilds of an update, its colour-map settings read.
  void UpdateIslands(const NTZR::CMultiMeshUV& mesh, const NTZR::CDataRepport& report,
                     const SColorMapParams& params, const SColorMapContext& context,
                     bool symmetryChanged);
  void RecreateSubMeshes(const NTZR::CMultiMeshUV& mesh);
  void RebuildAll(const NTZR::CMultiMeshUV& mesh, const SColorMapContext& context);
  // Per slot, the primitives a whole rebuild of the mesh fills it with.
  std::array<std::uint64_t, CDisplaySubMesh::kSlotCount> CountSlotPrimitives(
      const NTZR::CMultiMeshUV& mesh) const;
  // Batch by batch, so that the copies never hold every island at once. The
  // first failure, in list order, is rethrown once every rebuild of its
  // batch ended; the batches before it stay rebuilt.
  void RebuildIslands(const std::vector<SIslandRebuild>& rebuilds, const SColorMapContext& context);
  // The same for count records, record k being rebuildAt(k).
  void RebuildIslands(std::size_t count,
                      const std::function<SIslandRebuild(std::size_t)>& rebuildAt,
                      const SColorMapContext& context);
  // Frees what the growth of the shared arrays reserved past their elements.
  void ShrinkSharedArrays();
  void RebuildBatch(const SIslandRebuild* rebuilds, std::size_t count,
                    const SColorMapContext& context);
  // Writes the slot's sets of the copies of the islands (ascending indices)
  // into its shared set.
  // A copy may give its arrays away.
  void SpliceSlot(int slot, const std::vector<std::uint32_t>& indices,
                  std::vector<CDisplaySubMesh>& copies);

  // Draws the vertex ranges of the slot (in the arrays ArraysSlot names).
  void DisplayRanges(int slot, unsigned displayModes, int colourRow, const std::vector<int>& firsts,
                     const std::vector<int>& counts) const;
  // The slot whose shared arrays hold what slot draws: the wireframe's for
  // the borders, which keep only their ranges.
  static int ArraysSlot(int slot);
  // The island's border set as a rebuild of it fills one, from the head of
  // its wireframe range.
  void CopyBorders(std::uint32_t index, CDispPrimSet& set) const;
  // Stores the slot's ranges from island front on (newFirsts as SpliceSlot
  // computes them) and its primitive count.
  void SpliceRanges(int slot, int kind, std::uint32_t front,
                    const std::vector<std::uint32_t>& newFirsts);

  // Primitive ranges of the islands whose properties hold every bit of
  // mask and none of excluded, neighbours merged; in vertices.
  void CollectRanges(int slot, std::uint32_t mask, std::uint32_t excluded, std::vector<int>& firsts,
                     std::vector<int>& counts) const;
  std::uint32_t FirstOf(int slot, std::uint32_t index) const {
    const std::vector<std::uint32_t>& starts = m_firsts[slot];
    return index < starts.size() ? starts[index] : starts.back();
  }
  std::uint32_t RangeCount(int slot, std::uint32_t index) const {
    return FirstOf(slot, index + 1) - FirstOf(slot, index);
  }

  std::vector<SIslandState> m_islands;
  std::array<CDispPrimSet, CDisplaySubMesh::kSlotCount> m_slots;
  // Per slot, the first primitive of each island in its set, and the total
  // at the end (island count + 1 entries), without the entries past the last
  // island with elements there, which all equal the last one kept: a slot
  // that few islands fill costs no entry per island, and a whole rebuild,
  // batch after batch in island order, writes each entry once.
  std::array<std::vector<std::uint32_t>, CDisplaySubMesh::kSlotCount> m_firsts;
  // While a whole rebuild runs, the primitives it puts into each slot (0
  // otherwise): what the shared arrays reserve at their first growth.
  std::array<std::uint64_t, CDisplaySubMesh::kSlotCount> m_expectedPrimitives{};
  SColorMapParams m_cachedParams;
  // The document's symmetry was on at the last update: the symmetry slot
  // holds its points.
  bool m_symmetryPointsShown = false;
};
