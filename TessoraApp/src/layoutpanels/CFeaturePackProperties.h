#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/packparams.h"
#include "feature/CFeature.h"
#include "layoutpanels/LockedIslandOutline.h"

class CTZRGLWidget;
struct SVisibleIsland;

// The "Packing Properties" panel: the packing values that the selected
// islands, island groups and tiles carry of their own (lock, outline mode,
// stacking, pre-orientation, orientation search, resolution, mutations),
// shown as their common value or as mixed, set or unset per element (an
// unset element inherits from its container again, in the end from the
// root group, whose values are the global settings shown with nothing
// selected); the global pack preferences (pack all groups, fit after pack,
// the initial scaling and its texel density); and the outline of the
// locked islands in the viewports. Every click is one undo step.
//
// The one-line summary of a packing table that the group labels show is
// GetPackSummary (feature/PackSummary.h), below this folder so that the
// groups overlay can call it.
//
// Its static members are the pack builders that every layout tool shares:
// they read the application (GetHostApp()) and its document, and need no
// panel object.
//
// GUI thread, with the worker halted.
class CFeaturePackProperties : public CFeature {
 public:
  static constexpr int FEATURE_ID = 298;
  // The children's ids.
  static constexpr int kMutations = 75;
  static constexpr int kMutations1 = 76;
  static constexpr int kMutations10 = 77;
  static constexpr int kMutations100 = 78;
  static constexpr int kMutations1000 = 79;
  static constexpr int kFitAfterPack = 80;
  static constexpr int kResolution = 81;
  static constexpr int kQualityFast = 82;
  static constexpr int kQualityNormal = 83;
  static constexpr int kQualityHigh = 84;
  static constexpr int kQualityGold = 85;
  static constexpr int kPackAllGroups = 91;
  static constexpr int kScaleKeep = 92;
  static constexpr int kScaleFollowAverage = 95;
  static constexpr int kScaleKeepAverage = 96;
  static constexpr int kScaleSpecified = 98;
  static constexpr int kPickDensity = 99;
  static constexpr int kDensity = 100;
  static constexpr int kRotateOff = 101;
  static constexpr int kRotateHorizontal = 102;
  static constexpr int kRotateVertical = 103;
  static constexpr int kRotateX = 104;
  static constexpr int kRotateY = 105;
  static constexpr int kRotateZ = 106;
  static constexpr int kRotateInherit = 107;
  static constexpr int kRotateMixed = 108;
  static constexpr int kMinAngle = 109;
  static constexpr int kMaxAngle = 110;
  static constexpr int kStepAngle = 111;
  static constexpr int kStepOff = 112;
  static constexpr int kStep45 = 113;
  static constexpr int kStep90 = 114;
  static constexpr int kStep180 = 115;
  static constexpr int kMinAngleUnset = 116;
  static constexpr int kMaxAngleUnset = 117;
  static constexpr int kStepUnset = 118;
  static constexpr int kLock = 119;
  static constexpr int kUnlock = 120;
  static constexpr int kLockMixed = 122;
  static constexpr int kStacked = 123;
  static constexpr int kNormal = 124;
  static constexpr int kStackMixed = 125;
  static constexpr int kBoxMode = 126;
  static constexpr int kFrontierMode = 127;
  static constexpr int kBoxMixed = 128;

  // The render pass of the locked-island outline.
  static constexpr unsigned kOutlinePass = 13;

  // Registers the children with their binders, the panel's own entries and
  // the outline widget; with a parent, builds the floating "Element
  // Properties" window at once. The application passes none.
  explicit CFeaturePackProperties(wxWindow* parent = nullptr, int windowId = -1);

  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // The lock, outline, stacking and orientation commands and the texel
  // density pick; every event ends by posting the pending combination (one
  // request, one undo step) and goes no further up.
  void OnCommandEvent(wxCommandEvent& event) override;
  // Resolution and mutations: one group request.
  void OnSpinEvent(wxSpinEvent& event) override;
  // Step, minimum and maximum angle: an island and a group request.
  void OnSpinDoubleEvent(wxSpinDoubleEvent& event) override;
  // The title, the selection flags, the common values and the outline.
  void OnDataChanged(NTZR::CRef changes) override;
  // The outline of the locked islands is drawn whether the panel is shown
  // or collapsed, so it follows every change.
  bool SkipDataUpdate() override { return false; }

  // The outline drawn in the viewports (render pass 13): its first drawable
  // holds one line per frontier edge of each visible island that is locked
  // on its own.
  const CTZRGLWidget& GetOutlineWidget() const;

  // The paths ("RootGroup", "RootGroup.Children.G0" ...) of the selected
  // groups of the tree under "Lib.Mesh.RootGroup", the root included, in
  // tree order: the tiles with tiles, the other groups with nonTileGroups.
  // With rootFallback, "RootGroup" alone when neither islands nor the
  // result hold anything. Empty without a document.
  static std::vector<std::string> GetSelectedGroupPaths(const std::vector<std::uint32_t>& islands,
                                                        bool nonTileGroups, bool tiles,
                                                        bool rootFallback);

 private:
  void RegisterQualityChildren();
  void RegisterScalingChildren();
  void RegisterLockChildren();
  void RegisterOrientationChildren();
  void RegisterOutlineAndStackChildren();

  void RunPropertyCommand(int id);
  void PickDensity();
  void SetGroupsCount(const char* key, int value);
  void SetAngle(const char* key, double value);

  void UpdateCommonValues(const std::vector<NTZR::CRef>& tables);
  // The common value of an angle key in its field and the free bool of its
  // "G" button (on while no element sets it: the root group's value shown).
  void ShowInheritableAngle(const char* key, const NTZR::CVal& value, int valueId, int unsetId);
  void UpdateOutline(const std::vector<SVisibleIsland>& visible);

  CLockedIslandOutline m_outline;
};
