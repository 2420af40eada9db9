#pragma once

#include <string>

#include "engine/deformpaintparams.h"
#include "engine/selectparams.h"
#include "engine/unfoldparams.h"
#include "panellogic/PanelSettings.h"

// The requests of the "Auto Seams" panel, from its settings under the
// state's "AutoSelect" ("AutoSelect.MasterTool": 0 Hierarchical Pelt,
// 1 Mosaic, 2 Sharp Edges, 3 Box, 4 Link Holes, 5 Handles).

// The select table of the current master tool and its settings. Throws
// NTZR::CEx "Unknow FlatteningMode" when Stretch Control needs a
// flattening mode that is none of the four.
NTZR::CTaskSelectParams MakeAutoSeamsSelectParams(const SPanelSettings& settings);

// The stretch limiter's entries of the select table; throws NTZR::CEx
// "Unknow FlatteningMode".
void AddStretchControlParams(const SPanelSettings& settings, NTZR::CTaskSelectParams& params);

// True while the Box master tool is chosen.
bool IsAutoSeamsBoxTool(const SPanelSettings& settings);

// The flattening of the islands just cut: "Unfold", "AvgNormal" or "Box"
// ("AutoSelect.FlatteningMode", "Auto" resolved by the master tool), or
// whatever else the state holds.
std::string GetAutoSeamsFlatteningMethod(const SPanelSettings& settings);

// The unfold of the islands just cut: the Unwrap panel's unfold, with the
// flip and outline guards while Stretch Control is on (it cut the islands
// so that each unfolds without flips or overlaps; the unfold keeps that
// promise only with both guards on).
NTZR::CTaskUnfoldParams MakeAutoSeamsUnfoldParams(const SPanelSettings& settings);

// The projection of the islands just cut for the methods "AvgNormal" and
// "Box"; throws NTZR::CEx "Unknown flattening method" for any other.
NTZR::CTaskDeformParams MakeAutoSeamsProjectionParams(const SPanelSettings& settings,
                                                      const std::string& method);
