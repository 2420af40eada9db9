/*
 * Builds titled panels and framed boxes on a real parent window, then checks fonts, sizes, sizer
 * contents and painted pixels. The parent has grey 100 as its background and the controls that get
 * painted have 61, so a sampled pixel shows which of the two colours a region was drawn from.
 * Paint needs a window that already has a size, so a test lays out or sets a size before it.
 * Expected heights are measured with the window's own font, because fonts differ between machines.
 */
#include "feature/CTZRPanel.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "feature/CFeatureWidget.h"
#include "feature/CTZRButton.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "support/recordinghost.h"
#include "support/windowtest.h"

using NTZRAppTest::CWindowTest;

namespace {

class CTZRPanelTest : public CWindowTest {
 protected:
  void SetUp() override {
    CWindowTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so this one must leave too before
    // it touches panel.
    if (IsSkipped()) return;
    panel->SetBackgroundColour(wxColour(100, 100, 100));
    host.root->AddToggle(270, "TZRID_CMD_SHOW_SEAMS", "Seams", "", "", -1, -1);
  }
  // The window painted by its own drawing routine, as an image.
  template <typename Window>
  static wxImage Paint(Window& window) {
    wxBitmap bitmap(window.GetSize());
    {
      // The DC lives in its own block so that it releases the bitmap before ConvertToImage reads
      // it.
      wxMemoryDC dc(bitmap);
      // What the toolkit's background erase leaves before a paint.
      dc.SetBackground(wxBrush(window.GetBackgroundColour()));
      dc.Clear();
      window.Draw(dc);
    }
    return bitmap.ConvertToImage();
  }
  static std::string Pixel(const wxImage& image, int x, int y) {
    return Text(wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)));
  }
  static std::string Text(const wxColour& colour) {
    return std::string(colour.GetAsString(wxC2S_CSS_SYNTAX).utf8_str());
  }
  static int HeightOfA(const wxFont& font) {
    wxMemoryDC dc;
    dc.SetFont(font);
    return dc.GetTextExtent("A").GetHeight();
  }

  NTZRAppTest::CRecordingHost host;
};

}  // namespace

TEST_F(CTZRPanelTest, HeaderStripIsOneBoldLineHighInTheParentsColourAt88) {
  auto* titled = new CTZRPanel(wxVERTICAL, panel, "Seams", 270, 0, wxEXPAND, 0);
  titled->SetBackgroundColour(wxColour(61, 61, 61));
  titled->AddWindow(new wxStaticText(panel, wxID_ANY, "body"), 0, wxALL, 2, 0);
  Layout();
  const wxFont font = titled->GetFont();
  EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_NEAR(font.GetFractionalPointSize(), panel->GetFont().GetFractionalPointSize() * 1.2, 0.01);
  // With an A 15 pixels high the header is 23: rows 1 and 22 sampled below are strip, row 24 is
  // body.
  const int header = HeightOfA(font) + 8;
  EXPECT_EQ(titled->GetHeaderWindow()->GetSize().GetHeight(), header);
  // Without style flags the pin button exists but is hidden; with STYLE_NO_HEADER, tested further
  // down, there is none.
  EXPECT_FALSE(titled->GetPinButton()->IsShown());

  const wxImage image = Paint(*titled);
  // A lightness of 88 darkens towards black: 100 becomes 88.
  const wxColour strip = wxColour(100, 100, 100).ChangeLightness(88);
  const int w = image.GetWidth();
  EXPECT_EQ(Pixel(image, w - 2, 1), Text(strip));
  EXPECT_EQ(Pixel(image, w - 2, header - 1), Text(strip));
  EXPECT_EQ(Pixel(image, w - 2, header + 1), Text(wxColour(61, 61, 61)));
}

TEST_F(CTZRPanelTest, NarrowTurnedPanelTakesTheHeaderColourUntilWidened) {
  auto* titled =
      new CTZRPanel(wxVERTICAL, panel, "A rather long panel title", 270,
                    CTZRPanel::STYLE_NO_PIN | CTZRPanel::STYLE_TURNED_TITLE, wxEXPAND, 0);
  titled->SetBackgroundColour(wxColour(61, 61, 61));
  // At 30 pixels the panel is narrower than its title, so even the bottom corner has the strip
  // colour.
  titled->SetSize(30, 200);
  const wxColour strip = wxColour(100, 100, 100).ChangeLightness(88);
  wxImage image = Paint(*titled);
  EXPECT_EQ(Pixel(image, 28, 198), Text(strip));

  wxMemoryDC dc;
  dc.SetFont(titled->GetFont());
  // Measured in the panel's own bold font; at title width plus 16 the body colour has to be back.
  titled->SetSize(dc.GetTextExtent(titled->GetTitle()).GetWidth() + 16, 200);
  image = Paint(*titled);
  EXPECT_EQ(Pixel(image, image.GetWidth() - 2, 198), Text(wxColour(61, 61, 61)));
}

TEST_F(CTZRPanelTest, ColumnsTakeWhatIsAddedAndNestedSizerWindowsAreReparented) {
  auto* titled =
      new CTZRPanel(wxVERTICAL, panel, "Seams", 270, CTZRPanel::STYLE_NO_HEADER, wxEXPAND, 0);
  EXPECT_EQ(titled->GetHeaderWindow(), nullptr);
  EXPECT_EQ(titled->GetPinButton(), nullptr);
  // Of the column numbers tried here, only 2 selects the right column; 1, 3 and -1 end up on the
  // left.
  for (int column : {1, 3, -1}) {
    auto* window = new wxStaticText(panel, wxID_ANY, "left");
    titled->AddWindow(window, 0, 0, 0, column);
    EXPECT_EQ(window->GetContainingSizer(), titled->GetColumn(CTZRPanel::COLUMN_LEFT)) << column;
  }
  auto* right = new wxStaticText(panel, wxID_ANY, "right");
  titled->AddWindow(right, 0, 0, 0, 2);
  EXPECT_EQ(right->GetContainingSizer(), titled->GetColumn(CTZRPanel::COLUMN_RIGHT));

  auto* outer = new wxBoxSizer(wxHORIZONTAL);
  auto* inner = new wxBoxSizer(wxVERTICAL);
  auto* deep = new wxStaticText(panel, wxID_ANY, "deep");
  // The spacer is an item with neither window nor sizer, which the walk over nested items has to
  // pass to reach deep.
  inner->AddSpacer(4);
  inner->Add(deep);
  outer->Add(inner);
  titled->AddSizer(outer, 0, 0, 0, 0);
  EXPECT_EQ(deep->GetParent(), titled);

  auto* box = new CTZRStaticBoxSizer(wxVERTICAL, panel, "Options", 2, 0);
  auto* boxSizer = new wxBoxSizer(wxHORIZONTAL);
  auto* nested = new wxStaticText(panel, wxID_ANY, "nested");
  boxSizer->Add(nested);
  box->AddSizer(boxSizer, 0, 0, 0);
  EXPECT_EQ(nested->GetParent(), box);
}

TEST_F(CTZRPanelTest, FramedBoxDrawsItsTitleLineToTheRightEdgeAndABlankTitleIsNone) {
  auto* blank = new CTZRStaticBoxSizer(wxVERTICAL, panel, " ", 2, 0);
  EXPECT_EQ(blank->GetTitle(), "");
  EXPECT_EQ(blank->GetSizer()->GetItemCount(), 1u);  // no title spacer

  auto* box = new CTZRStaticBoxSizer(wxVERTICAL, panel, "Options", 2, 0);
  box->SetBackgroundColour(wxColour(61, 61, 61));
  ASSERT_EQ(box->GetSizer()->GetItemCount(), 2u);
  EXPECT_EQ(box->GetSizer()->GetItem(size_t{0})->GetSize().GetHeight(),
            box->GetTextExtent("A").GetHeight() + 2);
  box->AddWindow(new wxStaticText(panel, wxID_ANY, "content"), 0, 0, 0);
  box->AddStretchSpacer(1);
  box->ShowItem(0, false);
  // Indices count the inner sizer's items: 0 is the text, 1 the stretch spacer.
  EXPECT_FALSE(box->GetInnerSizer()->IsShown(size_t{0}));
  box->ShowItem(7, false);  // past the end: nothing
  box->SetSize(200, 60);

  const wxImage image = Paint(*box);
  const wxSize title = box->GetTextExtent("Options");
  // With a title 15 pixels high the line is at row 13; rows 11 and 15 are strip, row 19 is body.
  const int y = title.GetHeight() - 2;
  // Above 100, ChangeLightness moves towards white, so the line is a little lighter than the body.
  const wxColour line = wxColour(61, 61, 61).ChangeLightness(105);
  // The line's first pixel is partly covered (anti-aliased end); the next is
  // the line, one pixel high on the strip.
  EXPECT_EQ(Pixel(image, title.GetWidth() + 5, y), Text(line));
  EXPECT_EQ(Pixel(image, title.GetWidth() + 5, y - 2), Text(wxColour(100, 100, 100)));
  EXPECT_EQ(Pixel(image, 199, y), Text(line));
  EXPECT_EQ(Pixel(image, 199, y + 2), Text(wxColour(100, 100, 100)));  // the strip: parent colour
  EXPECT_EQ(Pixel(image, 199, title.GetHeight() + 4), Text(wxColour(61, 61, 61)));
}
