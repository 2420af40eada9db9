#pragma once

#include <optional>
#include <string>

#include "feature/CFeature.h"
#include "feature/CTZRGLWidget.h"
#include "feature/FeatureIds.h"
#include "value/cbox2d.h"
#include "value/cvector3.h"

// The "Grid" panel: grid snapping on or off, the grid shown or hidden, and
// its subdivisions per tile in U and V ("Prefs.Grid.SnapOn", "Visible",
// "SubdivU", "SubdivV"; the viewport's drags snap by them). It draws every
// UV tile of the root group cut into equal cells by thin grey lines, in the
// UV viewport only, and builds that drawing again only when one of the
// settings it was built from changed.
//
// GUI thread.
class CFeatureGrid : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_GRID_UI;
  static constexpr unsigned kGridPass = 3;
  // The most cells a tile is cut into along one side: more would only cost
  // memory and time (a typed 1e9 once built a billion lines per tile).
  static constexpr double kMostSubdivisions = 4096.0;

  // Registers the four children bound to their preferences; builds no
  // window.
  CFeatureGrid();

  // Rebuilds the grid widget when a setting it depends on changed; a setting
  // of the wrong type (a script's) leaves the grid as it is.
  void OnDataChanged(NTZR::CRef changes) override;
  bool SkipDataUpdate() override { return false; }
  // The two subdivision fields with the Snap and Show buttons.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;

  // The lines inside one tile (its border left out), as line segments in
  // the UV plane: subdivU cells across in U, subdivV in V, each count capped
  // at kMostSubdivisions; a count of 1 or less (or not a number) gives no
  // lines in that direction. Line k of a direction sits at min + k x
  // (max - min) / count, in single precision. UV viewport only.
  static void BuildTileGrid(CTZRGLWidget::CGLDrawable& drawable, const NTZR::CBox2D& tile,
                            double subdivU, double subdivV);

 private:
  // What the current grid was built from.
  struct SGridSettings {
    std::string tileIdDisplay;
    NTZR::CVector3 tileSize;
    NTZR::CVector3 tileOrigin;
    int columns = 0;
    int rows = 0;
    bool visible = false;
    double subdivU = 0.0;
    double subdivV = 0.0;

    bool operator==(const SGridSettings&) const = default;
  };

  static SGridSettings ReadSettings();
  void BuildGrid(const SGridSettings& settings);

  // Empty until the first refresh, so that it always builds.
  std::optional<SGridSettings> m_built;
};
