/*
 * Flattens geometry into UV coordinates from two buttons, each press giving a single deform
 * command. OnCommandEvent filters the ids, drops presses while the host is busy, and inside the
 * guarded action has MakeProjectionParams build the parameters that it then executes. These are
 * put together at the moment of the press from the edit mode and the selection, so the panel
 * stores nothing between presses.
 */
#include "toolpanels/CFeatureProjection.h"

#include <string>
#include <utility>

#include <wx/sizer.h>

#include "engine/deformpaintparams.h"
#include "feature/CEditMode.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "value/primtypes.h"
#include "viewport/GestureTasks.h"

namespace {

using Deform = NTZR::CTaskDeformParams;

constexpr int kButtonWidth = 100;

}  // namespace

CFeatureProjection::CFeatureProjection() {
  m_longName = "Classic Projections";
  m_help = "Basic tools to project the 3D geometry into flat UV coordinates.";
  AddButton(TZRID_PROJECT_AVERAGE_NORMAL_UI, "TZRID_PROJECT_AVERAGE_NORMAL_UI",
            "Average Normal Projection", "Alt-U",
            "Projects each island, or each isolated group of selected primitives, along its "
            "average normal. Applied on selection if not empty or on everything in the contrary "
            "case.",
            -1, -1);
  AddButton(TZRID_PROJECT_BOX_UI, "TZRID_PROJECT_BOX_UI", "Box Projection", "",
            "Projects onto the six faces of a cube. Prepare the cuts with the box tool of the "
            "automatic seams first.",
            -1, -1);
}

wxWindow* CFeatureProjection::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                      const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  auto* frame = new CTZRStaticBoxSizer(wxVERTICAL, window, "Multi-Planar", m_boxBorder, 0);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  for (const auto& [button, label] : {std::pair{TZRID_PROJECT_AVERAGE_NORMAL_UI, "Avg Normal"},
                                      std::pair{TZRID_PROJECT_BOX_UI, "Box"}}) {
    buttons->Add(NewButton(frame, button, label, wxSize(kButtonWidth, -1)), 1,
                 wxEXPAND | wxTOP | wxBOTTOM, m_itemBorder);
  }
  frame->AddSizer(buttons, 1, wxEXPAND, 0);
  outer->Add(frame, 1, wxEXPAND | wxALL, m_itemBorder);
  window->SetSizer(outer);
  // The frame owns the panel's window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  return window;
}

void CFeatureProjection::OnCommandEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  if (id != TZRID_PROJECT_AVERAGE_NORMAL_UI && id != TZRID_PROJECT_BOX_UI) return;
  if (GetHostApp().IsBusy()) return;
  GetHostApp().RunGuardedAction([id] {
    // Only two ids get past the test above, so whatever is not the average normal is the box. A
    // third button would need its own case here, or it would run the box projection.
    const NTZR::CRef parameters = MakeProjectionParams(
        id == TZRID_PROJECT_AVERAGE_NORMAL_UI ? "ProjectAvgNormal" : "ProjectBox");
    GetHostApp().ExecuteCommand(TZRID_CMD_DEFORM, *parameters, true, 0, false);
  });
}

NTZR::CRef CFeatureProjection::MakeProjectionParams(const char* projection) {
  CApp& app = GetHostApp();
  // The same element type goes to the deform parameters and to the optimisation added to them, so
  // both work on the kind of element being edited.
  const std::string kind = NTZR::PrimTypeName(app.GetEditMode().GetPrimType());
  NTZR::CRef parameters = GestureTasks::NewDeformParams(kind);
  GestureTasks::AddRealTimeOptimize(*parameters, kind, true);
  // The entry is added only when something is selected; without it the projection covers
  // everything.
  if (app.HasSelection()) parameters->Add(Deform::kProcessSelection, NTZR::NewVal(true));
  // The projection name travels as a value inside the general deform parameters, which is why both
  // buttons can share one command.
  parameters->Add(Deform::kGeometrical, NTZR::NewVal(std::string(projection)));
  return parameters;
}
