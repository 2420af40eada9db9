/*
 * Offers the grid's two switches and two subdivision counts as a small panel bound to preference
 * values, and draws the grid lines over the tiles of the layout. A field or switch does not touch
 * the drawing itself: the path goes through the preferences, and the data change that follows
 * makes the panel take a snapshot of the settings the grid depends on. Only a snapshot that
 * differs from the last one built leads to a rebuild, which drops the old widgets and then, if the
 * grid is visible, fills one new widget tile by tile.
 */
#include "layoutpanels/CFeatureGrid.h"

#include <cfloat>
#include <cmath>

#include <wx/sizer.h>

#include "feature/CTZRCtrlDouble.h"
#include "feature/FeatureIds.h"
#include "panellogic/TileBox.h"
#include "shell/CApp.h"
#include "panellogic/PanelBinders.h"
#include "value/cex.h"

namespace {

constexpr int kLines = 2;
constexpr int kFieldWidth = 50;
constexpr int kButtonWidth = 40;
constexpr CTZRGLWidget::RGBA kGridColour = {0.43f, 0.43f, 0.43f, 0.5f};

// The lines strictly inside a side cut into subdivisions cells: the k with
// 1 <= k < subdivisions.
unsigned InnerLineCount(double subdivisions) {
  // Written as a negated comparison so that NaN also ends here, with no lines.
  if (!(subdivisions > 1.0)) return 0;
  // 4 subdivisions give 3 lines; 2.5 give ceil(2.5) - 1 = 2. The cap comes before the cast because
  // the fields accept huge values, and converting a double that unsigned cannot hold is undefined.
  return static_cast<unsigned>(
             std::ceil(std::fmin(subdivisions, CFeatureGrid::kMostSubdivisions))) -
         1;
}

// A missing path counts as zero tiles, which leaves the loops of BuildGrid nothing to draw.
int ReadTileCount(const CApp& app, const char* path) {
  return app.Exists(path) ? app.GetIntByPath(path) : 0;
}

}  // namespace

CFeatureGrid::CFeatureGrid() {
  m_longName = "Grid";
  m_help =
      "The grid guides the placement of elements in UV space. With snapping on, points, edges, "
      "polygons and islands snap to it while they are transformed.";
  // Snapping is not part of the snapshot in ReadSettings, so this switch alone does not rebuild
  // the drawing.
  AddBoundToggle(TZRID_GRID_SNAP_ENABLE_UI, "TZRID_GRID_SNAP_ENABLE_UI",
                 NewPathBinder("Prefs.Grid.SnapOn"), "Enable Grid Snap", "",
                 "Turn grid snapping on.", -1, -1);
  AddBoundToggle(TZRID_GRID_SHOW_ENABLE_UI, "TZRID_GRID_SHOW_ENABLE_UI",
                 NewPathBinder("Prefs.Grid.Visible"), "Enable Grid Visibility", "",
                 "Show the grid.", -1, -1);
  AddRealValue(TZRID_GRID_NU_UI, "TZRID_GRID_NU_UI", NewPathBinder("Prefs.Grid.SubdivU"),
               "Grid Subdiv U", "Number of grid cells across a tile in U.", 1.0, DBL_MAX, 1.0,
               DBL_MAX, 1.0);
  AddRealValue(TZRID_GRID_NV_UI, "TZRID_GRID_NV_UI", NewPathBinder("Prefs.Grid.SubdivV"),
               "Grid Subdiv V", "Number of grid cells across a tile in V.", 1.0, DBL_MAX, 1.0,
               DBL_MAX, 1.0);
}

wxWindow* CFeatureGrid::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* rows = new wxBoxSizer(wxVERTICAL);
  // The first row carries the bottom gap between the rows; the second has none, since the outer
  // sizer already puts a border around both.
  const struct {
    int field;
    int button;
    const char* label;
    int fieldBorders;
    int buttonBorders;
  } lines[] = {{TZRID_GRID_NU_UI, TZRID_GRID_SNAP_ENABLE_UI, "Snap", wxRIGHT | wxBOTTOM, wxBOTTOM},
               {TZRID_GRID_NV_UI, TZRID_GRID_SHOW_ENABLE_UI, "Show", wxRIGHT, 0}};
  for (const auto& line : lines) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(NewCtrlDouble(window, line.field, wxSize(kFieldWidth, -1)), 1,
             wxEXPAND | line.fieldBorders, m_itemBorder);
    row->Add(NewButton(window, line.button, line.label, wxSize(kButtonWidth, -1)), 0,
             wxEXPAND | line.buttonBorders, m_itemBorder);
    rows->Add(row, 0, wxEXPAND);
  }
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(rows, 0, wxEXPAND | wxALL, m_itemBorder);
  // The frame owns the panel's window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  window->SetSizer(outer);
  window->Layout();
  return window;
}

void CFeatureGrid::OnDataChanged(NTZR::CRef) {
  SGridSettings settings;
  try {
    settings = ReadSettings();
  } catch (const NTZR::CEx&) {
    // A script stored a setting of another type: the grid stays as it was
    // until the setting is usable again.
    return;
  }
  // Nothing is built before the first call, so that call always goes on. Later calls stop here
  // when the change concerned other data.
  if (m_built && *m_built == settings) return;
  // Recorded for a hidden grid too; showing it again changes the snapshot and so triggers the
  // build.
  m_built = settings;
  // Must come before BuildGrid, which appends to the widget list and would otherwise draw over the
  // old grid.
  DeleteGLWidgets();
  if (settings.visible) BuildGrid(settings);
}

CFeatureGrid::SGridSettings CFeatureGrid::ReadSettings() {
  const CApp& app = GetHostApp();
  SGridSettings settings;
  settings.tileIdDisplay = app.GetStringByPath("Prefs.Viewport.TileIDDisplay");
  // The root group's tile, not the UV Tile panel's copy of it.
  settings.tileSize = GetTileSize(false);
  settings.tileOrigin = GetTileOrigin(false);
  settings.columns = ReadTileCount(app, "Lib.Mesh.RootGroup.TopoStable.NU");
  settings.rows = ReadTileCount(app, "Lib.Mesh.RootGroup.TopoStable.NV");
  settings.visible = app.GetBoolByPath("Prefs.Grid.Visible");
  settings.subdivU = app.GetDoubleByPath("Prefs.Grid.SubdivU");
  settings.subdivV = app.GetDoubleByPath("Prefs.Grid.SubdivV");
  return settings;
}

void CFeatureGrid::BuildGrid(const SGridSettings& settings) {
  auto* widget = new CTZRGLWidget(kGridPass);
  m_glWidgets.emplace_back(widget);
  const NTZR::CVector3& size = settings.tileSize;
  const NTZR::CVector3& origin = settings.tileOrigin;
  for (int i = 0; i < settings.columns; ++i) {
    for (int k = 0; k < settings.rows; ++k) {
      // Tile corners in single precision, as they are drawn.
      const float u = static_cast<float>(i * size.x + origin.x);
      const float v = static_cast<float>(k * size.y + origin.y);
      NTZR::CBox2D tile;
      tile.Set(u, static_cast<float>(u + size.x), v, static_cast<float>(v + size.y));
      BuildTileGrid(widget->AddDrawable(), tile, settings.subdivU, settings.subdivV);
    }
  }
}

void CFeatureGrid::BuildTileGrid(CTZRGLWidget::CGLDrawable& drawable, const NTZR::CBox2D& tile,
                                 double subdivU, double subdivV) {
  drawable.m_uvOnly = true;
  drawable.m_style.m_colour = kGridColour;
  drawable.m_style.m_size = 1.0f;
  const unsigned across = InnerLineCount(subdivU);
  const unsigned up = InnerLineCount(subdivV);
  CVBO<float>& uv = drawable.m_primSet.GetPositionsUV();
  // Two points of three floats per line: 4 by 2 subdivisions give 3 + 1 lines, hence 24 floats.
  // The pointer is taken after the resize, and the two loops below must add exactly this many
  // lines.
  uv.Resize(6 * (across + up));
  float* point = uv.Data();
  const auto addSegment = [&point](double x0, double y0, double x1, double y1) {
    for (const double coordinate : {x0, y0, 0.0, x1, y1, 0.0}) {
      *point++ = static_cast<float>(coordinate);
    }
  };
  // Each line from the tile's corner, never by repeated addition: the sum
  // drifts, and put a line on the border for 6, 7 or 10 cells.
  const double du = tile.GetSizeX() / std::fmin(subdivU, kMostSubdivisions);
  // The spacing uses the same cap as InnerLineCount, which keeps the last line inside the tile.
  // With 2.5 subdivisions on a tile of width 1 the lines fall at 0.4 and 0.8, leaving a narrower
  // last cell.
  for (unsigned k = 1; k <= across; ++k) {
    const double x = tile.GetXMin() + k * du;
    addSegment(x, tile.GetYMin(), x, tile.GetYMax());
  }
  const double dv = tile.GetSizeY() / std::fmin(subdivV, kMostSubdivisions);
  for (unsigned k = 1; k <= up; ++k) {
    const double y = tile.GetYMin() + k * dv;
    addSegment(tile.GetXMin(), y, tile.GetXMax(), y);
  }
  // The count is in lines, not in points or floats.
  drawable.m_primSet.SetPrimitives(kLines, 0, static_cast<int>(across + up));
}
