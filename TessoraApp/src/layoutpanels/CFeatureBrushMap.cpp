/*
 * Shows and edits the brush of the current tool, which lives in the application's tree under
 * "Vars.Brushes." plus the tool's name. The controls are bound to mirror entries on the panel
 * itself; an edit updates the mirror and then sends the brush entry through a set command. In the
 * other direction OnDataChanged reads the brush and refreshes the mirrors, the value range, the
 * visible rows and the outline drawn at the pointer. The reset and invert buttons bypass the brush
 * and run a paint command on the tool's map.
 */
#include "layoutpanels/CFeatureBrushMap.h"

#include <array>
#include <cfloat>

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "engine/deformpaintparams.h"
#include "feature/CBinder.h"
#include "feature/CEditMode.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRChoice.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "mesh/cmultimeshuv.h"
#include "shell/CApp.h"
#include "panellogic/PanelBinders.h"
#include "value/cbrush.h"
#include "value/cex.h"
#include "viewport/CGLCanvas.h"
#include "viewport/ColorMaps.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

// Sent as "PaintMode" by the two map buttons, 0 for reset and 2 for invert.
constexpr int kResetPaintMode = 0;
constexpr int kInvertPaintMode = 2;

constexpr int kDensityTool = 5;
constexpr int kProtectTool = 7;
constexpr int kPinTool = 8;
constexpr int kUnfoldTool = 9;
// Both ends are included: these are the tools whose outline a 2D view draws, while a 3D view picks
// single tools by number.
constexpr int kFirstBrushTool = 5;
constexpr int kLastBrushTool = 12;

// ReadBrush and the toggle's handler share this key, so what the handler writes is what the next
// refresh reads.
constexpr const char* kPinMapEntry = "__PinMapEnabled";
constexpr int kFieldWidth = 150;
constexpr int kSpacer = 2;

// The items of "Brush Settings" that only a painting brush shows: its value
// field and the spacer after it, the spacer after the profile choice and the
// "Ray Cast" / "Use Normal" row.
constexpr std::size_t kValueRowItems[] = {0, 1, 7, 8};

// The brush settings as the panel and its outline use them.
struct SBrushReading {
  // Decides the layout too: ShowItems gets the value rows and the map frame for a brush with a
  // value, the constrains frame for one without.
  bool hasValue = false;
  // Its "Value", or 1 for a brush without one.
  double value = 1.0;
  // Filled only for a brush that has no "Value" and holds the entry as a bool; otherwise the
  // mirror keeps its last state.
  std::optional<bool> pinMapEnabled;
  // Those the settings hold (the mirror keeps the others).
  std::optional<double> pressure;
  std::optional<double> radius;
  std::optional<int> profile;
  // The brush's own, its defaults included.
  double outlinePressure = 0.0;
  double outlineRadius = 0.0;
};

// An entry of another type counts as absent, so a "Value" stored as an int makes the brush one
// without a value.
bool HoldsType(const CVal& table, const char* key, int type) {
  return table.Exists(key) && table.GetNode(key)->GetType() == type;
}

// None when the settings are no brush (not a table, an entry the brush does
// not know, a bound of the wrong type): a script's value, which the panel
// waits out.
std::optional<SBrushReading> ReadBrush(const CVal& settings) {
  if (!settings.IsTable()) return std::nullopt;
  // The try spans the construction and all the reads, so a failure halfway gives no reading at all
  // rather than a partly filled one.
  try {
    const NTZR::CBrush brush(settings);
    SBrushReading reading;
    reading.hasValue = HoldsType(settings, "Value", CVal::TYPE_DOUBLE);
    if (reading.hasValue) reading.value = settings.GetDoubleByPath("Value");
    if (!reading.hasValue && HoldsType(settings, kPinMapEntry, CVal::TYPE_BOOL)) {
      reading.pinMapEnabled = settings.GetBoolByPath(kPinMapEntry);
    }
    // These tests ask the settings, not the brush: the brush supplies its defaults as well, so
    // asking it could not tell a stored entry from a default one.
    if (settings.Exists("Pressure")) reading.pressure = brush.GetPressure();
    if (settings.Exists("Radius")) reading.radius = brush.GetRadius();
    if (settings.Exists("ProfileType")) reading.profile = brush.GetIntByPath("ProfileType");
    reading.outlinePressure = brush.GetPressure();
    reading.outlineRadius = brush.GetRadius();
    return reading;
  } catch (const NTZR::CEx&) {
    return std::nullopt;
  }
}

// The bool at the path, false when there is none.
bool ReadFlag(const CVal& table, const char* path) {
  // The type test runs first, so a missing entry or one of another type gives false without
  // reaching the typed read.
  return HoldsType(table, path, CVal::TYPE_BOOL) && table.GetBoolByPath(path);
}

// The painted map's bounds, 0 to 1 when the document has no map of the
// tool's name (or a script broke its bounds).
std::pair<double, double> MapRange(const std::string& tool) {
  const NTZR::CMultiMeshUV& mesh = GetHostApp().GetLib().GetMesh();
  const std::string map = "Maps." + tool;
  if (!mesh.Exists(map)) return {0.0, 1.0};
  // The two bounds stand or fall together: if only the maximum cannot be read, the minimum is
  // dropped as well and the range becomes 0 to 1.
  try {
    return {mesh.GetDoubleByPath(map + ".MinValue"), mesh.GetDoubleByPath(map + ".MaxValue")};
  } catch (const NTZR::CEx&) {
    return {0.0, 1.0};
  }
}

CTZRGLWidget::RGBA FromBytes(const CColour& colour) {
  // Scales each byte to 0 to 1, alpha included: 255 becomes 1.0 and 51 becomes 0.2.
  return {colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f};
}

CRef NewMirrorBinder(CVal* panel, const char* entry) {
  return CRef(new CBinder(panel, entry, CVal(), false));
}

}  // namespace

CFeatureBrushMap::CFeatureBrushMap() {
  m_longName = "Brush Map";
  m_help =
      "The settings of the current brush: the value it paints, its pressure, its radius and its "
      "profile.";
  // The mirror entries. The binders below and the handlers reach them by these names, so a rename
  // has to be made in all of those places.
  Add("BrushValue", NTZR::NewVal(0.0));
  Add("BrushPressure", NTZR::NewVal(0.0));
  Add("BrushRadius", NTZR::NewVal(0.0));
  Add("BrushProfile", NTZR::NewVal(1));
  Add("BrushPinMapEnabled", NTZR::NewVal(false));

  // The fields and the choice write nothing themselves: the panel's
  // handlers write the brush.
  AddRealValue(TZRID_BRUSH_VALUE_UI, "TZRID_BRUSH_VALUE_UI", NewMirrorBinder(this, "BrushValue"),
               "Brush Value", "The value the brush paints into the map.", -DBL_MAX, DBL_MAX,
               -DBL_MAX, DBL_MAX, 0.1)
      .m_setBinder = CRef();
  AddRealValue(TZRID_BRUSH_PRESSURE_UI, "TZRID_BRUSH_PRESSURE_UI",
               NewMirrorBinder(this, "BrushPressure"), "Brush Pressure",
               "The pressure, or opacity, of the brush.", 0.0, 1.0, 0.0, 1.0, 0.1)
      .m_setBinder = CRef();
  AddRealValue(TZRID_BRUSH_RADIUS_UI, "TZRID_BRUSH_RADIUS_UI", NewMirrorBinder(this, "BrushRadius"),
               "Brush Size", "The size of the brush in painting mode.", 0.0, 1.0, 0.0, 1.0, 0.1)
      .m_setBinder = CRef();
  AddBoundInteger(TZRID_BRUSH_PROFILE_UI, "TZRID_BRUSH_PROFILE_UI",
                  NewMirrorBinder(this, "BrushProfile"), "Brush Profile",
                  "How the brush's influence falls off with the distance from its centre.", 0, 5, 0,
                  5)
      .m_setBinder = CRef();
  // This toggle and the next are bound to viewport settings in the application's tree, not to the
  // brush, which is why OnCommandEvent returns early for their ids.
  AddBoundToggle(TZRID_BRUSH_USENORMAL_ENABLED_UI, "TZRID_BRUSH_USENORMAL_ENABLED_UI",
                 NewPathBinder("Vars.Viewport.PaintUseNormalEnabled"), "Brush Use Normal Enable",
                 "", "The influence of the normals in painting.", -1, -1);
  AddBoundToggle(TZRID_BRUSH_RAYCAST_ENABLED_UI, "TZRID_BRUSH_RAYCAST_ENABLED_UI",
                 NewPathBinder("Vars.Viewport.PaintRaycastEnabled"), "Brush Ray Casting Enable", "",
                 "Ray casting in painting.", -1, -1);
  // Bound to the mirror only; OnCommandEvent is what carries the new state into the brush.
  AddBoundToggle(TZRID_TRANSFORM_MODIFY_PIN_MAP_ENABLED_UI,
                 "TZRID_TRANSFORM_MODIFY_PIN_MAP_ENABLED_UI",
                 NewMirrorBinder(this, "BrushPinMapEnabled"),
                 "Enable/Disable Pin Map For Local Brush Tools", "",
                 "With the pin map on, the darker a vertex is the less the local brush tools move "
                 "it. Off, pinned elements move without the pin map being cleared.",
                 3, 4);
  AddButton(TZRID_MAP_RESET_UI, "TZRID_MAP_RESET_UI", "Reset Map", "",
            "Set the current map to its neutral value on the selected islands, or on all islands "
            "when none is selected.",
            -1, -1);
  AddButton(TZRID_MAP_INVERT_UI, "TZRID_MAP_INVERT_UI", "Invert Map", "",
            "Invert the current map on the selected islands, or on all islands when none is "
            "selected.",
            -1, -1);
}

wxWindow* CFeatureBrushMap::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                    const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* column = new wxBoxSizer(wxVERTICAL);

  // The order of the items added to this frame is a contract with kValueRowItems, which addresses
  // them by position: value 0, spacer 1, pressure 2, spacer 3, radius 4, spacer 5, profile 6,
  // spacer 7, toggle row 8. Inserting or moving an item means changing those indices, or ShowItems
  // hides the wrong rows.
  m_settingsFrame = new CTZRStaticBoxSizer(wxVERTICAL, window, "Brush Settings", m_boxBorder, 0);
  CTZRStaticBoxSizer* settings = m_settingsFrame;
  const int slider = CTZRCtrlNumberBase::STYLE_SLIDER;
  m_valueField =
      NewCtrlDouble(settings, TZRID_BRUSH_VALUE_UI, wxSize(kFieldWidth, -1), slider, "Value");
  settings->AddWindow(m_valueField, 0, wxEXPAND, 0);
  settings->AddSpacer(kSpacer);
  settings->AddWindow(
      NewCtrlDouble(settings, TZRID_BRUSH_PRESSURE_UI, wxSize(kFieldWidth, -1), slider, "Press"), 0,
      wxEXPAND, 0);
  settings->AddSpacer(kSpacer);
  settings->AddWindow(
      NewCtrlDouble(settings, TZRID_BRUSH_RADIUS_UI, wxSize(kFieldWidth, -1), slider, "Radius"), 0,
      wxEXPAND, 0);
  settings->AddSpacer(kSpacer);
  // The order matters: OnChoiceEvent stores the event's number unchanged as "ProfileType", within
  // the 0 to 5 set in the constructor. The temporary array lives until the end of the statement,
  // by which time wxArrayString has copied the strings.
  const wxArrayString profiles(
      6, std::array<wxString, 6>{"Con", "Lin", "Sha", "Roo", "Spe", "Smo"}.data());
  settings->AddWindow(NewChoice(settings, TZRID_BRUSH_PROFILE_UI, profiles, "Profile "), 0,
                      wxEXPAND | wxALL, m_itemBorder);
  settings->AddSpacer(kSpacer);
  auto* toggles = new wxBoxSizer(wxHORIZONTAL);
  toggles->Add(NewButton(settings, TZRID_BRUSH_RAYCAST_ENABLED_UI, "Ray Cast"), 1, wxEXPAND | wxALL,
               m_itemBorder);
  toggles->Add(NewButton(settings, TZRID_BRUSH_USENORMAL_ENABLED_UI, "Use Normal"), 1,
               wxEXPAND | wxALL, m_itemBorder);
  settings->AddSizer(toggles, 0, wxEXPAND, 0);
  column->Add(settings, 0, wxEXPAND);

  m_constrainsFrame = new CTZRStaticBoxSizer(wxHORIZONTAL, window, "Constrains", m_boxBorder, 0);
  m_constrainsFrame->AddWindow(new wxStaticText(m_constrainsFrame, wxID_ANY, "Pin Enable"), 0,
                               wxALIGN_CENTER_VERTICAL, 0);
  m_constrainsFrame->AddStretchSpacer(1);
  m_constrainsFrame->AddWindow(
      NewBitmapButton(m_constrainsFrame, TZRID_TRANSFORM_MODIFY_PIN_MAP_ENABLED_UI), 0, 0, 0);
  column->Add(m_constrainsFrame, 0, wxEXPAND);

  m_mapFrame = new CTZRStaticBoxSizer(wxHORIZONTAL, window, "Map", m_boxBorder, 0);
  m_mapFrame->AddWindow(NewButton(m_mapFrame, TZRID_MAP_RESET_UI, "Reset"), 1,
                        wxALIGN_CENTER_VERTICAL, 0);
  m_mapFrame->AddSpacer(1);
  m_mapFrame->AddWindow(NewButton(m_mapFrame, TZRID_MAP_INVERT_UI, "Invert"), 1,
                        wxALIGN_CENTER_VERTICAL, 0);
  column->Add(m_mapFrame, 0, wxEXPAND);

  // The frame owns the panel's window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  window->SetSizer(column);
  window->Layout();
  // The new frames have had nothing hidden yet. Forgetting the last state makes the next ShowItems
  // apply its choice even if it equals the one used for the previous window.
  m_shown.reset();
  return window;
}

void CFeatureBrushMap::OnCommandEvent(wxCommandEvent& event) {
  // The id and state are copied out of the event, so the action below holds no reference to it.
  const int id = event.GetId();
  const bool on = event.GetInt() != 0;
  if (id != TZRID_TRANSFORM_MODIFY_PIN_MAP_ENABLED_UI && id != TZRID_MAP_RESET_UI &&
      id != TZRID_MAP_INVERT_UI)
    return;
  GetHostApp().RunGuardedAction([this, id, on] {
    if (id == TZRID_TRANSFORM_MODIFY_PIN_MAP_ENABLED_UI) {
      // The mirror is set first, so the panel has the new state even when the tool has no brush
      // and SetBrushEntry writes nothing.
      GetBoolRefByPath("BrushPinMapEnabled") = on;
      SetBrushEntry(kPinMapEntry, NTZR::NewVal(on));
      return;
    }
    // Starts from the command's default parameters and overrides two. The map carries the current
    // tool's name, the same one MapRange looks up under "Maps.".
    NTZR::CTaskPaintParams paint(CVal::FLAG_ADD_DEFAULT);
    paint.Add("MapName",
              NTZR::NewVal(CEditMode::GetToolModeName(GetHostApp().GetEditMode().GetToolMode())));
    paint.Add("PaintMode",
              NTZR::NewVal(id == TZRID_MAP_RESET_UI ? kResetPaintMode : kInvertPaintMode));
    GetHostApp().ExecuteCommand(TZRID_CMD_PAINT_MAP, paint, true, 0, false);
  });
}

void CFeatureBrushMap::OnSpinDoubleEvent(wxSpinDoubleEvent& event) {
  const int id = event.GetId();
  const double value = event.GetValue();
  // Doubles as the filter for foreign ids: a null mirror ends the handler. That lets the second
  // chain below treat its last branch as the radius without testing for it.
  const char* mirror = id == TZRID_BRUSH_VALUE_UI      ? "BrushValue"
                       : id == TZRID_BRUSH_PRESSURE_UI ? "BrushPressure"
                       : id == TZRID_BRUSH_RADIUS_UI   ? "BrushRadius"
                                                       : nullptr;
  if (mirror == nullptr) return;
  const char* entry = id == TZRID_BRUSH_VALUE_UI      ? "Value"
                      : id == TZRID_BRUSH_PRESSURE_UI ? "Pressure"
                                                      : "Radius";
  GetHostApp().RunGuardedAction([this, mirror, entry, value] {
    GetDoubleRefByPath(mirror) = value;
    SetBrushEntry(entry, NTZR::NewVal(value));
  });
}

void CFeatureBrushMap::OnChoiceEvent(wxCommandEvent& event) {
  if (event.GetId() != TZRID_BRUSH_PROFILE_UI) return;
  // Read before the action is built, which then captures the number by value.
  const int profile = event.GetInt();
  GetHostApp().RunGuardedAction([this, profile] {
    GetIntRefByPath("BrushProfile") = profile;
    SetBrushEntry("ProfileType", NTZR::NewVal(profile));
  });
}

std::string CFeatureBrushMap::BrushPath() {
  // Built anew at each call from the current tool mode, so a result must not be kept across a
  // change of tool.
  return "Vars.Brushes." + CEditMode::GetToolModeName(GetHostApp().GetEditMode().GetToolMode());
}

bool CFeatureBrushMap::HasBrush() { return GetHostApp().Exists(BrushPath()); }

void CFeatureBrushMap::SetBrushEntry(const std::string& key, const CRef& value) {
  // A tool without a brush has nothing to write to (the panel is hidden
  // then; a script may still reach here).
  if (!HasBrush()) return;
  // Changes a single entry below the brush's path, so the brush's other settings stay out of the
  // command.
  const CRef parameters = MakeDataTreeChangeParam(BrushPath() + "." + key, value, false, false);
  GetHostApp().ExecuteCommand(TZRID_CMD_SET, *parameters, true, 0, false);
}

// Refreshes the panel from the tree. Every check that can give up comes before the first write, so
// a tool without a brush or an unreadable one leaves mirrors, range, rows and outline as they
// were.
void CFeatureBrushMap::OnDataChanged(NTZR::CRef) {
  CApp& app = GetHostApp();
  const int tool = app.GetEditMode().GetToolMode();
  const std::string path = BrushPath();
  // The tools without a brush leave the panel and its outline as they are.
  if (!app.Exists(path)) return;
  const std::optional<SBrushReading> brush = ReadBrush(*app.GetNode(path));
  if (!brush) return;

  // Written for every readable brush, so a brush without a value puts 1 here; the lines below skip
  // what the settings do not hold.
  GetDoubleRefByPath("BrushValue") = brush->value;
  if (brush->pinMapEnabled) GetBoolRefByPath("BrushPinMapEnabled") = *brush->pinMapEnabled;
  if (brush->pressure) GetDoubleRefByPath("BrushPressure") = *brush->pressure;
  if (brush->radius) GetDoubleRefByPath("BrushRadius") = *brush->radius;
  if (brush->profile) GetIntRefByPath("BrushProfile") = *brush->profile;
  // The range comes from the painted map, not from the brush, so it follows the tool and whatever
  // bounds its map has now.
  const auto [min, max] = MapRange(CEditMode::GetToolModeName(tool));
  SetValueRange(min, max);

  const bool expanded = ReadFlag(app, "Prefs.UI.Display.UseBrush");
  // In order: value rows, map frame, constrains frame. The value rows ignore the display
  // preference, while the two frames need it, and at most one of them shows: with the preference
  // off and a value brush the result is true, false, false. Pressure, radius and profile are not
  // part of the choice and stay visible.
  ShowItems({brush->hasValue, brush->hasValue && expanded, !brush->hasValue && expanded});
  RebuildOutline(tool, brush->value, brush->outlinePressure, brush->outlineRadius);
}

void CFeatureBrushMap::SetValueRange(double min, double max) {
  // The limits go to the feature first, replacing the unbounded ones from the constructor, and so
  // are kept even when there is no field to update. The cast to a reference throws if the feature
  // is of another type.
  auto& value = dynamic_cast<CFeatureWidget&>(*GetFeatureToSet(TZRID_BRUSH_VALUE_UI));
  value.m_min = value.m_sliderMin = min;
  value.m_max = value.m_sliderMax = max;
  if (m_valueField == nullptr) return;
  m_valueField->SetMin(min);
  m_valueField->SetMax(max);
}

void CFeatureBrushMap::ShowItems(const SShownItems& shown) {
  // m_shown is empty after BuildUI, and an empty optional equals no value, so the first call for a
  // new window gets past this test; later calls do so only when the choice differs.
  if (m_settingsFrame == nullptr || m_shown == shown) return;
  for (const std::size_t item : kValueRowItems) m_settingsFrame->ShowItem(item, shown.valueRows);
  m_mapFrame->Show(shown.mapFrame);
  m_constrainsFrame->Show(shown.constrainsFrame);
  m_shown = shown;
  // The frame lays itself out again only when what it holds changed: a
  // layout at every refresh of a brush tool made every stroke's refresh
  // slow.
  GetAppHost().PostFrameSizeEvent();
}

void CFeatureBrushMap::RebuildOutline(int toolMode, double value, double pressure, double radius) {
  // The old widgets go first, so repeated refreshes leave one outline instead of stacking them.
  DeleteGLWidgets();
  auto* outline = new CTZRGLWidget(kOutlinePass);
  // The tool is read at every draw: a tool without a brush keeps this
  // widget, which then draws nowhere.
  outline->m_guard = [](CTZRGLWidgetCompositor& canvas, unsigned) {
    // The pointer form of the cast gives null for a canvas of another kind, which then draws no
    // outline.
    const auto* viewport = dynamic_cast<const CGLCanvas*>(&canvas);
    return viewport != nullptr && DrawsOutline(viewport->Is3D(), viewport->IsActive(),
                                               GetHostApp().GetEditMode().GetToolMode());
  };
  CTZRGLWidget::SPlacement placement;
  placement.m_screenSpace = true;
  // Reads the mouse position from the canvas each time it runs, so the outline can follow the
  // pointer without being rebuilt. Colour, line width and radius are different: they are fixed
  // below and change only when OnDataChanged rebuilds the widget.
  placement.m_transform = [](CTZRGLWidgetCompositor& canvas, double* matrix) {
    const auto& viewport = dynamic_cast<const CGLCanvas&>(canvas);
    CGLCanvas::PointerOverlayMatrix(viewport.GetHalfWidth(), viewport.GetHeight(),
                                    viewport.currentMouse[0], viewport.currentMouse[1], matrix);
  };
  CTZRGLWidget::SDrawStyle style;
  style.m_colour = OutlineColour(toolMode, value);
  style.m_size = OutlineLineWidth(pressure);
  outline->AddDisc(placement, style, -1, static_cast<float>(radius), kOutlineSegments, kOutlinePass,
                   CTZRGLWidgetBase::NO_PASS);
  m_glWidgets.emplace_back(outline);
}

// Only the density and pin tools colour the outline by the value being painted, through a ramp
// each; the rest get a fixed colour, the protect tool among them by way of the default.
CTZRGLWidget::RGBA CFeatureBrushMap::OutlineColour(int toolMode, double value) {
  switch (toolMode) {
    case kDensityTool:
      return FromBytes(DensityRampColor(static_cast<float>(value)));
    case kPinTool:
      return FromBytes(GreyRampColor(static_cast<float>(value)));
    case kUnfoldTool:
      return {0.0f, 0.5f, 0.5f, 1.0f};
    default:
      return {1.0f, 0.5f, 0.5f, 1.0f};
  }
}

float CFeatureBrushMap::OutlineLineWidth(double pressure) {
  // The added half keeps the line from vanishing at zero pressure: 0 gives 0.5, 0.5 gives 2.5 and
  // 1 gives 4.5.
  return static_cast<float>(pressure * 4.0 + 0.5);
}

// An inactive view draws no outline. Tool 6, for example, gets one in a 2D view but not in a 3D
// one, where only tools 5, 7 and 8 do. Since the guard passes in the current tool at draw time,
// switching to a tool outside these sets hides an outline left by the previous one.
bool CFeatureBrushMap::DrawsOutline(bool is3D, bool active, int toolMode) {
  if (!active) return false;
  if (is3D) return toolMode == kDensityTool || toolMode == kProtectTool || toolMode == kPinTool;
  return toolMode >= kFirstBrushTool && toolMode <= kLastBrushTool;
}
