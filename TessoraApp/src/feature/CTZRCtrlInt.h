#pragma once

#include "feature/CTZRCtrlNumberBase.h"

// The number field of an integer value (step 1). Emits wxEVT_SPINCTRL with
// its id and value, processed at once, after an input that changed the value
// or that ended a slider drag with a change still unsent. Typed and slider
// numbers are clamped into the field's range before they become ints.
// GUI thread.
class CTZRCtrlInt : public CTZRCtrlNumberBase {
 public:
  CTZRCtrlInt(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position,
              const wxSize& size, int style, int min, int max);

  // Shows n (INT_MAX: "(?)") without emitting anything.
  void SetValue(int n);
  int GetIntValue() const;

  void OnInput(wxCommandEvent& event);

 private:
  // The int a number means: clamped into the range, truncated toward zero.
  int ToRangeInt(double number) const;
};
