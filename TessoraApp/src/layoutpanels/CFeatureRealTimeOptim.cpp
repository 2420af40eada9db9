/*
 * Offers the settings of the optimisation that runs while islands are being deformed. The
 * constructor registers three children bound to preferences, two of which are usable only while
 * the first is on. BuildUI lays out those two in a row. Nothing here reacts to a change: the
 * bindings carry each value straight to the preference tree.
 */
#include "layoutpanels/CFeatureRealTimeOptim.h"

#include <limits>

#include <wx/sizer.h>

#include "feature/CFeatureWidget.h"
#include "feature/CTZRCtrlInt.h"
#include "feature/FeatureIds.h"
#include "panellogic/PanelBinders.h"

namespace {

// Names both the toggle's own value and the condition that enables the other two children.
constexpr const char* kEnablePath = "Prefs.Deform.RealTimeOn";
constexpr int kFieldWidth = 100;

}  // namespace

CFeatureRealTimeOptim::CFeatureRealTimeOptim() {
  m_longName = "Real Time Optimize";
  m_help =
      "While the point, edge or polygon selection is being transformed, the engine moves the "
      "vertices around it so that the distortion stays minimal. It gives useful results only "
      "when some vertices are pinned first. It applies optimise iterations to the islands in "
      "real time and can slow the viewport down on dense meshes.";
  AddBoundToggle(TZRID_REAL_TIME_OPTIMIZE_ENABLE_UI, "TZRID_REAL_TIME_OPTIMIZE_ENABLE_UI",
                 NewPathBinder(kEnablePath), "Real Time Optimize", "",
                 "Reduces the stretching by running optimise iterations on the islands while "
                 "they are deformed by rotate, scale, translate, drag, spread or pinch.",
                 4, 8);
  // Both pairs of limits start at 1, so a step with the option on runs at least one iteration. The
  // upper limit is the largest int, which leaves the cost of each step to the user.
  AddBoundInteger(TZRID_REAL_TIME_OPTIMIZE_ITE_UI, "TZRID_REAL_TIME_OPTIMIZE_ITE_UI",
                  NewPathBinder("Prefs.Deform.IterationsNB"), "Real Time Optimize Iteration Count",
                  "More iterations give better results but a slower computation.", 1,
                  std::numeric_limits<int>::max(), 1, 10)
      .m_enableBinder = NewPathBinder(kEnablePath);
  // Has its own binder on the enabling preference, so switching the optimisation off greys this
  // out but keeps its stored value.
  AddBoundToggle(TZRID_REAL_TIME_OPTIMIZE_RESTART_MODE_ENABLE_UI,
                 "TZRID_REAL_TIME_OPTIMIZE_RESTART_MODE_ENABLE_UI",
                 NewPathBinder("Prefs.Deform.RestartModeOn"),
                 "Real Time Optimize Restart Mode Enable", "",
                 "Resets the island's deformation to its initial unfolded shape before "
                 "conforming it to the user's constraints.",
                 8, 0)
      .m_enableBinder = NewPathBinder(kEnablePath);
}

// Places only the iteration count and the restart toggle; the children must already be registered,
// since the controls are created from their ids.
wxWindow* CFeatureRealTimeOptim::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                         const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // Takes the row's spare width, so the slider grows with the panel while the button does not.
  row->Add(NewCtrlInt(window, TZRID_REAL_TIME_OPTIMIZE_ITE_UI, wxSize(kFieldWidth, -1),
                      CTZRCtrlInt::STYLE_SLIDER, "Iterations"),
           1, wxALIGN_CENTER_VERTICAL | wxSHRINK);
  row->Add(NewButton(window, TZRID_REAL_TIME_OPTIMIZE_RESTART_MODE_ENABLE_UI, "Restart"), 0,
           wxALIGN_CENTER_VERTICAL);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(row, 0, wxEXPAND);
  window->SetSizer(column);
  // The frame owns the panel's window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  window->Layout();
  return window;
}
