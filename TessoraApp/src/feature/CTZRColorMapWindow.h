#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/window.h>

#include "feature/CColour.h"

class wxDC;

// The legend of a colour map: a ramp of twenty gradient steps between the
// provider's minimum and maximum, its caption centred over the ramp, and one
// value tick per 75 pixels under it. The provider is asked at every repaint.
//
// GUI thread only.
class CTZRColorMapWindow : public wxWindow {
 public:
  // Where the legend's parts fall in a window of a given size.
  struct Layout {
    struct Segment {
      int left = 0;
      int width = 0;
      float lowValue = 0;
      float highValue = 0;
    };
    struct Tick {
      int x = 0;
      float value = 0;
    };
    int rampHeight = 0;
    std::vector<Segment> segments;
    std::vector<Tick> ticks;
  };

  explicit CTZRColorMapWindow(wxWindow* parent);

  // Replaces the provider and repaints.
  void SetProvider(const ColourMapProvider& provider);

  // The ramp of a width x height window whose text is textHeight high: 20
  // segments from x 15 to width - 15, and ticks from the left edge to
  // width - 15 (none below 104 pixels; one, the minimum at the left edge,
  // below 179).
  static Layout ComputeLayout(int width, int height, int textHeight, float minimum, float maximum);
  // A tick's text: the value with 4 significant digits ("0.3333", "1e+05").
  static std::string FormatTickValue(float value);

  // Asks the provider and paints the legend onto dc, which covers size.
  void Draw(wxDC& dc, const wxSize& size);

 private:
  void OnPaint(wxPaintEvent& event);

  ColourMapProvider m_provider;
  std::string m_caption;
  float m_minimum = 0;
  float m_maximum = 0;
  std::function<CColour(float)> m_colour;

  wxDECLARE_EVENT_TABLE();
};

// An opaque toolkit colour from the red, green and blue of c.
wxColour ColourToWx(const CColour& c);
