#include "viewport/ViewportFeatures.h"

#include "shell/FeatureMakers.h"

void RegisterViewportFeatures() {}
