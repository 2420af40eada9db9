#pragma once

#include "feature/CFeature.h"

class wxSizer;

// A panel that the main frame shows in two places: its commands (BuildUI
// mode 2) and its settings (mode 1), each a window of its own; any other
// mode builds both side by side, commands first, in one window. Built
// windows ignore their close request: the frame keeps them for the run.
//
// GUI thread.
class CTwoHalvesPanel : public CFeature {
 public:
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;

 protected:
  // The controls of each half, laid out in window.
  virtual wxSizer* MakeCommandSizer(wxWindow* window) = 0;
  virtual wxSizer* MakeSettingsSizer(wxWindow* window) = 0;

 private:
  wxWindow* BuildHalf(wxWindow* parent, int id, int mode, const wxSize& size);
  static wxWindow* KeepOpen(wxWindow* window);
};
