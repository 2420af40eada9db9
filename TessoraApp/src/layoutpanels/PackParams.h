#pragma once

#include "feature/FeatureIds.h"
#include "layoutpanels/CFeaturePackProperties.h"

// The display scale the packing and layout panels share (their requests
// are made by panellogic/PackRequests.h). GUI thread.

// The factor by which number fields show sizes and densities measured in UV
// units (installed as their display scale; the argument is not used): 1.0
// with "Prefs.UI.DisplayRealDim", else "Prefs.PackOptions.MapResolution" per
// width of the first UV tile, so lengths read as texture pixels.
double GetPackDisplayFactor(double value);
