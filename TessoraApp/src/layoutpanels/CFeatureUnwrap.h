#pragma once

#include "feature/FeatureIds.h"
#include "layoutpanels/CTwoHalvesPanel.h"

// The "Unwrap" panel: unfolds and optimises the selected islands, the island
// under the pointer or the islands the task picks itself; holds the few
// preferences both algorithms read; pins and unpins points and constrains
// edges horizontally or vertically. With nothing selected, nothing hovered
// and every island already unfolded, Unfold is the main road of the
// program: unfold, distribute into the tiles and pack, one undo step.
//
// Its requests are made by panellogic/UnwrapRequests.h, which the seams and
// automatic seams panels use too.
//
// GUI thread.
class CFeatureUnwrap : public CTwoHalvesPanel {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_UNWRAP_UI;

  // Registers the children with their binders; builds no window.
  CFeatureUnwrap();

  // The unfold, optimise and constraint commands; every other id stops here.
  void OnCommandEvent(wxCommandEvent& event) override;

 private:
  wxSizer* MakeCommandSizer(wxWindow* window) override;
  wxSizer* MakeSettingsSizer(wxWindow* window) override;

  void Unfold();
  void Optimize();
  void Constrain(int id);
};
