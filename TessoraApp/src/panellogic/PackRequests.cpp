#include "panellogic/PackRequests.h"

#include <string>
#include <vector>

#include "feature/FeatureIds.h"
#include "shell/CApp.h"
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

// The preferences, read before anything is built so that a value of the
// wrong type stops the builder with the value tree's error.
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

NTZR::CTaskPackParams MakePackParams(const SPanelSettings& settings, bool translateOnly) {
  const SPackPreferences prefs = ReadPackPreferences(settings.prefs);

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
                 NTZR::NewVal(settings.vars.GetDoubleByPath("PackingTexelDensity")));
    }
  }
  if (settings.selection.tiles) params.Enable(NPack::kProcessTileSelection);
  if (settings.selection.islands || settings.selection.groups) {
    params.Enable(NPack::kProcessIslandSelection);
  }
  return params;
}

SDistributeRequests MakeDistributeRequests(const SLayoutSelection& selection) {
  SDistributeRequests requests{NTZR::CTaskIslandGroupParams(NTZR::CVal::FLAG_ADD_DEFAULT),
                               NTZR::CTaskIslandGroupParams(NTZR::CVal::FLAG_ADD_DEFAULT)};
  requests.byBox.Add("Mode", NTZR::NewVal(std::string("DistributeInTilesByBBox")));

  NTZR::CTaskIslandGroupParams& evenly = requests.evenly;
  evenly.Add("Mode", NTZR::NewVal(std::string("DistributeInTilesEvenly")));
  evenly.Enable("UseTileLocks");
  evenly.Enable("UseIslandLocks");
  if (selection.tiles) evenly.Enable("UseTileSelection");
  if (selection.islands || selection.groups) {
    evenly.Enable("UseIslandSelection");
    evenly.Add("GroupPaths", NTZR::NewVal(std::vector<std::string>{"RootGroup"}));
  }
  return requests;
}

void AddDistributionToCombination(const SLayoutSelection& selection) {
  const SDistributeRequests requests = MakeDistributeRequests(selection);
  GetHostApp().RunCommand(TZRID_CMD_ISLAND_GROUPS, requests.byBox, true);
  GetHostApp().RunCommand(TZRID_CMD_ISLAND_GROUPS, requests.evenly, true);
}
