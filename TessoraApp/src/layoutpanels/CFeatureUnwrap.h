#pragma once

#include <cstdint>
#include <vector>

#include "engine/unfoldparams.h"
#include "feature/FeatureIds.h"
#include "layoutpanels/CTwoHalvesPanel.h"

// The "Unwrap" panel: unfolds and optimises the selected islands, the island
// under the pointer or the islands the task picks itself; holds the few
// preferences both algorithms read; pins and unpins points and constrains
// edges horizontally or vertically. With nothing selected, nothing hovered
// and every island already unfolded, Unfold is the main road of the
// program: unfold, distribute into the tiles and pack, one undo step.
//
// Its two builders are the one place where the user interface takes the
// unfold and optimise settings; the seams and automatic seams panels call
// them too.
//
// GUI thread.
class CFeatureUnwrap : public CTwoHalvesPanel {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_UNWRAP_UI;

  // Registers the children with their binders; builds no window.
  CFeatureUnwrap();

  // The unfold, optimise and constraint commands; every other id stops here.
  void OnCommandEvent(wxCommandEvent& event) override;

  // The unfold parameters from the preferences: with no ids the islands the
  // task picks (selection, non-flat and just-cut islands) in the edit mode's
  // primitive type; with ids those islands. Throws the value tree's errors
  // for a preference of the wrong type and CCodeEx for an edit mode outside
  // the four element modes.
  static NTZR::CTaskUnfoldParams MakeUnfoldParams(std::vector<std::uint32_t> islandIds);
  // The optimise parameters from the preferences: with no ids the selection
  // (all islands when none is selected), with ids those islands; the
  // primitive type is the edit mode's either way. Throws as MakeUnfoldParams.
  static NTZR::CTaskOptimizeParams MakeOptimizeParams(std::vector<std::uint32_t> islandIds);

 private:
  wxSizer* MakeCommandSizer(wxWindow* window) override;
  wxSizer* MakeSettingsSizer(wxWindow* window) override;

  void Unfold();
  void Optimize();
  void Constrain(int id);
};
