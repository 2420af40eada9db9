/*
 * Offers several ways to pick seam edges and starts a run with the chosen one, optionally followed
 * by cutting, flattening and packing. The constructor registers the controls, most of them bound
 * to settings under "Vars.AutoSelect", and the show and enable rules watch those same settings, so
 * choosing a tool also changes which options can be seen. BuildUI places the registered children
 * by id. When a run button is pressed, OnCommandEvent turns the settings into one set of select
 * parameters and hands it to SelectEdges or CutAndFlatten. The controls and the runs thus meet
 * only in the settings.
 */
#include "toolpanels/CFeatureAutoSelect.h"

#include <cstddef>
#include <limits>
#include <string>

#include <wx/sizer.h>

#include "feature/CBinder.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRCtrlInt.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "shell/CAppVars.h"
#include "panellogic/AutoSeamsRequests.h"
#include "panellogic/PanelBinders.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

// Sets the order of the icons in the first row and nothing else. The number stored for a tool
// comes from the ToolIs calls in RegisterMasterTools, so reordering this list does not change what
// a button selects.
constexpr int kMasterTools[] = {
    TZRID_AUTOSELECT_MASTER_TOOL_HIERARCHICAL_PELT_UI, TZRID_AUTOSELECT_MASTER_TOOL_MOSAIC_UI,
    TZRID_AUTOSELECT_MASTER_TOOL_SHARP_EDGES_UI,       TZRID_AUTOSELECT_MASTER_TOOL_BOX_UI,
    TZRID_AUTOSELECT_MASTER_TOOL_LINK_HOLES_UI,        TZRID_AUTOSELECT_MASTER_TOOL_HANDLES_UI};
constexpr int kFieldWidth = 68;
constexpr int kForceToggleWidth = 25;
constexpr int kSlider = CTZRCtrlNumberBase::STYLE_SLIDER;

// Adds the common prefix: "Box.XPYM" becomes "Vars.AutoSelect.Box.XPYM". The names below are
// therefore always written without it.
std::string Setting(const std::string& name) { return "Vars.AutoSelect." + name; }
CRef SettingBinder(const std::string& name) { return NewPathBinder(Setting(name)); }
// Compares a setting with one fixed value. It serves as a show or enable rule and also as the
// value of a toggle; several toggles with different references on one path act as a choice of one
// among them.
CRef SettingIs(const std::string& name, const CVal& reference) {
  return NewReferenceBinder(Setting(name), reference);
}
// The numbers follow RegisterMasterTools: 0 Hierarchical Pelt, 1 Mosaic, 2 Sharp Edges, 3 Box, 4
// Link Holes, 5 Handles.
CRef ToolIs(int tool) { return SettingIs("MasterTool", CVal(tool)); }

// A horizontal row of the box, added expanding.
wxBoxSizer* AddRow(CTZRStaticBoxSizer* box, int proportion, int border) {
  // The row is added to the box while still empty and returned, so the caller fills it in place.
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  box->AddSizer(row, proportion, wxEXPAND | wxALL, border);
  return row;
}

}  // namespace

CFeatureAutoSelect::CFeatureAutoSelect(wxWindow* parent, int id) {
  m_longName = "Auto Seams";
  m_help =
      "Algorithms that select edges of the visible islands that are good candidates for cutting. "
      "Hierarchical Pelt suits characters, trees and other shapes a skeleton describes; Mosaic "
      "suits large terrains and hard-surface models made of nearly planar parts; Sharp Edges "
      "suits geometry with sharp edges; Box suits simple cube-like geometry, or big and dirty "
      "assets when a robust result without overlaps is wanted (then with the Box flattening "
      "method of the advanced options). Select only selects, Flatten also cuts and flattens, "
      "Pack runs the whole unwrapping including packing. Link Holes joins the mesh's holes with "
      "paths of edges; Select Handles removes higher genus. The details remover keeps small "
      "details of scanned meshes from being cut out and can be steered by the protect/attract "
      "map. Stretch Control makes the run fully automatic at the price of some "
      "over-segmentation.";
  // The four registrations come before BuildUI, which looks for the children by their ids.
  RegisterMasterTools();
  RegisterToolOptions();
  RegisterAdvancedOptions();
  RegisterRuns();
  // Without a parent the panel only registers its children, and BuildUI can be called later to
  // make the window.
  if (parent != nullptr) BuildUI(parent, id, 3, wxDefaultSize, "Auto select Dialog");
}

void CFeatureAutoSelect::RegisterMasterTools() {
  // The six toggles share the one "MasterTool" number, each with its own reference, so a single
  // tool is on at a time. A changed number here must also be changed in the ToolIs rules of that
  // tool's options.
  AddBoundToggle(TZRID_AUTOSELECT_MASTER_TOOL_HIERARCHICAL_PELT_UI,
                 "TZRID_AUTOSELECT_MASTER_TOOL_HIERARCHICAL_PELT_UI", ToolIs(0),
                 "Auto Select Hierarchical Pelt", "",
                 "Hierarchical Pelt links the extremities of the visible islands (with Pelt on) "
                 "and selects the hierarchy's sections when Trunk, Branches or Leafs are on.",
                 9, 7);
  AddBoundToggle(TZRID_AUTOSELECT_MASTER_TOOL_MOSAIC_UI, "TZRID_AUTOSELECT_MASTER_TOOL_MOSAIC_UI",
                 ToolIs(1), "Auto Select Mosaic", "",
                 "Mosaic extracts the planar surfaces so the mesh is cut into smaller parts.", 9,
                 5);
  AddBoundToggle(
      TZRID_AUTOSELECT_MASTER_TOOL_SHARP_EDGES_UI, "TZRID_AUTOSELECT_MASTER_TOOL_SHARP_EDGES_UI",
      ToolIs(2), "Auto Select Sharp Edges", "",
      "Selects every edge whose two polygon normals make an angle above a threshold.", 10, 8);
  AddBoundToggle(TZRID_AUTOSELECT_MASTER_TOOL_BOX_UI, "TZRID_AUTOSELECT_MASTER_TOOL_BOX_UI",
                 ToolIs(3), "Auto Select Box", "",
                 "Projects each island on six orthogonal planes, which form polygon groups whose "
                 "frontiers are selected.",
                 11, 6);
  AddBoundToggle(TZRID_AUTOSELECT_MASTER_TOOL_LINK_HOLES_UI,
                 "TZRID_AUTOSELECT_MASTER_TOOL_LINK_HOLES_UI", ToolIs(4), "Auto Select Hole Links",
                 "", "Links all holes and frontiers with paths of edges.", 8, 3);
  AddBoundToggle(TZRID_AUTOSELECT_MASTER_TOOL_HANDLES_UI, "TZRID_AUTOSELECT_MASTER_TOOL_HANDLES_UI",
                 ToolIs(5), "Auto Select Handles", "",
                 "Selects all handles of the mesh with paths of edges.", 0, 5);
}

void CFeatureAutoSelect::RegisterToolOptions() {
  struct SPeltOption {
    int id;
    const char* idName;
    // Path of the option below "Vars.AutoSelect."; SettingBinder adds the prefix.
    const char* setting;
    const char* label;
    const char* help;
  };
  const SPeltOption peltOptions[] = {
      {TZRID_AUTOSELECT_HIERARCHICAL_OPEN_MESH_UI, "TZRID_AUTOSELECT_HIERARCHICAL_OPEN_MESH_UI",
       "Hierarchical.OpenMesh", "Pelt", "Selects edges as a pelter would."},
      {TZRID_AUTOSELECT_HIERARCHICAL_LEAF_UI, "TZRID_AUTOSELECT_HIERARCHICAL_LEAF_UI",
       "Hierarchical.Leafs", "Select Leafs", "Selects the leaf sections."},
      {TZRID_AUTOSELECT_HIERARCHICAL_BRANCH_UI, "TZRID_AUTOSELECT_HIERARCHICAL_BRANCH_UI",
       "Hierarchical.Branches", "Select Branches", "Selects the branch sections."},
      {TZRID_AUTOSELECT_HIERARCHICAL_TRUNK_UI, "TZRID_AUTOSELECT_HIERARCHICAL_TRUNK_UI",
       "Hierarchical.Trunk", "Select Trunks", "Selects the trunk sections."},
  };
  // Unlike the master tools, these four have a setting each and can be on together. They are
  // visible only while tool 0 is chosen.
  for (const SPeltOption& option : peltOptions) {
    AddBoundToggle(option.id, option.idName, SettingBinder(option.setting), option.label, "",
                   option.help, -1, -1)
        .m_showBinder = ToolIs(0);
  }

  AddRealValue(TZRID_AUTOSELECT_SHARP_EDGES_ANGLE_UI, "TZRID_AUTOSELECT_SHARP_EDGES_ANGLE_UI",
               SettingBinder("SharpEdges.Angle"), "Sharp Edges Angle",
               "Edges whose polygons' normals make a larger angle are selected.", 0, 180.0, 0,
               180.0, 10.0)
      .m_showBinder = ToolIs(2);

  // Shared by the force field and its five presets, so they appear and go grey together: visible
  // for Mosaic, and enabled only while the island count is not set by hand. The count field
  // further down has the opposite enable rule.
  const auto forceRule = [](CFeature& child) {
    child.m_showBinder = ToolIs(1);
    child.m_enableBinder = SettingIs("Mosaic.IslandCountManual", CVal(false));
  };
  forceRule(AddRealValue(TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_UI,
                         "TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_UI",
                         SettingBinder("Mosaic.Developability"), "Force",
                         "High values cut more and distort less, low values cut less and distort "
                         "more.",
                         0.00001, 0.99999, 0.01, 0.99, 0.05));
  struct SForce {
    const char* idName;
    const char* label;
    // Doubles as the reference of the preset's toggle, so it is both what the preset stands for
    // and what makes it look pressed.
    double force;
    const char* help;
  };
  const SForce forces[] = {
      {"TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_LOW_UI", "Low Force", 0.25,
       "Few cuts, some distortion."},
      {"TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_NORMAL_UI", "Normal Force", 0.5,
       "Average cuts and distortion."},
      {"TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_HIGH_UI", "High Force", 0.75,
       "Many cuts, low distortion."},
      {"TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_VERY_HIGH_UI", "Very High Force", 0.95,
       "Very many cuts, very low distortion."},
      {"TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_EXTREME_UI", "Extreme Force", 0.99,
       "Extreme number of cuts, very low distortion."},
  };
  // The ids are computed as LOW + i, so the table must keep the order of the id constants, and
  // these must be consecutive: i = 2 is the High preset with 0.75.
  for (std::size_t i = 0; i < std::size(forces); ++i) {
    // The presets and the force field work on the same setting. A force of 0.6 typed into the
    // field matches none of the five, so no preset is then shown as chosen.
    forceRule(AddBoundToggle(TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_LOW_UI + int(i),
                             forces[i].idName,
                             SettingIs("Mosaic.Developability", CVal(forces[i].force)),
                             forces[i].label, "", forces[i].help, -1, -1));
  }
  AddBoundToggle(TZRID_AUTOSELECT_MOSAIC_ISLAND_COUNT_MANUAL_UI,
                 "TZRID_AUTOSELECT_MOSAIC_ISLAND_COUNT_MANUAL_UI",
                 SettingBinder("Mosaic.IslandCountManual"), "Island Count Manual", "",
                 "Mosaic uses the given island count instead of finding it.", -1, -1)
      .m_showBinder = ToolIs(1);
  // Kept in a reference because the child needs two rules; the chained form used for other
  // children sets just one.
  CFeatureWidget& count = AddBoundInteger(
      TZRID_AUTOSELECT_MOSAIC_ISLAND_COUNT_UI, "TZRID_AUTOSELECT_MOSAIC_ISLAND_COUNT_UI",
      SettingBinder("Mosaic.IslandCount"), "Island Count",
      "Number of parts each island is cut into.", 1, 100000, 1, 25);
  count.m_showBinder = ToolIs(1);
  // Enabled by the manual toggle itself, so either the count or the force can be edited, not both.
  count.m_enableBinder = SettingBinder("Mosaic.IslandCountManual");

  // The name of a pair builds the identifier and the setting, and its index builds the id. The
  // array must therefore keep the order of the id constants that start at XPYP.
  for (std::size_t i = 0; i < kAutoSelectBoxFacePairs.size(); ++i) {
    const std::string face = kAutoSelectBoxFacePairs[i];
    // "XPYM" reads "X+Y-".
    std::string signs = face;
    // Only P and M are replaced; the axis letters stay. The loop works on a copy, since the plain
    // name is still needed for the identifier and the path.
    for (char& c : signs) {
      if (c == 'P') c = '+';
      if (c == 'M') c = '-';
    }
    // For "XPYM" this gives the identifier "TZRID_AUTOSELECT_BOX_FACE_XPYM_UI", the setting
    // "Box.XPYM" and the label "Box X+Y-".
    AddBoundToggle(
        TZRID_AUTOSELECT_BOX_FACE_XPYP_UI + int(i), "TZRID_AUTOSELECT_BOX_FACE_" + face + "_UI",
        SettingBinder("Box." + face), "Box " + signs, "",
        "Selects the edges crossing the " + signs + " pair of virtual box faces.", -1, -1)
        .m_showBinder = ToolIs(3);
  }
}

void CFeatureAutoSelect::RegisterAdvancedOptions() {
  // This toggle gets no show rule. If it followed its own setting like the options below, it would
  // vanish once switched off and could not bring them back.
  AddBoundToggle(TZRID_AUTOSELECT_SHOW_ADVANCED_UI, "TZRID_AUTOSELECT_SHOW_ADVANCED_UI",
                 SettingBinder("ShowAdvanced"), "Show Advanced Auto Seams", "",
                 "Shows the advanced options.", -1, -1);
  // Makes a new binder on each call, so the options share the setting but not the binder object.
  const auto advanced = [] { return SettingBinder("ShowAdvanced"); };

  CFeatureWidget& smoothForce = AddRealValue(
      TZRID_AUTOSELECT_SMOOTH_FORCE_UI, "TZRID_AUTOSELECT_SMOOTH_FORCE_UI",
      SettingBinder("Smooth.Force"), "Force",
      "Values near 1 keep the mesh's details from being selected.", 0, 1.0, 0, 1.0, 0.1);
  smoothForce.m_showBinder = advanced();
  // The force counts only in mode "On"; with "Off" and "Map" the field remains visible but is
  // disabled.
  smoothForce.m_enableBinder = SettingIs("Smooth.Mode", CVal("On"));
  AddBoundInteger(TZRID_AUTOSELECT_SMOOTH_ITERATIONS_UI, "TZRID_AUTOSELECT_SMOOTH_ITERATIONS_UI",
                  SettingBinder("Smooth.Iterations"), "Iterations",
                  "More iterations select fewer details.", 0, 100, 0, 5)
      .m_showBinder = advanced();
  struct SSmoothMode {
    int id;
    const char* idName;
    // The text stored in "Smooth.Mode". "On" is also compared in the enable rule of the force
    // above, so the spelling has to agree.
    const char* mode;
    const char* label;
    const char* help;
  };
  const SSmoothMode modes[] = {
      {TZRID_AUTOSELECT_SMOOTH_MODE_OFF_UI, "TZRID_AUTOSELECT_SMOOTH_MODE_OFF_UI", "Off",
       "Details Remover Off", "Details are selected."},
      {TZRID_AUTOSELECT_SMOOTH_MODE_ON_UI, "TZRID_AUTOSELECT_SMOOTH_MODE_ON_UI", "On",
       "Details Remover On", "Details tend to be selected less."},
      {TZRID_AUTOSELECT_SMOOTH_MODE_MAP_UI, "TZRID_AUTOSELECT_SMOOTH_MODE_MAP_UI", "Map",
       "Details Remover Map Controlled",
       "The protect/attract map marks the zones whose edges must not be selected (red zones are "
       "protected)."},
  };
  // Three toggles on one text setting, so they exclude each other just as the master tools do on
  // their number.
  for (const SSmoothMode& mode : modes) {
    AddBoundToggle(mode.id, mode.idName, SettingIs("Smooth.Mode", CVal(mode.mode)), mode.label, "",
                   mode.help, -1, -1)
        .m_showBinder = advanced();
  }

  AddBoundToggle(TZRID_AUTOSELECT_BIJECTIVER_UI, "TZRID_AUTOSELECT_BIJECTIVER_UI",
                 SettingBinder("Bijectiver"), "Stretch Control", "",
                 "Checks stretching and adds cuts so that the unfolded result has no flips and no "
                 "overlaps, as a post process.",
                 -1, -1)
      .m_showBinder = advanced();
  CFeatureWidget& stretchForce = AddRealValue(
      TZRID_AUTOSELECT_BIJECTIVER_MIN_Q_UI, "TZRID_AUTOSELECT_BIJECTIVER_MIN_Q_UI",
      SettingBinder("BijectiverMinQ"), "Stretch Control Force",
      "High values distort less but select more edges (more islands).", 0, 0.99, 0, 0.99, 0.1);
  stretchForce.m_showBinder = advanced();
  // Follows the Stretch Control toggle: the value can be seen while the advanced options are open
  // but edited only when the control is on.
  stretchForce.m_enableBinder = SettingBinder("Bijectiver");

  AddBoundToggle(TZRID_AUTOSELECT_REWELD_ENABLE_UI, "TZRID_AUTOSELECT_REWELD_ENABLE_UI",
                 SettingBinder("ReWeld"), "ReWeld", "",
                 "Welds back edges that can be welded without overlaps.", -1, -1)
      .m_showBinder = advanced();
  // The largest double as the upper limit leaves the typed distance practically unbounded; the
  // lower limit of 0.001 keeps it above 0.
  CFeatureWidget& threshold = AddRealValue(
      TZRID_AUTOSELECT_REWELD_THRESHOLD_UI, "TZRID_AUTOSELECT_REWELD_THRESHOLD_UI",
      SettingBinder("ReWeldThreshold"), "ReWeld Threshold",
      "Maximal distance between two edges that lets them be welded, relative to the average edge "
      "length.",
      0.001, std::numeric_limits<double>::max(), 0, 0.5, 0.1);
  threshold.m_showBinder = advanced();
  threshold.m_enableBinder = SettingBinder("ReWeld");
  // Counts from 1 to the largest int. Like the threshold, it is disabled while "ReWeld" is off.
  CFeatureWidget& polyMax =
      AddBoundInteger(TZRID_AUTOSELECT_REWELD_POLY_MAX_UI, "TZRID_AUTOSELECT_REWELD_POLY_MAX_UI",
                      SettingBinder("ReWeldPolyMax"), "ReWeld Poly Max",
                      "Islands are welded only when their polygon count is below this value.", 1,
                      std::numeric_limits<int>::max(), 1, 100);
  polyMax.m_showBinder = advanced();
  polyMax.m_enableBinder = SettingBinder("ReWeld");

  // An extra step after whichever master tool ran, with its own setting. It is not master tool 5,
  // which selects handles as its main work.
  AddBoundToggle(TZRID_AUTOSELECT_CUT_HANDLES_UI, "TZRID_AUTOSELECT_CUT_HANDLES_UI",
                 SettingBinder("CutHandles"), "Select Handles", "",
                 "Selects the handles in the post-process step.", -1, -1)
      .m_showBinder = advanced();
  // The same split as for handles: this flag adds links after another tool, while master tool 4
  // does nothing but link.
  AddBoundToggle(TZRID_AUTOSELECT_LINK_HOLES_UI, "TZRID_AUTOSELECT_LINK_HOLES_UI",
                 SettingBinder("LinkHoles"), "Select Hole's Links", "",
                 "Selects links between holes in the post-process step.", -1, -1)
      .m_showBinder = advanced();

  struct SFlattening {
    int id;
    const char* idName;
    // The text stored in "FlatteningMode", which is also the reference the toggle compares with.
    const char* mode;
    const char* label;
    const char* help;
  };
  const SFlattening flattenings[] = {
      {TZRID_AUTOSELECT_FLATTENNING_MODE_AUTO_UI, "TZRID_AUTOSELECT_FLATTENNING_MODE_AUTO_UI",
       "Auto", "Auto",
       "Picks the flattening method automatically, for the stretch check and for Flatten."},
      {TZRID_AUTOSELECT_FLATTENNING_MODE_UNFOLD_UI, "TZRID_AUTOSELECT_FLATTENNING_MODE_UNFOLD_UI",
       "Unfold", "Unfold", "Uses the unfold for the stretch check and for Flatten."},
      {TZRID_AUTOSELECT_FLATTENNING_MODE_AVG_NORMAL_UI,
       "TZRID_AUTOSELECT_FLATTENNING_MODE_AVG_NORMAL_UI", "AvgNormal", "Avg Normal",
       "Uses the average-normal projection for the stretch check and for Flatten."},
      {TZRID_AUTOSELECT_FLATTENNING_MODE_BOX_UI, "TZRID_AUTOSELECT_FLATTENNING_MODE_BOX_UI", "Box",
       "Box", "Uses the box projection for the stretch check and for Flatten."},
  };
  // These four take their visibility from the function IsFlatteningModeShown instead of reading
  // "ShowAdvanced" as the other advanced options do. A change to when they appear belongs in that
  // function.
  for (const SFlattening& flattening : flattenings) {
    AddBoundToggle(flattening.id, flattening.idName,
                   SettingIs("FlatteningMode", CVal(flattening.mode)), flattening.label, "",
                   flattening.help, -1, -1)
        .m_showBinder = CRef(new CCustomBinder(CVal::TYPE_BOOL, &IsFlatteningModeShown, nullptr));
  }
}

// Plain buttons without a bound setting: pressing one changes no option, and the work starts in
// OnCommandEvent.
void CFeatureAutoSelect::RegisterRuns() {
  AddButton(TZRID_AUTOSELECT_SELECT_UI, "TZRID_AUTOSELECT_SELECT_UI", "Auto Select Edges", "",
            "Selects edges with the master tool and its options.", 3, 2);
  AddButton(TZRID_AUTOSELECT_FLATTEN_UI, "TZRID_AUTOSELECT_FLATTEN_UI",
            "Cut and Flatten After Selecting Edges", "",
            "Cuts, then flattens the processed geometry after the edges are selected.", 0, 6);
  AddButton(TZRID_AUTOSELECT_PACK_UI, "TZRID_AUTOSELECT_PACK_UI", "Pack After Select Edges", "",
            "Also packs the processed islands after the cut and flattening.", 1, 2);
}

wxWindow* CFeatureAutoSelect::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                      const wxString& name) {
  // The base class creates the window that the boxes below need as their parent.
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* column = new wxBoxSizer(wxVERTICAL);
  const int border = m_itemBorder;
  // Creates a titled box and appends it to the column at once, so the boxes stand on screen in the
  // order of these calls.
  const auto addBox = [&](const wxString& title) {
    auto* box = new CTZRStaticBoxSizer(wxVERTICAL, window, title, m_boxBorder, 0);
    column->Add(box, 0, wxEXPAND | wxALL, border);
    return box;
  };

  CTZRStaticBoxSizer* tools = addBox("Master Seam Tool Selector");
  wxBoxSizer* toolRow = AddRow(tools, 0, 0);
  for (const int tool : kMasterTools) toolRow->Add(NewBitmapButton(tools, tool), 1, wxEXPAND);

  // Holds the options of all tools one under another. The show rules set at registration hide
  // those of the tools not chosen, so no layout code depends on the tool.
  CTZRStaticBoxSizer* options = addBox("Master Seam Tool Options");
  wxBoxSizer* pelt = AddRow(options, 0, 0);
  pelt->Add(NewButton(options, TZRID_AUTOSELECT_HIERARCHICAL_OPEN_MESH_UI, "PELT"), 0, wxALL,
            border);
  // Takes the free width, which keeps PELT at the left and pushes the three section toggles to the
  // right.
  pelt->AddStretchSpacer(1);
  pelt->Add(NewButton(options, TZRID_AUTOSELECT_HIERARCHICAL_LEAF_UI, "Leaf"), 0);
  pelt->Add(NewButton(options, TZRID_AUTOSELECT_HIERARCHICAL_BRANCH_UI, "Branch"), 0);
  pelt->Add(NewButton(options, TZRID_AUTOSELECT_HIERARCHICAL_TRUNK_UI, "Trunk"), 0);
  // Stacks the force row on the island count row, as both belong to Mosaic.
  auto* mosaic = new wxBoxSizer(wxVERTICAL);
  options->AddSizer(mosaic, 0, wxEXPAND, 0);
  auto* forceRow = new wxBoxSizer(wxHORIZONTAL);
  // Steps through the ids from LOW to EXTREME and labels them by distance from the first: LOW
  // becomes "1" and EXTREME "5". The constants must stay consecutive, as the registration loop
  // also expects.
  for (int toggle = TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_LOW_UI;
       toggle <= TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_EXTREME_UI; ++toggle) {
    forceRow->Add(
        NewButton(options, toggle,
                  std::to_string(toggle - TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_LOW_UI + 1),
                  wxSize(kForceToggleWidth, -1)),
        0);
  }
  forceRow->Add(
      NewCtrlDouble(options, TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_UI, wxSize(kFieldWidth, -1), 0),
      1);
  mosaic->Add(forceRow, 1, wxEXPAND | wxALL, border);
  auto* countRow = new wxBoxSizer(wxHORIZONTAL);
  countRow->Add(NewButton(options, TZRID_AUTOSELECT_MOSAIC_ISLAND_COUNT_MANUAL_UI, "Island Count"),
                1);
  countRow->Add(
      NewCtrlInt(options, TZRID_AUTOSELECT_MOSAIC_ISLAND_COUNT_UI, wxSize(kFieldWidth, -1), 0), 0);
  mosaic->Add(countRow, 1, wxEXPAND | wxALL, border);
  AddRow(options, 0, 0)
      ->Add(NewCtrlDouble(options, TZRID_AUTOSELECT_SHARP_EDGES_ANGLE_UI, wxDefaultSize, kSlider),
            1, wxALL, border);
  // Splits the face pairs into two rows of six: first = 0 covers indexes 0 to 5, first = 6 covers
  // 6 to 11. The array must therefore hold at least twelve names, although the registration loop
  // follows its actual size.
  for (std::size_t first : {std::size_t{0}, std::size_t{6}}) {
    wxBoxSizer* boxRow = AddRow(options, 0, 0);
    for (std::size_t i = first; i < first + 6; ++i) {
      std::string label = kAutoSelectBoxFacePairs[i];
      // The same replacement as at registration, but without the "Box " prefix, since the button
      // is narrow: "XPYM" shows as "X+Y-".
      for (char& c : label) c = c == 'P' ? '+' : c == 'M' ? '-' : c;
      // Uses the index formula of RegisterToolOptions; both must change together, or a button
      // would carry the label of another pair.
      boxRow->Add(NewButton(options, TZRID_AUTOSELECT_BOX_FACE_XPYP_UI + int(i), label), 1,
                  wxEXPAND);
    }
  }

  CTZRStaticBoxSizer* advanced = addBox(" ");
  AddRow(advanced, 0, 0)
      ->Add(NewButton(advanced, TZRID_AUTOSELECT_SHOW_ADVANCED_UI, "Show Advanced Options"), 1,
            wxALL, border);
  wxBoxSizer* smooth = AddRow(advanced, 0, 0);
  smooth->Add(NewButton(advanced, TZRID_AUTOSELECT_SMOOTH_MODE_OFF_UI, "Off"), 0);
  smooth->Add(NewButton(advanced, TZRID_AUTOSELECT_SMOOTH_MODE_ON_UI, "Smooth"), 0);
  smooth->Add(NewButton(advanced, TZRID_AUTOSELECT_SMOOTH_MODE_MAP_UI, "Map"), 0);
  // The slider has proportion 2 and the mode toggles 0, so it takes whatever width they leave.
  smooth->Add(NewCtrlDouble(advanced, TZRID_AUTOSELECT_SMOOTH_FORCE_UI, wxDefaultSize, kSlider), 2);
  wxBoxSizer* cutters = AddRow(advanced, 0, 0);
  cutters->Add(NewButton(advanced, TZRID_AUTOSELECT_CUT_HANDLES_UI, "Cut Handles"), 1, wxALL,
               border);
  cutters->Add(NewButton(advanced, TZRID_AUTOSELECT_LINK_HOLES_UI, "Link Holes"), 1, wxALL, border);
  wxBoxSizer* stretch = AddRow(advanced, 0, 0);
  stretch->Add(NewButton(advanced, TZRID_AUTOSELECT_BIJECTIVER_UI, "Stretch Control"), 1);
  stretch->Add(
      NewCtrlDouble(advanced, TZRID_AUTOSELECT_BIJECTIVER_MIN_Q_UI, wxDefaultSize, kSlider), 2);
  wxBoxSizer* reWeld = AddRow(advanced, 0, 0);
  // The three controls share the row in the ratio 4 to 3 to 5, the widest part going to the slider
  // of the polygon limit.
  reWeld->Add(NewButton(advanced, TZRID_AUTOSELECT_REWELD_ENABLE_UI, "ReWeld"), 4);
  reWeld->Add(NewCtrlDouble(advanced, TZRID_AUTOSELECT_REWELD_THRESHOLD_UI, wxDefaultSize, 0), 3);
  reWeld->Add(NewCtrlInt(advanced, TZRID_AUTOSELECT_REWELD_POLY_MAX_UI, wxDefaultSize, kSlider), 5);
  wxBoxSizer* flattening = AddRow(advanced, 0, 0);
  // Needs the four flattening ids to be consecutive from AUTO to BOX. No label is passed here,
  // unlike for the other toggles of this box.
  for (int toggle = TZRID_AUTOSELECT_FLATTENNING_MODE_AUTO_UI;
       toggle <= TZRID_AUTOSELECT_FLATTENNING_MODE_BOX_UI; ++toggle) {
    flattening->Add(NewButton(advanced, toggle), 1);
  }

  CTZRStaticBoxSizer* runs = addBox("Select or Full AUTO");
  wxBoxSizer* runRow = AddRow(runs, 0, 0);
  for (const int run :
       {TZRID_AUTOSELECT_SELECT_UI, TZRID_AUTOSELECT_FLATTEN_UI, TZRID_AUTOSELECT_PACK_UI}) {
    runRow->Add(NewBitmapButton(runs, run), 1, wxALL, border);
  }

  // Set once the column is complete. The refresh that follows needs the controls to exist, since
  // it hides those whose show rule is false.
  window->SetSizer(column);
  // Only the chosen tool's options show: hidden from the start, they do not
  // make the frame that lays this panel out taller than it will ever be.
  UpdateUIRecursive();
  // The frame owns the panel's window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  return window;
}

// Handles the three runs itself and passes other ids to the base class. The settings are read anew
// for each event, so a run uses the values as they stand when the button is pressed.
void CFeatureAutoSelect::OnCommandEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  // Worked out before the guarded action, because the decision to pass the event up must not
  // depend on whether the action succeeded.
  const bool isRun = id == TZRID_AUTOSELECT_SELECT_UI || id == TZRID_AUTOSELECT_FLATTEN_UI ||
                     id == TZRID_AUTOSELECT_PACK_UI;
  // The id is captured by value. For an id that is no run, the action only builds the parameters
  // and then ends without touching the mesh.
  GetHostApp().RunGuardedAction([id] {
    // Built for every event, so a bad setting is reported whatever the id.
    const NTZR::CTaskSelectParams select = MakeAutoSeamsSelectParams(ReadPanelSettings());
    // The run ids exclude one another, so at most one of the two calls is made. Flatten calls
    // CutAndFlatten with false as the last argument and Pack with true, which adds the packing;
    // both start from the same select parameters as a plain selection.
    if (id == TZRID_AUTOSELECT_SELECT_UI) SelectEdges(select);
    if (id == TZRID_AUTOSELECT_FLATTEN_UI || id == TZRID_AUTOSELECT_PACK_UI)
      CutAndFlatten(select, id == TZRID_AUTOSELECT_PACK_UI);
  });
  // The runs are this panel's own commands: passed up, a run that failed
  // would be looked up again as an application command and reported twice.
  if (!isRun) CFeature::OnCommandEvent(event);
}
