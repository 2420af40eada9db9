#include "toolpanels/PanelFeatures.h"

#include "shell/FeatureMakers.h"

void RegisterPanelFeatures() {}
