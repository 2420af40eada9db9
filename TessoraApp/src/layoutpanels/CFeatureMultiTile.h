#pragma once

#include "feature/CFeature.h"

// The "MultiTile" panel: the column and row counts of the root group's tile
// grid and the tile-id convention ("Prefs.Viewport.TileIDDisplay": "UDim"
// counts 1001 + u + 10 v, "_u_v" from 0, "_U_V" from 1). Its own "NV" copies
// the library's row count after every request, for drawing. GUI thread.
class CFeatureMultiTile : public CFeature {
 public:
  static constexpr int FEATURE_ID = 312;
  // The children's command ids.
  static constexpr int kColumns = 129;
  static constexpr int kRows = 130;
  static constexpr int kUDim = 161;
  static constexpr int kZeroBased = 162;
  static constexpr int kOneBased = 163;

  // Registers the children with their binders; builds no window.
  CFeatureMultiTile();

  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // A new column or row count: one island-group request; other ids do
  // nothing.
  void OnSpinEvent(wxSpinEvent& event) override;
  void OnDataChanged(NTZR::CRef changes) override;
};
