#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/packparams.h"
#include "feature/CFeature.h"
#include "feature/FeatureIds.h"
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
  static constexpr int FEATURE_ID = TZRID_CUSTOM_PACK_PROPERTIES_UI;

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
