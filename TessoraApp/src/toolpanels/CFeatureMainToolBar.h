#pragma once

#include <string>

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

class CProgressBar;

// The "Main Toolbar": the file and edit commands (load, save, export window,
// clipboard, containing folder, undo, redo, stop, unflatten), the progress
// bar of the running library task, the colour-map panel (its child
// CFeatureMainColorMap) and the two support pages. The panel carries out
// undo, redo, stop, copying the file path and opening its folder; the other
// commands go on to the application's handler.
//
// GUI thread. The idle pass feeds the progress bar the library's progress.
class CFeatureMainToolBar : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_MAIN_TOOLBAR_UI;

  // Registers the children and the colour-map panel; builds no window.
  CFeatureMainToolBar();

  // Stop and the progress bar, the colour-map panel, the support pages.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // Undo, redo, stop, copy the file path, open its folder; other ids go on
  // to the base handler.
  void OnCommandEvent(wxCommandEvent& event) override;

  // Null until BuildUI made it; the window belongs to the toolkit.
  CProgressBar* GetProgressBar() const { return m_progressBar; }

  // The folder of a file path, made absolute; empty when the path names no
  // folder (no "/" and no "\" in it).
  static std::string GetContainingFolder(const std::string& path);

 private:
  void CopyFilePathIntoClipboard();
  void OpenContainingFolder();

  CProgressBar* m_progressBar = nullptr;
};
