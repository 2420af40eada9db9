#pragma once

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"
#include "value/cval.h"

// The "Polygon Magic Wand" panel: the preferences of the viewport's magic
// wand, which grows a polygon selection while the normals stay within an
// angle of the starting polygons' (planar shapes) or of their neighbours'
// (curved shapes), after smoothing the normals, and takes small unselected
// groups the selection encloses. It issues no command: its children write
// the preferences ("Prefs.PolygonMagicWand.*") and AddWandParams turns them
// into select parameters for the viewport.
//
// GUI thread.
class CFeaturePolyMagicWand : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_POLY_MAGIC_WAND_UI;

  // Registers the children with their enable rules; builds no window.
  CFeaturePolyMagicWand();

  // Four framed fields: deviation angle, edge angle, smoothing, hole size.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;

  // Adds to the select parameters, from the preferences' own table only
  // (keys without "Prefs."): with the
  // absolute limit on "PolyArea.AbsoluteAngle", with the relative limit on
  // "PolyArea.RelativeAngle", and with either "PolyArea.SmoothMix",
  // "PolyArea.SmoothIterations" (an int, as the select task reads it,
  // although its schema declares a double) and "PolyArea.MinHoleSize". With
  // neither, no "PolyArea" entry: the select task grows no region. Entries
  // replace those of the same name. A preference of the wrong type throws
  // the value tree's error before the table changes.
  static void AddWandParams(const NTZR::CVal& prefs, NTZR::CVal& parameters);
};
