#pragma once

#include "engine/selectparams.h"
#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

class CCustomBinder;

// The "Auto Seams" panel: selects the seam edges of the visible islands with
// one of six master seam tools ("Vars.AutoSelect.MasterTool": 0 Hierarchical
// Pelt, 1 Mosaic, 2 Sharp Edges, 3 Box, 4 Link Holes, 5 Handles) and can go
// on to cut, flatten and pack them, each run one request and one undo step.
// Its settings live under "Vars.AutoSelect"; it keeps no state of its own;
// its requests are made by panellogic/AutoSeamsRequests.h.
//
// GUI thread.
class CFeatureAutoSelect : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_AUTOSELECT_UI;

  // Registers the children with their show and enable rules. With a parent,
  // builds its controls at once as a frame titled "Auto select Dialog".
  explicit CFeatureAutoSelect(wxWindow* parent = nullptr, int id = -1);

  // The four boxes: master tools, their options, the advanced options, runs.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // Builds the select table for every event, runs 469, 516 or 517, then
  // hands the event on to the base handler.
  void OnCommandEvent(wxCommandEvent& event) override;

  // The show rule of the flattening toggles: with the advanced options, or
  // while the Box tool is chosen.
  static void IsFlatteningModeShown(CCustomBinder& binder);

 private:
  void RegisterMasterTools();
  void RegisterToolOptions();
  void RegisterAdvancedOptions();
  void RegisterRuns();
  // The three runs; each leaves nothing pending.
  static void SelectEdges(const NTZR::CTaskSelectParams& select);
  static void CutAndFlatten(const NTZR::CTaskSelectParams& select, bool thenPack);
};
