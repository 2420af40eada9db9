/*
 * Ties each panel's feature id to a function that creates the panel, and hands the viewport a
 * function that fills in the wand parameters. Registering creates no panel: a lambda's body runs
 * when its maker is called, and each call makes a new object. The lambdas capture nothing, so what
 * they need from the application, the preferences or the main frame, is fetched through
 * GetHostApp() at that moment. Most panels are default-constructed, while the dialogs also receive
 * the frame and their own id.
 */
#include "panelregistry/PanelFeatures.h"

#include "layoutpanels/CFeatureBrushMap.h"
#include "layoutpanels/CFeatureEdgeLoop.h"
#include "layoutpanels/CFeatureExporter.h"
#include "layoutpanels/CFeatureGrid.h"
#include "layoutpanels/CFeatureHelpEdition.h"
#include "layoutpanels/CFeatureIslandVisibility.h"
#include "layoutpanels/CFeatureLayout.h"
#include "layoutpanels/CFeatureMultiTile.h"
#include "layoutpanels/CFeaturePackProperties.h"
#include "layoutpanels/CFeaturePolyGroupSelect.h"
#include "layoutpanels/CFeaturePreferences.h"
#include "layoutpanels/CFeatureProportionalEdit.h"
#include "layoutpanels/CFeatureRealTimeOptim.h"
#include "layoutpanels/CFeatureSymmetry.h"
#include "layoutpanels/CFeatureTextureMultiplier.h"
#include "layoutpanels/CFeatureUVTile.h"
#include "layoutpanels/CFeatureUnwrap.h"
#include "layoutpanels/CFeatureViewOrientationSelector.h"
#include "layoutpanels/CFeatureVisibility.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CFrame.h"
#include "shell/FeatureMakers.h"
#include "toolpanels/CFeatureAlightStraightenFlip.h"
#include "toolpanels/CFeatureAutoSelect.h"
#include "toolpanels/CFeatureAutoSelectIslands.h"
#include "toolpanels/CFeatureEditModeToolBar.h"
#include "toolpanels/CFeatureMainToolBar.h"
#include "toolpanels/CFeatureMultiUVSet.h"
#include "toolpanels/CFeaturePolyMagicWand.h"
#include "toolpanels/CFeatureProjection.h"
#include "toolpanels/CFeatureSeams.h"
#include "toolpanels/CFeatureSelect.h"
#include "toolpanels/CFeatureTransform.h"
#include "viewport/PolyMagicWand.h"

// A new panel needs its header included above and one entry here, with the id and the constructor
// taken from the same class. The compiler does not check that pairing, so a mixed-up entry would
// build the wrong panel for an id.
void RegisterPanelFeatures() {
  SetFeatureMaker(CFeatureSeams::FEATURE_ID, [] { return new CFeatureSeams(); });
  SetFeatureMaker(CFeatureAutoSelect::FEATURE_ID, [] { return new CFeatureAutoSelect(); });
  SetFeatureMaker(CFeatureUnwrap::FEATURE_ID, [] { return new CFeatureUnwrap(); });
  SetFeatureMaker(CFeatureLayout::FEATURE_ID, [] { return new CFeatureLayout(); });
  SetFeatureMaker(CFeatureUVTile::FEATURE_ID, [] { return new CFeatureUVTile(); });
  SetFeatureMaker(CFeatureMultiTile::FEATURE_ID, [] { return new CFeatureMultiTile(); });
  SetFeatureMaker(CFeaturePolyMagicWand::FEATURE_ID, [] { return new CFeaturePolyMagicWand(); });
  // The viewport's wand selections read the preferences at the click.
  SetWandParamsBuilder([](NTZR::CVal& parameters) {
    // AddWandParams is called on the class, so the wand needs no panel object to get its
    // parameters. Keep GetPrefs() inside the lambda: a copy of the table taken outside would
    // freeze the values at registration.
    CFeaturePolyMagicWand::AddWandParams(GetHostApp().GetPrefs(), parameters);
  });
  SetFeatureMaker(CFeatureProjection::FEATURE_ID, [] { return new CFeatureProjection(); });
  SetFeatureMaker(CFeatureRealTimeOptim::FEATURE_ID, [] { return new CFeatureRealTimeOptim(); });
  SetFeatureMaker(CFeatureEdgeLoop::FEATURE_ID, [] { return new CFeatureEdgeLoop(); });
  SetFeatureMaker(CFeatureProportionalEdit::FEATURE_ID,
                  [] { return new CFeatureProportionalEdit(); });
  SetFeatureMaker(CFeatureHelpEdition::FEATURE_ID, [] { return new CFeatureHelpEdition(); });
  SetFeatureMaker(CFeatureViewOrientationSelector::FEATURE_ID,
                  [] { return new CFeatureViewOrientationSelector(); });
  SetFeatureMaker(CFeatureIslandVisibility::FEATURE_ID,
                  [] { return new CFeatureIslandVisibility(); });
  SetFeatureMaker(CFeatureVisibility::FEATURE_ID, [] { return new CFeatureVisibility(); });
  SetFeatureMaker(CFeatureTextureMultiplier::FEATURE_ID,
                  [] { return new CFeatureTextureMultiplier(); });
  SetFeatureMaker(CFeatureGrid::FEATURE_ID, [] { return new CFeatureGrid(); });
  SetFeatureMaker(CFeatureBrushMap::FEATURE_ID, [] { return new CFeatureBrushMap(); });
  SetFeatureMaker(CFeatureAutoSelectIslands::FEATURE_ID,
                  [] { return new CFeatureAutoSelectIslands(); });
  SetFeatureMaker(CFeaturePackProperties::FEATURE_ID, [] { return new CFeaturePackProperties(); });
  SetFeatureMaker(CFeatureMainToolBar::FEATURE_ID, [] { return new CFeatureMainToolBar(); });
  SetFeatureMaker(CFeatureSelect::FEATURE_ID, [] { return new CFeatureSelect(); });
  SetFeatureMaker(CFeatureMultiUVSet::FEATURE_ID, [] { return new CFeatureMultiUVSet(); });
  SetFeatureMaker(CFeatureTransform::FEATURE_ID, [] { return new CFeatureTransform(); });
  SetFeatureMaker(CFeatureAlightStraightenFlip::FEATURE_ID,
                  [] { return new CFeatureAlightStraightenFlip(); });
  SetFeatureMaker(CFeatureEditModeToolBar::FEATURE_ID,
                  [] { return new CFeatureEditModeToolBar(); });
  // Dialogs over the main frame (none in tests without one).
  SetFeatureMaker(CFeaturePreferences::FEATURE_ID, [] {
    // GetFrame() is evaluated when the dialog is made, not when its maker is registered, so
    // registration may come before the frame exists. The frame has to be in place by the time the
    // dialog is made if the dialog is to receive it.
    return new CFeaturePreferences(GetHostApp().GetFrame(), CFeaturePreferences::FEATURE_ID);
  });
  SetFeatureMaker(CFeatureExporter::FEATURE_ID, [] {
    return new CFeatureExporter(GetHostApp().GetFrame(), CFeatureExporter::FEATURE_ID);
  });
  SetFeatureMaker(CFeaturePolyGroupSelect::FEATURE_ID, [] {
    // The id appears twice, as the key of the maker and as a constructor argument. Both must name
    // the same class, or the dialog would be given an id other than the one it is registered
    // under.
    return new CFeaturePolyGroupSelect(GetHostApp().GetFrame(),
                                       CFeaturePolyGroupSelect::FEATURE_ID);
  });
  SetFeatureMaker(CFeatureSymmetry::FEATURE_ID, [] {
    return new CFeatureSymmetry(GetHostApp().GetFrame(), CFeatureSymmetry::FEATURE_ID);
  });
}
