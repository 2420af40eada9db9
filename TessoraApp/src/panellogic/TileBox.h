#pragma once

#include "value/cbox3d.h"
#include "value/cvector3.h"

// The readers of the first UV tile that the tool and layout panels share.
//
// fromPanel: the UV Tile panel's drawing copy (lags the library between two
// requests; empty before the first); otherwise the library's box, empty
// while there is no document. GUI thread.
NTZR::CBox3D GetTileBox(bool fromPanel);
// Corner 0 and size of that box.
NTZR::CVector3 GetTileOrigin(bool fromPanel);
NTZR::CVector3 GetTileSize(bool fromPanel);
// The root group's tile border, "Lib.Mesh.RootGroup.TopoStable.Pack.MarginSize".
double GetLayoutMargin();
