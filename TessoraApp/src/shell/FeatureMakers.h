#pragma once

#include <functional>

class CFeature;

// Panels and features of the folders above the shell (viewports, mesh
// display, tool panels) register how they are made here, before the
// application builds its features; the registry then adopts the made
// feature in its slot. A slot without a maker keeps its stand-in.
using FeatureMaker = std::function<CFeature*()>;

// Replaces any earlier maker of the id. Start-up, before the application
// object builds its features.
void SetFeatureMaker(int id, FeatureMaker maker);
// A new feature from the id's maker (the caller owns it), or null when none
// is registered.
CFeature* MakeRegisteredFeature(int id);
