/*
 * Reads the tile's box from the panel's copy or through the application feature, and derives
 * corner and size from it. Each call reads the box afresh.
 */
#include "panellogic/TileBox.h"

#include "feature/CAppHost.h"
#include "feature/CFeature.h"
#include "feature/FeatureIds.h"
#include "viewport/UVTileBox.h"

using NTZR::CBox3D;
using NTZR::CVector3;

CBox3D GetTileBox(bool fromPanel) {
  CFeature& app = GetAppHost().GetAppFeature();
  if (fromPanel) {
    return app.GetFeatureToGet(TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI)->GetBox3dByPath("Box");
  }
  // Without a box, origin and size are taken from the default-constructed one.
  return ReadUVTileBox(app).value_or(CBox3D());
}

CVector3 GetTileOrigin(bool fromPanel) {
  const CBox3D box = GetTileBox(fromPanel);
  return CVector3(box.GetXMin(), box.GetYMin(), box.GetZMin());
}

CVector3 GetTileSize(bool fromPanel) { return GetTileBox(fromPanel).GetSize(); }

double GetLayoutMargin() {
  return GetAppHost().GetAppFeature().GetDoubleByPath(
      "Lib.Mesh.RootGroup.TopoStable.Pack.MarginSize");
}
