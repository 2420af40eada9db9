#include "layoutpanels/PackParams.h"

#include "feature/CAppHost.h"
#include "feature/CEditMode.h"
#include "layoutpanels/CFeatureLayout.h"
#include "layoutpanels/CFeatureUVTile.h"
#include "mesh/cmultimeshuv.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CAppVars.h"
#include "value/paramschema.h"

namespace {

namespace NPack = NTZR::NParamSchema::NPack;

// The recursion depth that reaches every group of any real tree.
constexpr int kRecursiveDepth = 1000;
// The layout scaling of "best fit": the packed layout is scaled to fill its
// tile.
constexpr int kBestFitLayoutScaling = 2;
// The scaling modes whose scale the user chose in absolute terms: the
// islands' 3D size and the texel density the user typed.
constexpr int k3DSizeScalingMode = 1;
constexpr int kSpecifiedScalingMode = 6;

// The preferences and the user-interface state, read before anything is
// built so that a value of the wrong type stops the builder with the value
// tree's error.
struct SPackPreferences {
  bool recursive;
  int displayLevel;
  bool bestFit;
  int scalingMode;
};

SPackPreferences ReadPackPreferences(const NTZR::CVal& prefs) {
  return {prefs.GetBoolByPath("PackOptions.__Recursive"),
          prefs.GetIntByPath("Viewport.InteractiveDisplayLevel"),
          prefs.GetBoolByPath("PackOptions.__BestFit"),
          prefs.GetIntByPath("PackOptions.__ScalingMode")};
}

// The packed layout is scaled to fill its tile unless the user keeps the
// scale: "Fit After Pack" off, a pack that only translates, or a scale
// given in absolute terms, which a fit would undo. A kept scale that does
// not fit is reported by the pack itself.
bool FillsTheTile(const SPackPreferences& prefs, bool translateOnly) {
  return prefs.bestFit && !translateOnly && prefs.scalingMode != k3DSizeScalingMode &&
         prefs.scalingMode != kSpecifiedScalingMode;
}

}  // namespace

NTZR::CTaskPackParams CFeaturePackProperties::MakePackParams(bool translateOnly) {
  CApp& app = GetHostApp();
  const bool tileSelected = CFeatureLayout::HasSelectedTiles();
  const bool groupSelected = CFeatureLayout::HasSelectedGroups();
  const bool islandsActive = HasActiveIslandSelection();
  const SPackPreferences prefs = ReadPackPreferences(app.GetPrefs());

  NTZR::CTaskPackParams params(NTZR::CVal::FLAG_ADD_DEFAULT);
  params.Add(NPack::kRecursionDepth, NTZR::NewVal(prefs.recursive ? kRecursiveDepth : 1));
  params.Enable(NPack::kTranslate);
  if (prefs.displayLevel > 0) params.Add("DisplayLevel", NTZR::NewVal(prefs.displayLevel));
  params.Add(NPack::kLayoutScalingMode,
             NTZR::NewVal(FillsTheTile(prefs, translateOnly) ? kBestFitLayoutScaling : 0));
  if (translateOnly) {
    // The islands keep their orientation and their size.
    params.Add(NPack::kRotate_Mode, NTZR::NewVal(0));
    params.Add(NPack::kScaling_Mode, NTZR::NewVal(0));
  } else {
    params.Add(NPack::kScaling_Mode, NTZR::NewVal(prefs.scalingMode));
    if (prefs.scalingMode == kSpecifiedScalingMode) {
      params.Add(NPack::kScaling_SpecifiedScale,
                 NTZR::NewVal(app.GetVars().GetDoubleByPath("PackingTexelDensity")));
    }
  }
  if (tileSelected) params.Enable(NPack::kProcessTileSelection);
  if (islandsActive || groupSelected) params.Enable(NPack::kProcessIslandSelection);
  return params;
}

bool HasActiveIslandSelection() {
  CApp& app = GetHostApp();
  return app.GetEditMode().IsElementMode(CEditMode::ELEMENT_ISLAND) &&
         app.GetLib().GetMesh().HasVisibleSelectedIslands();
}

double GetPackDisplayFactor(double /*value*/) {
  CApp& app = GetHostApp();
  const NTZR::CVal& prefs = app.GetPrefs();
  if (prefs.GetBoolByPath("UI.DisplayRealDim")) return 1.0;
  const double tileWidth = CFeatureUVTile::GetTileSize(false).x;
  return prefs.GetDoubleByPath("PackOptions.MapResolution") / tileWidth;
}
