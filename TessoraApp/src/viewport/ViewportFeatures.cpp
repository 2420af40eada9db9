#include "viewport/ViewportFeatures.h"

#include <utility>

#include "shell/FeatureMakers.h"
#include "viewport/CFeatureMeshDisplay.h"
#include "viewport/CFeatureViewport.h"

void RegisterViewportFeatures() {
  SetFeatureMaker(CFeatureMeshDisplay::kId, [] { return new CFeatureMeshDisplay(); });
  for (const auto& [id, is3D] : {std::pair{CFeatureViewport::kViewport3DId, true},
                                 std::pair{CFeatureViewport::kViewportUVId, false}}) {
    SetFeatureMaker(id, [id, is3D] { return new CFeatureViewport(nullptr, id, is3D); });
  }
}
