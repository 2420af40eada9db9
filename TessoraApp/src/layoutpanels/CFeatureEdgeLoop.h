#pragma once

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

// The "Edge Loop" panel: how far the viewport's edge-loop selection may
// bend, how many edges it may take, and whether it propagates by geometry
// rather than by topology. It issues no command: its children write the
// preferences "Prefs.EdgeLoopMaxAngle", "Prefs.EdgeLoopMaxNum" and their
// "...Enable" switches and "Prefs.EdgeLoopGeometryBased", which the
// viewport's loop selection reads (a limit applies while its switch is on).
//
// GUI thread.
class CFeatureEdgeLoop : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_EDGE_LOOP_UI;

  // Registers the children with their enable rules; builds no window.
  CFeatureEdgeLoop();

  // The angle limit, edge count limit and options frames.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
};
