#pragma once

#include <cstdint>
#include <vector>

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

namespace NTZR {
class CMultiMeshUV;
}

// The "Select" panel: the selection tools that need no mouse (all, clear,
// invert, borders, loops, parallel edges, grow, shrink, the frontiers of
// the file's groups, overlaps, similar islands and the cloning of an edge
// selection onto them) and the toggle of the file-data selection dialog.
// Each tool is one select (or topology-copy) request of the current element
// kind; a tool that does not apply to the element mode does nothing.
//
// GUI thread.
class CFeatureSelect : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_SELECT_UI;
  // The cells per side of the grid that bins the triangles for Overlaps.
  static constexpr std::uint32_t kOverlapGridCells = 250;

  // Registers the children with their enable rules; builds no window.
  CFeatureSelect();

  // The "Classics" and "Similarity" rows.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // The selection tools; every other id (597 among them) goes on to the
  // base handler.
  void OnCommandEvent(wxCommandEvent& event) override;

  // The ids Select Overlaps sends: the visible triangles of the visible
  // islands (in island mode of the selected ones, or of all when none is)
  // that overlap another such triangle in UV, in polygon mode as triangle
  // ids, in island mode as the island of each (an island once per
  // overlapping triangle). Nothing when the UV box has no area.
  static std::vector<int> FindOverlapIDs(const NTZR::CMultiMeshUV& mesh, bool islandMode);

 private:
  void RunSelectTool(int id);
  void Clear();
  void SelectOverlaps();
  void CopyAcrossSimilarIslands(int id);
};
