#pragma once

#include <cstdint>
#include <vector>

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

namespace NTZR {
class CMultiMeshUV;
}

// The "Auto Select Islands" panel: selects the visible islands that pass the
// filters that are on, a largest and a smallest polygon count and a largest
// and a smallest UV area, bounds included. The settings live under
// "Vars.AutoSelectIslands"; a value field is greyed while its filter is off
// and keeps its value for when it is on again.
//
// GUI thread.
class CFeatureAutoSelectIslands : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_AUTOSELECT_ISLANDS_UI;

  // Registers the children with their enable rules; builds no window.
  CFeatureAutoSelectIslands();

  // The "Polygon Count Filter", "Area Filter" and "Action" frames.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // Select Islands; the other ids have written their values already and go
  // no further.
  void OnCommandEvent(wxCommandEvent& event) override;

  // The visible islands, in id order, that pass every filter that is on, in
  // island element mode; none in the other modes. Throws the value tree's
  // errors for a filter setting of the wrong type.
  static std::vector<std::uint32_t> FindMatchingIslands(const NTZR::CMultiMeshUV& mesh);

 private:
  void SelectMatchingIslands();
};
