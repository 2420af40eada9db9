#pragma once

#include <optional>

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"
#include "value/cbox3d.h"
#include "value/cvector3.h"

// The "UV Tile" panel: size and offset of the first UV tile (the root
// group's layout box "Lib.Mesh.RootGroup.TopoStable.Box"), fitting it to the
// selection, with the layout margin, or after moving the selection next to
// the origin, and resetting it to the unit square (the panels read the tile
// box through panellogic/TileBox.h).
//
// GUI thread, except Fit Origin's series, which runs on an action thread
// (see FitOrigin).
class CFeatureUVTile : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI;

  // Registers the children with their binders; builds no window.
  CFeatureUVTile();

  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // The fit, fit-origin and reset commands; other ids go to the base.
  void OnCommandEvent(wxCommandEvent& event) override;
  // Copies the library's tile box into the panel's drawing copy "Box".
  void OnDataChanged(NTZR::CRef changes) override;

  // Sets the library's tile box from origin to origin + size, one undoable
  // request, echoed. A component of origin that is not finite, or of size
  // that is not finite and positive, is refused with a message and nothing
  // is sent: the display factor, texture matrix and tile flips divide by
  // the size. False when refused.
  static bool SetTileBox(const NTZR::CVector3& origin, const NTZR::CVector3& size);

 private:
  void Fit(bool withMargin);
  void FitOrigin();
};
