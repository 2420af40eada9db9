/*
 * Adds one entry, initially off, to the brush its base builds.
 */
#include "shell/CBrushApp.h"

CBrushApp::CBrushApp(double radius, double pressure, const NTZR::CRef& value)
    : NTZR::CBrush(radius, pressure, value) {
  Add("__PinMapEnabled", NTZR::NewVal(false));
}
