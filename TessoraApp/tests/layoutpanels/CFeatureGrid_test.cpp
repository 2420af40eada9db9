#include "layoutpanels/CFeatureGrid.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "support/panelworldtest.h"

namespace {

using NTZR::CVal;
using NTZR::NewVal;
using Panel = CFeatureGrid;

// The lines of one drawable: x0, y0, x1, y1 of each segment.
struct SSegment {
  float x0, y0, x1, y1;
};
std::vector<SSegment> Segments(const CTZRGLWidget::CGLDrawable& drawable) {
  const CVBO<float>& uv = drawable.m_primSet.GetPositionsUV();
  std::vector<SSegment> segments;
  for (std::uint32_t i = 0; i + 6 <= uv.GetSize(); i += 6) {
    segments.push_back({uv[i], uv[i + 1], uv[i + 3], uv[i + 4]});
  }
  return segments;
}

// The panel of the program's registry on the document of a new session (one
// unit tile), the grid shown.
class CFeatureGridTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  void SetUp() override {
    CPanelWorldTest::SetUp();
    if (IsSkipped()) return;
    world->SetVar("Prefs.Grid.Visible", NewVal(true));
  }

  CFeature& PanelFeature() { return *world->App().GetFeatureToSet(Panel::FEATURE_ID); }
  // The grid widget, null when there is none.
  const CTZRGLWidget* Grid() {
    if (PanelFeature().m_glWidgets.empty()) return nullptr;
    return dynamic_cast<const CTZRGLWidget*>(PanelFeature().m_glWidgets.front().get());
  }
  void SetSubdivisions(double u, double v) {
    world->SetVar("Prefs.Grid.SubdivU", NewVal(u));
    world->SetVar("Prefs.Grid.SubdivV", NewVal(v));
  }
  void SetTiles(int columns, int rows) {
    CVal tiles(CVal::TYPE_TABLE);
    tiles.Add("Mode", NewVal("SetMultiTileLayout"));
    tiles.Add("TileColumns", NewVal(columns));
    tiles.Add("TileRows", NewVal(rows));
    world->World().RunCommand(12, tiles);
  }
};

TEST_F(CFeatureGridTest, EveryTileGetsItsOwnInnerLinesInTheUVViewOnly) {
  SetTiles(3, 2);
  SetSubdivisions(4, 4);
  const CTZRGLWidget* grid = Grid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetRenderPasses(), std::vector<unsigned>{Panel::kGridPass});
  EXPECT_TRUE(grid->GetPickDrawables().empty());
  ASSERT_EQ(grid->GetDrawables().size(), 6u);
  // Drawable j is column j / 2, row j % 2.
  for (std::size_t j = 0; j < 6; ++j) {
    SCOPED_TRACE(j);
    const CTZRGLWidget::CGLDrawable& tile = grid->GetDrawables()[j];
    EXPECT_TRUE(tile.m_uvOnly);
    EXPECT_EQ(tile.m_style.m_colour, (CTZRGLWidget::RGBA{0.43f, 0.43f, 0.43f, 0.5f}));
    EXPECT_EQ(tile.m_primSet.GetKind(), 2);
    const std::vector<SSegment> lines = Segments(tile);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(tile.m_primSet.GetCount(), 6u);
    const float u = float(j / 2), v = float(j % 2);
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(lines[k].x0, u + 0.25f * (k + 1)) << "vertical " << k;
      EXPECT_FLOAT_EQ(lines[k].y0, v);
      EXPECT_FLOAT_EQ(lines[k].y1, v + 1);
      EXPECT_FLOAT_EQ(lines[3 + k].y0, v + 0.25f * (k + 1)) << "horizontal " << k;
      EXPECT_FLOAT_EQ(lines[3 + k].x0, u);
      EXPECT_FLOAT_EQ(lines[3 + k].x1, u + 1);
    }
  }
}

TEST_F(CFeatureGridTest, LinesCountTheInnerCutsAndTheirNumberIsCapped) {
  struct SCase {
    double subdivisions;
    std::size_t lines;
  };
  // 6, 7 and 10 cells by repeated addition put one more line on the border.
  const SCase cases[] = {
      {1, 0},  {2, 1},      {2.5, 2}, {6, 5},  {7, 6},
      {10, 9}, {1e9, 4095}, {0.5, 0}, {-3, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}};
  NTZR::CBox2D unit;
  unit.Set(0, 1, 0, 1);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.subdivisions);
    CTZRGLWidget widget;
    CTZRGLWidget::CGLDrawable& drawable = widget.AddDrawable();
    Panel::BuildTileGrid(drawable, unit, c.subdivisions, 1);
    const std::vector<SSegment> lines = Segments(drawable);
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_EQ(drawable.m_primSet.GetCount(), c.lines);
    for (const SSegment& line : lines) {
      EXPECT_GT(line.x0, 0.0f);
      EXPECT_LT(line.x0, 1.0f) << "never on the border";
    }
  }
}

TEST_F(CFeatureGridTest, TheGridIsRebuiltExactlyWhenASettingItWasBuiltFromChanges) {
  // A hold keeps a replaced widget's memory, so a new one cannot take its
  // address, and tells whether it was given up.
  const auto hold = [this] {
    return std::make_unique<CTZRGLWidgetBase::CHold>(*PanelFeature().m_glWidgets.front());
  };
  ASSERT_NE(Grid(), nullptr);
  std::unique_ptr<CTZRGLWidgetBase::CHold> before = hold();
  PanelFeature().OnDataChanged(NTZR::CRef());
  EXPECT_NE(before->GetLive(), nullptr) << "nothing changed, nothing rebuilt";

  world->SetVar("Prefs.Viewport.TileIDDisplay", NewVal("UDim"));
  EXPECT_EQ(before->GetLive(), nullptr) << "the tile names alone rebuild";
  ASSERT_NE(Grid(), nullptr);
  EXPECT_EQ(Grid()->GetDrawables().size(), 1u);

  world->SetVar("Prefs.Grid.Visible", NewVal(false));
  EXPECT_EQ(Grid(), nullptr) << "hidden: no widget";
  world->SetVar("Prefs.Grid.Visible", NewVal(true));
  ASSERT_NE(Grid(), nullptr);

  // A script's setting of another type leaves the grid as it is.
  before = hold();
  world->App().Add("Prefs.Grid.SubdivU", NewVal("ten"));
  PanelFeature().OnDataChanged(NTZR::CRef());
  EXPECT_NE(before->GetLive(), nullptr);
}

}  // namespace
