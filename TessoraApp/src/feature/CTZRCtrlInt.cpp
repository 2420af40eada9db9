/*
 * Turns the base class's double-based field into one for ints. Each bound input goes through
 * OnInput, which works out a candidate number, clamps it into an int, shows it through SetValue
 * and then asks the base whether to send an event. The missing value is INT_MAX here and FLT_MAX
 * in the base, and GetIntValue and SetValue translate between the two.
 */
#include "feature/CTZRCtrlInt.h"

#include <algorithm>
#include <cfloat>
#include <climits>

#include <wx/spinctrl.h>
#include <wx/textctrl.h>

CTZRCtrlInt::CTZRCtrlInt(wxWindow* parent, wxWindowID id, const wxString& label,
                         const wxPoint& position, const wxSize& size, int style, int min, int max)
    : CTZRCtrlNumberBase(parent, id, label, position, size, style, min, max, 1.0) {
  Bind(wxEVT_TEXT_ENTER, &CTZRCtrlInt::OnInput, this);
  Bind(wxEVT_BUTTON, &CTZRCtrlInt::OnInput, this);
  Bind(wxEVT_SCROLL_CHANGED, &CTZRCtrlInt::OnInput, this);
  Bind(wxEVT_SCROLL_THUMBTRACK, &CTZRCtrlInt::OnInput, this);
}

int CTZRCtrlInt::ToRangeInt(double number) const {
  // Converting a double outside int range is undefined.
  return static_cast<int>(std::clamp(number, GetMin(), GetMax()));
}

int CTZRCtrlInt::GetIntValue() const {
  // Without this test the marker would be clamped and read as the upper limit. A field never set
  // holds DBL_MAX and does read as that limit.
  return GetValue() == FLT_MAX ? INT_MAX : ToRangeInt(GetValue());
}

void CTZRCtrlInt::SetValue(int n) {
  if (n == INT_MAX) {
    ShowNoValue();
    return;
  }
  const int clamped = std::max(std::min(n, ToRangeInt(GetMax())), ToRangeInt(GetMin()));
  ShowValue(clamped);
}

void CTZRCtrlInt::OnInput(wxCommandEvent& event) {
  const int before = GetIntValue();
  const wxEventType type = event.GetEventType();
  int value = before;
  double number = 0;
  // As in the double field, no number leaves the value alone.
  bool known = true;
  if (type == wxEVT_TEXT_ENTER) {
    known = EvaluateTypedText(event.GetString(), number);
    value = ToRangeInt(number);
  } else if (type == wxEVT_BUTTON) {
    // Stepping from the no-value marker behaves like the double field: the
    // marker plus or minus one lands on the range's end.
    const double stepped = IsPlusButton(event) ? before + 1.0 : before - 1.0;
    // The step is computed in double, so it cannot overflow an int. From the marker both buttons
    // land on the upper limit.
    value = before == INT_MAX ? ToRangeInt(GetMax()) : ToRangeInt(stepped);
  } else {
    known = ValueOfSliderPosition(event.GetInt(), number);
    value = ToRangeInt(number);
  }
  if (known) {
    SetValue(value);
  } else if (type == wxEVT_TEXT_ENTER) {
    RefuseTypedText(event.GetString());
  }

  // Compares what the field holds after clamping: typing 150 into a field that stands at its
  // maximum of 100 is no change.
  if (!TakeEmitDecision(type, GetIntValue() != before)) return;
  wxSpinEvent changed(wxEVT_SPINCTRL, GetId());
  changed.SetValue(GetIntValue());
  changed.SetEventObject(this);
  ProcessWindowEvent(changed);
}
