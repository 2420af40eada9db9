#pragma once

#include <wx/dialog.h>

// A modal text viewer: a multi-line rich text (links made clickable) over a
// "Close" button. The constructor shows it and returns when it is closed;
// the caller then destroys it. GUI thread.
class CShowText : public wxDialog {
 public:
  CShowText(wxWindow* parent, const wxString& title, const wxString& text, const wxSize& size);
  ~CShowText() override;
};
