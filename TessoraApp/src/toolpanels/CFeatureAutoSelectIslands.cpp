/*
 * Lets the user set limits on polygon count and UV area, and turns a click on the button into one
 * select command. The constructor binds the toggles and value fields to setting paths, and the
 * filter code reads the same paths back, so the controls and the filter share state only through
 * those settings. The window is built afterwards from the ids registered there. A click collects
 * the visible islands, leaves out those a filter drops and sends the remaining ids.
 */
#include "toolpanels/CFeatureAutoSelectIslands.h"

#include <cfloat>
#include <climits>

#include <wx/sizer.h>

#include "engine/selectparams.h"
#include "feature/CEditMode.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRCtrlInt.h"
#include "feature/CTZRCtrlNumberBase.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "shell/CApp.h"
#include "panellogic/PanelBinders.h"

namespace {

using NTZR::CVal;

constexpr int kFieldWidth = 100;
constexpr const char* kSettings = "Vars.AutoSelectIslands.";

// Setting("AreaLessThan") gives "Vars.AutoSelectIslands.AreaLessThan". The constructor and
// IsDropped must pass the same names, or a control would change a value the filter does not read.
std::string Setting(const char* name) { return std::string(kSettings) + name; }

bool IsOn(const char* name) { return GetHostApp().GetBoolByPath(Setting(name)); }

// An island that a filter that is on drops. The switches are read for every
// island, as a script may change them between two clicks.
bool IsDropped(const NTZR::CSubMesh& island) {
  const CApp& app = GetHostApp();
  const std::uint32_t polygons = island.GetPolysNB();
  // The switch is tested first, so the value of a filter that is off is not even read. Only a
  // count above the limit drops the island: with 100 set, 100 polygons pass and 101 do not. The
  // cast matches the unsigned polygon count, as a mixed comparison would convert the setting
  // silently.
  if (IsOn("PolyCountLessThanOn") &&
      polygons > static_cast<std::uint32_t>(app.GetIntByPath(Setting("PolyCountLessThan")))) {
    return true;
  }
  // The mirror case: with 20 set, 19 polygons are dropped and 20 pass. The filters combine by
  // dropping, so a minimum of 200 with a maximum of 100 leaves no island at all.
  if (IsOn("PolyCountMoreThanOn") &&
      polygons < static_cast<std::uint32_t>(app.GetIntByPath(Setting("PolyCountMoreThan")))) {
    return true;
  }
  // The UV area is compared as a double with no tolerance, so an area a rounding error above the
  // limit is dropped.
  if (IsOn("AreaLessThanOn") &&
      island.GetDoubleByPath("AreaUV") > app.GetDoubleByPath(Setting("AreaLessThan"))) {
    return true;
  }
  // The last filter decides the result: when it is off this is false, so with all four filters off
  // every island is kept.
  return IsOn("AreaMoreThanOn") &&
         island.GetDoubleByPath("AreaUV") < app.GetDoubleByPath(Setting("AreaMoreThan"));
}

// One line of a filter frame: the id of its on/off toggle, the toggle's short label, and the id of
// the value field beside it. Both ids must be registered in the constructor.
struct SFilterRow {
  int toggle;
  const char* label;
  int field;
  // 1 a slider, 9 a slider filled from the right.
  int style;
};

}  // namespace

CFeatureAutoSelectIslands::CFeatureAutoSelectIslands() {
  m_longName = "Auto Select Islands";
  m_help = "Tools to select islands with filters that can be combined.";
  // The four toggles write the switches that IsDropped tests. They are independent of each other,
  // so a maximum and a minimum can be on together to keep a range.
  AddBoundToggle(TZRID_AUTOSELECT_ISLANDS_POLYCOUNT_LESS_THAN_ON_UI,
                 "TZRID_AUTOSELECT_ISLANDS_POLYCOUNT_LESS_THAN_ON_UI",
                 NewPathBinder(Setting("PolyCountLessThanOn")), "Poly Count Max Enabled", "",
                 "Keep the islands whose polygon count is below the value.", -1, -1);
  AddBoundToggle(TZRID_AUTOSELECT_ISLANDS_POLYCOUNT_MORE_THAN_ON_UI,
                 "TZRID_AUTOSELECT_ISLANDS_POLYCOUNT_MORE_THAN_ON_UI",
                 NewPathBinder(Setting("PolyCountMoreThanOn")), "Poly Count Min Enabled", "",
                 "Keep the islands whose polygon count is over the value.", -1, -1);
  AddBoundToggle(TZRID_AUTOSELECT_ISLANDS_AREA_LESS_THAN_ON_UI,
                 "TZRID_AUTOSELECT_ISLANDS_AREA_LESS_THAN_ON_UI",
                 NewPathBinder(Setting("AreaLessThanOn")), "Area Max Enabled", "",
                 "Keep the islands whose area is below the value.", -1, -1);
  AddBoundToggle(TZRID_AUTOSELECT_ISLANDS_AREA_MORE_THAN_ON_UI,
                 "TZRID_AUTOSELECT_ISLANDS_AREA_MORE_THAN_ON_UI",
                 NewPathBinder(Setting("AreaMoreThanOn")), "Area Min Enabled", "",
                 "Keep the islands whose area is over the value.", -1, -1);
  constexpr const char* kValueHelp = "The value used to filter the island set.";
  // The enable binder reads the path that the matching toggle writes, so switching the filter on
  // or off also enables or greys this field. Each value needs its own toggle's path here; a wrong
  // one would grey the field by another filter's state.
  AddBoundInteger(TZRID_AUTOSELECT_ISLANDS_POLYCOUNT_LESS_THAN_UI,
                  "TZRID_AUTOSELECT_ISLANDS_POLYCOUNT_LESS_THAN_UI",
                  NewPathBinder(Setting("PolyCountLessThan")), "Poly Count Max Value", kValueHelp,
                  0, INT_MAX, 0, 100)
      .m_enableBinder = NewPathBinder(Setting("PolyCountLessThanOn"));
  AddBoundInteger(TZRID_AUTOSELECT_ISLANDS_POLYCOUNT_MORE_THAN_UI,
                  "TZRID_AUTOSELECT_ISLANDS_POLYCOUNT_MORE_THAN_UI",
                  NewPathBinder(Setting("PolyCountMoreThan")), "Poly Count Min Value", kValueHelp,
                  0, INT_MAX, 0, 100)
      .m_enableBinder = NewPathBinder(Setting("PolyCountMoreThanOn"));
  AddRealValue(TZRID_AUTOSELECT_ISLANDS_AREA_LESS_THAN_UI,
               "TZRID_AUTOSELECT_ISLANDS_AREA_LESS_THAN_UI", NewPathBinder(Setting("AreaLessThan")),
               "Area Max Value", kValueHelp, 0.0, DBL_MAX, 0.0, 0.05, 0.05)
      .m_enableBinder = NewPathBinder(Setting("AreaLessThanOn"));
  AddRealValue(TZRID_AUTOSELECT_ISLANDS_AREA_MORE_THAN_UI,
               "TZRID_AUTOSELECT_ISLANDS_AREA_MORE_THAN_UI", NewPathBinder(Setting("AreaMoreThan")),
               "Area Min Value", kValueHelp, 0.0, DBL_MAX, 0.0, 0.05, 0.05)
      .m_enableBinder = NewPathBinder(Setting("AreaMoreThanOn"));
  AddButton(TZRID_AUTOSELECT_ISLAND_SELECT_UI, "TZRID_AUTOSELECT_ISLAND_SELECT_UI",
            "Select Islands", "",
            "Select the visible islands that match all the criteria that are on.", -1, -1);
}

wxWindow* CFeatureAutoSelectIslands::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                             const wxString& name) {
  // The base class makes the window first, because the frames and their controls below are created
  // inside it.
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* column = new wxBoxSizer(wxVERTICAL);
  // Builds one frame with two rows, each a toggle followed by its value field, and appends it to
  // the column. The array reference takes exactly two rows, and the braced lists passed below live
  // until the call returns, which is enough as the rows are only read here.
  const auto addFilter = [&](const char* title, const SFilterRow(&rows)[2], bool integer) {
    auto* box = new CTZRStaticBoxSizer(wxVERTICAL, window, title, m_boxBorder, 0);
    for (const SFilterRow& filter : rows) {
      auto* row = new wxBoxSizer(wxHORIZONTAL);
      row->Add(NewButton(box, filter.toggle, filter.label), 0, wxALIGN_CENTER_VERTICAL);
      row->AddSpacer(m_itemBorder);
      // The two calls return different pointer types, so one branch is cast to wxWindow* to give
      // the conditional a common type. The flag must fit the ids in the rows: true for integer
      // values, false for real ones.
      wxWindow* field =
          integer ? static_cast<wxWindow*>(
                        NewCtrlInt(box, filter.field, wxSize(kFieldWidth, -1), filter.style))
                  : NewCtrlDouble(box, filter.field, wxSize(kFieldWidth, -1), filter.style);
      row->Add(field, 1, wxALIGN_CENTER_VERTICAL);
      box->AddSizer(row, 1, wxEXPAND, 0);
    }
    column->Add(box, 0, wxEXPAND, 0);
  };
  constexpr int kSlider = CTZRCtrlNumberBase::STYLE_SLIDER;
  constexpr int kSliderFromRight = kSlider | CTZRCtrlNumberBase::STYLE_FILL_RIGHT;
  addFilter("Polygon Count Filter",
            {{TZRID_AUTOSELECT_ISLANDS_POLYCOUNT_LESS_THAN_ON_UI, "Max",
              TZRID_AUTOSELECT_ISLANDS_POLYCOUNT_LESS_THAN_UI, kSlider},
             {TZRID_AUTOSELECT_ISLANDS_POLYCOUNT_MORE_THAN_ON_UI, "Min",
              TZRID_AUTOSELECT_ISLANDS_POLYCOUNT_MORE_THAN_UI, kSliderFromRight}},
            true);
  addFilter("Area Filter",
            {{TZRID_AUTOSELECT_ISLANDS_AREA_LESS_THAN_ON_UI, "Max",
              TZRID_AUTOSELECT_ISLANDS_AREA_LESS_THAN_UI, kSlider},
             {TZRID_AUTOSELECT_ISLANDS_AREA_MORE_THAN_ON_UI, "Min",
              TZRID_AUTOSELECT_ISLANDS_AREA_MORE_THAN_UI, kSliderFromRight}},
            false);
  auto* action = new CTZRStaticBoxSizer(wxHORIZONTAL, window, "Action", m_boxBorder, 0);
  action->AddWindow(NewButton(action, TZRID_AUTOSELECT_ISLAND_SELECT_UI, "Select Islands"), 1,
                    wxEXPAND, 0);
  column->Add(action, 0, wxEXPAND, 0);
  // The frame owns the panel's window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  // The window takes ownership of the column, and with it the nested sizers, so nothing here is
  // deleted by hand. Layout then places the controls at once instead of waiting for a size event.
  window->SetSizer(column);
  window->Layout();
  return window;
}

void CFeatureAutoSelectIslands::OnCommandEvent(wxCommandEvent& event) {
  if (event.GetId() != TZRID_AUTOSELECT_ISLAND_SELECT_UI) return;
  // The whole run goes inside the guarded action, including the reading of the filters, which can
  // throw for a setting of the wrong type.
  GetHostApp().RunGuardedAction([this] { SelectMatchingIslands(); });
}

std::vector<std::uint32_t> CFeatureAutoSelectIslands::FindMatchingIslands(
    const NTZR::CMultiMeshUV& mesh) {
  std::vector<std::uint32_t> islands;
  // Outside island mode the list is returned empty before the mesh or the filters are looked at.
  if (!GetHostApp().GetEditMode().IsElementMode(CEditMode::ELEMENT_ISLAND)) return islands;
  std::vector<std::uint32_t> visible;
  mesh.GetIslandIDs(visible, false, true, true);
  for (const std::uint32_t i : visible) {
    // Appending in the order of the visible list keeps the ids in that order, without duplicates
    // of its own making.
    if (!IsDropped(mesh.GetIsland(i))) islands.push_back(i);
  }
  return islands;
}

void CFeatureAutoSelectIslands::SelectMatchingIslands() {
  // The ids are worked out afresh on each click, so they follow the current visibility, element
  // mode and settings. An empty list is not treated apart: the command is still issued with no
  // ids.
  const std::vector<std::uint32_t> islands = FindMatchingIslands(GetHostApp().GetLib().GetMesh());
  NTZR::CTaskSelectParams select(CVal::FLAG_ADD_DEFAULT);
  select.SetPrimType(NTZR::PRIMTYPE_ISLAND);
  for (const char* option : {"Select", "ResetBefore", "List"}) select.Enable(option);
  // The numbers are island ids, so they only make sense with the island primitive type set above.
  select.Add("IDs", NTZR::NewVal(islands));
  GetHostApp().ExecuteCommand(TZRID_CMD_SELECT, select, true, 0, false);
}
