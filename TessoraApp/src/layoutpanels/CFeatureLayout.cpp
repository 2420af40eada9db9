/*
 * Builds the controls that pack, fit and rescale islands and turns them into engine commands. A
 * button press reaches OnCommandEvent, which runs PickDensity, SetDensity or RunLayoutTool as a
 * guarded action; RunLayoutTool reads the selection once, fills one pack request and issues it. A
 * margin or spacing edit is read from this feature's own entries by OnSpinDoubleEvent and sent on
 * to the selected groups. OnDataChanged works in the opposite direction, loading those entries and
 * the selection flags from the document.
 */
#include "layoutpanels/CFeatureLayout.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <wx/sizer.h>
#include <wx/spinctrl.h>

#include "engine/deformpaintparams.h"
#include "engine/editingparams.h"
#include "feature/CBinder.h"
#include "feature/CEditMode.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRCtrlInt.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "layoutpanels/PackParams.h"
#include "layoutpanels/PackSelection.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "panellogic/PackRequests.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CTaskDataTreeChange.h"
#include "panellogic/PanelBinders.h"
#include "value/ctransform2.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;

constexpr int kFieldWidth = 60;

constexpr const char* kRootGroup = "RootGroup";
constexpr const char* kWarningCheckBox = "Don't show this dialog again";

NTZR::CMultiMeshUV& Mesh() { return GetHostApp().GetLib().GetMesh(); }

// One test covers every bad area quotient: 0/0 gives NaN, x/0 gives infinity and 0/x gives 0, and
// all three fail here.
bool IsFinitePositive(double x) { return std::isfinite(x) && x > 0.0; }

// The selection scope of the layout tools, evaluated once per command.
struct SScope {
  // Read when the scope object is constructed, so a tool must build it before it issues any
  // command that could change the selection.
  SLayoutSelection selection = ReadLayoutSelection();
  // A selected group counts as an island selection too. Selected tiles alone do not: the fit tools
  // pass them on with a flag of their own.
  bool HoldsIslands() const { return selection.islands || selection.groups; }
};

// A pack request with the defaults and no rotation.
NTZR::CTaskPackParams MakeScalingParams(int layoutScalingMode, int scalingMode) {
  // Each caller uses one of the two modes and leaves the other at 0: fit and squarify set the
  // layout scaling mode, the rescale tools set the island scaling mode. Callers add their
  // selection flags to the returned request.
  NTZR::CTaskPackParams params(CVal::FLAG_ADD_DEFAULT);
  params.Add("LayoutScalingMode", NewVal(layoutScalingMode));
  params.Add("Rotate.Mode", NewVal(0));
  params.Add("Scaling.Mode", NewVal(scalingMode));
  return params;
}

// Asks before a tool that rescales anisotropically or away from 3D sizes;
// the preference guarding the question goes false when its box is ticked,
// whichever the answer. False when the user cancelled.
bool ConfirmRescale(const char* preference, const wxString& text) {
  CVal& prefs = GetHostApp().GetPrefs();
  // A preference already set to false counts as consent, so the tool goes ahead without a
  // question.
  if (!prefs.GetBoolByPath(preference)) return true;
  bool dontAskAgain = false;
  const int answer =
      GetHostApp().AskOkCancelWithCheckBox(text, "Information", kWarningCheckBox, dontAskAgain);
  // Stored before the answer is looked at: a ticked box with a cancel stops the tool this time,
  // and the next press runs it unasked.
  if (dontAskAgain) prefs.Add(preference, NewVal(false));
  return answer == wxOK;
}

// Reduces the pack tables of several groups to the one number a field can show. The root group's
// own value is handed over as the fallback, or 0.0 when the root has none; for the margin it is
// read from "TopoStable.Pack.MarginSize".
double CommonPackValue(const char* key, const std::vector<CRef>& tables, const CVal& root) {
  const std::string rootPath = std::string("TopoStable.Pack.") + key;
  const CRef fallback = root.Exists(rootPath) ? root.Get(rootPath) : CRef(NewVal(0.0));
  // Differing values show as the float marker, which the fields print "(?)".
  return CFeatureLayout::GetCommonValue(key, tables, NewVal(FLT_MAX), fallback)->GetDouble();
}

}  // namespace

CFeatureLayout::CFeatureLayout() {
  m_longName = "Layout";
  m_help =
      "The tools work on the selected islands, or on all islands when none is selected. The "
      "settings apply to all tiles, or to the selected tiles (and groups) when tiles are "
      "selected, so that different tiles can carry different values.";

  // These six entries are starting values only; OnDataChanged overwrites every one of them. The
  // binders below refer to them by name, so renaming one means changing it in the binder, in
  // OnDataChanged and, for the two sizes, in OnSpinDoubleEvent.
  Add("NonEmptySelection", NewVal(false));
  Add("NonEmptyIslandSelection", NewVal(false));
  Add("NonEmptyGroupSelection", NewVal(false));
  Add("NonEmptyTileSelection", NewVal(false));
  Add("SpacingSize", NewVal(0.0));
  Add("MarginSize", NewVal(0.0));

  AddButton(TZRID_PACK_UI, "TZRID_PACK_UI", "Pack", "P",
            "Pack the selected islands, or all islands when none is selected.", 1, 2);
  AddButton(
      TZRID_PACK_TRANSLATE_ONLY_UI, "TZRID_PACK_TRANSLATE_ONLY_UI", "Pack Translate", "Shift-P",
      "Pack the selected islands, or all islands, keeping their orientation and scale.", 5, 5);
  AddButton(TZRID_FIT_UI, "TZRID_FIT_UI", "Fit", "Alt-B",
            "Rescale the islands to fit the UV tile without deforming them.", 5, 3);
  AddButton(TZRID_SQUARIFY_UI, "TZRID_SQUARIFY_UI", "Squarify", "Shift-B",
            "Rescale the islands to fit both dimensions of the UV tile, deforming them slightly.",
            5, 4);
  AddButton(TZRID_ISLAND_RESCALE_1_1_UI, "TZRID_ISLAND_RESCALE_1_1_UI", "Islands Rescale 1:1", "",
            "Rescale the islands to their 3D dimensions: each has the same area in 3D and in UV "
            "space. Hidden islands are ignored.",
            8, 2);
  AddButton(TZRID_ISLAND_RESCALE_USING_AVG_RATIO_OF_SELECTION_UI,
            "TZRID_ISLAND_RESCALE_USING_AVG_RATIO_OF_SELECTION_UI",
            "Islands Rescale Match Selection's Avg Ratio", "",
            "Give the islands the average UV/3D area ratio of the selected islands. Hidden "
            "islands are ignored.",
            9, 2);
  AddButton(TZRID_ISLAND_RESCALE_USING_AVG_RATIO_OF_TILE,
            "TZRID_ISLAND_RESCALE_USING_AVG_RATIO_OF_TILE",
            "Islands Rescale Match Tile's Avg Ratio", "",
            "Give the islands the average UV/3D area ratio of the unselected islands of each "
            "tile. Hidden islands are ignored.",
            10, 9);
  AddButton(TZRID_ISLAND_DENSITY_PICK_UI, "TZRID_ISLAND_DENSITY_PICK_UI", "Pick Density", "Alt-Q",
            "Pick the texel density of the selected islands, or the average density of all "
            "islands when nothing is selected.",
            -1, -1);
  AddButton(TZRID_ISLAND_DENSITY_SET_UI, "TZRID_ISLAND_DENSITY_SET_UI", "Set Density", "Shift-Q",
            "Scale the selected islands to the specified texel density.", -1, -1);
  // PickDensity writes this variable and SetDensity reads it, so the field, the pick and the set
  // all work on one value. The field accepts 0, which SetDensity then refuses.
  AddRealValue(TZRID_ISLAND_DENSITY_UI, "TZRID_ISLAND_DENSITY_UI",
               NewPathBinder("Vars.TexelDensity"), "Layout Texel Density",
               "The texel density: in pixels per unit when the units are pixels, in units "
               "otherwise.",
               0.0, DBL_MAX, 0.0, DBL_MAX, 0.001);
  // Spacing and margin are bound to this feature's entries and not to a preference, because the
  // values belong to the pack tables of the groups: which number is shown depends on the
  // selection.
  AddRealValue(TZRID_SPACING_SIZE_UI, "TZRID_SPACING_SIZE_UI",
               CRef(new CBinder(this, "SpacingSize", CVal(), false)), "Island Spacing",
               "The space left around each island.", 0.0, DBL_MAX, 0.0, DBL_MAX, 0.001);
  AddRealValue(TZRID_MARGIN_SIZE_UI, "TZRID_MARGIN_SIZE_UI",
               CRef(new CBinder(this, "MarginSize", CVal(), false)), "Tile Border",
               "The space kept free on the four sides of the UV tile.", 0.0, DBL_MAX, 0.0, DBL_MAX,
               0.001)
      .m_enableBinder = CRef(new CBinder(this, "NonEmptyIslandSelection", CVal(false), false));
  AddBoundInteger(TZRID_PACK_MAP_REZ_UI, "TZRID_PACK_MAP_REZ_UI",
                  NewPathBinder("Prefs.PackOptions.MapResolution"), "Map Resolution",
                  "The horizontal resolution of the texture map; it affects margin and spacing "
                  "when the units are pixels.",
                  1, 16384, 1, 16384)
      .m_enableBinder = CRef(new CBinder("Prefs.UI.DisplayRealDim", CVal(false)));
  // Both unit toggles are bound to the same preference, this one to true and the pixel one to
  // false, so a single stored value decides which of them is on.
  AddBoundToggle(TZRID_LAYOUT_UNIT_REAL_UI, "TZRID_LAYOUT_UNIT_REAL_UI",
                 CRef(new CBinder("Prefs.UI.DisplayRealDim", CVal(true))), "Real units Mode", "",
                 "Show margin, spacing and texel density in real UV units.", -1, -1);
  AddBoundToggle(TZRID_LAYOUT_UNIT_PIXEL_UI, "TZRID_LAYOUT_UNIT_PIXEL_UI",
                 CRef(new CBinder("Prefs.UI.DisplayRealDim", CVal(false))), "Pixels units Mode", "",
                 "Show margin, spacing and texel density in pixels.", -1, -1);
}

// ---- Windows -------------------------------------------------------------------------

wxSizer* CFeatureLayout::MakeCommandSizer(wxWindow* window) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // Each tuple makes one titled box with two stacked buttons. A tool added here also needs an id
  // that OnCommandEvent recognises as a command, or its press goes to the base class.
  for (const auto& [title, first, second] :
       {std::tuple{"Pack", TZRID_PACK_UI, TZRID_PACK_TRANSLATE_ONLY_UI},
        std::tuple{"Fit", TZRID_FIT_UI, TZRID_SQUARIFY_UI},
        std::tuple{"Scale", TZRID_ISLAND_RESCALE_1_1_UI,
                   TZRID_ISLAND_RESCALE_USING_AVG_RATIO_OF_SELECTION_UI}}) {
    auto* box = new CTZRStaticBoxSizer(wxVERTICAL, window, title, m_boxBorder, 0);
    box->AddWindow(NewBitmapButton(box, first), 0, wxEXPAND, 0);
    box->AddWindow(NewBitmapButton(box, second), 0, wxEXPAND, 0);
    row->Add(box, 0, wxEXPAND | wxALL, m_itemBorder);
  }
  return row;
}

wxSizer* CFeatureLayout::MakeSettingsSizer(wxWindow* window) {
  // The height of -1 leaves the field's height to the toolkit's default.
  const wxSize fieldSize(kFieldWidth, -1);
  auto* row = new wxBoxSizer(wxHORIZONTAL);

  auto* sizes = new wxBoxSizer(wxVERTICAL);
  for (const auto& [title, field] :
       {std::pair{"Margin", TZRID_MARGIN_SIZE_UI}, std::pair{"Spacing", TZRID_SPACING_SIZE_UI}}) {
    auto* box = new CTZRStaticBoxSizer(wxHORIZONTAL, window, title, m_boxBorder, 0);
    CTZRCtrlDouble* control = NewCtrlDouble(box, field, fieldSize, 0);
    // The function itself is passed, not a factor computed now, so the field is not tied to the
    // units in force when the window was built.
    control->SetDisplayScale(GetPackDisplayFactor);
    box->AddWindow(control, 1, wxEXPAND, 0);
    sizes->Add(box, 0, wxEXPAND);
  }
  row->Add(sizes, 0, wxEXPAND | wxALL, m_itemBorder);

  auto* units = new wxBoxSizer(wxVERTICAL);
  auto* unitBox = new CTZRStaticBoxSizer(wxHORIZONTAL, window, "Units", m_boxBorder, 0);
  unitBox->AddWindow(NewButton(unitBox, TZRID_LAYOUT_UNIT_PIXEL_UI, "Px"), 1, wxEXPAND, 0);
  unitBox->AddWindow(NewButton(unitBox, TZRID_LAYOUT_UNIT_REAL_UI, "Re"), 1, wxEXPAND, 0);
  units->Add(unitBox, 0, wxEXPAND);
  auto* resolutionBox = new CTZRStaticBoxSizer(wxVERTICAL, window, "Map Rez", m_boxBorder, 0);
  resolutionBox->AddWindow(NewCtrlInt(resolutionBox, TZRID_PACK_MAP_REZ_UI, fieldSize, 0), 0,
                           wxEXPAND, 0);
  units->Add(resolutionBox, 0, wxEXPAND);
  row->Add(units, 0, wxEXPAND | wxALL, m_itemBorder);

  auto* density = new CTZRStaticBoxSizer(wxVERTICAL, window, "Texel Dens.", m_boxBorder, 0);
  density->SetToolTip(
      "The following buttons are referring to the relative texel density, which implies that the "
      "value is not linked to the map resolution. \n\n\t\t\t\t\t  To get the absolute texel "
      "density, simply multiply this value by the map resolution.");
  // The column follows the order of work: pick fills the density variable, the field shows it and
  // lets it be edited, set applies it to the islands.
  density->AddWindow(NewButton(density, TZRID_ISLAND_DENSITY_PICK_UI, "Pick"), 0, wxEXPAND, 0);
  CTZRCtrlDouble* densityField = NewCtrlDouble(density, TZRID_ISLAND_DENSITY_UI, fieldSize, 0);
  densityField->SetDisplayScale(GetPackDisplayFactor);
  density->AddWindow(densityField, 0, wxEXPAND, 0);
  density->AddWindow(NewButton(density, TZRID_ISLAND_DENSITY_SET_UI, "Set"), 0, wxEXPAND, 0);
  row->Add(density, 0, wxEXPAND | wxALL, m_itemBorder);
  return row;
}

// ---- Commands ------------------------------------------------------------------------

void CFeatureLayout::OnCommandEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  // The range test relies on the numeric order of the ids, from the pack button to the rescale by
  // the tile's ratio. An id inserted between those two becomes a layout command and, without a
  // case of its own, ends in the default branch of RunLayoutTool.
  const bool isCommand =
      (id >= TZRID_PACK_UI && id <= TZRID_ISLAND_RESCALE_USING_AVG_RATIO_OF_TILE) ||
      id == TZRID_ISLAND_DENSITY_PICK_UI || id == TZRID_ISLAND_DENSITY_SET_UI;
  if (!isCommand) {
    CFeature::OnCommandEvent(event);
    return;
  }
  // A press while the application is busy is dropped, not kept for later.
  if (GetHostApp().IsBusy()) return;
  // The lambda copies the id and does not refer to the event, so it does not depend on the event's
  // lifetime.
  GetHostApp().RunGuardedAction([this, id] {
    if (id == TZRID_ISLAND_DENSITY_PICK_UI) {
      PickDensity();
    } else if (id == TZRID_ISLAND_DENSITY_SET_UI) {
      SetDensity();
    } else {
      RunLayoutTool(id);
    }
  });
}

void CFeatureLayout::RunLayoutTool(int id) {
  const SScope scope;
  // Every branch below either fills this or returns, which is what allows the plain dereference at
  // the end. A new branch must do the same.
  std::optional<NTZR::CTaskPackParams> pack;
  switch (id) {
    case TZRID_PACK_UI:
    case TZRID_PACK_TRANSLATE_ONLY_UI:
      AddDistributionToCombination(scope.selection);
      // Both pack buttons share the user's pack settings; they differ only in the translate-only
      // flag.
      pack = MakePackParams(ReadPackSettings(), id == TZRID_PACK_TRANSLATE_ONLY_UI);
      break;
    case TZRID_FIT_UI:
    case TZRID_SQUARIFY_UI: {
      const bool fit = id == TZRID_FIT_UI;
      const bool confirmed =
          fit ? ConfirmRescale("UI.WarningBox.BestFit",
                               "This tool will rescale the UV's coordinates. So the model's UV "
                               "space dimensions will no more correspond to their counterpart in "
                               "3D space.")
              : ConfirmRescale("UI.WarningBox.Squarify",
                               "This tool will rescale the UV's coordinates in an anamorphic way. "
                               "So the model's UV space dimensions will no more correspond to "
                               "their counterparts in 3D space. Also, as the tool is anamorphic, "
                               "angles will be changed (e.g: a circle in 3D space will become an "
                               "ellipse in UV space).");
      // The question comes before the distribution step, so a cancelled tool returns without
      // having added anything.
      if (!confirmed) return;
      AddDistributionToCombination(scope.selection);
      pack = MakeScalingParams(fit ? 2 : 3, 0);
      // Tile and island flags are set independently: with both kinds selected, the request carries
      // all three. The rescale tools below leave the layout scaling mode at 0 and set only the
      // first island flag.
      if (scope.selection.tiles) pack->Enable("ProcessTileSelection");
      if (scope.HoldsIslands()) {
        pack->Enable("ProcessIslandSelection");
        pack->Enable("PostLayoutScalingProcessIslandSelection");
      }
      break;
    }
    case TZRID_ISLAND_RESCALE_USING_AVG_RATIO_OF_SELECTION_UI: {
      // The totals are divided, not the islands' single ratios averaged, so large islands weigh
      // more. The root turns an area ratio into a length scale: 0.25 in UV against 4 in 3D gives
      // sqrt(0.0625) = 0.25.
      const SIslandAreas sums = SumIslandAreas(CollectDensityIslands());
      const double ratio = std::sqrt(sums.uv / sums.space);
      // Islands without area give no ratio to match; a pack with it would
      // shrink every island to a point or blow it up.
      if (!IsFinitePositive(ratio)) {
        GetHostApp().ShowMessage(
            "The islands have no area in UV or in 3D: there is no ratio to match.", "Information",
            wxOK | wxICON_INFORMATION | wxCENTRE);
        return;
      }
      AddDistributionToCombination(scope.selection);
      pack = MakeScalingParams(0, 6);
      // Of the scaling modes used in this function, 6 is the one that comes with an explicit
      // scale; the ratio goes in here.
      pack->Add("Scaling.SpecifiedScale", NewVal(ratio));
      if (scope.HoldsIslands()) pack->Enable("ProcessIslandSelection");
      break;
    }
    // Takes the 1:1 rescale with scaling mode 1 and the match to the tile's ratio with mode 4. Any
    // further id that OnCommandEvent lets through would also run as mode 4.
    default:
      AddDistributionToCombination(scope.selection);
      pack = MakeScalingParams(0, id == TZRID_ISLAND_RESCALE_1_1_UI ? 1 : 4);
      if (scope.HoldsIslands()) pack->Enable("ProcessIslandSelection");
      break;
  }
  GetHostApp().ExecuteCommand(TZRID_CMD_PACK, *pack, true, 0, false);
}

// The picked value is stored through a set command, not by a direct write to the variable.
void CFeatureLayout::PickDensity() {
  GetHostApp().ExecuteCommand(
      TZRID_CMD_SET,
      CTaskDataTreeChangeParam("Vars.TexelDensity", NewVal(PickTexelDensity()), false, false), true,
      0, false);
}

// Brings each island to the wanted density with a deform command of its own, since each needs a
// different factor. Islands that cannot be scaled are counted and reported once at the end; they
// do not stop the others.
void CFeatureLayout::SetDensity() {
  const double density = GetHostApp().GetDoubleByPath("Vars.TexelDensity");
  // A density of 0 (picked with no island) or a scripted infinity would
  // scale every island to a point or beyond any size.
  if (!IsFinitePositive(density)) {
    GetHostApp().ShowMessage("The texel density must be a finite number above 0.", "Information",
                             wxOK | wxICON_INFORMATION | wxCENTRE);
    return;
  }
  int skipped = 0;
  for (const std::uint32_t id : CollectDensityIslands()) {
    const NTZR::CSubMesh& island = Mesh().GetIsland(id);
    // Density is a length ratio, hence the root. With 0.04 in UV and 4 in 3D the current density
    // is 0.1; a wanted 0.5 gives a factor of 5, which makes the UV area 0.04 x 25 = 1, and sqrt(1
    // / 4) is 0.5.
    const double current =
        std::sqrt(island.GetDoubleByPath("AreaUV") / island.GetDoubleByPath("Area3D"));
    const double factor = density / current;
    // Both tests are needed: even when the current density is valid, a tiny one can make the
    // quotient overflow to infinity and a huge one can round it down to 0.
    if (!IsFinitePositive(current) || !IsFinitePositive(factor)) {
      ++skipped;
      continue;
    }
    NTZR::CTaskDeformParams deform(CVal::FLAG_ADD_DEFAULT);
    deform.Add(NTZR::CTaskDeformParams::kPrimType, NewVal(std::string("Island")));
    deform.Add(NTZR::CTaskDeformParams::kCenterMode, NewVal(std::string("MultiCOG")));
    deform.Add(NTZR::CTaskDeformParams::kIDs, NewVal(std::vector<int>{static_cast<int>(id)}));
    // The same factor on both axes keeps the island's proportions; the other arguments are all
    // zero.
    const NTZR::CTransform2 scale(factor, factor, 0.0, NTZR::CVector2(0.0, 0.0),
                                  NTZR::CVector2(0.0, 0.0));
    deform.Add(NTZR::CTaskDeformParams::kTransform, NewVal(scale.GetMatrix3()));
    GetHostApp().RunCommand(TZRID_CMD_DEFORM, deform, true);
  }
  // Posted once after the loop, not for each island. If every island was skipped, the loop ran no
  // command and there may be nothing to post.
  if (GetHostApp().IsComboPending()) GetHostApp().PostPendingCombo(0);
  if (skipped > 0) {
    GetHostApp().ShowMessage(std::to_string(skipped) +
                                 (skipped == 1 ? " island has" : " islands have") +
                                 " no area in UV or in 3D and kept its size.",
                             "Information", wxOK | wxICON_INFORMATION | wxCENTRE);
  }
}

void CFeatureLayout::OnSpinDoubleEvent(wxSpinDoubleEvent& event) {
  const int id = event.GetId();
  if (id != TZRID_SPACING_SIZE_UI && id != TZRID_MARGIN_SIZE_UI) return;
  const char* key = id == TZRID_SPACING_SIZE_UI ? "SpacingSize" : "MarginSize";
  // Read from the entry the field is bound to, not from the event, so the entry must already hold
  // the edited value when the event arrives.
  const double value = GetDoubleByPath(key);
  // NaN and infinity go no further than the entry; the groups keep their values.
  if (!std::isfinite(value)) return;
  // The captured key points to a string literal, so copying the pointer is enough.
  GetHostApp().RunGuardedAction([this, id, key, value] {
    SetGroupsProperty(id == TZRID_SPACING_SIZE_UI ? "Pack.SpacingSize" : "Pack.MarginSize", value);
  });
}

// Gives all the groups found for the selection the same value with one command. The key is the
// path inside a group's properties, such as "Pack.MarginSize", not the short name of the entry in
// this feature.
void CFeatureLayout::SetGroupsProperty(const char* key, double value) {
  const std::vector<std::string> paths =
      CFeaturePackProperties::GetSelectedGroupPaths({}, true, true, true);
  const CRef properties(new CVal(CVal::TYPE_TABLE));
  // The table holds this one key, so the request names no other property of the groups.
  properties->Add(key, NewVal(value));
  NTZR::CTaskIslandGroupParams params(CVal::FLAG_ADD_DEFAULT);
  params.Add("GroupPaths", NewVal(paths));
  params.Add("Mode", NewVal(std::string("SetGroupsProperties")));
  params.Add("Properties", properties);
  GetHostApp().RunCommand(TZRID_CMD_ISLAND_GROUPS, params, true);
  // No test for a pending combination as in SetDensity, because here a command has been run on
  // every path.
  GetHostApp().PostPendingCombo(0);
}

// ---- Refresh ---------------------------------------------------------------------------

void CFeatureLayout::OnDataChanged(NTZR::CRef changes) {
  CFeature::OnDataChanged(changes);
  // Title, flags and both sizes come from this one snapshot, so they agree with each other.
  const SPackSelection selection = CollectPackSelection();
  ShowPackSelectionTitle(*this, "Layout", selection);

  Add("NonEmptySelection", NewVal(!selection.IsEmpty()));
  Add("NonEmptyIslandSelection", NewVal(!selection.islands.empty()));
  Add("NonEmptyGroupSelection", NewVal(!selection.groups.empty()));
  Add("NonEmptyTileSelection", NewVal(selection.tileSelected));
  NTZR::CMultiMeshUV& mesh = Mesh();
  // Stands in for a missing root group, which makes the fallback of both sizes 0.0. It has to be a
  // named local, as the reference below may refer to it until the end of the method.
  const CVal emptyRoot(CVal::TYPE_TABLE);
  const CVal& root = mesh.Exists(kRootGroup) ? *mesh.Get(kRootGroup) : emptyRoot;
  // When the selected groups differ, the entry receives the marker value and not a size.
  Add("SpacingSize", NewVal(CommonPackValue("SpacingSize", selection.packTables, root)));
  Add("MarginSize", NewVal(CommonPackValue("MarginSize", selection.packTables, root)));
}
