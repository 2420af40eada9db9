// The window makers: one bound control for one child feature.
#include "feature/CFeature.h"

#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include "feature/CFeatureWidget.h"
#include "feature/CTZRButton.h"
#include "feature/CTZRCheckBox.h"
#include "feature/CTZRChoice.h"
#include "feature/CTZRColorMapWindow.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRCtrlInt.h"
#include "feature/CTZRCtrlText.h"
#include "feature/CTZRPanel.h"
#include "value/cex.h"

namespace {

// Used both to create the help button and to bind its handler; the two must agree or the click
// does not arrive.
constexpr int kHelpButtonId = 41;
constexpr int kDefaultIconSize = 32;

bool IsToggleKind(const CFeature& feature) {
  return feature.m_type == CFeature::TYPE_TOGGLE || feature.m_type == CFeature::TYPE_RADIO;
}

// Returns a reference to one of its arguments, without a copy, so label and feature must both live
// as long as the result is used.
const wxString& LabelOrLongName(const wxString& label, const CFeature& feature) {
  return label.empty() ? feature.m_longName : label;
}

int StyleOrOne(int style) { return style == 0 ? 1 : style; }

// Tooltip, help text and window list: the last steps of every maker.
template <typename Control>
Control* Finish(CFeatureWidget& child, Control* control) {
  // Runs once the control exists and its event is bound. The text is taken now, so a hotkey
  // changed later does not show in this tooltip by itself.
  control->SetToolTip(wxString::FromUTF8(child.GetToolTip()));
  control->SetHelpText(child.m_help);
  child.RecordWindow(control);
  return control;
}

}  // namespace

CFeatureWidget& CFeature::GetWidgetToSet(int id) {
  // The cast to a reference throws std::bad_cast when the child is not a CFeatureWidget, as a
  // composite may be. Makers call this before they create a window, so a wrong id leaves no stray
  // control in the parent.
  return dynamic_cast<CFeatureWidget&>(*GetFeatureToSet(id));
}

wxWindow* CFeature::NewBitmapButton(wxWindow* parent, int id, const wxSize& size, int style,
                                    const wxString& label) {
  CFeatureWidget& child = GetWidgetToSet(id);
  const wxBitmap icon = child.GetIconBitmap(false, false);
  // Only a size left wholly at the default becomes 32 by 32; one with a single side given is
  // passed on unchanged.
  const wxSize buttonSize =
      size == wxDefaultSize ? wxSize(kDefaultIconSize, kDefaultIconSize) : size;
  // Toggles and radios need a control that stays pressed, and it sends a different event from a
  // plain button, so each branch binds its own event type.
  if (IsToggleKind(child)) {
    auto* toggle =
        new CTZRToggleButton(parent, id, icon, wxDefaultPosition, buttonSize, style, label);
    // The child is the receiver, so the command is handled by the feature the button stands for
    // and not by the one that builds the window.
    toggle->Bind(wxEVT_TOGGLEBUTTON, &CFeature::OnCommandEvent, &child, id);
    return Finish<wxWindow>(child, toggle);
  }
  auto* button = new CTZRButton(parent, id, icon, wxDefaultPosition, buttonSize, style);
  button->Bind(wxEVT_BUTTON, &CFeature::OnCommandEvent, &child, id);
  return Finish<wxWindow>(child, button);
}

wxWindow* CFeature::NewButton(wxWindow* parent, int id, const wxString& label, const wxSize& size,
                              int style) {
  CFeatureWidget& child = GetWidgetToSet(id);
  // Given text wins over the feature's long name, which serves when the label is empty.
  const wxString& text = LabelOrLongName(label, child);
  if (IsToggleKind(child)) {
    auto* toggle = new CTZRToggleButton(parent, id, text, wxDefaultPosition, size, style);
    toggle->Bind(wxEVT_TOGGLEBUTTON, &CFeature::OnCommandEvent, &child, id);
    return Finish<wxWindow>(child, toggle);
  }
  auto* button = new CTZRButton(parent, id, text, wxDefaultPosition, size, style);
  button->Bind(wxEVT_BUTTON, &CFeature::OnCommandEvent, &child, id);
  return Finish<wxWindow>(child, button);
}

CTZRCheckBox* CFeature::NewCheckBox(wxWindow* parent, int id, const wxString& label,
                                    const wxSize& size, int style) {
  CFeatureWidget& child = GetWidgetToSet(id);
  // Stricter than NewButton: a radio is refused as well, since a check box can be cleared by a
  // second click and a radio choice cannot.
  if (child.m_type != TYPE_TOGGLE) {
    throw NTZR::CEx("Check box created on a feature which is not a CFeature::TYPE_TOGGLE");
  }
  auto* box = new CTZRCheckBox(parent, id, LabelOrLongName(label, child), wxDefaultPosition, size,
                               StyleOrOne(style));
  box->Bind(wxEVT_CHECKBOX, &CFeature::OnCommandEvent, &child, id);
  return Finish(child, box);
}

CTZRChoice* CFeature::NewChoice(wxWindow* parent, int id, const wxArrayString& choices,
                                const wxString& label, const wxSize& size, int style) {
  CFeatureWidget& child = GetWidgetToSet(id);
  auto* choice =
      new CTZRChoice(parent, id, choices, label, wxDefaultPosition, size, StyleOrOne(style));
  // Choices have a handler of their own. UpdateWidgets selects by the bound integer, so the value
  // is a position in the list: 0 stands for the first entry.
  choice->Bind(wxEVT_CHOICE, &CFeature::OnChoiceEvent, &child, id);
  return Finish(child, choice);
}

CTZRColorMapWindow* CFeature::NewColorMapWindow(wxWindow* parent, int id, const wxString&) {
  CFeatureWidget& child = GetWidgetToSet(id);
  auto* legend = new CTZRColorMapWindow(parent);
  // Set at once, so the legend has its provider before the first UpdateWidgets. No event is bound
  // here, as the legend is display only for this maker.
  legend->SetProvider(child.m_colourMapProvider);
  child.RecordWindow(legend);
  return legend;
}

CTZRCtrlDouble* CFeature::NewCtrlDouble(wxWindow* parent, int id, const wxSize& size, int style,
                                        const wxString& label) {
  CFeatureWidget& child = GetWidgetToSet(id);
  // The ranges are read when the control is made, and UpdateWidgets pushes values but no ranges,
  // so they have to be set on the feature beforehand.
  auto* field = new CTZRCtrlDouble(parent, id, label, wxDefaultPosition, size, style, child.m_min,
                                   child.m_max, child.m_step);
  field->SetSliderMin(child.m_sliderMin);
  field->SetSliderMax(child.m_sliderMax);
  field->Bind(wxEVT_SPINCTRLDOUBLE, &CFeature::OnSpinDoubleEvent, &child, id);
  return Finish(child, field);
}

CTZRCtrlInt* CFeature::NewCtrlInt(wxWindow* parent, int id, const wxSize& size, int style,
                                  const wxString& label) {
  CFeatureWidget& child = GetWidgetToSet(id);
  // Takes the integer limits, which AddInteger and AddBoundInteger fill. A feature declared with
  // AddRealValue has only its double limits set, so a control made here for it would span the
  // whole int range.
  auto* field = new CTZRCtrlInt(parent, id, label, wxDefaultPosition, size, style, child.m_intMin,
                                child.m_intMax);
  field->SetSliderMin(child.m_intSliderMin);
  field->SetSliderMax(child.m_intSliderMax);
  field->Bind(wxEVT_SPINCTRL, &CFeature::OnSpinEvent, &child, id);
  return Finish(child, field);
}

CTZRCtrlText* CFeature::NewCtrlText(wxWindow* parent, int id, const wxString& label,
                                    const wxSize& size, int style) {
  CFeatureWidget& child = GetWidgetToSet(id);
  if (child.m_type != TYPE_STRING) {
    throw NTZR::CEx("wxTextCtrl created on a feature which is not a CFeature::TYPE_STRING");
  }
  auto* field =
      new CTZRCtrlText(parent, id, LabelOrLongName(label, child), wxDefaultPosition, size, style);
  // The command comes when Enter is pressed and not at each keystroke, so half-typed text does not
  // reach the feature.
  field->Bind(wxEVT_TEXT_ENTER, &CFeature::OnCommandEvent, &child, id);
  return Finish(child, field);
}

wxWindow* CFeature::NewPanel(int orientation, wxWindow* parent, const wxString& title,
                             int contentId, int toggleId, int style, const wxSize&, int flags,
                             int border) {
  // Both ids must be direct children of this feature, and both lookups come before the panel is
  // made. The toggle needs its binder by now, because the content receives that handle below.
  CFeatureWidget& toggle = GetWidgetToSet(toggleId);
  CFeature* content = GetFeatureToSet(contentId);
  auto* panel = new CTZRPanel(orientation, parent, title, toggleId, style, flags, border);
  // Recorded on the toggle and not on the content, so FindFeatByWindow leads from an unrecorded
  // window inside the panel to the toggle.
  toggle.RecordWindow(panel);
  // One handle: the content is shown exactly while the toggle is on.
  content->m_showBinder = toggle.m_valueBinder;
  panel->SetHelpText(toggle.m_help);
  panel->SetToolTip(wxString::FromUTF8(toggle.GetToolTip()));
  return panel;
}

wxWindow* CFeature::NewHelpButton(wxWindow* parent) {
  auto* button = new CTZRButton(parent, kHelpButtonId, "?", wxDefaultPosition, wxSize(-1, 8), 0);
  // The handler holds a plain pointer to this feature, so the feature has to outlive the button.
  button->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelp(); }, kHelpButtonId);
  button->SetToolTip(m_longName + "\n " + GetHelpWithShortcut());
  // Belongs to this feature itself and not to a child, unlike the controls of the other makers.
  RecordWindow(button);
  return button;
}
