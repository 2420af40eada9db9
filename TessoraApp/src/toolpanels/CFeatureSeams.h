#pragma once

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

// The "Seams" panel: cuts the selected edges or polygons (or the inner edge
// under the pointer) into seams and welds seams back, and holds the live-cut
// mode ("Vars.LiveCut": 1 re-unfolds, 2 re-optimises what a cut or weld
// touched, in the same request and the same undo step; anything else, nothing).
//
// GUI thread.
class CFeatureSeams : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_SEAMS_UI;

  // Registers the children with their enable rules; builds no window.
  CFeatureSeams();

  // The "Cut & Weld" and "Update" boxes side by side.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // Cut and the three welds; every other id (the live-cut radios) goes on to
  // the base handler.
  void OnCommandEvent(wxCommandEvent& event) override;

 private:
  void Cut();
  void Weld(int id);
};
