#pragma once

#include <functional>
#include <string>

#include <wx/containr.h>
#include <wx/window.h>

class wxStaticText;
class wxTextCtrl;
class CTZRButton;
class CTZRSlider;

// A number field: an optional label, an optional slider, a text field in
// which the user types a Lua expression, and a plus and a minus step button.
// The two kinds (CTZRCtrlDouble, CTZRCtrlInt) turn input into a value and
// emit their spin event; this base holds the value, the ranges, the parts and
// their look.
//
// The value FLT_MAX is the no-value marker, shown as "(?)". Every value is
// clamped into [min, max]; the slider covers [slider min, slider max] as a
// percentage. The display scale, when set, gives the factor by which a value
// is shown (a percentage view of a fraction, a unit conversion); a factor of
// zero or one that is not finite shows the value unscaled.
//
// Style bits: 0x1 a slider; 0x2 the slider is exactly (slider max - slider
// min) pixels wide (capped, so an unbounded range stays drawable); 0x4 slider
// values are floored (double field); 0x8 the slider fills right of the
// position; 0x10 no text field.
//
// GUI thread.
class CTZRCtrlNumberBase : public wxNavigationEnabled<wxWindow> {
 public:
  enum STYLE : int {
    STYLE_SLIDER = 0x1,
    STYLE_FIXED_SLIDER_WIDTH = 0x2,
    STYLE_FLOOR_SLIDER_VALUE = 0x4,
    STYLE_FILL_RIGHT = 0x8,
    STYLE_NO_TEXT = 0x10,
  };
  // The widest a fixed-width slider gets.
  static constexpr int kMaxFixedSliderWidth = 1000;

  CTZRCtrlNumberBase(wxWindow* parent, wxWindowID id, const wxString& label,
                     const wxPoint& position, const wxSize& size, int style, double min, double max,
                     double step);
  ~CTZRCtrlNumberBase() override;

  void SetSliderMin(double x);
  void SetSliderMax(double x);
  // The range's lower or upper bound and the slider's with it; repaints
  // when a bound changed. The value is clamped into the new range when it
  // is next shown.
  void SetMin(double x);
  void SetMax(double x);
  void SetDisplayScale(std::function<double(double)> scale);

  // Greys or restores the label and text and makes the text read-only;
  // enables the step buttons and the slider. The control's own window stays
  // enabled. True when every step button and the slider changed state.
  bool Enable(bool enable = true) override;
  bool SetBackgroundColour(const wxColour& colour) override;
  bool SetForegroundColour(const wxColour& colour) override;
  // The same tip on the control and on every part.
  virtual void SetToolTip(const wxString& tip);

  double GetValue() const { return m_value; }
  double GetMin() const { return m_min; }
  double GetMax() const { return m_max; }
  double GetSliderMin() const { return m_sliderMin; }
  double GetSliderMax() const { return m_sliderMax; }
  double GetStep() const { return m_step; }
  int GetStyle() const { return m_style; }
  wxStaticText* GetLabelControl() const { return m_label; }
  wxTextCtrl* GetTextControl() const { return m_text; }
  CTZRSlider* GetSlider() const { return m_slider; }
  CTZRButton* GetPlusButton() const { return m_plusButton; }
  CTZRButton* GetMinusButton() const { return m_minusButton; }

  // The slider percentage of a value, truncated; 0 when the slider range is
  // empty or unbounded.
  int SliderPositionOf(double value) const;
  // The value of a slider percentage; false when the slider range is empty
  // or unbounded, so the position means no value.
  bool ValueOfSliderPosition(int position, double& value) const;
  // The display factor of a value: the display scale's answer, or 1 without
  // a usable one.
  double DisplayFactor(double value) const;
  // "%g" in the C locale.
  static std::string FormatNumber(double value);

 protected:
  wxSize DoGetBestSize() const override;

  // Stores a known value: clamps it, shows it and moves the slider. A value
  // equal to the current one changes nothing unless there is a display scale.
  void ShowValue(double value);
  // Stores the no-value marker and shows "(?)".
  void ShowNoValue();
  // The number the text typed into the field means, divided by the display
  // factor of the current value; false for text that gives no finite number.
  bool EvaluateTypedText(const wxString& text, double& number) const;
  // Typed text that gives no number: the field shows its value again, and
  // the status line of its frame (else of the main window) says why.
  void RefuseTypedText(const wxString& text);
  bool IsPlusButton(const wxEvent& event) const;
  // Whether an input of this type that did or did not change the value
  // emits: slider moves only mark a pending change, and the next other input
  // emits when the value changed or a change is pending.
  bool TakeEmitDecision(wxEventType type, bool changed);

 private:
  void OnKillFocus(wxFocusEvent& event);
  double SliderSpan() const;
  void SetSliderBound(double& bound, double x);
  void UpdateSliderPosition();

  double m_value;
  double m_min;
  double m_max;
  double m_sliderMin;
  double m_sliderMax;
  double m_step;
  int m_style;
  std::function<double(double)> m_displayScale;
  wxColour m_foreground;
  wxColour m_background;
  // Fields start enabled, so a first Enable(false) greys them.
  bool m_enabled = true;
  // A slider drag changed the value and nothing was emitted yet.
  bool m_pending = false;
  // The text the field last showed for its value (empty before any).
  wxString m_shownText;

  wxStaticText* m_label = nullptr;
  CTZRSlider* m_slider = nullptr;
  wxTextCtrl* m_text = nullptr;
  wxWindow* m_fillerAbove = nullptr;
  wxWindow* m_fillerBelow = nullptr;
  CTZRButton* m_plusButton = nullptr;
  CTZRButton* m_minusButton = nullptr;
};
