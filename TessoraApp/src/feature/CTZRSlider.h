#pragma once

#include <wx/window.h>

// The owner-drawn horizontal bar of the number fields: an integer position
// between a minimum and a maximum, dragged with the left mouse button. A
// drag reports wxEVT_SCROLL_THUMBTRACK while the pointer moves and
// wxEVT_SCROLL_CHANGED when the button is released, the pointer leaves the
// bar with the button down, or the mouse capture is lost.
//
// Style bit 0x8 draws the filled part on the right of the position.
//
// GUI thread.
class CTZRSlider : public wxWindow {
 public:
  CTZRSlider(wxWindow* parent, wxWindowID id, int value, int minimum, int maximum,
             const wxPoint& position, const wxSize& size, int style);

  int GetValue() const { return m_position; }
  int GetMin() const { return m_minimum; }
  int GetMax() const { return m_maximum; }
  // Stores the position; repaints and answers true only when it changed.
  bool SetValue(int position);
  // The position the pointer at x means, clamped into [minimum, maximum].
  int PositionAt(int x) const;

  bool Enable(bool enable = true) override;

  // Fills the bar as the paint handler does, on any DC.
  void Draw(wxDC& dc) const;

  static constexpr int kHeight = 22;

 protected:
  wxSize DoGetBestSize() const override;

 private:
  void OnMouse(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnPaint(wxPaintEvent& event);
  void SendScrollEvent(wxEventType type);

  int m_position = 0;
  int m_minimum = 0;
  int m_maximum = 100;
  int m_style = 0;
};
