#pragma once

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

// The "MultiTile" panel: the column and row counts of the root group's tile
// grid and the tile-id convention ("Prefs.Viewport.TileIDDisplay": "UDim"
// counts 1001 + u + 10 v, "_u_v" from 0, "_U_V" from 1). Its own "NV" copies
// the library's row count after every request, for drawing. GUI thread.
class CFeatureMultiTile : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_MULTI_TILE_UI;

  // Registers the children with their binders; builds no window.
  CFeatureMultiTile();

  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // A new column or row count: one island-group request; other ids do
  // nothing.
  void OnSpinEvent(wxSpinEvent& event) override;
  void OnDataChanged(NTZR::CRef changes) override;
};
