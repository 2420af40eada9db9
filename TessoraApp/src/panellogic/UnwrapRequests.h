#pragma once

#include <cstdint>
#include <vector>

#include "engine/unfoldparams.h"
#include "panellogic/PanelSettings.h"

// The unfold and optimise requests of the Unwrap panel, which the seams and
// automatic seams panels send too: the one place where the user interface
// turns the unfold and optimise settings into parameters.

// With no ids the islands the task picks (selection, non-flat and just-cut
// islands) in the edit mode's element kind; with ids those islands. Throws
// the value tree's errors for a setting of the wrong type and CCodeEx for an
// edit mode outside the four element modes.
NTZR::CTaskUnfoldParams MakeUnfoldParams(const SPanelSettings& settings,
                                         std::vector<std::uint32_t> islandIds);
// With no ids the selection (all islands when none is selected), with ids
// those islands; the element kind is the edit mode's either way. Throws as
// MakeUnfoldParams.
NTZR::CTaskOptimizeParams MakeOptimizeParams(const SPanelSettings& settings,
                                             std::vector<std::uint32_t> islandIds);

// "DisplayLevel" from "Viewport.InteractiveDisplayLevel" when above 0.
void AddDisplayLevel(const SPanelSettings& settings, NTZR::CVal& parameters);
