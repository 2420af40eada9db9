/*
 * Offers a set of choices either as a row of text toggles or as a wxChoice, decided once in the
 * constructor; the pointer or list of the other form stays empty, and later methods use that to
 * tell the forms apart. A click on a toggle reaches OnToggle, which turns the window id into a
 * value, lets SetSelection switch the whole row to match, and then reports a real change to the
 * parent. Code that sets the value through SetSelection sends no such report.
 */
#include "feature/CTZRChoice.h"

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "feature/CTZRButton.h"

CTZRChoice::CTZRChoice(wxWindow* parent, wxWindowID id, const wxArrayString& choices,
                       const wxString& label, const wxPoint& position, const wxSize& size,
                       int style)
    : m_style(style) {
  Create(parent, id, position, size, 0, "panel");
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  SetSizer(sizer);
  const bool dropDown = (style & STYLE_DROP_DOWN) != 0;
  if (dropDown) {
    m_dropDown = new wxChoice(this, id, wxDefaultPosition, wxDefaultSize, choices,
                              style & STYLE_SORTED, wxDefaultValidator, "choice");
  } else {
    m_rowSizer = new wxBoxSizer((style & STYLE_VERTICAL) != 0 ? wxVERTICAL : wxHORIZONTAL);
    for (size_t k = 0; k < choices.size(); ++k) {
      auto* toggle = new CTZRToggleButton(this, static_cast<wxWindowID>(k), choices[k]);
      m_toggles.push_back(toggle);
      // Without a label the toggles share the row's spare room equally; with one they keep their
      // own size.
      m_rowSizer->Add(toggle, label.empty() ? 1 : 0, 0, 0);
    }
  }
  // The proportion also picks the alignment: a drop-down list alone fills the control, while one
  // beside a label keeps its size and is centred.
  auto addControl = [&](int proportion) {
    if (dropDown) {
      sizer->Add(m_dropDown, proportion, proportion == 0 ? int{wxALIGN_CENTER} : int{wxEXPAND});
    } else {
      sizer->Add(m_rowSizer, proportion, wxALIGN_CENTER);
    }
  };

  if (label.empty()) {
    addControl(1);
  } else {
    m_label =
        new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    const bool controlFirst = (style & STYLE_CONTROL_FIRST) != 0;
    if (controlFirst) {
      addControl(0);
    } else {
      sizer->Add(m_label, 1, wxALIGN_CENTER_VERTICAL);
    }
    if ((style & STYLE_NO_STRETCH) == 0) sizer->AddStretchSpacer(1);
    if (controlFirst) {
      sizer->Add(m_label, 1, wxALIGN_CENTER_VERTICAL);
    } else {
      addControl(0);
    }
  }
  // Toggle events are command events and rise from the toggles to this window, so one binding
  // serves the whole row.
  Bind(wxEVT_TOGGLEBUTTON, &CTZRChoice::OnToggle, this);
  sizer->SetSizeHints(this);
}

void CTZRChoice::SetSelection(int value) {
  if (m_dropDown != nullptr) {
    const bool listed = value >= 0 && value < static_cast<int>(m_dropDown->GetCount());
    m_dropDown->SetSelection(listed ? value : wxNOT_FOUND);
  } else {
    for (size_t k = 0; k < m_toggles.size(); ++k) {
      // Widened: first value + k may pass the int range.
      m_toggles[k]->SetValue(static_cast<long long>(m_firstValue) + static_cast<long long>(k) ==
                             value);
    }
  }
  // Stored even when no item stands for it, so GetValue returns exactly what was passed in.
  m_value = value;
}

void CTZRChoice::OnToggle(wxCommandEvent& event) {
  if (event.GetEventType() != wxEVT_TOGGLEBUTTON) return;
  // Read before SetSelection overwrites m_value; the comparison below needs the old one.
  const int oldValue = m_value;
  const int newValue = event.GetId() + m_firstValue;
  // Puts the clicked toggle back on when it was the selected one.
  SetSelection(newValue);
  if (newValue == oldValue) return;
  wxSpinEvent chosen(wxEVT_CHOICE, GetId());
  chosen.SetEventObject(this);
  chosen.SetPosition(newValue);
  ProcessWindowEvent(chosen);
}

bool CTZRChoice::Enable(bool enable) {
  // The result is the stored state, not whether something changed as with wxWindow::Enable.
  if (enable == m_enabled) return m_enabled;
  m_enabled = enable;
  if (m_label != nullptr) {
    const wxColour background = GetParent()->GetBackgroundColour();
    const wxColour foreground = GetParent()->GetForegroundColour();
    // Half way per channel, truncated: 240 and 11 give 125. It starts from the parent's colours
    // and not from the label's current one, so repeated switching cannot drift.
    auto middle = [](int a, int b) { return static_cast<unsigned char>((a + b) * 0.5); };
    m_label->SetForegroundColour(enable
                                     ? foreground
                                     : wxColour(middle(background.Red(), foreground.Red()),
                                                middle(background.Green(), foreground.Green()),
                                                middle(background.Blue(), foreground.Blue()), 255));
  }
  for (CTZRToggleButton* toggle : m_toggles) toggle->Enable(enable);
  if (m_dropDown != nullptr) m_dropDown->Enable(enable);
  Refresh();
  return m_enabled;
}

bool CTZRChoice::SetBackgroundColour(const wxColour&) {
  return wxWindow::SetBackgroundColour(GetParent()->GetBackgroundColour());
}

void CTZRChoice::SetToolTip(const wxString& text) {
  wxWindow::SetToolTip(text);
  if (m_label != nullptr) m_label->SetToolTip(text);
}
