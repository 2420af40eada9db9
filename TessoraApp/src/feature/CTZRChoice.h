#pragma once

#include <limits>
#include <vector>

#include <wx/arrstr.h>
#include <wx/containr.h>
#include <wx/window.h>

class wxBoxSizer;
class wxChoice;
class wxStaticText;
class CTZRToggleButton;

// Picks one of several named values: a row of text toggles (the toggle of
// choice k has window id k and stands for first value + k) or a drop-down
// list. A click on another toggle of the row sends a wxSpinEvent of type
// wxEVT_CHOICE with the control's id and the new value as its position; the
// drop-down list sends its own wxEVT_CHOICE with the selected index.
//
// Style bits: 0x20 drop-down list (else a row); 0x8 sorted list; 0x10
// vertical row; 0x2 control first, label after it; 0x4 no stretch between
// label and control.
//
// GUI thread only.
class CTZRChoice : public wxNavigationEnabled<wxWindow> {
 public:
  enum STYLE : int {
    STYLE_CONTROL_FIRST = 0x2,
    STYLE_NO_STRETCH = 0x4,
    STYLE_SORTED = 0x8,
    STYLE_VERTICAL = 0x10,
    STYLE_DROP_DOWN = 0x20,
  };
  // The value before the first SetSelection: no item has it, so the first
  // click always counts as a change.
  static constexpr int kNoValue = std::numeric_limits<int>::min();

  CTZRChoice(wxWindow* parent, wxWindowID id, const wxArrayString& choices, const wxString& label,
             const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
             int style = 0);

  void SetFirstValue(int firstValue) { m_firstValue = firstValue; }
  // Shows the value without an event: the toggle standing for it is on, all
  // others off (all off for a value no toggle has); in drop-down mode the
  // list index v is selected (none when out of range).
  void SetSelection(int value);
  int GetValue() const { return m_value; }

  // Enables the row or list and recolours the label; the stored state.
  bool Enable(bool enable = true) override;
  // The control always takes its parent's background; the given colour is
  // not used.
  bool SetBackgroundColour(const wxColour& colour) override;
  void SetToolTip(const wxString& text);
  bool IsControlEnabled() const { return m_enabled; }

  const std::vector<CTZRToggleButton*>& GetToggles() const { return m_toggles; }
  wxChoice* GetDropDown() const { return m_dropDown; }
  wxStaticText* GetLabelText() const { return m_label; }

 private:
  void OnToggle(wxCommandEvent& event);

  wxStaticText* m_label = nullptr;
  wxBoxSizer* m_rowSizer = nullptr;
  std::vector<CTZRToggleButton*> m_toggles;
  wxChoice* m_dropDown = nullptr;
  int m_value = kNoValue;
  int m_style;
  bool m_enabled = true;
  int m_firstValue = 0;
};
