#pragma once

#include <wx/containr.h>
#include <wx/panel.h>

class wxBoxSizer;
class CTZRToggleButton;

// A titled panel: a header strip in the parent's colour (lightness 88) with
// the bold title, and a body of three columns (left, centre, right) of the
// panel's orientation. What is added is reparented to the panel.
//
// Unless the style says otherwise the header holds an invisible pin: the
// image toggle of the pin feature (made by the root feature), which never
// shows; left presses and releases on the panel's free areas drive it, so a
// click on the header flips the pin feature and the framework collapses or
// expands the content with it.
//
// Style bits: 0x4 no header window and no pin; 0x10 a header window but no
// pin; 0x20 a panel narrower than its title + 15 is filled in the header
// colour with the title turned down its left edge.
//
// GUI thread.
class CTZRPanel : public wxNavigationEnabled<wxPanel> {
 public:
  enum STYLE : int {
    STYLE_NO_HEADER = 0x4,
    STYLE_NO_PIN = 0x10,
    STYLE_TURNED_TITLE = 0x20,
  };
  enum COLUMN : int { COLUMN_CENTRE = 0, COLUMN_LEFT = 1, COLUMN_RIGHT = 2 };

  // flags and border + 2 are those of the body in the main sizer. Throws
  // NTZR::CEx when a pin is wanted and the pin feature is no toggle.
  CTZRPanel(int orientation, wxWindow* parent, const wxString& title, int pinFeatureId, int style,
            int flags, int border);

  // Column 0 is the centre, 2 the right, any other the left column.
  void AddWindow(wxWindow* window, int proportion, int flag, int border, int column);
  void AddSizer(wxSizer* sizer, int proportion, int flag, int border, int column);
  void AddHeaderWindow(wxWindow* window, int proportion, int flag, int border);
  // Along the centre column's orientation.
  void AddSpacer(int size);
  void AddStretchSpacer(int proportion);
  void AddHeaderStretchSpacer(int proportion);
  // Repaints only when the title changes.
  void SetTitle(const wxString& title);
  const wxString& GetTitle() const { return m_title; }

  CTZRToggleButton* GetPinButton() const { return m_pinButton; }
  wxWindow* GetHeaderWindow() const { return m_headerWindow; }
  wxBoxSizer* GetColumn(int column) const;
  // Whether the title is drawn turned at the current width.
  bool IsTurned(wxDC& dc) const;
  // The font of a turned title: a step smaller than the header's, as the
  // title then runs along the panel's short side.
  wxFont GetTurnedTitleFont() const;

  // Paints the panel as the paint handler does, on any DC.
  void Draw(wxDC& dc);

 private:
  void OnPaint(wxPaintEvent& event);
  // A panel whose title may turn is at least as tall as its turned title.
  void FitHeightToTurnedTitle();
  wxSize DoGetBestSize() const override;

  wxString m_title;
  int m_style = 0;
  wxBoxSizer* m_mainSizer = nullptr;
  wxBoxSizer* m_headerSizer = nullptr;
  wxBoxSizer* m_bodySizer = nullptr;
  wxBoxSizer* m_centre = nullptr;
  wxBoxSizer* m_left = nullptr;
  wxBoxSizer* m_right = nullptr;
  wxWindow* m_headerWindow = nullptr;
  CTZRToggleButton* m_pinButton = nullptr;
  int m_turnedTitleHeight = 0;
};
