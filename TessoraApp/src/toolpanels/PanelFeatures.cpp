/*
 * Pairs the FEATURE_ID of each tool and layout panel with a maker, a lambda that allocates a new
 * panel on every call and returns it as a raw pointer. The lambdas capture nothing, so they stay
 * valid after RegisterPanelFeatures returns. No panel is constructed in the function body itself,
 * only inside the makers.
 */
#include "toolpanels/PanelFeatures.h"

#include "layoutpanels/CFeatureLayout.h"
#include "layoutpanels/CFeatureMultiTile.h"
#include "layoutpanels/CFeatureSymmetry.h"
#include "layoutpanels/CFeatureUVTile.h"
#include "layoutpanels/CFeatureUnwrap.h"
#include "shell/CApp.h"
#include "shell/CFrame.h"
#include "shell/FeatureMakers.h"
#include "toolpanels/CFeatureAlightStraightenFlip.h"
#include "toolpanels/CFeatureAutoSelect.h"
#include "toolpanels/CFeatureEditModeToolBar.h"
#include "toolpanels/CFeatureSeams.h"
#include "toolpanels/CFeatureTransform.h"

void RegisterPanelFeatures() {
  SetFeatureMaker(CFeatureSeams::FEATURE_ID, [] { return new CFeatureSeams(); });
  SetFeatureMaker(CFeatureAutoSelect::FEATURE_ID, [] { return new CFeatureAutoSelect(); });
  SetFeatureMaker(CFeatureUnwrap::FEATURE_ID, [] { return new CFeatureUnwrap(); });
  SetFeatureMaker(CFeatureLayout::FEATURE_ID, [] { return new CFeatureLayout(); });
  SetFeatureMaker(CFeatureUVTile::FEATURE_ID, [] { return new CFeatureUVTile(); });
  SetFeatureMaker(CFeatureMultiTile::FEATURE_ID, [] { return new CFeatureMultiTile(); });
  SetFeatureMaker(CFeatureTransform::FEATURE_ID, [] { return new CFeatureTransform(); });
  SetFeatureMaker(CFeatureAlightStraightenFlip::FEATURE_ID,
                  [] { return new CFeatureAlightStraightenFlip(); });
  SetFeatureMaker(CFeatureEditModeToolBar::FEATURE_ID,
                  [] { return new CFeatureEditModeToolBar(); });
  // A dialog over the main frame (none in tests without one).
  SetFeatureMaker(CFeatureSymmetry::FEATURE_ID, [] {
    // The frame is looked up when the maker is called, so the dialog gets the frame of that moment
    // rather than the one at registration.
    return new CFeatureSymmetry(GetHostApp().GetFrame(), CFeatureSymmetry::FEATURE_ID);
  });
}
