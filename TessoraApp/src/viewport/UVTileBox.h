#pragma once

#include <optional>

#include "value/cbox3d.h"
#include "value/cval.h"

// The document's UV tile box, "Lib.Mesh.RootGroup.TopoStable.Box" of the
// application tree: the box the viewport's texture is stretched over and the
// texel density is measured against. None while there is no document. GUI
// thread, with the worker halted.
std::optional<NTZR::CBox3D> ReadUVTileBox(const NTZR::CVal& appTree);
