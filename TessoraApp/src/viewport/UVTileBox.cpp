/*
 * Reads the tile box from the application tree, testing the path first so that its absence gives
 * no box.
 */
#include "viewport/UVTileBox.h"

std::optional<NTZR::CBox3D> ReadUVTileBox(const NTZR::CVal& appTree) {
  constexpr const char* kTileBoxPath = "Lib.Mesh.RootGroup.TopoStable.Box";
  if (!appTree.Exists(kTileBoxPath)) return std::nullopt;
  return appTree.GetBox3dByPath(kTileBoxPath);
}
