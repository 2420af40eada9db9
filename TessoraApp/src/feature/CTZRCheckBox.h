#pragma once

#include <wx/checkbox.h>
#include <wx/containr.h>
#include <wx/window.h>

class wxStaticText;

// A check box whose label is a text control of its own, so that label and box
// can be placed and coloured apart. The inner wxCheckBox carries the control's
// id and sends wxEVT_CHECKBOX when clicked.
//
// Style bits: 0x1000 three states (else two); 0x2 box first, label after it
// (else label first); 0x4 no stretch between label and box.
//
// GUI thread only.
class CTZRCheckBox : public wxNavigationEnabled<wxWindow> {
 public:
  enum STYLE : int {
    STYLE_BOX_FIRST = 0x2,
    STYLE_NO_STRETCH = 0x4,
    STYLE_THREE_STATE = 0x1000,
  };

  CTZRCheckBox(wxWindow* parent, wxWindowID id, const wxString& label,
               const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               int style = 0);

  // Sets the box without an event.
  void SetValue(bool on);
  bool GetValue() const;

  // Enables the box (the container stays enabled) and recolours the label
  // when the box's state changes; the box's result.
  bool Enable(bool enable = true) override;
  // Box and label take the colour, the container its parent's; whether the
  // container's colour changed.
  bool SetBackgroundColour(const wxColour& colour) override;
  bool SetForegroundColour(const wxColour& colour) override;
  void SetToolTip(const wxString& text);

  wxCheckBox* GetCheckBox() const { return m_checkBox; }
  wxStaticText* GetLabelText() const { return m_label; }

 private:
  wxCheckBox* m_checkBox = nullptr;
  wxStaticText* m_label = nullptr;
  int m_style;
};
