#include "viewport/PolyMagicWand.h"

void AddWandParams(NTZR::CVal& parameters, const NTZR::CVal& prefs) {
  const bool absolute = prefs.GetBoolByPath("PolygonMagicWand.MaxAbsoluteAngleEnable");
  const bool relative = prefs.GetBoolByPath("PolygonMagicWand.MaxRelativeAngleEnable");
  if (absolute) {
    parameters.Add("PolyArea.AbsoluteAngle",
                   NTZR::NewVal(prefs.GetDoubleByPath("PolygonMagicWand.MaxAbsoluteAngle")));
  }
  if (relative) {
    parameters.Add("PolyArea.RelativeAngle",
                   NTZR::NewVal(prefs.GetDoubleByPath("PolygonMagicWand.MaxRelativeAngle")));
  }
  if (!absolute && !relative) return;
  parameters.Add("PolyArea.SmoothMix",
                 NTZR::NewVal(prefs.GetDoubleByPath("PolygonMagicWand.SmoothMix")));
  // An int, as the select task reads it, although its schema declares a
  // double.
  parameters.Add("PolyArea.SmoothIterations",
                 NTZR::NewVal(prefs.GetIntByPath("PolygonMagicWand.SmoothIterations")));
  parameters.Add("PolyArea.MinHoleSize",
                 NTZR::NewVal(prefs.GetIntByPath("PolygonMagicWand.MinHoleSize")));
}
