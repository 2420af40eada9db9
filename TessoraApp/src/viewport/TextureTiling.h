#pragma once

#include <optional>

#include "value/cvector3.h"

class CFeature;

// The texture tiling: how many times the viewports repeat the texture over
// the UV tile, x along U and y along V (z stays 1). fromPanel: the texture
// multiplier panel's copy ("Tiling" of the application's feature 313, which
// follows the document after every request), what the viewports draw with;
// otherwise the document's "Lib.Mesh.RootGroup.TopoStable.Tiling". None
// while that source is missing or holds no vector (no such panel, no
// document, a script's value of another type). The panel's
// CFeatureTextureMultiplier::GetTiling reads it too. GUI thread.
std::optional<NTZR::CVector3> ReadTextureTiling(const CFeature& app, bool fromPanel);
