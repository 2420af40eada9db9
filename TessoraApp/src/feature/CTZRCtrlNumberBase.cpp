/*
 * Holds the widgets and the state shared by the number fields: value, limits, slider range and
 * shown text. Input rises from the child controls to the derived class, which gets a number
 * through EvaluateTypedText, IsPlusButton or ValueOfSliderPosition, shows it, and asks
 * TakeEmitDecision whether to report it. ShowValue and ShowNoValue change value, text and slider
 * position together, so the three stay in step. FLT_MAX marks a missing value, and DBL_MAX a field
 * that was never set. Label, slider and text control are optional, hence the null tests
 * throughout.
 */
#include "feature/CTZRCtrlNumberBase.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "feature/CAppHost.h"
#include "feature/CTZRButton.h"
#include "feature/CTZRSlider.h"
#include "feature/LuaBridge.h"

namespace {

constexpr int kStepButtonWidth = 24;
constexpr int kStepButtonHeight = 11;
constexpr int kTextWidthBesideSlider = 50;
constexpr int kIconRow = 6;
constexpr int kPlusIconColumn = 8;
constexpr int kMinusIconColumn = 9;

// The width a fixed-width slider takes for a slider range: the range in
// pixels, within [0, the cap] (an unbounded range would overflow an int).
int FixedSliderWidth(double span) {
  return static_cast<int>(
      std::clamp(span, 0.0, static_cast<double>(CTZRCtrlNumberBase::kMaxFixedSliderWidth)));
}

// The disabled text colour: half way between foreground and background.
wxColour DisabledColour(const wxColour& foreground, const wxColour& background) {
  auto mid = [](unsigned char a, unsigned char b) {
    return static_cast<unsigned char>((a + b) * 0.5);
  };
  return wxColour(mid(foreground.Red(), background.Red()),
                  mid(foreground.Green(), background.Green()),
                  mid(foreground.Blue(), background.Blue()), 255);
}

// Empty panels that take up the spare height above and below the text control; they get the
// field's background, so that the column looks like one area.
wxWindow* NewFiller(wxWindow* parent) {
  return new wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
}

}  // namespace

// The value starts as DBL_MAX and not as the FLT_MAX marker, so a first ShowNoValue is not taken
// for a repeat and skipped.
CTZRCtrlNumberBase::CTZRCtrlNumberBase(wxWindow* parent, wxWindowID id, const wxString& label,
                                       const wxPoint& position, const wxSize& size, int style,
                                       double min, double max, double step)
    : m_value(DBL_MAX),
      m_min(min),
      m_max(max),
      m_sliderMin(min),
      m_sliderMax(max),
      m_step(step),
      m_style(style) {
  Create(parent, id, position, size, 0, "panel");
  // Kept apart from the window's own colours because Enable works out the normal and the disabled
  // text colour from them.
  m_background = parent->GetBackgroundColour();
  m_foreground = parent->GetForegroundColour();

  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  SetSizer(sizer);

  if (!label.empty()) {
    m_label =
        new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    sizer->Add(m_label, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 1);
    sizer->AddSpacer(3);
  }

  wxSize textSize = size;
  const bool fixedSliderWidth = (style & STYLE_FIXED_SLIDER_WIDTH) != 0;
  if ((style & STYLE_SLIDER) != 0) {
    const int width = fixedSliderWidth ? FixedSliderWidth(m_sliderMax - m_sliderMin) : size.x;
    m_slider = new CTZRSlider(this, wxID_ANY, 0, 0, 100, wxDefaultPosition,
                              wxSize(width, CTZRSlider::kHeight), style);
    if (fixedSliderWidth) m_slider->SetMinSize(wxSize(width, -1));
    // The slider stretches only if no label takes the spare width and its own width is not tied to
    // the range.
    sizer->Add(m_slider, (m_label == nullptr && !fixedSliderWidth) ? 1 : 0, wxEXPAND);
    textSize.x = kTextWidthBesideSlider;
  } else if (size.x != wxDefaultCoord) {
    // Leaves room for the step buttons: a requested width of 100 gives a text control of 76.
    textSize.x = size.x - kStepButtonWidth;
  }

  if ((style & STYLE_NO_TEXT) == 0) {
    // Without wxTE_PROCESS_ENTER the control would not send wxEVT_TEXT_ENTER, the event that
    // commits typed text.
    m_text = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, textSize,
                            wxTE_PROCESS_ENTER | wxBORDER_NONE, wxDefaultValidator, "text");
    m_fillerAbove = NewFiller(this);
    m_fillerBelow = NewFiller(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_fillerAbove, 1, wxEXPAND);
    column->Add(m_text, 0, wxEXPAND);
    column->Add(m_fillerBelow, 1, wxEXPAND);
    sizer->Add(column, (m_slider == nullptr && m_label == nullptr) ? 1 : 0, wxEXPAND);
  }

  CAppHost& host = GetAppHost();
  const wxSize buttonSize(kStepButtonWidth, kStepButtonHeight);
  m_plusButton = new CTZRButton(this, wxID_ANY,
                                host.GetIconBitmap(kIconRow, kPlusIconColumn, false, true, true),
                                wxDefaultPosition, buttonSize, 0);
  m_minusButton = new CTZRButton(this, wxID_ANY,
                                 host.GetIconBitmap(kIconRow, kMinusIconColumn, false, true, true),
                                 wxDefaultPosition, buttonSize, 0);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  buttons->Add(m_plusButton, 1);
  buttons->Add(m_minusButton, 1);
  sizer->Add(buttons, 0, wxEXPAND);

  sizer->SetSizeHints(this);
  // Bound on the text control itself, since focus events do not rise to the parent as command
  // events do.
  if (m_text != nullptr) m_text->Bind(wxEVT_KILL_FOCUS, &CTZRCtrlNumberBase::OnKillFocus, this);
}

CTZRCtrlNumberBase::~CTZRCtrlNumberBase() = default;

// Zero stands for a slider range that is empty, reversed or not finite. The two conversions below
// test for it, which keeps them from dividing by zero.
double CTZRCtrlNumberBase::SliderSpan() const {
  const double span = m_sliderMax - m_sliderMin;
  return (std::isfinite(span) && span > 0) ? span : 0.0;
}

// Percent of the slider range, truncated: in a range of 10 to 30 the value 15 is at position 25,
// and ValueOfSliderPosition turns 25 back into 15.
int CTZRCtrlNumberBase::SliderPositionOf(double value) const {
  const double span = SliderSpan();
  if (span == 0) return 0;
  // Outside the slider range the position leaves 0..100 (an empty or full
  // bar); the bound only keeps the conversion defined.
  const double position = (value - m_sliderMin) / span * 100;
  return static_cast<int>(std::clamp(position, -1e6, 1e6));
}

// On false the caller's value is left untouched.
bool CTZRCtrlNumberBase::ValueOfSliderPosition(int position, double& value) const {
  const double span = SliderSpan();
  if (span == 0) return false;
  value = m_sliderMin + span * (position * 0.01);
  return true;
}

// Never zero or infinite, because EvaluateTypedText divides by the result.
double CTZRCtrlNumberBase::DisplayFactor(double value) const {
  if (!m_displayScale) return 1;
  const double factor = m_displayScale(value);
  return (factor != 0 && std::isfinite(factor)) ? factor : 1;
}

// to_chars ignores the locale and writes no terminating null, so the end pointer sets the length.
// Six significant digits turn 0.1234567 into 0.123457.
std::string CTZRCtrlNumberBase::FormatNumber(double value) {
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

void CTZRCtrlNumberBase::UpdateSliderPosition() {
  if (m_slider == nullptr) return;
  m_slider->SetValue(m_value == FLT_MAX ? 0 : SliderPositionOf(m_value));
}

void CTZRCtrlNumberBase::ShowValue(double value) {
  // The lower limit is applied last, so it wins if the limits cross.
  const double v = std::max(std::min(value, m_max), m_min);
  // With a display scale an equal value is not skipped, since the factor, and so the text, may
  // have changed.
  if (v == m_value && !m_displayScale) return;
  m_value = v;
  // Only the text is scaled and m_value stays unscaled: 0.5 with a factor of 100 is shown as 50.
  // ChangeValue sends no text event, so showing a value does not look like input.
  m_shownText = FormatNumber(v * DisplayFactor(v));
  if (m_text != nullptr) m_text->ChangeValue(m_shownText);
  UpdateSliderPosition();
  Refresh();
}

void CTZRCtrlNumberBase::ShowNoValue() {
  if (m_value == FLT_MAX) return;
  // Set directly, since ShowValue would clamp the marker to the upper limit.
  m_value = FLT_MAX;
  m_shownText = "(?)";
  if (m_text != nullptr) m_text->ChangeValue(m_shownText);
  UpdateSliderPosition();
  Refresh();
}

bool CTZRCtrlNumberBase::EvaluateTypedText(const wxString& text, double& number) const {
  const NTZR::CRef result = LuaEvalExpression(std::string(text.utf8_str()));
  switch (result->GetType()) {
    case NTZR::CVal::TYPE_INT:
    case NTZR::CVal::TYPE_FLOAT:
    case NTZR::CVal::TYPE_DOUBLE:
      // Undoes the display scale: with a factor of 100 a typed 50 means 0.5. The factor is that of
      // the current value, not of the typed one. On a NaN the number is overwritten although the
      // result is false, so callers may use it only on true.
      number = result->GetDouble() / DisplayFactor(m_value);
      // A NaN would pass every clamp and reach the setting.
      return !std::isnan(number);
    default:
      return false;
  }
}

void CTZRCtrlNumberBase::RefuseTypedText(const wxString& text) {
  if (m_text != nullptr) m_text->ChangeValue(m_shownText);
  // Looks for a status bar in the field's own frame and then in the application's top window. The
  // top-level parent may be a dialog, for which the cast gives null; with no status bar at all the
  // old text returns without a message.
  auto* frame = dynamic_cast<wxFrame*>(wxGetTopLevelParent(this));
  if (frame == nullptr || frame->GetStatusBar() == nullptr) {
    frame = wxTheApp != nullptr ? dynamic_cast<wxFrame*>(wxTheApp->GetTopWindow()) : nullptr;
  }
  if (frame == nullptr || frame->GetStatusBar() == nullptr) return;
  frame->SetStatusText("\"" + text + "\" is not a number: the field keeps " +
                       (m_shownText.empty() ? wxString("its value") : m_shownText) + ".");
}

bool CTZRCtrlNumberBase::IsPlusButton(const wxEvent& event) const {
  return event.GetEventObject() == m_plusButton;
}

void CTZRCtrlNumberBase::SetSliderMin(double x) { SetSliderBound(m_sliderMin, x); }

void CTZRCtrlNumberBase::SetSliderMax(double x) { SetSliderBound(m_sliderMax, x); }

// Moves the slider's lower bound too, so a slider range that differs from the limits must be set
// after this call. The current value is not clamped here; the new limit applies from the next
// ShowValue.
void CTZRCtrlNumberBase::SetMin(double x) {
  if (x != m_min) {
    m_min = x;
    Refresh();
  }
  SetSliderMin(x);
}

void CTZRCtrlNumberBase::SetMax(double x) {
  if (x != m_max) {
    m_max = x;
    Refresh();
  }
  SetSliderMax(x);
}

// The bound is a reference to m_sliderMin or m_sliderMax, so the assignment changes the member
// before the width and position are worked out from it.
void CTZRCtrlNumberBase::SetSliderBound(double& bound, double x) {
  if (x == bound) return;
  bound = x;
  if (m_slider != nullptr && (m_style & STYLE_FIXED_SLIDER_WIDTH) != 0) {
    m_slider->SetMinSize(wxSize(FixedSliderWidth(m_sliderMax - m_sliderMin), -1));
  }
  UpdateSliderPosition();
  Refresh();
}

// While dragging, each change is shown at once and only noted here. The closing event often finds
// the value already in place, so changed is false, and the noted change is what lets it through.
// Taking the decision clears the note, so a drag is not reported twice.
bool CTZRCtrlNumberBase::TakeEmitDecision(wxEventType type, bool changed) {
  if (type == wxEVT_SCROLL_THUMBTRACK) {
    // A drag reports once, when it ends.
    if (changed) m_pending = true;
    return false;
  }
  if (!changed && !m_pending) return false;
  m_pending = false;
  return true;
}

// The shown text keeps the old factor until the next ShowValue.
void CTZRCtrlNumberBase::SetDisplayScale(std::function<double(double)> scale) {
  m_displayScale = std::move(scale);
}

bool CTZRCtrlNumberBase::Enable(bool enable) {
  if (enable != m_enabled) {
    const wxColour colour = enable ? m_foreground : DisabledColour(m_foreground, m_background);
    if (m_label != nullptr) m_label->SetForegroundColour(colour);
    if (m_text != nullptr) {
      // The text control is made read-only and kept out of the focus order instead of being
      // disabled, so its colour is set by hand.
      m_text->SetEditable(enable);
      m_text->SetCanFocus(enable);
      m_text->SetForegroundColour(colour);
    }
  }
  bool allChanged = m_plusButton->Enable(enable);
  // The call stands left of the && so that it runs even if an earlier part reported no change. The
  // result is true only when all parts changed.
  allChanged = m_minusButton->Enable(enable) && allChanged;
  if (m_slider != nullptr) allChanged = m_slider->Enable(enable) && allChanged;
  m_enabled = enable;
  return allChanged;
}

bool CTZRCtrlNumberBase::SetBackgroundColour(const wxColour& colour) {
  m_background = colour;
  for (wxWindow* part : {m_fillerAbove, m_fillerBelow, static_cast<wxWindow*>(m_text),
                         static_cast<wxWindow*>(m_plusButton),
                         static_cast<wxWindow*>(m_minusButton), static_cast<wxWindow*>(m_slider)}) {
    if (part != nullptr) part->SetBackgroundColour(colour);
  }
  // The label lies outside the coloured field and, like the container, keeps the parent's
  // background.
  const wxColour parentColour = GetParent()->GetBackgroundColour();
  if (m_label != nullptr) m_label->SetBackgroundColour(parentColour);
  return wxWindow::SetBackgroundColour(parentColour);
}

bool CTZRCtrlNumberBase::SetForegroundColour(const wxColour& colour) {
  m_foreground = colour;
  for (wxWindow* part : {static_cast<wxWindow*>(m_text), static_cast<wxWindow*>(m_plusButton),
                         static_cast<wxWindow*>(m_minusButton), static_cast<wxWindow*>(m_slider),
                         static_cast<wxWindow*>(m_label)}) {
    if (part != nullptr) part->SetForegroundColour(colour);
  }
  return wxWindow::SetForegroundColour(colour);
}

void CTZRCtrlNumberBase::SetToolTip(const wxString& tip) {
  wxWindow::SetToolTip(tip);
  for (wxWindow* part :
       {static_cast<wxWindow*>(m_label), static_cast<wxWindow*>(m_slider),
        static_cast<wxWindow*>(m_text), m_fillerAbove, m_fillerBelow,
        static_cast<wxWindow*>(m_plusButton), static_cast<wxWindow*>(m_minusButton)}) {
    if (part != nullptr) part->SetToolTip(tip);
  }
}

// The minimum size was stored by SetSizeHints at the end of the constructor.
wxSize CTZRCtrlNumberBase::DoGetBestSize() const { return GetMinSize(); }

void CTZRCtrlNumberBase::OnKillFocus(wxFocusEvent& event) {
  // Leaving the field commits it like Enter, once the focus change is over.
  auto* commit = new wxCommandEvent(wxEVT_TEXT_ENTER, GetId());
  // The text is copied now, so the later commit uses what stood there when the focus left.
  // QueueEvent takes ownership of the event, which is why it is on the heap and not deleted here.
  commit->SetString(m_text->GetValue());
  commit->SetEventObject(this);
  GetEventHandler()->QueueEvent(commit);
  // Lets the native text control do its own focus handling as well.
  event.Skip();
}
