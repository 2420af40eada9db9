#include "toolpanels/PanelFeatures.h"

#include "layoutpanels/CFeatureLayout.h"
#include "layoutpanels/CFeatureMultiTile.h"
#include "layoutpanels/CFeaturePolyGroupSelect.h"
#include "layoutpanels/CFeatureUVTile.h"
#include "layoutpanels/CFeatureUnwrap.h"
#include "shell/CApp.h"
#include "shell/CFrame.h"
#include "shell/FeatureMakers.h"
#include "toolpanels/CFeatureAutoSelect.h"
#include "toolpanels/CFeatureMainToolBar.h"
#include "toolpanels/CFeatureMultiUVSet.h"
#include "toolpanels/CFeatureSeams.h"
#include "toolpanels/CFeatureSelect.h"

void RegisterPanelFeatures() {
  SetFeatureMaker(CFeatureSeams::FEATURE_ID, [] { return new CFeatureSeams(); });
  SetFeatureMaker(CFeatureAutoSelect::FEATURE_ID, [] { return new CFeatureAutoSelect(); });
  SetFeatureMaker(CFeatureUnwrap::FEATURE_ID, [] { return new CFeatureUnwrap(); });
  SetFeatureMaker(CFeatureLayout::FEATURE_ID, [] { return new CFeatureLayout(); });
  SetFeatureMaker(CFeatureUVTile::FEATURE_ID, [] { return new CFeatureUVTile(); });
  SetFeatureMaker(CFeatureMultiTile::FEATURE_ID, [] { return new CFeatureMultiTile(); });
  SetFeatureMaker(CFeatureMainToolBar::FEATURE_ID, [] { return new CFeatureMainToolBar(); });
  SetFeatureMaker(CFeatureSelect::FEATURE_ID, [] { return new CFeatureSelect(); });
  SetFeatureMaker(CFeatureMultiUVSet::FEATURE_ID, [] { return new CFeatureMultiUVSet(); });
  // A dialog over the main frame (none in tests without one).
  SetFeatureMaker(CFeaturePolyGroupSelect::FEATURE_ID, [] {
    return new CFeaturePolyGroupSelect(GetHostApp().GetFrame(),
                                       CFeaturePolyGroupSelect::FEATURE_ID);
  });
}
