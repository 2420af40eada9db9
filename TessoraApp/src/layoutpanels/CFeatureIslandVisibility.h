#pragma once

#include <wx/panel.h>

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

class CTZRStaticBoxSizer;
namespace NTZR {
class CMultiMeshUV;
}

// The "Island Visibility" panel: hides, isolates and shows whole islands (the
// selected ones or the one under the pointer, the flat or not yet flat ones,
// those that are no topological disc), shows them all again, and switches
// the automatic isolation of the islands that hold a selected edge. Hidden
// islands are left out of every algorithm (but still saved). Each viewport's
// option bar holds one window of it; the refresh counts the hidden,
// selected and not yet flat islands into the frame titles of every window.
//
// GUI thread.
class CFeatureIslandVisibility : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_ISLAND_VISIBILITY_UI;

  // One window of the panel, with its four frames (not owned: children of
  // the window).
  class CWindowIslandVisibility : public wxPanel {
   public:
    CWindowIslandVisibility(wxWindow* parent, int id, const wxSize& size, const wxString& name);

    CTZRStaticBoxSizer* selected = nullptr;
    CTZRStaticBoxSizer* notFlat = nullptr;
    CTZRStaticBoxSizer* hidden = nullptr;
    CTZRStaticBoxSizer* nonManifold = nullptr;
  };

  // What the frame titles count, over every island of the document.
  struct SIslandCounts {
    int hidden = 0;
    int selected = 0;
    int notFlat = 0;
  };

  // Registers the children; builds no window.
  CFeatureIslandVisibility();

  // A new window with the four frames; every call makes one more.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // The eight commands; other ids are ignored and go no further.
  void OnCommandEvent(wxCommandEvent& event) override;
  // The counts into the titles of every window.
  void OnDataChanged(NTZR::CRef changes) override;

  static SIslandCounts CountIslands(const NTZR::CMultiMeshUV& mesh);

 private:
  void HideOrIsolateChosen(bool isolate);
  void IsolateByFlatness(bool flat);
  void HideOrIsolateNonManifold(bool isolate);
  void SetAutoIsolate(bool on);
};
