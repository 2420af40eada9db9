#pragma once

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

class wxCloseEvent;

// The preferences dialog ("Preferences Dialog"): the viewports' anti-aliasing,
// clipping planes, rotation mode, frame-rate display and interactive display
// level, the main frame's layout, the undo history size, the suffix of saved
// files, the recent-file list, the FBX version the exporter writes and the
// FBX UV-set placement, and the reset of every preference. Its children write
// their preferences through the set command; the panel itself resets the
// preferences, re-initialises the library's undo queue when its size
// changes, and keeps "Prefs.UndoHistorySize" at the queue's length.
//
// Shown while "Vars.UI.Display.DialogPreferencesShown" is true; closing the
// window clears that value, the window is never destroyed.
//
// GUI thread.
class CFeaturePreferences : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_PREFERENCE_DIALOG_UI;

  // Registers the children; with a parent, builds the dialog at once
  // (hidden: its show binder shows it).
  CFeaturePreferences(wxWindow* parent, int windowId);
  ~CFeaturePreferences() override;

  // Writes the undo queue's length into "Prefs.UndoHistorySize".
  void OnDataChanged(NTZR::CRef changes) override;
  // Lays the dialog out again.
  void UpdateWidgets() override;
  // The dialog frame with its four titled panels.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // Reset All; every other id does nothing more than its child did.
  void OnCommandEvent(wxCommandEvent& event) override;
  // A new undo history size re-initialises the undo queue, after asking
  // when that would empty an undo history; every other id does nothing more
  // than its child did.
  void OnSpinEvent(wxSpinEvent& event) override;

 private:
  void OnClose(wxCloseEvent& event);
};
