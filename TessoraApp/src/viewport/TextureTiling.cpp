/*
 * Reads the texture tiling from one of two places, the document's entry in the application tree or
 * a panel's own copy. Both ways end in ReadVector, which treats a missing path and a value of
 * another type alike.
 */
#include "viewport/TextureTiling.h"

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

namespace {

constexpr const char* kDocumentTilingPath = "Lib.Mesh.RootGroup.TopoStable.Tiling";
constexpr const char* kPanelTilingPath = "Tiling";

std::optional<NTZR::CVector3> ReadVector(const NTZR::CVal& table, const char* path) {
  if (!table.Exists(path)) return std::nullopt;
  const NTZR::CVal& value = *table.GetNode(path);
  // Tested first, so that a value of another type gives none and never reaches GetVector3d.
  if (value.GetType() != NTZR::CVal::TYPE_VECTOR3D) return std::nullopt;
  return value.GetVector3d();
}

}  // namespace

std::optional<NTZR::CVector3> ReadTextureTiling(const CFeature& app, bool fromPanel) {
  if (!fromPanel) return ReadVector(app, kDocumentTilingPath);
  const auto found = app.GetChildren().find(TZRID_CUSTOM_TEXTURE_MULTIPLIER_UI);
  if (found == app.GetChildren().end()) return std::nullopt;
  return ReadVector(*found->second, kPanelTilingPath);
}
