/*
 * Pairs an inner wxCheckBox with a separate static text in one horizontal sizer; with an empty
 * label the text is not created and its pointer stays null. The checked state is kept in the inner
 * box alone, so SetValue and GetValue go straight to it. Colours and tool tips are handed to both
 * parts, which is why the setters test the label pointer first.
 */
#include "feature/CTZRCheckBox.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "feature/CTZRButton.h"

CTZRCheckBox::CTZRCheckBox(wxWindow* parent, wxWindowID id, const wxString& label,
                           const wxPoint& position, const wxSize& size, int style)
    : m_style(style) {
  Create(parent, id, position, size, 0, "panel");
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  SetSizer(sizer);
  m_checkBox = new wxCheckBox(this, id, wxString(), wxDefaultPosition, size,
                              (style & STYLE_THREE_STATE) != 0 ? wxCHK_3STATE : wxCHK_2STATE,
                              wxDefaultValidator, "check");
  if (label.empty()) {
    sizer->Add(m_checkBox, 0, wxALIGN_CENTER);
  } else {
    m_label =
        new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    const bool boxFirst = (style & STYLE_BOX_FIRST) != 0;
    sizer->Add(boxFirst ? static_cast<wxWindow*>(m_checkBox) : m_label, 0,
               boxFirst ? wxALIGN_CENTER : wxALIGN_CENTER_VERTICAL);
    if ((style & STYLE_NO_STRETCH) == 0) sizer->AddStretchSpacer(1);
    sizer->Add(boxFirst ? static_cast<wxWindow*>(m_label) : m_checkBox, 0,
               boxFirst ? wxALIGN_CENTER_VERTICAL : wxALIGN_CENTER);
  }
  // Comes after the parts are added, because it takes the container's size and minimum size from
  // what the sizer holds now.
  sizer->SetSizeHints(this);
}

void CTZRCheckBox::SetValue(bool on) { m_checkBox->SetValue(on); }

bool CTZRCheckBox::GetValue() const { return m_checkBox->GetValue(); }

bool CTZRCheckBox::Enable(bool enable) {
  // Must run before the box changes state below. ShiftLabelColour moves the colour by a relative
  // step, so shifting again on a repeated request would drift away from the original colour.
  if (m_checkBox->IsEnabled() != enable && m_label != nullptr) {
    m_label->SetForegroundColour(TZRButtonPainting::ShiftLabelColour(
        m_label->GetForegroundColour(), m_label->GetBackgroundColour(),
        m_checkBox->GetForegroundColour(), enable ? 1 : -1));
    m_label->Refresh();
  }
  return m_checkBox->Enable(enable);
}

bool CTZRCheckBox::SetBackgroundColour(const wxColour& colour) {
  m_checkBox->SetBackgroundColour(colour);
  if (m_label != nullptr) m_label->SetBackgroundColour(colour);
  return wxWindow::SetBackgroundColour(GetParent()->GetBackgroundColour());
}

bool CTZRCheckBox::SetForegroundColour(const wxColour& colour) {
  m_checkBox->SetForegroundColour(colour);
  if (m_label != nullptr) m_label->SetForegroundColour(colour);
  return wxWindow::SetForegroundColour(colour);
}

void CTZRCheckBox::SetToolTip(const wxString& text) {
  wxWindow::SetToolTip(text);
  m_checkBox->SetToolTip(text);
  if (m_label != nullptr) m_label->SetToolTip(text);
}
