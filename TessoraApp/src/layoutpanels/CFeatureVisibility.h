#pragma once

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

class CTZRStaticBoxSizer;

// The "Visibility" panel: hides, isolates and shows the elements of the
// current element mode (points, edges, polygons or islands). Unlike hidden
// islands, hidden elements are still processed by the algorithms. It keeps
// no state: visibility lives in the document's flags. The main frame lists
// its commands in a menu, whose hotkeys reach them from anywhere.
//
// GUI thread.
class CFeatureVisibility : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_VISIBILITY_UI;

  // Registers the three buttons; builds no window.
  CFeatureVisibility();

  // The "Selected" and "Hidden" frames.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // The three commands; other ids do nothing and go no further.
  void OnCommandEvent(wxCommandEvent& event) override;

 private:
  void HideOrIsolateSelection(bool isolate);

  // Null until BuildUI; not owned.
  CTZRStaticBoxSizer* m_selectedFrame = nullptr;
  CTZRStaticBoxSizer* m_hiddenFrame = nullptr;
};
