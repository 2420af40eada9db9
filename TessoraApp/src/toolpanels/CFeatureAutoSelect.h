#pragma once

#include "engine/selectparams.h"
#include "feature/CFeature.h"

class CCustomBinder;

// The "Auto Seams" panel: selects the seam edges of the visible islands with
// one of six master seam tools ("Vars.AutoSelect.MasterTool": 0 Hierarchical
// Pelt, 1 Mosaic, 2 Sharp Edges, 3 Box, 4 Link Holes, 5 Handles) and can go
// on to cut, flatten and pack them, each run one request and one undo step.
// Its settings live under "Vars.AutoSelect"; it keeps no state of its own.
//
// GUI thread.
class CFeatureAutoSelect : public CFeature {
 public:
  static constexpr int FEATURE_ID = 306;
  // The master seam tools.
  static constexpr int kPelt = 476;
  static constexpr int kMosaic = 483;
  static constexpr int kSharpEdges = 507;
  static constexpr int kBox = 487;
  static constexpr int kLinkHoles = 505;
  static constexpr int kHandles = 506;
  // Their options.
  static constexpr int kPeltOpenMesh = 472;
  static constexpr int kPeltLeafs = 473;
  static constexpr int kPeltBranches = 474;
  static constexpr int kPeltTrunk = 475;
  static constexpr int kSharpEdgesAngle = 508;
  static constexpr int kMosaicForce = 477;
  static constexpr int kMosaicForceLow = 478;
  static constexpr int kMosaicForceExtreme = 482;
  static constexpr int kMosaicIslandCountManual = 485;
  static constexpr int kMosaicIslandCount = 486;
  static constexpr int kBoxFaceFirst = 488;  // 488 to 499, in the face-pair order
  // The advanced options.
  static constexpr int kShowAdvanced = 520;
  static constexpr int kSmoothForce = 501;
  static constexpr int kSmoothIterations = 500;
  static constexpr int kSmoothOff = 502;
  static constexpr int kSmoothOn = 503;
  static constexpr int kSmoothMap = 504;
  static constexpr int kStretchControl = 470;
  static constexpr int kStretchControlForce = 471;
  static constexpr int kReWeld = 509;
  static constexpr int kReWeldThreshold = 510;
  static constexpr int kReWeldPolyMax = 511;
  static constexpr int kCutHandles = 518;
  static constexpr int kSelectHoleLinks = 519;
  static constexpr int kFlatteningAuto = 512;
  static constexpr int kFlatteningUnfold = 513;
  static constexpr int kFlatteningAvgNormal = 514;
  static constexpr int kFlatteningBox = 515;
  // The runs.
  static constexpr int kSelect = 469;
  static constexpr int kFlatten = 516;
  static constexpr int kPack = 517;

  // Registers the children with their show and enable rules. With a parent,
  // builds its controls at once as a frame titled "Auto select Dialog".
  explicit CFeatureAutoSelect(wxWindow* parent = nullptr, int id = -1);

  // The four boxes: master tools, their options, the advanced options, runs.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // Builds the select table for every event, runs 469, 516 or 517, then
  // hands the event on to the base handler.
  void OnCommandEvent(wxCommandEvent& event) override;

  // The select table of the current master tool and its settings. Throws
  // NTZR::CEx "Unknow FlatteningMode" when Stretch Control needs a
  // flattening mode that is none of the four.
  static NTZR::CTaskSelectParams MakeSelectParams();

  // Each adds its entries to the select table params.
  // "Auto.PipesCutter" / "Auto.HandleCutter" true for the settings that are on.
  static void AddCutterParams(NTZR::CTaskSelectParams& params);
  // The stretch limiter; throws NTZR::CEx "Unknow FlatteningMode".
  static void AddStretchControlParams(NTZR::CTaskSelectParams& params);
  static void AddReWeldParams(NTZR::CTaskSelectParams& params);
  // The details remover: "On", "Map", anything else nothing.
  static void AddSmoothParams(NTZR::CTaskSelectParams& params);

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
