/*
 * Builds a small composite control from an optional label and a borderless field, and keeps a
 * stored copy of the text beside the field's live text. Enter and SetValue update the stored copy;
 * loss of focus reports the live text and leaves the copy as it is. Both reports are queued as
 * events of this control.
 */
#include "feature/CTZRCtrlText.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

constexpr int kTextWidth = 100;

}  // namespace

CTZRCtrlText::CTZRCtrlText(wxWindow* parent, wxWindowID id, const wxString& label,
                           const wxPoint& position, const wxSize& size, int style)
    : m_style(style) {
  Create(parent, id, position, size, 0, "panel");
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  SetSizer(sizer);
  // Without a label m_label stays null, so the colour and tip setters test it.
  if (!label.empty() && (style & STYLE_NO_LABEL) == 0) {
    m_label =
        new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    sizer->Add(m_label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 1);
    sizer->AddSpacer(3);
  }
  m_text = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                          wxSize(kTextWidth, wxDefaultCoord), wxTE_PROCESS_ENTER | wxBORDER_NONE,
                          wxDefaultValidator, "text");
  // The fillers share spare height equally, keeping the one-line field vertically centred; they
  // take its background colour so the column looks like one field.
  m_fillerAbove = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
  m_fillerBelow = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(m_fillerAbove, 1, wxEXPAND);
  column->Add(m_text, 0, wxEXPAND);
  column->Add(m_fillerBelow, 1, wxEXPAND);
  sizer->Add(column, 1, wxEXPAND);
  // Sets the minimum size from the contents, which DoGetBestSize then returns.
  sizer->SetSizeHints(this);
  m_text->Bind(wxEVT_TEXT_ENTER, &CTZRCtrlText::OnTextEnter, this);
  m_text->Bind(wxEVT_KILL_FOCUS, &CTZRCtrlText::OnKillFocus, this);
}

void CTZRCtrlText::SetValue(const wxString& text) {
  if (text == m_storedText) return;
  m_storedText = text;
  m_text->ChangeValue(text);
  Refresh();
}

// QueueEvent takes ownership of the heap event and delivers it after the current handler has
// returned.
void CTZRCtrlText::QueueTextEnter(const wxString& text) {
  auto* report = new wxCommandEvent(wxEVT_TEXT_ENTER, GetId());
  report->SetString(text);
  report->SetEventObject(this);
  GetEventHandler()->QueueEvent(report);
}

// Without Skip the inner field's own event stops here, so listeners further up get just the queued
// one.
void CTZRCtrlText::OnTextEnter(wxCommandEvent& event) {
  SetValue(event.GetString());
  QueueTextEnter(m_storedText);
}

void CTZRCtrlText::OnKillFocus(wxFocusEvent& event) {
  QueueTextEnter(m_text->GetValue());
  event.Skip();
}

bool CTZRCtrlText::SetBackgroundColour(const wxColour& colour) {
  for (wxWindow* part : {m_fillerAbove, m_fillerBelow, static_cast<wxWindow*>(m_text)}) {
    part->SetBackgroundColour(colour);
  }
  // Label and surround blend into the parent; the given colour marks only the field.
  const wxColour parentColour = GetParent()->GetBackgroundColour();
  if (m_label != nullptr) m_label->SetBackgroundColour(parentColour);
  return wxWindow::SetBackgroundColour(parentColour);
}

bool CTZRCtrlText::SetForegroundColour(const wxColour& colour) {
  m_text->SetForegroundColour(colour);
  if (m_label != nullptr) m_label->SetForegroundColour(colour);
  return wxWindow::SetForegroundColour(colour);
}

void CTZRCtrlText::SetToolTip(const wxString& tip) {
  wxWindow::SetToolTip(tip);
  for (wxWindow* part : {static_cast<wxWindow*>(m_label), static_cast<wxWindow*>(m_text),
                         m_fillerAbove, m_fillerBelow}) {
    if (part != nullptr) part->SetToolTip(tip);
  }
}

wxSize CTZRCtrlText::DoGetBestSize() const { return GetMinSize(); }
