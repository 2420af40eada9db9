#include "feature/CTZRCtrlDouble.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <wx/spinctrl.h>
#include <wx/textctrl.h>

CTZRCtrlDouble::CTZRCtrlDouble(wxWindow* parent, wxWindowID id, const wxString& label,
                               const wxPoint& position, const wxSize& size, int style, double min,
                               double max, double step)
    : CTZRCtrlNumberBase(parent, id, label, position, size, style, min, max, step) {
  Bind(wxEVT_TEXT_ENTER, &CTZRCtrlDouble::OnInput, this);
  Bind(wxEVT_BUTTON, &CTZRCtrlDouble::OnInput, this);
  Bind(wxEVT_SCROLL_CHANGED, &CTZRCtrlDouble::OnInput, this);
  Bind(wxEVT_SCROLL_THUMBTRACK, &CTZRCtrlDouble::OnInput, this);
}

void CTZRCtrlDouble::SetValue(double x) {
  if (x == FLT_MAX) {
    ShowNoValue();
  } else {
    ShowValue(x);
  }
}

void CTZRCtrlDouble::OnInput(wxCommandEvent& event) {
  const double before = GetValue();
  const wxEventType type = event.GetEventType();
  double value = before;
  // Text or a slider position that means no number leaves the value alone
  // (a field never set would otherwise jump to its clamped start value).
  bool known = true;
  if (type == wxEVT_TEXT_ENTER) {
    known = EvaluateTypedText(event.GetString(), value);
  } else if (type == wxEVT_BUTTON) {
    value = IsPlusButton(event) ? before + GetStep() : before - GetStep();
    // Clamped here: a step from the no-value marker may round back onto it.
    value = std::max(std::min(value, GetMax()), GetMin());
  } else {
    known = ValueOfSliderPosition(event.GetInt(), value);
    if ((GetStyle() & STYLE_FLOOR_SLIDER_VALUE) != 0) value = std::floor(value);
  }
  if (known) {
    SetValue(value);
  } else if (type == wxEVT_TEXT_ENTER) {
    RefuseTypedText(event.GetString());
  }

  if (!TakeEmitDecision(type, GetValue() != before)) return;
  wxSpinDoubleEvent changed(wxEVT_SPINCTRLDOUBLE, GetId(), GetValue());
  changed.SetEventObject(this);
  ProcessWindowEvent(changed);
}
