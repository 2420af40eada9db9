/*
 * Ties each control of a small options panel to a stored preference, so no change handler is
 * needed. The constructor registers the children under their ids; BuildUI later creates the
 * controls by those same ids, so an id must be registered before a control refers to it. Each of
 * the two limits is a slider paired with a switch, and the preference written by the switch is
 * also the one that enables the slider. The geometry toggle stands alone and is enabled by no
 * other preference.
 */
#include "layoutpanels/CFeatureEdgeLoop.h"

#include <limits>

#include <wx/sizer.h>

#include "feature/CFeatureWidget.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRCtrlInt.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "panellogic/PanelBinders.h"

namespace {

// Both enable paths are used twice, as the value of a toggle and as the enable rule of the
// matching field. Sharing the constant keeps the two in step: with differing paths the switch
// would no longer govern its field.
constexpr const char* kMaxAngleEnablePath = "Prefs.EdgeLoopMaxAngleEnable";
constexpr const char* kEdgeCountEnablePath = "Prefs.EdgeLoopMaxNumEnable";
constexpr int kFieldWidth = 100;

}  // namespace

CFeatureEdgeLoop::CFeatureEdgeLoop() {
  m_longName = "Edge Loop";
  m_help =
      "The edge loop is started by double-clicking an edge. It can also replace the shortest "
      "path as the primary edge tool: the keys \"V\" and \"B\" switch between the two. Further "
      "mouse and key combinations are set in the mouse preset configuration.";
  AddRealValue(TZRID_LOOP_MAX_ANGLE_UI, "TZRID_LOOP_MAX_ANGLE_UI",
               NewPathBinder("Prefs.EdgeLoopMaxAngle"), "Edge Loop Path Max Angle",
               "Largest angle between two edges that still lets the selection propagate (180 = "
               "disabled).",
               0.0, 180.0, 0.0, 180.0, 10.0)
      .m_enableBinder = NewPathBinder(kMaxAngleEnablePath);
  AddBoundToggle(TZRID_LOOP_MAX_ANGLE_ENABLE_UI, "TZRID_LOOP_MAX_ANGLE_ENABLE_UI",
                 NewPathBinder(kMaxAngleEnablePath), "Edge Loop Path Max Angle No limit", "",
                 "Limits the propagation by the angle; off (or an angle of 180) lets it "
                 "propagate without limit.",
                 2, 9);
  // At least one edge has to be allowed, while the upper bound is the largest int, so the range
  // itself sets no practical ceiling.
  AddBoundInteger(TZRID_LOOP_EDGE_NUM_UI, "TZRID_LOOP_EDGE_NUM_UI",
                  NewPathBinder("Prefs.EdgeLoopMaxNum"), "Edge Loop Path  Iteration ",
                  "Largest number of edges selected in the two propagation directions.", 1,
                  std::numeric_limits<int>::max(), 1, 20)
      .m_enableBinder = NewPathBinder(kEdgeCountEnablePath);
  AddBoundToggle(TZRID_LOOP_EDGE_NUM_ENABLE_UI, "TZRID_LOOP_EDGE_NUM_ENABLE_UI",
                 NewPathBinder(kEdgeCountEnablePath), "Edge Loop Path Iteration No limit", "",
                 "Limits the number of edges of the propagation; off removes the limit.", 2, 9);
  AddBoundToggle(TZRID_LOOP_GEOMETRY_BASED_UI, "TZRID_LOOP_GEOMETRY_BASED_UI",
                 NewPathBinder("Prefs.EdgeLoopGeometryBased"), "Edge Loop Path Geometry Based Mode",
                 "",
                 "Geometry based propagation, for triangulated meshes: keeps the selection as "
                 "straight as possible even through vertices with more than four edges, where "
                 "the topological propagation stops.",
                 -1, -1);
}

wxWindow* CFeatureEdgeLoop::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                    const wxString& name) {
  // The base class makes the window first, because it is the parent of the frames created below.
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* column = new wxBoxSizer(wxVERTICAL);

  // A limit's field, then its switch.
  const auto addLimit = [&](const char* title, int field, bool real, int toggle) {
    auto* frame = new CTZRStaticBoxSizer(wxHORIZONTAL, window, title, m_boxBorder, 0);
    const wxSize fieldSize(kFieldWidth, -1);
    // The two branches create different control classes, and the conditional operator needs one
    // common type, hence the casts to the window base class.
    wxWindow* control = real ? static_cast<wxWindow*>(NewCtrlDouble(frame, field, fieldSize,
                                                                    CTZRCtrlDouble::STYLE_SLIDER))
                             : static_cast<wxWindow*>(
                                   NewCtrlInt(frame, field, fieldSize, CTZRCtrlInt::STYLE_SLIDER));
    // Proportion 1 gives the slider the spare width of the row; the switch has proportion 0 and
    // keeps its own.
    frame->AddWindow(control, 1, wxALIGN_CENTER_VERTICAL, 0);
    frame->AddSpacer(m_itemBorder);
    frame->AddWindow(NewButton(frame, toggle, "Enable"), 0, wxALIGN_CENTER_VERTICAL, 0);
    column->Add(frame, 0, wxEXPAND);
  };
  addLimit("Angle Limit", TZRID_LOOP_MAX_ANGLE_UI, true, TZRID_LOOP_MAX_ANGLE_ENABLE_UI);
  addLimit("Edge Count Limit", TZRID_LOOP_EDGE_NUM_UI, false, TZRID_LOOP_EDGE_NUM_ENABLE_UI);

  auto* options = new CTZRStaticBoxSizer(wxHORIZONTAL, window, "Options", m_boxBorder, 0);
  options->AddWindow(NewButton(options, TZRID_LOOP_GEOMETRY_BASED_UI, "Geometric"), 1, wxEXPAND, 0);
  column->Add(options, 0, wxEXPAND);

  // From here the window owns the column and deletes it with itself.
  window->SetSizer(column);
  // The frame owns the panel's window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  return window;
}
