#pragma once

#include <string>

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

// The "Alight Straighten Flip Fit to Grid" panel: one-click geometric moves
// of the selection, each one deform request whose "Geometrical" entry names
// the move (straighten, horizontalize, verticalize, parallelize,
// rectangularize, align or crush against a side, flip about a side or the
// middle of the selection's box or of its UV tile, fit the box to the grid
// or to the map's pixels), and the copy of the selected islands' UVs onto
// the islands of the same topology.
//
// With nothing selected a move works on every visible island, so the flips
// take their axis from the box of the visible islands; with nothing visible
// either, nothing is posted.
//
// GUI thread.
class CFeatureAlightStraightenFlip : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_ALIGN_STRAIGHTEN_FLIP_UI;

  // Registers the children with their enable rules; builds no window.
  CFeatureAlightStraightenFlip();

  // The "Straighten", "Flip", "Align", "Fit to Grid" and "Copy Similars"
  // groups.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // The moves and the island copy; the three mode toggles and every other
  // id stop here.
  void OnCommandEvent(wxCommandEvent& event) override;

 private:
  void CopySimilarIslands();
  void Move(int id);
};
