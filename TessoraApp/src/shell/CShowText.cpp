/*
 * Builds a dialog whose constructor also runs it: the controls are laid out, the window is sized
 * around them, and control returns only once the dialog has been dismissed.
 */
#include "shell/CShowText.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

CShowText::CShowText(wxWindow* parent, const wxString& title, const wxString& text,
                     const wxSize& size)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* view =
      new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, size,
                     wxTE_MULTILINE | wxTE_RICH | wxTE_AUTO_URL, wxDefaultValidator, "text");
  sizer->Add(view, 0, wxEXPAND | wxALL, 10);
  sizer->Add(new wxButton(this, wxID_OK, "Close", wxDefaultPosition, wxDefaultSize, 0,
                          wxDefaultValidator, "button"),
             0, wxEXPAND | wxALL, 10);
  // The requested size belongs to the text control, so the dialog is fitted around it here, and
  // that fit becomes its minimum size.
  sizer->SetSizeHints(this);
  SetSizer(sizer);
  ShowModal();
}

CShowText::~CShowText() = default;
