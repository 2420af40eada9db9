#pragma once

#include <wx/containr.h>
#include <wx/window.h>

class wxStaticText;
class wxTextCtrl;

// A short text field with an optional label (style bit 0x1: no label). It
// reports its text with wxEVT_TEXT_ENTER, queued to its own handler, on Enter
// and when the field loses the focus. GUI thread.
class CTZRCtrlText : public wxNavigationEnabled<wxWindow> {
 public:
  static constexpr int STYLE_NO_LABEL = 0x1;

  CTZRCtrlText(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position,
               const wxSize& size, int style);

  // Shows the text without an event.
  void SetValue(const wxString& text);
  const wxString& GetValue() const { return m_storedText; }

  bool SetBackgroundColour(const wxColour& colour) override;
  bool SetForegroundColour(const wxColour& colour) override;
  // The same tip on the control and on every part.
  virtual void SetToolTip(const wxString& tip);

  wxStaticText* GetLabelControl() const { return m_label; }
  wxTextCtrl* GetTextControl() const { return m_text; }

 protected:
  wxSize DoGetBestSize() const override;

 private:
  void OnTextEnter(wxCommandEvent& event);
  void OnKillFocus(wxFocusEvent& event);
  void QueueTextEnter(const wxString& text);

  wxString m_storedText;
  int m_style = 0;
  wxStaticText* m_label = nullptr;
  wxTextCtrl* m_text = nullptr;
  wxWindow* m_fillerAbove = nullptr;
  wxWindow* m_fillerBelow = nullptr;
};
