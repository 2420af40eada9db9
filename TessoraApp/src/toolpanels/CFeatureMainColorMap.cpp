/*
 * Lets the user choose a colour map and, for texel density, its range, and explains the colours
 * with a bar. Two paths meet in "Vars.Maps": OnDataChanged writes the bounds of the ranged maps
 * there and asks for a repaint, and DescribeColorBar reads them back when the bar needs them.
 * kRangedMaps serves both sides, so an id or entry name changed there changes the writer and the
 * reader together. The mode the radios write and the map on display are separate values;
 * visibility and the bar follow the displayed one.
 */
#include "toolpanels/CFeatureMainColorMap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

#include <wx/sizer.h>

#include "feature/CBinder.h"
#include "feature/CEditModeBoolBinder.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRColorMapWindow.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "shell/CAppVars.h"
#include "panellogic/PanelBinders.h"
#include "value/cex.h"
#include "viewport/ColorMaps.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

// What the user asked for. DisplayedMap reads a different path, and the two can disagree while a
// brush forces its own map.
constexpr const char* kMapModePath = "Vars.Viewport.ColorMapIDDisplayMode";
constexpr const char* kRangeModePath = "Prefs.UI.TexelDensity.RangeMode";

// These numbers are radio references, table keys and arguments of GetColorMapRange at once, so
// they cannot be renumbered for one use alone. Off is 0 and has no constant.
constexpr int kStretchMap = 1;
constexpr int kDensityMap = 2;
constexpr int kTexelDensityMap = 3;
constexpr int kPinMap = 4;
constexpr int kProtectMap = 5;
constexpr int kIslandMap = 6;
constexpr int kMaterialMap = 7;
// Must equal the mode of the manual row in the constructor's rangeModes, or the two bound fields
// would appear for another range mode.
constexpr int kManualRangeMode = 0;

// Values of the tool mode, not map ids: the edit mode toolbar registers its density and protect
// brushes with the same 5 and 7.
constexpr int kDensityTool = 5;
constexpr int kProtectTool = 7;

constexpr int kBoundFieldWidth = 100;
constexpr int kGroupSpacer = 5;

// The ranged maps in the order the refresh reads them, with their entry of
// "Vars.Maps" and what their colour bar shows.
struct SRangedMap {
  int id;
  // Forms the paths of the bounds: "Density" leads to "Density.Max" and "Density.Min" below the
  // "Maps" node.
  const char* entry;
  CColour (*ramp)(float);
  const char* caption;
};
// A map missing from this table gets no stored bounds and no ramp. Island and material are such
// maps; DescribeColorBar gives them a caption only.
constexpr SRangedMap kRangedMaps[] = {
    {kDensityMap, "Density", &DensityRampColor, "Density Factor"},
    {kPinMap, "Pin", &GreyRampColor, "Pin"},
    {kProtectMap, "Protect", &SignedRampColor, "Protect"},
    {kTexelDensityMap, "TexelDensity", &TexelDensityRangeColor, "Texel Density"},
    {kStretchMap, "Stretch", &TexelDensityRampColor, "Stretch"}};

int DisplayedMap() { return GetHostApp().GetIntByPath("Vars.Viewport.ColorMapIDDisplayed"); }

// True while the texel density map is on show, and, with manualOnly, its
// range is the user's.
CRef NewTexelDensityShownBinder(bool manualOnly) {
  // manualOnly is captured by copy because the lambda lives on in the binder after this function
  // has returned.
  return CRef(new CCustomBinder(
      CVal::TYPE_BOOL,
      [manualOnly](CCustomBinder& binder) {
        // With map 3 on show and range mode 2, the binder made with false yields true and the one
        // made with true yields false. With any other map both yield false, and the range mode is
        // not even read.
        binder.GetBoolRef() =
            DisplayedMap() == kTexelDensityMap &&
            (!manualOnly || GetHostApp().GetIntByPath(kRangeModePath) == kManualRangeMode);
      },
      nullptr));
}

// The Density and Protect brushes paint their own map: the choice waits
// until another tool is active.
CRef NewMapChoiceEnableBinder() {
  // The binder is told of both brushes and then inverted, so it enables while neither is active.
  // The flag is set through the concrete type, before the pointer disappears into a CRef.
  auto* binder = new CEditModeBoolBinder(kDensityTool, kProtectTool);
  binder->m_invert = true;
  return CRef(binder);
}

// A bound of "Vars.Maps"; not a number when a script stored anything but a
// number there (the bar is asked while it paints, where nothing may throw).
float ReadBound(const CVal& maps, const std::string& path) {
  try {
    return static_cast<float>(maps.GetDoubleByPath(path));
  } catch (const NTZR::CEx&) {
    // Serves as a marker: DescribeColorBar tests for it and puts a default in its place.
    return NAN;
  }
}

// The bounds of a map from "Vars.Maps.<entry>".
void ReadBounds(const char* entry, float& lower, float& upper) {
  // Read access is enough here, unlike in OnDataChanged, which asks for the node for writing.
  const CVal& maps = *GetHostApp().GetVars().GetNode("Maps");
  const std::string prefix = std::string(entry) + ".";
  // Each bound has its own guarded read, so an unreadable maximum does not lose a good minimum.
  upper = ReadBound(maps, prefix + "Max");
  lower = ReadBound(maps, prefix + "Min");
}

}  // namespace

CFeatureMainColorMap::CFeatureMainColorMap() {
  m_longName = "Color Map";
  m_help =
      "Chooses the colour map painted on the mesh in both viewports (stretch, texel density, "
      "topology, material) and shows its colours against their values.";

  // One binder for the three toggles, so they appear and vanish together.
  const CRef texelDensityShown = NewTexelDensityShownBinder(false);
  struct SRangeMode {
    int id;
    const char* idName;
    const char* label;
    // The number stored at kRangeModePath. BuildUI shows the toggles in another order, 0, 2, 1,
    // which is harmless because it picks them by id.
    int mode;
    const char* help;
  };
  const SRangeMode rangeModes[] = {
      {TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_RANGE_MODE_MANUAL_UI,
       "TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_RANGE_MODE_MANUAL_UI", "Texel Density Range Mode Manual",
       0, "The texel density map spans the range typed in the two fields beside the bar."},
      {TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_RANGE_MODE_TARGET_CENTERED_UI,
       "TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_RANGE_MODE_TARGET_CENTERED_UI",
       "Texel Density Range Mode Neutral Centered", 1,
       "The neutral colour of the texel density map is the layout's target texel density."},
      {TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_RANGE_MODE_AUTO_UI,
       "TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_RANGE_MODE_AUTO_UI", "Texel Density Range Mode Auto", 2,
       "The texel density map spans the smallest to the largest texel density of all islands."},
  };
  for (const SRangeMode& mode : rangeModes) {
    AddBoundToggle(mode.id, mode.idName, NewReferenceBinder(kRangeModePath, mode.mode), mode.label,
                   "", mode.help, -1, -1)
        .m_showBinder = texelDensityShown;
  }

  // Narrower than the condition of the toggles: the fields also need the manual mode, since in the
  // other modes the range does not come from them.
  const CRef boundsShown = NewTexelDensityShownBinder(true);
  // The field edits the preference, not "Vars.Maps". A typed bound reaches the bar once
  // OnDataChanged has fetched the range again.
  AddRealValue(TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_MIN_UI,
               "TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_MIN_UI",
               NewPathBinder("Prefs.UI.TexelDensity.UserMin"), "Texel Density Range Min",
               "Lower bound of the texel density map.", 0.0, DBL_MAX, 0.0, DBL_MAX, 10.0)
      .m_showBinder = boundsShown;
  AddRealValue(TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_MAX_UI,
               "TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_MAX_UI",
               NewPathBinder("Prefs.UI.TexelDensity.UserMax"), "Texel Density Range Max",
               "Upper bound of the texel density map.", 0.0, DBL_MAX, 0.0, DBL_MAX, 10.0)
      .m_showBinder = boundsShown;

  // Shared by all the map radios, Off included, so no choice at all can be made while a density or
  // protect brush is active.
  const CRef choiceEnabled = NewMapChoiceEnableBinder();
  struct SMap {
    int id;
    const char* idName;
    const char* label;
    int map;
    const char* help;
  };
  // Not every radio here gets a button: Density and Protect are registered but BuildUI places no
  // control for them. The pin map has a range in kRangedMaps but no radio.
  const SMap maps[] = {
      {TZRID_COLOR_MAP_OFF_UI, "TZRID_COLOR_MAP_OFF_UI", "Color Map Off", 0,
       "No colour map on the mesh."},
      {TZRID_COLOR_MAP_ISLAND_ID_UI, "TZRID_COLOR_MAP_ISLAND_ID_UI", "Color Map From Island ID",
       kIslandMap,
       "A colour per island, from its topology (triangle, vertex and edge counts): islands of "
       "the same shape share it."},
      {TZRID_COLOR_MAP_STRETCH_UI, "TZRID_COLOR_MAP_STRETCH_UI", "Color Map Stretch", kStretchMap,
       "How much the UVs stretch the surface."},
      {TZRID_COLOR_MAP_DENSITY_UI, "TZRID_COLOR_MAP_DENSITY_UI", "Color Map Density", kDensityMap,
       "The painted density map."},
      {TZRID_COLOR_MAP_TEXEL_DENSITY_UI, "TZRID_COLOR_MAP_TEXEL_DENSITY_UI",
       "Color Map Texel Density", kTexelDensityMap,
       "The texel density of the surface, in the range chosen beside it."},
      {TZRID_COLOR_MAP_PROTECT_UI, "TZRID_COLOR_MAP_PROTECT_UI", "Color Map Protect", kProtectMap,
       "The painted protect map."},
      {TZRID_COLOR_MAP_MATERIAL_ID_UI, "TZRID_COLOR_MAP_MATERIAL_ID_UI",
       "Color Map From Material ID", kMaterialMap,
       "A colour per material index of the model file."},
  };
  for (const SMap& map : maps) {
    AddRadio(map.id, map.idName, NewReferenceBinder(kMapModePath, map.map), map.label, "", map.help,
             -1, -1)
        .m_enableBinder = choiceEnabled;
  }

  // The callback is a static member, so the bar can call it without a panel; all it needs comes
  // from the application's values.
  AddColorMap(TZRID_MAIN_COLOR_MAP_BAR_UI, "TZRID_MAIN_COLOR_MAP_BAR_UI",
              &CFeatureMainColorMap::DescribeColorBar, "ColorMap",
              "The colour bar relates the colours of the viewports to numbers.");
}

wxWindow* CFeatureMainColorMap::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                        const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(NewButton(window, TZRID_COLOR_MAP_OFF_UI, "Off"), 0, wxEXPAND);

  // Filled row by row: Topo and Stretch above, Mat ID and Texel D below. Both rows may grow
  // equally, so the buttons share the full height of the panel.
  auto* grid = new wxFlexGridSizer(2, 2, 0, 0);
  grid->AddGrowableRow(0, 1);
  grid->AddGrowableRow(1, 1);
  for (const auto& [map, label] : {std::pair{TZRID_COLOR_MAP_ISLAND_ID_UI, "Topo"},
                                   std::pair{TZRID_COLOR_MAP_STRETCH_UI, "Stretch"},
                                   std::pair{TZRID_COLOR_MAP_MATERIAL_ID_UI, "Mat ID"},
                                   std::pair{TZRID_COLOR_MAP_TEXEL_DENSITY_UI, "Texel D"}}) {
    grid->Add(NewButton(window, map, label), 1, wxEXPAND);
  }
  row->Add(grid, 0, wxEXPAND | wxLEFT, m_itemBorder);
  row->AddSpacer(kGroupSpacer);

  auto* rangeModes = new wxBoxSizer(wxHORIZONTAL);
  for (const auto& [toggle, label] :
       {std::pair{TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_RANGE_MODE_MANUAL_UI, "M"},
        std::pair{TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_RANGE_MODE_AUTO_UI, "A"},
        std::pair{TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_RANGE_MODE_TARGET_CENTERED_UI, "T"}}) {
    rangeModes->Add(NewButton(window, toggle, label), 1, wxEXPAND);
  }
  row->Add(rangeModes, 0, wxALIGN_BOTTOM | wxLEFT, m_itemBorder);
  row->AddSpacer(kGroupSpacer);

  auto* bar = new wxBoxSizer(wxHORIZONTAL);
  const wxSize fieldSize(kBoundFieldWidth, -1);
  // The minimum stands left of the bar and the maximum right of it. A sizer gives hidden windows
  // no room, so when the fields are hidden the next layout leaves their width to the bar.
  bar->Add(NewCtrlDouble(window, TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_MIN_UI, fieldSize,
                         CTZRCtrlNumberBase::STYLE_NO_TEXT),
           0, wxALIGN_BOTTOM);
  bar->AddSpacer(m_itemBorder);
  bar->Add(NewColorMapWindow(window, TZRID_MAIN_COLOR_MAP_BAR_UI, "Main Color Map"), 1, wxEXPAND);
  bar->AddSpacer(m_itemBorder);
  bar->Add(NewCtrlDouble(window, TZRID_MAIN_COLOR_MAP_TEXEL_DENSITY_MAX_UI, fieldSize,
                         CTZRCtrlNumberBase::STYLE_NO_TEXT),
           0, wxALIGN_BOTTOM);
  // The only item of the row with a proportion, so the bar's group takes all the width the buttons
  // leave.
  row->Add(bar, 1, wxEXPAND);

  window->SetSizer(row);
  // The toolbar owns the window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  return window;
}

void CFeatureMainColorMap::OnDataChanged(NTZR::CRef changes) {
  CFeature::OnDataChanged(changes);
  // The references fetched in the loop point into this node, so GetColorMapRange writes straight
  // into the shared values.
  CVal& maps = *GetHostApp().GetVarsRef().GetNodeForWrite("Maps");
  // Covers every ranged map and not just the one on show, so the bounds are already there when the
  // display changes to another.
  for (const SRangedMap& map : kRangedMaps) {
    // The upper bound is passed first, then the lower; swapping the two would turn the range
    // round.
    const std::string prefix = std::string(map.entry) + ".";
    // Written in place: the range keeps its old bounds where the map has
    // none to give.
    GetColorMapRange(map.id, maps.GetDoubleRefByPath(prefix + "Max"),
                     maps.GetDoubleRefByPath(prefix + "Min"));
  }
  // Comes after the loop so that the repaint finds the new bounds. Refresh only queues the
  // painting, and before BuildUI has made a bar the list has nothing to repaint.
  for (wxWindow* bar : GetFeatureToSet(TZRID_MAIN_COLOR_MAP_BAR_UI)->m_windows) bar->Refresh();
}

void CFeatureMainColorMap::DescribeColorBar(std::string& caption, float& lower, float& upper,
                                            std::function<CColour(float)>& ramp) {
  // Cleared first because the branches for maps without a range do not touch it; a ramp left by
  // the caller would otherwise survive.
  ramp = nullptr;
  const int shown = DisplayedMap();
  // Reaching the end means that the map has no range. In that case lower and upper keep what the
  // caller passed in, unless that is not a number.
  const auto ranged = std::find_if(std::begin(kRangedMaps), std::end(kRangedMaps),
                                   [shown](const SRangedMap& map) { return map.id == shown; });
  if (ranged != std::end(kRangedMaps)) {
    ReadBounds(ranged->entry, lower, upper);
    ramp = ranged->ramp;
    caption = ranged->caption;
  } else if (shown == kIslandMap) {
    caption = "Island Triangle Count";
  } else if (shown == kMaterialMap) {
    caption = "Material ID";
  } else {
    // Takes in off and also any id that none of the branches above knows.
    caption = "No Map";
  }
  // Stands after all branches so that it catches an unreadable stored bound and a NAN passed in by
  // the caller alike. A "Min" holding text beside a "Max" of 8 gives 0 to 8.
  if (std::isnan(lower)) lower = 0.0f;
  if (std::isnan(upper)) upper = 1.0f;
}
