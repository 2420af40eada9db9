#include "toolpanels/PanelFeatures.h"

#include "layoutpanels/CFeatureBrushMap.h"
#include "layoutpanels/CFeatureGrid.h"
#include "layoutpanels/CFeatureIslandVisibility.h"
#include "layoutpanels/CFeatureLayout.h"
#include "layoutpanels/CFeatureMultiTile.h"
#include "layoutpanels/CFeatureTextureMultiplier.h"
#include "layoutpanels/CFeatureUVTile.h"
#include "layoutpanels/CFeatureUnwrap.h"
#include "layoutpanels/CFeatureVisibility.h"
#include "shell/FeatureMakers.h"
#include "toolpanels/CFeatureAutoSelect.h"
#include "toolpanels/CFeatureAutoSelectIslands.h"
#include "toolpanels/CFeatureSeams.h"

void RegisterPanelFeatures() {
  SetFeatureMaker(CFeatureSeams::FEATURE_ID, [] { return new CFeatureSeams(); });
  SetFeatureMaker(CFeatureAutoSelect::FEATURE_ID, [] { return new CFeatureAutoSelect(); });
  SetFeatureMaker(CFeatureUnwrap::FEATURE_ID, [] { return new CFeatureUnwrap(); });
  SetFeatureMaker(CFeatureLayout::FEATURE_ID, [] { return new CFeatureLayout(); });
  SetFeatureMaker(CFeatureUVTile::FEATURE_ID, [] { return new CFeatureUVTile(); });
  SetFeatureMaker(CFeatureMultiTile::FEATURE_ID, [] { return new CFeatureMultiTile(); });
  SetFeatureMaker(CFeatureIslandVisibility::FEATURE_ID,
                  [] { return new CFeatureIslandVisibility(); });
  SetFeatureMaker(CFeatureVisibility::FEATURE_ID, [] { return new CFeatureVisibility(); });
  SetFeatureMaker(CFeatureTextureMultiplier::FEATURE_ID,
                  [] { return new CFeatureTextureMultiplier(); });
  SetFeatureMaker(CFeatureGrid::FEATURE_ID, [] { return new CFeatureGrid(); });
  SetFeatureMaker(CFeatureBrushMap::FEATURE_ID, [] { return new CFeatureBrushMap(); });
  SetFeatureMaker(CFeatureAutoSelectIslands::FEATURE_ID,
                  [] { return new CFeatureAutoSelectIslands(); });
}
