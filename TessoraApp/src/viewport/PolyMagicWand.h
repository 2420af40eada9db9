#pragma once

#include "value/cval.h"

// The polygon magic wand's limits as entries of a select parameter table
// ("PolyArea.*"). The rule belongs to the wand's settings panel, which sits
// above the viewports: it registers its builder here at start-up, and the
// viewport's wand selections call it through AddWandParams. GUI thread.

using WandParamsBuilder = void (*)(NTZR::CVal& parameters);

// Replaces any builder registered before. Start-up, before any viewport
// selects.
void SetWandParamsBuilder(WandParamsBuilder builder);
// Adds the enabled limits through the registered builder. Throws NTZR::CEx
// "AddWandParams: no magic wand parameter builder is registered" when none
// is, before the table changes.
void AddWandParams(NTZR::CVal& parameters);
