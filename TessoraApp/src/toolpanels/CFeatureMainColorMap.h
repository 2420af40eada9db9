#pragma once

#include <functional>
#include <string>

#include "feature/CColour.h"
#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

// The colour-map panel of the main toolbar: which map the viewports paint
// ("Vars.Viewport.ColorMapIDDisplayMode": 0 off, 1 stretch, 2 density, 3
// texel density, 5 protect, 6 island topology, 7 material), how the texel
// density map finds its range ("Prefs.UI.TexelDensity.RangeMode": 0 the
// user's bounds, 1 centred on the target density, 2 the islands' extremes),
// and the colour bar of the map on show ("Vars.Viewport.ColorMapIDDisplayed",
// which the Density and Protect tools force). Every refresh stores the range
// of each ranged map in "Vars.Maps", where the bar and the mesh display read
// it.
//
// GUI thread.
class CFeatureMainColorMap : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_COLOR_MAP_UI;

  // Registers the children with their binders; builds no window.
  CFeatureMainColorMap();

  // One row: Off, the 2 x 2 grid of maps, the range-mode toggles, and the
  // colour bar between the two texel-density bounds.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // Stores the ranges of the density, pin, protect, texel-density and stretch
  // maps in "Vars.Maps" (an unknown texel-density range mode is reported on
  // the error channel and leaves that range as it was), then repaints the bar.
  void OnDataChanged(NTZR::CRef changes) override;

  // The colour bar of the displayed map: its caption, its bounds from
  // "Vars.Maps" and its ramp (none for off, topology and material). A bound
  // that is not a number becomes 0 (lower) or 1 (upper).
  static void DescribeColorBar(std::string& caption, float& lower, float& upper,
                               std::function<CColour(float)>& ramp);
};
