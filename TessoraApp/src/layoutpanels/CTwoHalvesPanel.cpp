/*
 * Builds a panel either as one window with both halves or as a single half, taking the controls
 * from the sizers that the derived panel supplies.
 */
#include "layoutpanels/CTwoHalvesPanel.h"

#include <wx/sizer.h>

namespace {

constexpr int kCommandHalf = 2;
constexpr int kSettingsHalf = 1;

}  // namespace

wxWindow* CTwoHalvesPanel::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                   const wxString& name) {
  if (mode == kCommandHalf || mode == kSettingsHalf) return BuildHalf(parent, id, mode, size);
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(MakeCommandSizer(window), 0, wxEXPAND);
  row->Add(MakeSettingsSizer(window), 0, wxEXPAND);
  window->SetSizer(row);
  window->Layout();
  return KeepOpen(window);
}

wxWindow* CTwoHalvesPanel::BuildHalf(wxWindow* parent, int id, int mode, const wxSize& size) {
  // A half gets an empty window name; only the combined window uses the caller's.
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, "");
  window->SetSizer(mode == kCommandHalf ? MakeCommandSizer(window) : MakeSettingsSizer(window));
  window->Layout();
  return KeepOpen(window);
}

wxWindow* CTwoHalvesPanel::KeepOpen(wxWindow* window) {
  // The handler does not skip the event, so the close request goes no further.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  return window;
}
