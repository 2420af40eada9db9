#include "viewport/ViewportFeatures.h"

#include "shell/FeatureMakers.h"
#include "viewport/CFeatureMeshDisplay.h"
#include "viewport/CFeatureViewport.h"

void RegisterViewportFeatures() {
  for (const auto& [id, is3D] : {std::pair{CFeatureViewport::kViewport3DId, true},
                                 std::pair{CFeatureViewport::kViewportUVId, false}}) {
    SetFeatureMaker(id, [id, is3D] { return new CFeatureViewport(nullptr, id, is3D); });
  }
  SetFeatureMaker(CFeatureMeshDisplay::kId, [] { return new CFeatureMeshDisplay(); });
}
