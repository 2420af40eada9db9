#include "viewport/ViewportFeatures.h"

#include "shell/FeatureMakers.h"
#include "viewport/CFeatureMeshDisplay.h"

void RegisterViewportFeatures() {
  SetFeatureMaker(CFeatureMeshDisplay::kId, [] { return new CFeatureMeshDisplay(); });
}
