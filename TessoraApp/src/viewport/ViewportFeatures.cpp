/*
 * Stores a factory function for each viewport feature id; no feature is created until its maker is
 * called.
 */
#include "viewport/ViewportFeatures.h"

#include <utility>

#include "shell/FeatureMakers.h"
#include "viewport/CFeatureMeshDisplay.h"
#include "viewport/CFeatureViewport.h"

void RegisterViewportFeatures() {
  SetFeatureMaker(TZRID_CUSTOM_MESH_DISPLAY_UI, [] { return new CFeatureMeshDisplay(); });
  for (const auto& [id, is3D] :
       {std::pair{TZRID_CUSTOM_CANVASLEFT, true}, std::pair{TZRID_CUSTOM_CANVASRIGHT, false}}) {
    // id and is3D are captured by copy, because the maker may run after the loop and its temporary
    // list are gone.
    SetFeatureMaker(id, [id, is3D] { return new CFeatureViewport(nullptr, id, is3D); });
  }
}
