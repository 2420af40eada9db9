#pragma once

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

// The "Real Time Optimize" panel: whether the deformations the user drives
// (the viewport's drags and deform brushes, the transform, align and
// projection tools) run optimise iterations on the islands as they deform,
// how many per step, and whether each island restarts from its unfolded
// shape. It issues no command: its children write the preferences
// "Prefs.Deform.RealTimeOn", "Prefs.Deform.IterationsNB" and
// "Prefs.Deform.RestartModeOn", which the deform builders read.
//
// GUI thread.
class CFeatureRealTimeOptim : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_REAL_TIME_OPTIMIZE_UI;

  // Registers the children with their enable rules; builds no window.
  CFeatureRealTimeOptim();

  // The iteration field and the Restart toggle in one row; the enable toggle
  // goes into the frame panel's header.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
};
