/*
 * Keeps one integer position and turns left-button mouse input into changes of it, scroll events
 * and repaints. Pointer handling stores the new position first, because the event sent and the
 * later paint both read it from the member. Positions taken from the pointer are clamped to the
 * range, while those given to the constructor or SetValue are stored as they come, so drawing has
 * to cope with values outside it. The press takes the mouse capture, and its release or loss ends
 * the drag.
 */
#include "feature/CTZRSlider.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/event.h>

namespace {

constexpr int kFilledOnRight = 0x8;

}  // namespace

CTZRSlider::CTZRSlider(wxWindow* parent, wxWindowID id, int value, int minimum, int maximum,
                       const wxPoint& position, const wxSize& size, int style)
    : m_position(value), m_minimum(minimum), m_maximum(maximum), m_style(style) {
  // Everything is painted here; nothing to erase first.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, id, position, size, 0, "panel");
  Bind(wxEVT_PAINT, &CTZRSlider::OnPaint, this);
  for (const auto& type :
       {wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
    Bind(type, &CTZRSlider::OnMouse, this);
  }
  // The toolkit requires a capturing window to handle this.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CTZRSlider::OnCaptureLost, this);
}

// Sends no scroll event, so a scroll handler may call it without setting off another one.
bool CTZRSlider::SetValue(int position) {
  if (position == m_position) return false;
  m_position = position;
  Refresh();
  return true;
}

// Truncates toward zero: at width 200 and range 0 to 100, x = 51 gives 25.5 and so 25. With the
// mouse captured x can lie outside the bar, hence the clamp.
int CTZRSlider::PositionAt(int x) const {
  const int width = std::max(GetSize().GetWidth(), 1);
  // Widened before subtracting, so a range wider than an int does not overflow.
  const double span = static_cast<double>(m_maximum) - m_minimum;
  const double position = m_minimum + static_cast<double>(x) / width * span;
  return static_cast<int>(
      std::clamp(position, static_cast<double>(m_minimum), static_cast<double>(m_maximum)));
}

bool CTZRSlider::Enable(bool enable) {
  if (!wxWindow::Enable(enable)) return false;
  Refresh();
  return true;
}

wxSize CTZRSlider::DoGetBestSize() const {
  const wxSize minimum = GetMinSize();
  return wxSize(minimum.GetWidth(), std::max(minimum.GetHeight(), kHeight));
}

void CTZRSlider::SendScrollEvent(wxEventType type) {
  wxScrollEvent event(type, GetId(), m_position, wxHORIZONTAL);
  event.SetEventObject(this);
  ProcessWindowEvent(event);
}

void CTZRSlider::OnMouse(wxMouseEvent& event) {
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_MOTION) {
    if (!event.LeftIsDown()) return;
    m_position = PositionAt(event.GetX());
    SendScrollEvent(wxEVT_SCROLL_THUMBTRACK);
    Refresh();
  } else if (type == wxEVT_ENTER_WINDOW) {
    Refresh();
  } else if (type == wxEVT_LEAVE_WINDOW) {
    if (event.LeftIsDown()) {
      m_position = PositionAt(event.GetX());
      SendScrollEvent(wxEVT_SCROLL_CHANGED);
    }
    Refresh();
  } else if (type == wxEVT_LEFT_DOWN) {
    if (!HasCapture()) CaptureMouse();
    // No event yet: a plain click is reported by the release, with this position.
    m_position = PositionAt(event.GetX());
    Refresh();
  } else if (type == wxEVT_LEFT_UP) {
    if (HasCapture()) ReleaseMouse();
    Refresh();
    SendScrollEvent(wxEVT_SCROLL_CHANGED);
  }
}

void CTZRSlider::OnCaptureLost(wxMouseCaptureLostEvent&) {
  // The drag is over: commit it as a release would. The toolkit has usually
  // dropped the capture already; a capture still held would outlive the drag.
  if (HasCapture()) ReleaseMouse();
  Refresh();
  SendScrollEvent(wxEVT_SCROLL_CHANGED);
}

void CTZRSlider::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  Draw(dc);
}

void CTZRSlider::Draw(wxDC& dc) const {
  const wxSize size = GetSize();
  const int w = size.GetWidth();
  const int h = size.GetHeight();
  const double span = static_cast<double>(m_maximum) - m_minimum;
  // A position outside the range draws an empty or a full bar.
  const double fraction = span > 0 ? (m_position - m_minimum) / span : 0.0;
  // Clamped before the cast, so a position far outside the range still fits an int; at w = 200,
  // position 25 of 0 to 100 gives f = 50.
  const int f = static_cast<int>(std::clamp(fraction, -1.0, 2.0) * w);
  const bool enabled = IsEnabled();
  const bool onRight = (m_style & kFilledOnRight) != 0;
  const wxColour background = GetBackgroundColour();

  dc.SetPen(*wxTRANSPARENT_PEN);
  // Lightness 100 leaves a colour unchanged, so a disabled bar's fill has the plain background
  // colour.
  dc.SetBrush(wxBrush(background.ChangeLightness(enabled ? 120 : 100)));
  if (onRight) {
    dc.DrawRectangle(f, 0, w, h - 1);
  } else {
    dc.DrawRectangle(0, 0, f, h - 1);
  }
  if (enabled) {
    dc.SetBrush(wxBrush(background.ChangeLightness(60)));
    if (onRight) {
      dc.DrawRectangle(0, 0, f, h);
    } else {
      dc.DrawRectangle(f, 0, w, h);
    }
  }
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.SetPen(wxPen(background, 1));
  dc.DrawRectangle(0, 0, w, h);
}
