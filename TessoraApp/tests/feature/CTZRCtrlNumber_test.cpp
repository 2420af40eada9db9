/*
 * Checks the number fields for doubles and ints, and the text field, through the events their
 * inner controls send. The fixture builds a field on the panel and records each value the field
 * reports in one list, so a test can tell a stored value from a reported one. Most tests hand the
 * inner text control, slider or buttons a ready-made event, which is handled before the call
 * returns. The exclusive tests use the real pointer and keyboard instead and must yield after each
 * action so that it is processed.
 */
#include <gtest/gtest.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cfloat>
#include <climits>
#include <optional>
#include <vector>

#include "feature/CTZRButton.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRCtrlInt.h"
#include "feature/CTZRCtrlText.h"
#include "feature/CTZRSlider.h"
#include "support/recordinghost.h"
#include "support/window.h"
#include "support/windowtest.h"

using NTZRAppTest::CWindowTest;

namespace {

// Double and int fields made here append to the same list, in the order they report. The panel
// owns the fields, so tests keep plain pointers and delete nothing.
class CNumberFieldTest : public CWindowTest {
 protected:
  CTZRCtrlDouble* NewDouble(int style, double min, double max, double step = 1.0) {
    auto* field = new CTZRCtrlDouble(panel, 700, "Size", wxDefaultPosition, wxSize(120, 22), style,
                                     min, max, step);
    field->Bind(wxEVT_SPINCTRLDOUBLE,
                [this](wxSpinDoubleEvent& event) { emitted.push_back(event.GetValue()); });
    Layout();
    return field;
  }
  CTZRCtrlInt* NewInt(int style, int min, int max) {
    auto* field =
        new CTZRCtrlInt(panel, 701, "Count", wxDefaultPosition, wxSize(120, 22), style, min, max);
    // Ints are recorded as doubles, so both kinds of field are compared against the same list
    // type.
    field->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent& event) { emitted.push_back(event.GetInt()); });
    Layout();
    return field;
  }
  // What Enter in the field sends: the text field's own enter event.
  static void Enter(CTZRCtrlNumberBase& field, const wxString& text) {
    // Only the event carries the text; the control's own content stays as it was. A test that
    // cares about what is shown first puts the text there with ChangeValue.
    wxCommandEvent event(wxEVT_TEXT_ENTER, field.GetTextControl()->GetId());
    event.SetString(text);
    event.SetEventObject(field.GetTextControl());
    field.GetTextControl()->ProcessWindowEvent(event);
  }
  // The position is a percentage of the slider's range, not a value: 33 on a range of 0 to 10
  // means 3.3.
  static void Slide(CTZRCtrlNumberBase& field, wxEventType type, int position) {
    wxScrollEvent event(type, field.GetSlider()->GetId(), position, wxHORIZONTAL);
    event.SetEventObject(field.GetSlider());
    field.GetSlider()->ProcessWindowEvent(event);
  }
  static void Step(CTZRCtrlNumberBase& field, bool plus) {
    wxWindow* button = plus ? static_cast<wxWindow*>(field.GetPlusButton())
                            : static_cast<wxWindow*>(field.GetMinusButton());
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
  }
  static wxString Shown(const CTZRCtrlNumberBase& field) {
    return field.GetTextControl()->GetValue();
  }
  static wxPoint SliderPoint(const CTZRSlider& slider, double fraction) {
    // The mouse simulator takes screen coordinates, hence the screen rectangle. The fraction runs
    // from the left edge, at half the slider's height.
    const wxRect rect = slider.GetScreenRect();
    return rect.GetPosition() + wxPoint(static_cast<int>(rect.width * fraction), rect.height / 2);
  }

  NTZRAppTest::CRecordingHost host;
  std::vector<double> emitted;
};

// Tests that move the pointer or type need the display to themselves.
class CNumberFieldInputExclusiveTest : public CNumberFieldTest {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
    CNumberFieldTest::SetUp();
  }
};


// An empty optional means that the text must cause no event at all and leave the value alone.
struct STypedCase {
  const char* text;
  std::optional<double> emitted;
};

}  // namespace

TEST_F(CNumberFieldInputExclusiveTest, TypedLuaExpressionsAreClampedAndTextWithoutANumberEmitsNothing) {
  CTZRCtrlDouble* field = NewDouble(0, 0, 10);
  field->SetValue(1);
  // Typed for real once: focus, text, Enter.
  field->GetTextControl()->SetFocus();
  field->GetTextControl()->SelectAll();
  // Focus has to arrive before the simulated keys, or they go to another control.
  Yield();
  wxUIActionSimulator keys;
  keys.Text("2*3");
  Yield();
  keys.Char(WXK_RETURN);
  Yield();
  // Exactly one entry: neither SetValue(1) nor the single keystrokes reported anything.
  ASSERT_EQ(emitted, (std::vector<double>{6}));
  EXPECT_EQ(Shown(*field), "6");

  // 3/0 is infinity and clamps to the maximum, 10, while 0/0 is not a number and is refused.
  // os.exit() must count as text without a number and not end the program.
  const STypedCase cases[] = {
      {"12", 10}, {"3/0", 10},  {"abc", std::nullopt},       {"0/0", std::nullopt},
      {"-1", 0},  {"4.5", 4.5}, {"os.exit()", std::nullopt},
  };
  for (const STypedCase& typed : cases) {
    SCOPED_TRACE(typed.text);
    // Every case starts from 1, which no case expects as its result, so an unchanged value cannot
    // pass for an accepted one.
    field->SetValue(1);
    emitted.clear();
    Enter(*field, typed.text);
    if (typed.emitted) {
      EXPECT_EQ(emitted, (std::vector<double>{*typed.emitted}));
      EXPECT_EQ(field->GetValue(), *typed.emitted);
    } else {
      EXPECT_TRUE(emitted.empty());
      EXPECT_EQ(field->GetValue(), 1);
    }
  }
}

TEST_F(CNumberFieldTest, AFieldNeverSetKeepsItsValueOnTextWithoutANumber) {
  CTZRCtrlDouble* field = NewDouble(0, 0, 10);
  Enter(*field, "abc");
  // DBL_MAX is the value before the first SetValue; the field shows it as blank text.
  EXPECT_EQ(field->GetValue(), DBL_MAX);
  EXPECT_TRUE(emitted.empty());
  EXPECT_EQ(Shown(*field), "");
}

// Text that gives no number never stays in a field: the field shows its
// value again and the frame's status line says why; a number beyond the
// range is the range's end.
TEST_F(CNumberFieldTest, RefusedTextShowsTheLastValueAndTheStatusLineSaysWhy) {
  frame->CreateStatusBar();
  CTZRCtrlDouble* real = NewDouble(0, 0, 10);
  CTZRCtrlInt* whole = NewInt(0, 0, 100);
  real->SetValue(4);
  whole->SetValue(7);
  // The casts give the braced list one element type; without them the two pointer types could not
  // share a loop.
  for (CTZRCtrlNumberBase* field : {static_cast<CTZRCtrlNumberBase*>(real),
                                    static_cast<CTZRCtrlNumberBase*>(whole)}) {
    const wxString before = Shown(*field);
    for (const char* text : {"abc", "2*", "0/0"}) {
      SCOPED_TRACE(text);
      // Clearing the line proves that the message checked below was written by this Enter.
      frame->SetStatusText("");
      // The refused text must really stand in the control, or finding the old value there
      // afterwards would prove nothing.
      field->GetTextControl()->ChangeValue(text);
      Enter(*field, text);
      EXPECT_EQ(Shown(*field), before);
      const wxString status = frame->GetStatusBar()->GetStatusText();
      EXPECT_TRUE(status.Contains(wxString("\"") + text + "\" is not a number")) << status;
      EXPECT_TRUE(status.Contains(before)) << status;
    }
  }
  emitted.clear();
  // 1e999 is too large for a double and becomes infinity, so it is clamped, not refused.
  Enter(*real, "1e999");
  Enter(*whole, "1e999");
  EXPECT_EQ(emitted, (std::vector<double>{10, 100}));
  EXPECT_EQ(Shown(*real), "10");
  EXPECT_EQ(Shown(*whole), "100");
}

TEST_F(CNumberFieldTest, DisplayScaleShowsScaledAndStoresUnscaledAndZeroMeansNoScale) {
  CTZRCtrlDouble* field = NewDouble(0, 0, 1, 0.01);
  field->SetDisplayScale([](double) { return 100.0; });
  field->SetValue(0.25);
  EXPECT_EQ(Shown(*field), "25");
  // The typed 50 is divided by the scale before the range applies: 50 / 100 = 0.5 lies within 0 to
  // 1, whereas 50 itself would be clamped to 1.
  Enter(*field, "50");
  EXPECT_EQ(field->GetValue(), 0.5);
  EXPECT_EQ(emitted, (std::vector<double>{0.5}));

  // Dividing by a scale of 0 could give no usable value, so text and value are the same here.
  field->SetDisplayScale([](double) { return 0.0; });
  field->SetValue(0.25);
  EXPECT_EQ(Shown(*field), "0.25");
  Enter(*field, "0.75");
  EXPECT_EQ(field->GetValue(), 0.75);
}

TEST_F(CNumberFieldTest, IntFieldTruncatesTowardZeroAfterClampingIntoItsRange) {
  CTZRCtrlInt* field = NewInt(CTZRCtrlNumberBase::STYLE_SLIDER, -10, 10);
  // Truncation turns -2.7 into -2, where rounding down would give -3. Clamping has to come first
  // because 1e12 does not fit an int and converting it would be undefined.
  const STypedCase cases[] = {
      {"2.7", 2}, {"-2.7", -2}, {"1e12", 10}, {"-1e12", -10}, {"1/0", 10}, {"0/0", std::nullopt},
  };
  for (const STypedCase& typed : cases) {
    SCOPED_TRACE(typed.text);
    field->SetValue(1);
    emitted.clear();
    Enter(*field, typed.text);
    EXPECT_EQ(emitted, typed.emitted ? std::vector<double>{*typed.emitted} : std::vector<double>{});
  }
  field->SetValue(3);
  emitted.clear();
  Step(*field, true);
  Step(*field, false);
  Step(*field, false);
  EXPECT_EQ(emitted, (std::vector<double>{4, 3, 2}));

  // With the slider running from 0 to 10, position 55 is 5.5 and truncates to 5. On the field's
  // own range of -10 to 10 it would have been 1.
  field->SetSliderMin(0);
  Slide(*field, wxEVT_SCROLL_CHANGED, 55);
  EXPECT_EQ(field->GetIntValue(), 5);
}

TEST_F(CNumberFieldTest, NoValueMarkersShowQuestionMarkWithTheSliderAtZero) {
  CTZRCtrlDouble* real = NewDouble(CTZRCtrlNumberBase::STYLE_SLIDER, 0, 10);
  CTZRCtrlInt* integer = NewInt(CTZRCtrlNumberBase::STYLE_SLIDER, 0, 10);
  // Starting at 5 moves the marks off zero, so the zero expected below comes from the marker.
  real->SetValue(5);
  integer->SetValue(5);
  real->SetValue(FLT_MAX);
  integer->SetValue(INT_MAX);
  for (CTZRCtrlNumberBase* field :
       {static_cast<CTZRCtrlNumberBase*>(real), static_cast<CTZRCtrlNumberBase*>(integer)}) {
    EXPECT_EQ(Shown(*field), "(?)");
    EXPECT_EQ(field->GetSlider()->GetValue(), 0);
  }
  // A second marker changes nothing, text that gives no number keeps it, and
  // a step from it lands on the range's end.
  real->GetTextControl()->ChangeValue("typed");
  // The value does not change, so the text is not rewritten and "typed" stays.
  real->SetValue(FLT_MAX);
  EXPECT_EQ(Shown(*real), "typed");
  Enter(*real, "nil");
  EXPECT_EQ(real->GetValue(), FLT_MAX);
  EXPECT_TRUE(emitted.empty());
  // Both directions end at 10, because the marker lies far above the maximum and even a step down
  // from it is clamped. The plus step below starts at INT_MAX, where adding 1 has no int result,
  // so the sum must not be formed as an int.
  Step(*real, false);
  EXPECT_EQ(real->GetValue(), 10);
  Step(*integer, true);
  EXPECT_EQ(integer->GetIntValue(), 10);
}

TEST_F(CNumberFieldTest, SliderEventsFollowTheSliderRangeAndFloorWithStyle4) {
  CTZRCtrlDouble* field = NewDouble(
      CTZRCtrlNumberBase::STYLE_SLIDER | CTZRCtrlNumberBase::STYLE_FLOOR_SLIDER_VALUE, 0, 10);
  field->SetValue(0);
  // Tracking stores the value at once but reports nothing; 3.3 is floored to 3.
  Slide(*field, wxEVT_SCROLL_THUMBTRACK, 33);
  EXPECT_EQ(field->GetValue(), 3);
  EXPECT_TRUE(emitted.empty());
  // The value is already 3, yet the release reports it because the drag left a change unreported.
  Slide(*field, wxEVT_SCROLL_CHANGED, 33);
  EXPECT_EQ(emitted, (std::vector<double>{3}));
  // A release that changes nothing, with nothing pending, emits nothing.
  Slide(*field, wxEVT_SCROLL_CHANGED, 33);
  EXPECT_EQ(emitted.size(), 1u);

  // Moving the slider's bound moves the mark, not the value.
  field->SetSliderMax(10);
  EXPECT_EQ(field->GetSlider()->GetValue(), 30);
  field->SetSliderMax(6);
  EXPECT_EQ(field->GetSlider()->GetValue(), 50);
  EXPECT_EQ(field->GetValue(), 3);
  EXPECT_EQ(emitted.size(), 1u);
}

TEST_F(CNumberFieldTest, EmptyAndUnboundedSliderRangesAreHarmless) {
  CTZRCtrlDouble* empty = NewDouble(CTZRCtrlNumberBase::STYLE_SLIDER, 0, 10);
  // A range from 5 to 5 has no length to divide by, so the mark rests at 0 and moving the slider
  // is ignored.
  empty->SetSliderMin(5);
  empty->SetSliderMax(5);
  empty->SetValue(7);
  EXPECT_EQ(empty->GetSlider()->GetValue(), 0);
  Slide(*empty, wxEVT_SCROLL_CHANGED, 40);
  EXPECT_EQ(empty->GetValue(), 7);
  EXPECT_TRUE(emitted.empty());

  const int fixed = CTZRCtrlNumberBase::STYLE_SLIDER | CTZRCtrlNumberBase::STYLE_FIXED_SLIDER_WIDTH;
  // The fixed width follows the length of the range, one pixel per unit up to the limit. Here that
  // length overflows to infinity, so the limit applies, and no share of it can be computed for the
  // mark.
  CTZRCtrlDouble* unbounded = NewDouble(fixed, -DBL_MAX, DBL_MAX);
  EXPECT_EQ(unbounded->GetSlider()->GetMinSize().GetWidth(),
            CTZRCtrlNumberBase::kMaxFixedSliderWidth);
  unbounded->SetValue(12);
  EXPECT_EQ(unbounded->GetSlider()->GetValue(), 0);
  CTZRCtrlDouble* narrow = NewDouble(fixed, 0, 80);
  EXPECT_EQ(narrow->GetSlider()->GetMinSize().GetWidth(), 80);
  // Narrowing the slider's range changes the width again, from 80 to 60.
  narrow->SetSliderMax(60);
  EXPECT_EQ(narrow->GetSlider()->GetMinSize().GetWidth(), 60);
}

TEST_F(CNumberFieldInputExclusiveTest, SliderDragEmitsOnceOnReleaseAndALostCaptureEndsIt) {
  CTZRCtrlDouble* field = NewDouble(CTZRCtrlNumberBase::STYLE_SLIDER, 0, 100);
  field->SetValue(0);
  CTZRSlider& slider = *field->GetSlider();
  // The fractions used below need a slider that has been laid out with some width.
  ASSERT_GT(slider.GetSize().GetWidth(), 20);
  wxUIActionSimulator mouse;
  mouse.MouseMove(SliderPoint(slider, 0.2));
  Yield();
  mouse.MouseDown();
  Yield();
  mouse.MouseMove(SliderPoint(slider, 0.5));
  Yield();
  mouse.MouseMove(SliderPoint(slider, 0.7));
  Yield();
  EXPECT_TRUE(emitted.empty());
  // The value follows the pointer during the drag, though nothing has been reported yet.
  EXPECT_GT(field->GetValue(), 50);
  mouse.MouseUp();
  Yield();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0], field->GetValue());

  emitted.clear();
  mouse.MouseMove(SliderPoint(slider, 0.3));
  Yield();
  mouse.MouseDown();
  Yield();
  mouse.MouseMove(SliderPoint(slider, 0.4));
  Yield();
  ASSERT_TRUE(slider.HasCapture());
  EXPECT_TRUE(emitted.empty());
  // The event is sent by hand while the button is still down. The slider must treat it as a
  // release: report once and give up the capture.
  wxMouseCaptureLostEvent lost(slider.GetId());
  lost.SetEventObject(&slider);
  slider.ProcessWindowEvent(lost);
  EXPECT_EQ(emitted.size(), 1u);
  EXPECT_FALSE(slider.HasCapture());
  // Lifts the simulated button, which would otherwise stay pressed for whatever runs next.
  mouse.MouseUp();
  Yield();
}

TEST_F(CNumberFieldTest, AFieldStartsEnabledSoTheFirstDisableGreysItsLabel) {
  panel->SetForegroundColour(wxColour(200, 200, 200));
  panel->SetBackgroundColour(wxColour(40, 40, 40));
  CTZRCtrlDouble* field = NewDouble(CTZRCtrlNumberBase::STYLE_SLIDER, 0, 10);
  // Enable returns whether the state changed, so this fails if a new field counts as disabled. The
  // grey is midway between the panel's colours: (200 + 40) / 2 = 120. The parts are switched off
  // while the field's own window stays enabled, and the text becomes read-only.
  EXPECT_TRUE(field->Enable(false));
  EXPECT_EQ(field->GetLabelControl()->GetForegroundColour(), wxColour(120, 120, 120));
  EXPECT_FALSE(field->GetTextControl()->IsEditable());
  EXPECT_FALSE(field->GetSlider()->IsEnabled());
  EXPECT_TRUE(field->IsThisEnabled());
  EXPECT_TRUE(field->Enable(true));
  EXPECT_EQ(field->GetLabelControl()->GetForegroundColour(), wxColour(200, 200, 200));
  EXPECT_FALSE(field->Enable(true));
}

TEST_F(CNumberFieldInputExclusiveTest, TextFieldReportsOnEnterAndOnLeavingAfterTheHandlerReturns) {
  auto* field = new CTZRCtrlText(panel, 702, "Name", wxDefaultPosition, wxDefaultSize, 0);
  auto* other = new wxTextCtrl(panel, wxID_ANY);
  Layout();
  std::vector<wxString> reports;
  // The event must carry the field's id, 702, not that of the inner text control.
  field->Bind(wxEVT_TEXT_ENTER, [&](wxCommandEvent& event) {
    EXPECT_EQ(event.GetId(), 702);
    reports.push_back(event.GetString());
  });
  field->GetTextControl()->SetFocus();
  Yield();
  wxUIActionSimulator keys;
  keys.Text("uv1");
  Yield();
  keys.Char(WXK_RETURN);
  Yield();
  EXPECT_EQ(field->GetValue(), "uv1");
  ASSERT_EQ(reports, (std::vector<wxString>{"uv1"}));

  field->GetTextControl()->ChangeValue("uv2");
  // Moving the focus away queues the report, so the list grows only once the event loop runs.
  other->SetFocus();
  EXPECT_EQ(reports.size(), 1u);  // queued, not yet delivered
  Yield();
  EXPECT_EQ(reports, (std::vector<wxString>{"uv1", "uv2"}));
  EXPECT_EQ(field->GetValue(), "uv1");  // leaving reports without storing
}
