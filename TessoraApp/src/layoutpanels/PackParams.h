#pragma once

#include "feature/FeatureIds.h"
#include "layoutpanels/CFeaturePackProperties.h"

// The pack builders the packing properties panel shares with every layout
// tool: CFeaturePackProperties::MakePackParams and the two below. They need
// no panel object, only the application (GetHostApp()): its preferences, its
// user-interface state, the edit mode and the document's selection. GUI
// thread, with the worker halted.

// True in island element mode when some island of the document is both
// visible and selected.
bool HasActiveIslandSelection();

// The factor by which number fields show sizes and densities measured in UV
// units (installed as their display scale; the argument is not used): 1.0
// with "Prefs.UI.DisplayRealDim", else "Prefs.PackOptions.MapResolution" per
// width of the first UV tile, so lengths read as texture pixels.
double GetPackDisplayFactor(double value);
