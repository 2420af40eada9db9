/*
 * Checks how the colour legend divides its width, places its ticks and paints itself. The layout
 * tests call ComputeLayout and FormatTickValue with plain numbers and need no window. The painting
 * tests give a window a provider, draw it into a bitmap through the fixture's Paint and read
 * single pixels back. Both groups rest on the same geometry: a 15-pixel margin at each side and a
 * ramp that ends 12 pixels plus the text height above the bottom.
 */
#include "feature/CTZRColorMapWindow.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>

#include <vector>

#include "support/windowtest.h"

using NTZRAppTest::CWindowTest;

namespace {

// Red rises from 0 at the minimum to 250 at the maximum; blue is fixed so
// the ramp is told apart from the background.
CColour RedRamp(float value) { return CColour(static_cast<unsigned char>(value * 250.0f), 0, 200); }

// The range 0 to 1 hands RedRamp the fraction along the ramp, so the middle has red 125.
ColourMapProvider RampProvider() {
  return
      [](std::string& caption, float& lower, float& upper, std::function<CColour(float)>& colour) {
        caption = "Distortion";
        lower = 0.0f;
        upper = 1.0f;
        colour = RedRamp;
      };
}

// Last column of each segment, inclusive: left 300 with width 15 ends at 314.
std::vector<int> Ends(const CTZRColorMapWindow::Layout& layout) {
  std::vector<int> ends;
  for (const auto& segment : layout.segments) ends.push_back(segment.left + segment.width - 1);
  return ends;
}

}  // namespace

TEST(ColorMapLayout, Width329HasTwentySegmentsAndFourTicks) {
  const auto layout = CTZRColorMapWindow::ComputeLayout(329, 60, 13, 0.0f, 3.0f);
  EXPECT_EQ(layout.rampHeight, 60 - 13 - 12);
  ASSERT_EQ(layout.segments.size(), 20u);
  // Segments start 15 pixels apart but are 16 wide, so each covers its neighbour's first column:
  // segment 0 spans 15 to 30 and segment 1 starts at 30. The last has no neighbour; one more pixel
  // would paint column 315, in the margin.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(layout.segments[i].left, 15 + 15 * i) << i;
    EXPECT_EQ(layout.segments[i].width, i < 19 ? 16 : 15) << i;
  }
  EXPECT_EQ(Ends(layout).back(), 314);
  EXPECT_FLOAT_EQ(layout.segments[0].lowValue, 0.0f);
  EXPECT_FLOAT_EQ(layout.segments[19].highValue, 3.0f);

  ASSERT_EQ(layout.ticks.size(), 4u);
  // Ticks are 100 pixels apart except the last, which stays on the ramp's final column, 314, not
  // 315.
  const int xs[] = {15, 115, 215, 314};
  const float values[] = {0.0f, 1.0f, 2.0f, 3.0f};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(layout.ticks[j].x, xs[j]);
    EXPECT_NEAR(layout.ticks[j].value, values[j], 1e-5);
  }
}

TEST(ColorMapLayout, TickCountFollowsWidth) {
  struct Case {
    int width;
    size_t ticks;
  };
  // The thresholds lie 75 pixels apart: 104 gives one tick, 179 two and 254 three, while 103 and
  // 178 are one pixel short.
  for (const Case& c :
       {Case{103, 0}, Case{104, 1}, Case{120, 1}, Case{178, 1}, Case{179, 2}, Case{254, 3}}) {
    const auto layout = CTZRColorMapWindow::ComputeLayout(c.width, 50, 13, -2.0f, 5.0f);
    EXPECT_EQ(layout.ticks.size(), c.ticks) << c.width;
    if (!layout.ticks.empty()) {
      EXPECT_EQ(layout.ticks.front().x, 15) << c.width;
      EXPECT_FLOAT_EQ(layout.ticks.front().value, -2.0f) << c.width;
    }
    if (layout.ticks.size() > 1) {
      EXPECT_EQ(layout.ticks.back().x, c.width - 15) << c.width;
      EXPECT_NEAR(layout.ticks.back().value, 5.0f, 1e-5) << c.width;
    }
  }
}

TEST(ColorMapLayout, TickLabelsHaveFourSignificantDigits) {
  EXPECT_EQ(CTZRColorMapWindow::FormatTickValue(0.5f), "0.5");
  EXPECT_EQ(CTZRColorMapWindow::FormatTickValue(2.0f), "2");
  EXPECT_EQ(CTZRColorMapWindow::FormatTickValue(3.14159f), "3.142");
  EXPECT_EQ(CTZRColorMapWindow::FormatTickValue(1.0f / 3.0f), "0.3333");
  EXPECT_EQ(CTZRColorMapWindow::FormatTickValue(100000.0f), "1e+05");
}

class ColorMapWindowTest : public CWindowTest {
 protected:
  // Paints the legend into a w x h image.
  wxImage Paint(CTZRColorMapWindow& window, int width, int height) {
    wxBitmap bitmap(width, height, 24);
    {
      // The inner block destroys the DC before the conversion, since a bitmap must not stay
      // selected into a DC while it is read.
      wxMemoryDC dc(bitmap);
      window.Draw(dc, wxSize(width, height));
    }
    return bitmap.ConvertToImage();
  }
};

TEST_F(ColorMapWindowTest, RampRunsFromMinimumToMaximumColour) {
  auto* window = new CTZRColorMapWindow(panel);
  window->SetBackgroundColour(wxColour(40, 40, 40));
  window->SetProvider(RampProvider());
  const wxImage image = Paint(*window, 329, 60);
  const int y = 2;
  EXPECT_EQ(image.GetBlue(14, y), 40) << "left margin keeps the background";
  EXPECT_EQ(image.GetBlue(315, y), 40) << "right margin keeps the background";
  EXPECT_EQ(image.GetBlue(15, y), 200);
  EXPECT_EQ(image.GetBlue(314, y), 200);
  // The first of 20 segments spans red 0 to 12.5 and the last 237.5 to 250, so these limits hold
  // wherever in its segment the colour is sampled.
  EXPECT_LE(image.GetRed(15, y), 15);
  EXPECT_GE(image.GetRed(314, y), 235);
  int previous = -1;
  for (int x = 15; x <= 314; x += 5) {
    EXPECT_GE(image.GetRed(x, y), previous) << x;
    previous = image.GetRed(x, y);
  }
}

TEST_F(ColorMapWindowTest, NarrowLegendDrawsOneTickAtTheLeftEdge) {
  auto* window = new CTZRColorMapWindow(panel);
  window->SetBackgroundColour(wxColour(40, 40, 40));
  window->SetProvider(RampProvider());
  const int textHeight = window->GetTextExtent(" ").y;
  // Same formula as in the layout test, with the window's real font, so row rampHeight + 1 lies
  // just below the ramp.
  const int rampHeight = 60 - textHeight - 12;
  const wxImage image = Paint(*window, 120, 60);
  // The tick below the ramp has the minimum's colour (red 0, blue 200).
  EXPECT_EQ(image.GetBlue(15, rampHeight + 1), 200);
  EXPECT_EQ(image.GetRed(15, rampHeight + 1), 0);
  EXPECT_EQ(image.GetBlue(60, rampHeight + 1), 40) << "no other tick";
}

TEST_F(ColorMapWindowTest, WithoutColourFunctionOnlyTheBackground) {
  auto* window = new CTZRColorMapWindow(panel);
  window->SetBackgroundColour(wxColour(40, 40, 40));
  const wxImage bare = Paint(*window, 200, 40);
  // This provider leaves the colour function empty, which must paint the same as having no
  // provider.
  window->SetProvider([](std::string&, float&, float&, std::function<CColour(float)>&) {});
  const wxImage empty = Paint(*window, 200, 40);
  for (const wxImage* image : {&bare, &empty}) {
    for (int x = 0; x < 200; x += 7) {
      EXPECT_EQ(image->GetRed(x, 10), 40);
      EXPECT_EQ(image->GetBlue(x, 30), 40);
    }
  }
}
