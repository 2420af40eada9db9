#include "layoutpanels/PackParams.h"

#include "feature/CAppHost.h"
#include "feature/CEditMode.h"
#include "layoutpanels/CFeatureLayout.h"
#include "mesh/cmultimeshuv.h"
#include "panellogic/TileBox.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CAppVars.h"
#include "value/paramschema.h"

double GetPackDisplayFactor(double /*value*/) {
  CApp& app = GetHostApp();
  const NTZR::CVal& prefs = app.GetPrefs();
  if (prefs.GetBoolByPath("UI.DisplayRealDim")) return 1.0;
  const double tileWidth = GetTileSize(false).x;
  return prefs.GetDoubleByPath("PackOptions.MapResolution") / tileWidth;
}
