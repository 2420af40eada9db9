#pragma once

#include "engine/editingparams.h"
#include "engine/packparams.h"
#include "panellogic/PanelSettings.h"

// The pack and tile-distribution requests the packing properties panel
// shares with every layout tool and the automatic seams' Full AUTO.

// The pack request of the layout tools from the packing preferences and
// the selection: the defaults (mask 4), RecursionDepth 1000 with
// "PackOptions.__Recursive" else 1, Translate true, DisplayLevel only while
// "Viewport.InteractiveDisplayLevel" > 0, LayoutScalingMode 2 (fill the
// tile) with "PackOptions.__BestFit", unless translateOnly or a scaling
// mode of absolute scale (1, 6) keeps the scale, else 0; with translateOnly
// Rotate.Mode and Scaling.Mode 0, else Scaling.Mode from
// "PackOptions.__ScalingMode" and, in mode 6, Scaling.SpecifiedScale from
// the state's "PackingTexelDensity"; ProcessTileSelection while a tile is
// selected, ProcessIslandSelection while islands are active or an island
// group is selected. Throws the value tree's CExBadType when a preference
// does not convert to its type, CExNotFound when one is missing.
NTZR::CTaskPackParams MakePackParams(const SPanelSettings& settings, bool translateOnly);

// The two island-groups requests of a distribution into the tiles: first
// every island into the tile its box lies in, then the even distribution
// of the selection (or of everything) with the tile and island locks.
struct SDistributeRequests {
  NTZR::CTaskIslandGroupParams byBox;
  NTZR::CTaskIslandGroupParams evenly;
};
SDistributeRequests MakeDistributeRequests(const SLayoutSelection& selection);

// Adds both distribution requests of the selection to the pending
// combination; the caller's own request ends it (one undo step). GUI
// thread.
void AddDistributionToCombination(const SLayoutSelection& selection);
