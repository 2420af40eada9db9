#pragma once

#include <cstdint>
#include <vector>

#include "feature/CFeature.h"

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
  static constexpr int FEATURE_ID = 322;
  // The children's ids.
  static constexpr int kSelectAll = 208;
  static constexpr int kClear = 207;
  static constexpr int kInvert = 209;
  static constexpr int kBorders = 210;
  static constexpr int kLoops = 211;
  static constexpr int kParallel = 218;
  static constexpr int kShowFileDataDialog = 597;
  static constexpr int kSmoothingGroupFrontiers = 212;
  static constexpr int kGroupFrontiers = 213;
  static constexpr int kMaterialFrontiers = 214;
  static constexpr int kSimilarIslands = 215;
  static constexpr int kGrow = 216;
  static constexpr int kUnGrow = 217;
  static constexpr int kCloneEdgeSelection = 401;
  static constexpr int kOverlaps = 219;
  // The application's similarity field, shown in the panel.
  static constexpr int kSimilarity = 220;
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
