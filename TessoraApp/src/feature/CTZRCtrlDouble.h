#pragma once

#include "feature/CTZRCtrlNumberBase.h"

// The number field of a real value. Emits wxEVT_SPINCTRLDOUBLE with its id
// and value, processed at once, after an input that changed the value or that
// ended a slider drag with a change still unsent. Dragging moves the text
// live without emitting. GUI thread.
class CTZRCtrlDouble : public CTZRCtrlNumberBase {
 public:
  CTZRCtrlDouble(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position,
                 const wxSize& size, int style, double min, double max, double step);

  // Shows x (FLT_MAX: "(?)") without emitting anything.
  void SetValue(double x);

  void OnInput(wxCommandEvent& event);
};
