#pragma once

#include "engine/packparams.h"

// The pack command, which lays the islands out in their tiles.
inline constexpr int TZRID_CMD_PACK = 8;

// The builders the packing properties panel shares with every layout tool.
// They need no panel object, only the application (GetAppHost()): its
// preferences, its user-interface state, the edit mode and the document's
// selection. GUI thread, with the worker halted.
class CFeaturePackProperties {
 public:
  // The pack request of the layout tools from the packing preferences, the
  // edit mode and the selection: the defaults (mask 4), RecursionDepth 1000
  // with "Prefs.PackOptions.__Recursive" else 1, Translate true, DisplayLevel
  // only while "Prefs.Viewport.InteractiveDisplayLevel" > 0,
  // LayoutScalingMode 2 with "Prefs.PackOptions.__BestFit" else 0; with
  // translateOnly Rotate.Mode and Scaling.Mode 0, else Scaling.Mode from
  // "Prefs.PackOptions.__ScalingMode" and, in mode 6,
  // Scaling.SpecifiedScale "Vars.PackingTexelDensity";
  // ProcessTileSelection while a tile is selected, ProcessIslandSelection
  // while islands are active (HasActiveIslandSelection) or an island group
  // is selected. Throws the value tree's CExBadType when a preference does
  // not convert to its type, CExNotFound when one is missing.
  static NTZR::CTaskPackParams MakePackParams(bool translateOnly);
};

// True in island element mode when some island of the document is both
// visible and selected.
bool HasActiveIslandSelection();

// The factor by which number fields show sizes and densities measured in UV
// units (installed as their display scale; the argument is not used): 1.0
// with "Prefs.UI.DisplayRealDim", else "Prefs.PackOptions.MapResolution" per
// width of the first UV tile, so lengths read as texture pixels.
double GetPackDisplayFactor(double value);
