#pragma once

#include <string_view>
#include <vector>

#include "feature/FeatureIds.h"
#include "layoutpanels/CTwoHalvesPanel.h"
#include "value/cref.h"
#include "value/cval.h"

// The "Layout" panel: packs, fits, squarifies and rescales the islands in
// their tiles, picks and sets the texel density, and shows the margin and
// spacing of the selected tiles and groups (or of the root group) in pixels
// of the texture map or in UV units. Every layout tool first distributes the
// islands into the tiles; the tool's requests are one undo step.
//
// Its static members are the distribution and selection tests that every
// layout tool shares: they read the application (GetAppHost()) and its
// document, and need no panel object.
//
// GUI thread, with the worker halted.
class CFeatureLayout : public CTwoHalvesPanel {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_LAYOUT_UI;

  // Registers the children with their binders and the panel's own entries;
  // builds no window.
  CFeatureLayout();

  // The layout and texel-density commands; every other id goes on to the
  // base handler.
  void OnCommandEvent(wxCommandEvent& event) override;
  // The spacing and margin fields, after they wrote the panel's own entry.
  void OnSpinDoubleEvent(wxSpinDoubleEvent& event) override;
  // The title, the selection flags and the shown spacing and margin.
  void OnDataChanged(NTZR::CRef changes) override;

  // The one value that every table of tables holds under key, or marker as
  // soon as two differ (same type and value; doubles exactly). A table
  // without the key counts as holding fallback; with an int marker a bool
  // entry counts as the int 1 or 0. The fallback for an empty list.
  static NTZR::CRef GetCommonValue(std::string_view key, const std::vector<NTZR::CRef>& tables,
                                   const NTZR::CRef& marker, const NTZR::CRef& fallback);
  // A key of GetCommonValues with its marker and fallback.
  struct SCommonKey {
    std::string_view key;
    NTZR::CRef marker;
    NTZR::CRef fallback;
  };
  // GetCommonValue of each key, in the keys' order, from one pass over the
  // tables: a refresh reads many keys of thousands of tables, and each table
  // is then read while it is in the cache.
  static std::vector<NTZR::CRef> GetCommonValues(const std::vector<SCommonKey>& keys,
                                                 const std::vector<NTZR::CRef>& tables);

 private:
  wxSizer* MakeCommandSizer(wxWindow* window) override;
  wxSizer* MakeSettingsSizer(wxWindow* window) override;

  void RunLayoutTool(int id);
  void PickDensity();
  void SetDensity();
  void SetGroupsProperty(const char* key, double value);
};
