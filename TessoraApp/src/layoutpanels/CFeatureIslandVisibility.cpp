#include "layoutpanels/CFeatureIslandVisibility.h"

#include <cstdint>
#include <vector>

#include <wx/sizer.h>

#include "engine/selectparams.h"
#include "feature/CEditMode.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "layoutpanels/HideCommand.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "shell/CApp.h"
#include "panellogic/ElementSelection.h"
#include "panellogic/PanelBinders.h"
#include "value/ctable.h"
#include "viewport/CDisplayMesh.h"
#include "viewport/CFeatureMeshDisplay.h"

namespace {

using NTZR::CVal;

// The Euler characteristic of a topological disc.
constexpr int kDiscEuler = 1;
// The frame title's indent and the start of its line.
constexpr int kTitleMargin = 10;
// Below this many islands the flatness count runs on the GUI thread alone.
constexpr std::int64_t kParallelIslands = 512;

constexpr const char* kNothingChosenInIslandModeCaption =
    "Current selection is empty and the mouse pointer is not over an island.";
constexpr const char* kNothingChosenInIslandModeText =
    "Please select island(s) before or move the mouse pointer over an island and press the "
    "button's hotkey.";
constexpr const char* kNotInIslandModeCaption = "You are not in island selection mode";
constexpr const char* kNotInIslandModeText =
    "To isolate or hide an island you have two options:\n\n1- Move the mouse pointer over an "
    "island and press the button's hotkey.\n2- Switch to island selection mode, then select "
    "island(s) and click on the button or press the button's hotkey.";

NTZR::CMultiMeshUV& Mesh() { return GetHostApp().GetLib().GetMesh(); }

// The islands the isolate and hide buttons act on: in island mode the
// selected visible ones, else (or when none is) the one under the pointer.
std::vector<std::uint32_t> ChosenIslands(bool islandMode) {
  std::vector<std::uint32_t> islands;
  if (islandMode) islands = GetVisibleSelectedElements(Mesh(), NTZR::PRIMTYPE_ISLAND);
  if (islands.empty()) {
    const int hovered = GetHostApp().UnderMouse(CEditMode::ELEMENT_ISLAND, -1, -1);
    if (hovered >= 0) islands.push_back(static_cast<std::uint32_t>(hovered));
  }
  return islands;
}

struct SFrame {
  const char* title;
  // The longest title the refresh writes, which the frame must show whole
  // (its buttons alone make it narrower).
  const char* widestTitle;
  int first;
  const char* firstLabel;
  int second;
  const char* secondLabel;
};

}  // namespace

CFeatureIslandVisibility::CWindowIslandVisibility::CWindowIslandVisibility(wxWindow* parent, int id,
                                                                           const wxSize& size,
                                                                           const wxString& name)
    : wxPanel(parent, id, wxDefaultPosition, size, wxFULL_REPAINT_ON_RESIZE, name) {}

CFeatureIslandVisibility::CFeatureIslandVisibility() {
  m_longName = "Island Visibility";
  m_help =
      "Island visibility decides what the viewports show and which islands the algorithms "
      "process: hidden islands are not processed, but they are still written to files. To "
      "isolate is to hide every other island and leave the chosen ones visible. Pressing 'I' "
      "hover an island will isolate it, pressing 'Y' will unhide all of them. The 'Auto' "
      "isolate feature will isolate islands that have at least one edge selected.";
  AddButton(TZRID_ISOLATE_SELECTED_ISLANDS_UI, "TZRID_ISOLATE_SELECTED_ISLANDS_UI",
            "Isolate Selected/Hovered Island(s)", "I",
            "Isolate the selected islands, or the island under the mouse pointer.", -1, -1);
  AddButton(TZRID_HIDE_SELECTED_ISLANDS_UI, "TZRID_HIDE_SELECTED_ISLANDS_UI",
            "Hide Selected/Hovered Island(s)", "H",
            "Hide the selected islands, or the island under the mouse pointer.", -1, -1);
  AddButton(TZRID_SHOW_ALL_ISLANDS_UI, "TZRID_SHOW_ALL_ISLANDS_UI", "Show All Islands", "Y",
            "Show all islands.", -1, -1);
  AddBoundToggle(
      TZRID_AUTO_ISOLATE_ISLANDS_ENABLE_UI, "TZRID_AUTO_ISOLATE_ISLANDS_ENABLE_UI",
      NewPathBinder("Vars.EditMode.AutoHideMode"), "Auto Isolate Island Mode Enable", "Shift-Alt-H",
      "When on, the islands without any selected edge are hidden automatically.", -1, -1);
  AddButton(TZRID_ISOLATE_NON_FLATS_UI, "TZRID_ISOLATE_NON_FLATS_UI", "Isolate Non Flats Islands",
            "Shift-I", "Isolate the islands that are not unfolded yet.", -1, -1);
  AddButton(TZRID_ISOLATE_FLATS_UI, "TZRID_ISOLATE_FLATS_UI", "Isolate Flats Islands", "Ctrl-H",
            "Isolate the flat islands.", -1, -1);
  AddButton(TZRID_ISOLATE_NON_MANIFOLD_UI, "TZRID_ISOLATE_NON_MANIFOLD_UI",
            "Isolate Non-Manifold Islands", "Shift-Alt-I",
            "Isolate the islands that are no topological disc: closed islands and islands with "
            "handles (sphere-like, torus-like).",
            -1, -1);
  AddButton(TZRID_HIDE_NON_MANIFOLD_UI, "TZRID_HIDE_NON_MANIFOLD_UI", "Hide Non-Manifold Islands",
            "",
            "Hide the islands that are no topological disc: closed islands and islands with "
            "handles (sphere-like, torus-like).",
            -1, -1);
}

wxWindow* CFeatureIslandVisibility::BuildUI(wxWindow* parent, int id, int, const wxSize& size,
                                            const wxString& name) {
  auto* window = new CWindowIslandVisibility(parent, id, size, name);
  window->SetToolTip(wxString::FromUTF8(GetToolTip()));
  window->SetHelpText(m_help);
  RecordWindow(window);
  // The option bar is narrow: the frames sit tight.
  m_itemBorder = 1;
  m_boxBorder = 0;

  const SFrame frames[] = {
      {"Selected", "00000 Selected", TZRID_ISOLATE_SELECTED_ISLANDS_UI, "Isol.",
       TZRID_HIDE_SELECTED_ISLANDS_UI, "Hide"},
      {"Not Flat(s)", "00000 3D", TZRID_ISOLATE_NON_FLATS_UI, "3D", TZRID_ISOLATE_FLATS_UI,
       "Flats"},
      {"Hidden", "00000 Hidden", TZRID_SHOW_ALL_ISLANDS_UI, "Show",
       TZRID_AUTO_ISOLATE_ISLANDS_ENABLE_UI, "Auto"},
      {"Non-Manifold", "Non-Manifold", TZRID_ISOLATE_NON_MANIFOLD_UI, "Isol.",
       TZRID_HIDE_NON_MANIFOLD_UI, "Hide"},
  };
  CTZRStaticBoxSizer** slots[] = {&window->selected, &window->notFlat, &window->hidden,
                                  &window->nonManifold};
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (std::size_t i = 0; i < std::size(frames); ++i) {
    const SFrame& frame = frames[i];
    auto* box = new CTZRStaticBoxSizer(wxHORIZONTAL, window, frame.title, m_boxBorder, 0);
    box->AddWindow(NewButton(box, frame.first, frame.firstLabel), 1, wxEXPAND, 0);
    box->AddSpacer(1);
    box->AddWindow(NewButton(box, frame.second, frame.secondLabel), 1, wxEXPAND, 0);
    box->SetMinSize(wxSize(box->GetTextExtent(frame.widestTitle).x + kTitleMargin, -1));
    row->Add(box, 0, wxEXPAND | wxALL, m_itemBorder);
    *slots[i] = box;
  }
  // The viewport owns the window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  window->SetSizer(row);
  window->Layout();
  return window;
}

void CFeatureIslandVisibility::OnCommandEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  const bool on = event.GetInt() != 0;
  // The children's base handler has dropped the event while busy; a bound
  // toggle has just posted its own set command, so busy is no reason here.
  GetHostApp().RunGuardedAction([this, id, on] {
    switch (id) {
      case TZRID_ISOLATE_SELECTED_ISLANDS_UI:
      case TZRID_HIDE_SELECTED_ISLANDS_UI:
        HideOrIsolateChosen(id == TZRID_ISOLATE_SELECTED_ISLANDS_UI);
        break;
      case TZRID_SHOW_ALL_ISLANDS_UI:
        IssueHideCommand(NTZR::PRIMTYPE_ISLAND, {"Show", "UseAll"});
        break;
      case TZRID_ISOLATE_NON_FLATS_UI:
      case TZRID_ISOLATE_FLATS_UI:
        IsolateByFlatness(id == TZRID_ISOLATE_FLATS_UI);
        break;
      case TZRID_ISOLATE_NON_MANIFOLD_UI:
      case TZRID_HIDE_NON_MANIFOLD_UI:
        HideOrIsolateNonManifold(id == TZRID_ISOLATE_NON_MANIFOLD_UI);
        break;
      case TZRID_AUTO_ISOLATE_ISLANDS_ENABLE_UI:
        SetAutoIsolate(on);
        break;
      default:
        break;
    }
  });
}

void CFeatureIslandVisibility::HideOrIsolateChosen(bool isolate) {
  const bool islandMode = GetHostApp().GetEditMode().IsElementMode(CEditMode::ELEMENT_ISLAND);
  const std::vector<std::uint32_t> islands = ChosenIslands(islandMode);
  if (islands.empty()) {
    if (islandMode) {
      GetHostApp().ShowMessage(kNothingChosenInIslandModeText, kNothingChosenInIslandModeCaption,
                               wxOK | wxCENTRE);
    } else {
      GetHostApp().ShowMessage(kNotInIslandModeText, kNotInIslandModeCaption, wxOK | wxCENTRE);
    }
    return;
  }
  IssueHideCommand(NTZR::PRIMTYPE_ISLAND, {isolate ? "Isolate" : "Hide"}, islands);
}

void CFeatureIslandVisibility::IsolateByFlatness(bool flat) {
  // The display's record of flatness, which the viewports show.
  const CDisplayMesh& display = GetDisplayMesh(GetHostApp());
  std::vector<std::uint32_t> islands;
  for (std::uint32_t i = 0; i < display.GetSubMeshCount(); ++i) {
    if (display.HasSubMeshProperty(i, CDisplaySubMesh::PROPERTY_FLAT) == flat) islands.push_back(i);
  }
  IssueHideCommand(NTZR::PRIMTYPE_ISLAND, {"Isolate", "Deselect"}, islands);
}

void CFeatureIslandVisibility::HideOrIsolateNonManifold(bool isolate) {
  const NTZR::CMultiMeshUV& mesh = Mesh();
  std::vector<std::uint32_t> all;
  mesh.GetIslandIDs(all, false, false, false);
  std::vector<std::uint32_t> islands;
  for (const std::uint32_t i : all) {
    if (mesh.GetIsland(i).GetIntByPath("Genus.Euler") != kDiscEuler) islands.push_back(i);
  }
  IssueHideCommand(NTZR::PRIMTYPE_ISLAND, {isolate ? "Isolate" : "Hide", "Deselect"}, islands);
}

void CFeatureIslandVisibility::SetAutoIsolate(bool on) {
  // The set command of the toggle's binder runs on the worker; the select
  // tools read the mode at once.
  GetHostApp().GetEditModeRef().SetAutoHideMode(on);
  const CEditMode& editMode = GetHostApp().GetEditMode();
  if (editMode.GetAutoHideMode()) {
    NTZR::CTaskSelectParams select(CVal::FLAG_ADD_DEFAULT);
    select.Enable("List");
    select.Enable("AutoHideIslands");
    select.SetPrimType(editMode.GetPrimType());
    GetHostApp().ExecuteCommand(TZRID_CMD_SELECT, select, true, 0, false);
  } else {
    IssueHideCommand(editMode.GetPrimType(), {"Show", "UseAll"});
  }
}

void CFeatureIslandVisibility::OnDataChanged(NTZR::CRef) {
  const SIslandCounts counts = CountIslands(Mesh());
  for (wxWindow* window : m_windows) {
    auto* islands = dynamic_cast<CWindowIslandVisibility*>(window);
    if (islands == nullptr) continue;
    islands->hidden->SetTitle(wxString::Format("%i Hidden", counts.hidden));
    islands->selected->SetTitle(wxString::Format("%i Selected", counts.selected));
    islands->notFlat->SetTitle(wxString::Format("%i 3D", counts.notFlat));
    islands->nonManifold->SetTitle("Non-Manifold");
  }
}

CFeatureIslandVisibility::SIslandCounts CFeatureIslandVisibility::CountIslands(
    const NTZR::CMultiMeshUV& mesh) {
  // The table once: a lookup by name for every island cost more than the
  // counting. Flags and coordinates are no derived values, so the islands
  // need no refresh, and the loop only reads: its threads share nothing.
  // Flatness reads every vertex of every flat island, the costly part,
  // spread over the cores once there are islands enough to pay for it.
  const NTZR::CTable& table = mesh.GetTableByPath("Islands");
  const auto count = static_cast<std::int64_t>(table.Size());
  int hidden = 0;
  int selected = 0;
  int notFlat = 0;
#pragma omp parallel for schedule(static) reduction(+ : hidden, selected, notFlat) \
    if (count >= kParallelIslands)
  for (std::int64_t i = 0; i < count; ++i) {
    // Nothing may throw out of the threads: an entry that is no island
    // (a script's) counts nowhere.
    const auto* island =
        dynamic_cast<const NTZR::CSubMesh*>(table.At(static_cast<std::size_t>(i)).Get());
    if (island == nullptr) continue;
    if (!island->HasProperty(NTZR::CSubMesh::PROPERTY_VISIBLE)) ++hidden;
    if (island->HasProperty(NTZR::CSubMesh::PROPERTY_SELECTED)) ++selected;
    if (!island->IsFlatW()) ++notFlat;
  }
  return {hidden, selected, notFlat};
}
