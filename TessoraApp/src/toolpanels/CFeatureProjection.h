#pragma once

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"
#include "value/cref.h"

// The "Classic Projections" panel: flattens the selection (everything when
// nothing is selected) by projecting each island, or each isolated group of
// selected primitives, along its average normal, or onto the six faces of a
// cube. Both are one deform command, followed by the real-time optimisation
// when the preferences switch it on.
//
// GUI thread.
class CFeatureProjection : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_PROJECTION_UI;

  // Registers the two buttons; builds no window.
  CFeatureProjection();

  // The "Multi-Planar" frame with the two buttons.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // Runs the projection of the two buttons; every other id is dropped, not
  // passed on.
  void OnCommandEvent(wxCommandEvent& event) override;

  // The deform parameters of a projection ("ProjectAvgNormal" or
  // "ProjectBox") for the current edit mode, selection and real-time
  // optimisation preferences.
  static NTZR::CRef MakeProjectionParams(const char* projection);
};
