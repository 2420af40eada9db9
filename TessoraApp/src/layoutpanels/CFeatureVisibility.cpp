/*
 * Offers hide, isolate and show-all commands for elements of the current mode and sends them to
 * the library through IssueHideCommand. BuildUI only lays out the buttons; OnCommandEvent does the
 * work inside a guarded action. Hide and isolate need a visible selection and share one method,
 * while show-all needs none. The element kind is read from the edit mode when the command runs, so
 * the same button acts on points in one mode and on islands in another.
 */
#include "layoutpanels/CFeatureVisibility.h"

#include <cstdint>
#include <vector>

#include <wx/sizer.h>

#include "feature/CEditMode.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "layoutpanels/HideCommand.h"
#include "shell/CApp.h"
#include "panellogic/ElementSelection.h"

namespace {

constexpr const char* kEmptySelectionCaption = "Current selection is empty.";

}  // namespace

CFeatureVisibility::CFeatureVisibility() {
  m_longName = "Visibility";
  m_help =
      "Hides, isolates and shows the points, edges, polygons or islands of the current element "
      "mode in the viewports, which helps to select on complex shapes. VERY IMPORTANT REMARK: "
      "Contrary to hidden islands, hidden primitives will be processed by the algorithm even if "
      "they are not visible in the viewport.";
  AddButton(TZRID_HIDE_SELECTED_UI, "TZRID_HIDE_SELECTED_UI", "Hide Selected", "Alt-H",
            "Hide the selected elements.", 3, 3);
  AddButton(TZRID_ISOLATE_SELECTED_UI, "TZRID_ISOLATE_SELECTED_UI", "Isolate Selected", "Alt-I",
            "Isolate the selected elements: hide all the others.", 3, 5);
  AddButton(TZRID_SHOW_ALL_UI, "TZRID_SHOW_ALL_UI", "Show All", "Alt-Y", "Unhide all elements.", 3,
            4);
}

wxWindow* CFeatureVisibility::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                      const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* column = new wxBoxSizer(wxVERTICAL);
  m_selectedFrame = new CTZRStaticBoxSizer(wxHORIZONTAL, window, "Selected", m_boxBorder, 0);
  // The controls are created with the frame, not the window, as their parent argument, and both
  // frames have proportion 1, so they share the panel's height equally.
  m_selectedFrame->AddWindow(NewButton(m_selectedFrame, TZRID_ISOLATE_SELECTED_UI, "Isol"), 1,
                             wxEXPAND, 0);
  m_selectedFrame->AddSpacer(1);
  m_selectedFrame->AddWindow(NewButton(m_selectedFrame, TZRID_HIDE_SELECTED_UI, "Hide"), 1,
                             wxEXPAND, 0);
  column->Add(m_selectedFrame, 1, wxEXPAND | wxALL, m_itemBorder);
  m_hiddenFrame = new CTZRStaticBoxSizer(wxHORIZONTAL, window, "Hidden", m_boxBorder, 0);
  m_hiddenFrame->AddWindow(NewButton(m_hiddenFrame, TZRID_SHOW_ALL_UI, "Show All"), 1, wxEXPAND, 0);
  column->Add(m_hiddenFrame, 1, wxEXPAND | wxALL, m_itemBorder);
  // The frame owns the panel's window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  window->SetSizer(column);
  window->Layout();
  return window;
}

void CFeatureVisibility::OnCommandEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  GetHostApp().RunGuardedAction([this, id] {
    switch (id) {
      case TZRID_SHOW_ALL_UI:
        // No id list is passed: "UseAll" takes its place, so the current selection has no
        // influence.
        IssueHideCommand(GetHostApp().GetEditMode().GetPrimType(), {"Show", "UseAll"});
        break;
      case TZRID_HIDE_SELECTED_UI:
      case TZRID_ISOLATE_SELECTED_UI:
        HideOrIsolateSelection(id == TZRID_ISOLATE_SELECTED_UI);
        break;
      default:
        break;
    }
  });
}

void CFeatureVisibility::HideOrIsolateSelection(bool isolate) {
  const NTZR::PRIMTYPES kind = GetHostApp().GetEditMode().GetPrimType();
  // Elements that are selected but already hidden are not in this list, so a selection made up
  // only of those counts as empty.
  const std::vector<std::uint32_t> ids =
      GetVisibleSelectedElements(GetHostApp().GetLib().GetMesh(), kind);
  // Stopping here matters because IssueHideCommand sends any list it is given, even an empty one.
  // The message lets the user know why nothing happened.
  if (ids.empty()) {
    GetHostApp().ShowMessage(isolate ? "Please select something to isolate."
                                     : "Please select something you want to hide.",
                             kEmptySelectionCaption, wxOK | wxCENTRE);
    return;
  }
  // Both commands send the ids of the selection; only the option differs, so for Isolate the list
  // names the elements to keep.
  IssueHideCommand(kind, {isolate ? "Isolate" : "Hide"}, ids);
}
