#pragma once

#include "value/cval.h"

// The polygon magic wand's limits as entries of a select parameter table,
// from the preferences table ("PolygonMagicWand.*" of "Prefs"): the
// absolute ("PolyArea.AbsoluteAngle") and relative ("PolyArea.RelativeAngle")
// angle limits that are enabled, and with either of them the smoothing
// ("PolyArea.SmoothMix", "PolyArea.SmoothIterations" as an int) and the
// isolated-group size ("PolyArea.MinHoleSize"). With neither enabled the
// table gets no "PolyArea" entry, so the select task takes no region
// growing. Entries replace those of the same name. Throws the value tree's
// errors for a preferences table without these entries.
void AddWandParams(NTZR::CVal& parameters, const NTZR::CVal& prefs);
