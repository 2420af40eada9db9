#pragma once

#include "value/cbrush.h"
#include "value/cref.h"

// The settings of one brush tool in the user-interface state
// ("Vars.Brushes.Pin"): a brush value with one more entry, "__PinMapEnabled"
// (bool, false), which the viewport's strokes read. The "__" prefix lets the
// brush schema accept the entry when a stroke is built from these settings.
// A clone is a plain NTZR::CBrush (the brush's own Clone) that still carries
// the entry.
class CBrushApp : public NTZR::CBrush {
 public:
  // The brush of NTZR::CBrush(radius, pressure, value): a value of type none
  // leaves the brush's "Value" at its own default (no entry).
  CBrushApp(double radius, double pressure, const NTZR::CRef& value);
};
