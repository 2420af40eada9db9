/*
 * Checks a progress bar that shows element counters when idle, and noise with a status line while
 * a task runs. The fixture registers a library under "Lib" in the host's root, builds a mesh of
 * two islands and creates the bar in the test window. Tests then change the mesh, the progress or
 * the host's busy flag, and Paint draws the bar into an image whose pixels they read. The text,
 * noise and blur helpers are static and are tested without a window.
 */
#include "feature/CProgressBar.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "support/recordinghost.h"
#include "support/windowtest.h"
#include "testsupport/editdocuments.h"
#include "value/primtypes.h"

using NTZRAppTest::CWindowTest;

namespace {

class CProgressBarTest : public CWindowTest {
 protected:
  void SetUp() override {
    CWindowTest::SetUp();
    // A skip in the base SetUp only returns from that function, so the derived one has to stop by
    // itself before it uses the panel.
    if (IsSkipped()) return;
    lib = new NTZR::CTessora();
    host.root->Add("Lib", NTZR::CRef(lib));
    // Two islands: a 2 x 1 grid and a single quad beside it.
    NTZRTest::BuildPatches(
        *lib, {{2, 1, NTZR::CVector3(0, 0, 0), false}, {1, 1, NTZR::CVector3(5, 0, 0), false}});
    bar = new CProgressBar(panel, wxID_ANY, wxDefaultPosition, wxSize(230, 40));
    bar->SetBackgroundColour(wxColour(61, 61, 61));
    Layout();
  }
  // The bar painted into an image.
  wxImage Paint() {
    const wxSize size = bar->GetSize();
    wxBitmap bitmap(size);
    {
      // The inner scope destroys the device context, which releases the bitmap, before the bitmap
      // is converted.
      wxMemoryDC dc(bitmap);
      bar->Draw(dc);
    }
    return bitmap.ConvertToImage();
  }
  // Looks for a pixel with all three channels equal to grey in rows y0 up to, but not including,
  // y1.
  static bool HasPixel(const wxImage& image, int y0, int y1, unsigned char grey) {
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < image.GetWidth(); ++x) {
        if (image.GetRed(x, y) == grey && image.GetGreen(x, y) == grey &&
            image.GetBlue(x, y) == grey) {
          return true;
        }
      }
    }
    return false;
  }

  NTZRAppTest::CRecordingHost host;
  NTZR::CTessora* lib = nullptr;
  CProgressBar* bar = nullptr;
};

}  // namespace

TEST_F(CProgressBarTest, RepaintsOnAHundredthOnAFifteenthOfASecondAndOnTheFinalState) {
  EXPECT_EQ(bar->GetProgress(), 1);  // a new bar shows the idle face
  const std::int32_t t = 1000000;
  ASSERT_TRUE(bar->SetProgress(0.495, t));
  // The step from 0.495 to 0.5 is under a hundredth, although the whole percent changes from 49 to
  // 50. A refused call also leaves the stored progress as it was.
  EXPECT_FALSE(bar->SetProgress(0.5, t + 10));
  EXPECT_EQ(bar->GetProgress(), 0.495);
  // A fifteenth of a second is 66.7 ms, so 66 is too early and 67 is enough. The time runs from
  // the accepted call at t; counted from the refused one at t + 10, only 57 ms would have passed.
  EXPECT_FALSE(bar->SetProgress(0.5, t + 66));
  EXPECT_TRUE(bar->SetProgress(0.5, t + 67));
  EXPECT_EQ(bar->GetProgress(), 0.5);
  // A full hundredth is accepted after just 1 ms.
  EXPECT_TRUE(bar->SetProgress(0.51, t + 68));

  EXPECT_TRUE(bar->SetProgress(0.999, t + 200));
  // Reaching 1 is accepted at once, though the step is only 0.001 and 1 ms has passed. Repeating 1
  // falls under the time limit again: refused after 1 ms, accepted after 99.
  EXPECT_TRUE(bar->SetProgress(1, t + 201));
  EXPECT_FALSE(bar->SetProgress(1, t + 202));
  EXPECT_TRUE(bar->SetProgress(1, t + 300));
}

TEST(CProgressBarTexts, ElapsedTimeStatusLineNoiseAndBlur) {
  // 754000 ms is 754 s, or 12 * 60 + 34. Minutes run on past 59 instead of turning into hours,
  // part seconds are dropped and negative times show as zero.
  const std::pair<std::int32_t, const char*> times[] = {
      {754000, "12:34"}, {5000, "00:05"}, {6000000, "100:00"}, {999, "00:00"}, {-5, "00:00"}};
  for (const auto& [ms, text] : times) EXPECT_EQ(CProgressBar::FormatElapsed(ms), text) << ms;

  EXPECT_EQ(CProgressBar::BuildStatusLine(754000, "Pack", 2, 0.5, "Group G0"),
            "12:34 Pack_2 50% Group G0");
  // An index of -1 leaves out the "_2" kind of suffix, and 0.257 is cut to 25% where rounding
  // would give 26%.
  EXPECT_EQ(CProgressBar::BuildStatusLine(5000, "Unfold", -1, 0.257, ""), "00:05 Unfold 25%");

  EXPECT_DOUBLE_EQ(CProgressBar::NoiseExponent(0.25), 2);
  // Both samples are sixteen times the progress: 0.25 gives 4 and 0.75 gives 12. The exponent goes
  // the other way, from 2 down to 0.5.
  EXPECT_EQ(CProgressBar::BlurRadius(0.25), 4);
  EXPECT_DOUBLE_EQ(CProgressBar::NoiseExponent(0.75), 0.5);
  EXPECT_EQ(CProgressBar::BlurRadius(0.75), 12);
}

TEST_F(CProgressBarTest, IdleFaceCountsTheElementsOfTheEditMode) {
  NTZR::CMultiMeshUV& mesh = lib->GetMesh();
  // Clearing bit 1 makes an element count as hidden and setting bit 2 makes it count as selected;
  // the edges and islands below use the same bits.
  mesh.GetVert(0).SetProperties(mesh.GetVert(0).GetProperties() & ~1u);
  mesh.GetVert(1).SetProperties(mesh.GetVert(1).GetProperties() | 2u);
  // Finds the first edge without the 0x40 bit. The mesh must have one, or the loop would run past
  // the last edge, and two more edges must follow it for the selection below.
  std::uint32_t hiddenEdge = 0;
  while (mesh.GetEdge(hiddenEdge).GetProperties() & 0x40) ++hiddenEdge;
  mesh.GetEdge(hiddenEdge).ClearProperty(1);
  mesh.GetEdge(hiddenEdge + 1).SetProperty(2);
  mesh.GetEdge(hiddenEdge + 2).SetProperty(2);
  mesh.GetIsland(0).SetProperty(2);
  mesh.GetIsland(1).ClearProperty(1);

  const auto total = [](std::uint32_t n) { return " | Total: " + std::to_string(n); };
  // Polygons show only a total. The default mode reports zeros even though the mesh has elements.
  const std::pair<int, CProgressBar::SIdleTexts> faces[] = {
      {NTZR::PRIMTYPE_VERTEX, {"POINTS", "Selected: 1 | Hidden: 1" + total(mesh.GetVertsNB())}},
      {NTZR::PRIMTYPE_EDGE, {"EDGES", "Selected: 2 | Hidden: 1" + total(mesh.GetEdgesNB())}},
      {NTZR::PRIMTYPE_TRIANGLE, {"POLYGONS", "Total: " + std::to_string(mesh.GetPolysNB())}},
      {NTZR::PRIMTYPE_ISLAND, {"ISLANDS", "Selected: 1 | Hidden: 1 | Total: 2"}},
      {NTZR::PRIMTYPE_DEFAULT, {"", "Selected: 0 | Hidden: 0 | Total: 0"}},
  };
  for (const auto& [type, expected] : faces) {
    SCOPED_TRACE(type);
    const CProgressBar::SIdleTexts texts = CProgressBar::DescribeIdleFace(*lib, type);
    EXPECT_EQ(texts.label, expected.label);
    EXPECT_EQ(texts.counters, expected.counters);
  }
}

TEST_F(CProgressBarTest, IdleFaceIsGreyTextRunningFaceIsNoiseUnderTheBackgroundAndBusyIsBlank) {
  const int h = bar->GetSize().GetHeight();
  wxImage idle = Paint();
  EXPECT_TRUE(HasPixel(idle, 0, h, 170));
  EXPECT_EQ(idle.GetRed(bar->GetSize().GetWidth() - 1, 0), 61);

  // The progress is still 1 here, so the busy flag alone is what removes the grey text.
  host.workerBusy = true;
  EXPECT_FALSE(HasPixel(Paint(), 0, h, 170));

  bar->SetProgress(0.25, 5000000);
  lib->GetState().SetTaskName("Pack");
  wxImage running = Paint();
  // Right of the status line the upper half is the background (beyond the
  // blur radius, 4, from the noise); the lower half is dark noise.
  const int w = running.GetWidth();
  EXPECT_EQ(running.GetRed(w - 2, 2), 61);
  EXPECT_EQ(running.GetGreen(w - 2, h / 2 - 6), 61);
  // Noise has no fixed value to compare with, so the check is only that the pixel differs from the
  // background.
  EXPECT_NE(running.GetRed(w / 8, h - 2), 61);
}
