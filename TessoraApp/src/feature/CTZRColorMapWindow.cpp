/*
 * Paints a colour map legend from data that is fetched anew for each paint. OnPaint hands a
 * buffered device context to Draw, which lets the provider refresh the caption, the bounds and the
 * colour function, then gets all positions from ComputeLayout and paints the ramp, the caption and
 * the ticks in that order. ComputeLayout and FormatTickValue use no window state, so their results
 * depend on their arguments alone. Without a colour function only the background is painted.
 */
#include "feature/CTZRColorMapWindow.h"

#include <algorithm>
#include <locale>
#include <sstream>

#include <wx/dcbuffer.h>

namespace {

// Margin left and right of the ramp; the ramp is width - 29 wide, so its last
// pixel column is width - 15.
constexpr int kSideMargin = 15;
constexpr int kRampInset = 29;
constexpr int kSegments = 20;
constexpr int kPixelsPerTick = 75;

}  // namespace

wxBEGIN_EVENT_TABLE(CTZRColorMapWindow, wxWindow) EVT_PAINT(CTZRColorMapWindow::OnPaint)
    wxEND_EVENT_TABLE()

        wxColour ColourToWx(const CColour& c) {
  return wxColour(c.r, c.g, c.b);
}

CTZRColorMapWindow::CTZRColorMapWindow(wxWindow* parent) {
  // Buffered painting: the legend is redrawn at every widget refresh.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // The background style set above is the one wxAutoBufferedPaintDC in OnPaint requires.
  Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
}

void CTZRColorMapWindow::SetProvider(const ColourMapProvider& provider) {
  m_provider = provider;
  Refresh();
}

CTZRColorMapWindow::Layout CTZRColorMapWindow::ComputeLayout(int width, int height, int textHeight,
                                                             float minimum, float maximum) {
  Layout layout;
  // Draw puts the labels at rampHeight + 2, so this leaves 10 pixels between the text and the
  // lower edge.
  layout.rampHeight = height - textHeight - 12;
  const int rampWidth = width - kRampInset;
  const int rightEdge = width - kSideMargin;
  const float range = maximum - minimum;

  const float step = static_cast<float>(rampWidth) / kSegments;
  float x = kSideMargin;
  for (int i = 0; i < kSegments; ++i) {
    Layout::Segment segment;
    segment.left = static_cast<int>(x);
    x += step;
    // The extra pixel makes neighbours overlap, so truncated edges leave no gap. At width 329 the
    // step is 15: the first segment covers 15 to 30, and the last is cut at the right edge and
    // covers 300 to 314.
    segment.width = static_cast<int>(std::min(static_cast<float>(rightEdge), x)) - segment.left + 1;
    segment.lowValue = minimum + (static_cast<float>(i) / kSegments) * range;
    segment.highValue = minimum + (static_cast<float>(i + 1) / kSegments) * range;
    layout.segments.push_back(segment);
  }

  // Whole ticks only. At width 329 the ramp is 300 wide, giving 4 ticks spaced 100 apart at 15,
  // 115, 215 and 314 (315 is capped), with values at 0, 1/3, 2/3 and 1 of the range. The divisions
  // by tickCount - 1 below are why a single tick has its own branch.
  const int tickCount = rampWidth / kPixelsPerTick;
  if (tickCount == 1) {
    // One tick has no spacing to the next: it marks the minimum at the left.
    layout.ticks.push_back({kSideMargin, minimum});
  } else if (tickCount > 1) {
    const float spacing = static_cast<float>(rampWidth) / (tickCount - 1);
    float tickX = kSideMargin;
    for (int j = 0; j < tickCount; ++j) {
      const float value = minimum + (static_cast<float>(j) / (tickCount - 1)) * range;
      layout.ticks.push_back({static_cast<int>(tickX), value});
      tickX = std::min(static_cast<float>(rightEdge), tickX + spacing);
    }
  }
  return layout;
}

std::string CTZRColorMapWindow::FormatTickValue(float value) {
  std::ostringstream text;
  // Keeps the decimal point and leaves out digit grouping whatever the global locale is.
  text.imbue(std::locale::classic());
  text.precision(4);
  text << value;
  return text.str();
}

void CTZRColorMapWindow::Draw(wxDC& dc, const wxSize& size) {
  if (m_provider) m_provider(m_caption, m_minimum, m_maximum, m_colour);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  // Calling an empty std::function throws, so nothing below may run without a colour function. The
  // clear comes first because the paint background style leaves erasing to this code.
  if (!m_colour) return;

  dc.SetFont(GetFont());
  dc.SetTextForeground(GetForegroundColour());
  const int textHeight = dc.GetTextExtent(" ").y;
  const Layout layout = ComputeLayout(size.x, size.y, textHeight, m_minimum, m_maximum);
  for (const Layout::Segment& segment : layout.segments) {
    // A segment's high value is the next one's low value, so the colours meet without a step.
    dc.GradientFillLinear(wxRect(segment.left, 0, segment.width, layout.rampHeight),
                          ColourToWx(m_colour(segment.lowValue)),
                          ColourToWx(m_colour(segment.highValue)), wxRIGHT);
  }

  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.SetPen(wxPen(GetForegroundColour(), 1, wxPENSTYLE_SOLID));
  const wxString caption = wxString::FromUTF8(m_caption);
  const wxSize captionSize = dc.GetTextExtent(caption);
  dc.DrawText(
      caption, static_cast<int>(size.x * 0.5) - static_cast<int>(captionSize.x * 0.5),
      static_cast<int>((layout.rampHeight - 1) * 0.5) - static_cast<int>(captionSize.y * 0.5));

  for (const Layout::Tick& tick : layout.ticks) {
    dc.SetPen(wxPen(ColourToWx(m_colour(tick.value)), 1, wxPENSTYLE_SOLID));
    // DrawLine leaves out its end point, so the mark runs from the ramp's last row to the row just
    // above the label.
    dc.DrawLine(tick.x, layout.rampHeight - 1, tick.x, layout.rampHeight + 2);
    const wxString label = FormatTickValue(tick.value);
    const int labelWidth = dc.GetTextExtent(label).x;
    // The end labels stay inside the bar: centred on the first or last tick
    // they would lose their first or last digits.
    const int left = std::clamp(tick.x - labelWidth / 2 + 1, 0, std::max(0, size.x - labelWidth));
    dc.DrawText(label, left, layout.rampHeight + 2);
  }
}

void CTZRColorMapWindow::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  Draw(dc, GetClientSize());
}
