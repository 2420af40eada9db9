/*
 * Shows and edits the packing settings of the selected islands, groups and tiles, or of the root
 * group when nothing is selected. A refresh gathers the packing tables of the selection, reduces
 * them to one common value per key and writes the results into the panel's own entries, which the
 * toggles and fields display. Edits do not go through those entries: the handlers turn the events
 * into island and island-group commands, and a later refresh shows the outcome. Preset toggles
 * send the spin event of their field, so typed and preset values share one path. The children must
 * be registered before a window is built, and the first GL widget has to be the outline that the
 * refresh updates.
 */
#include "layoutpanels/CFeaturePackProperties.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "engine/editingparams.h"
#include "feature/CBinder.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRCtrlInt.h"
#include "feature/CTZRGLWidget.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "layoutpanels/CFeatureLayout.h"
#include "layoutpanels/PackParams.h"
#include "layoutpanels/PackSelection.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmeshgroup.h"
#include "shell/CApp.h"
#include "shell/CTaskDataTreeChange.h"
#include "panellogic/PanelBinders.h"
#include "value/ctable.h"

namespace {

using P = CFeaturePackProperties;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;

// Removes the listed keys from the elements instead of setting them: they
// inherit again.
constexpr int kUnsetPolicy = 524306;
constexpr int kLines = 2;
constexpr int kFieldWidth = 60;
constexpr int kAngleFieldWidth = 100;
// The number fields' style bit that adds a slider; the toggles' that makes
// them show a state without reacting to the mouse.
constexpr int kWithSlider = 1;
constexpr int kDisplayOnly = 4;

constexpr const char* kRootGroup = "RootGroup";
constexpr const char* kScalingMode = "Prefs.PackOptions.__ScalingMode";
// The mixed markers of the common values: the largest int for the integer
// fields, the largest float for the real ones (shown as "(?)"), -2 for the
// small state numbers; an angle that no element sets has the lowest float.
constexpr int kMixedState = -2;
constexpr int kMixedInteger = INT_MAX;
// FLT_MAX and its negative convert to double exactly, so the tests with == in OnSpinDoubleEvent
// and ShowInheritableAngle recognise the markers without a tolerance.
constexpr double kMixedReal = FLT_MAX;
constexpr double kUnsetReal = -FLT_MAX;

// Fetched from the application at each use, so no reference to the mesh is kept between two
// events.
NTZR::CMultiMeshUV& Mesh() { return GetHostApp().GetLib().GetMesh(); }

// Binders on the panel's own table: written directly, without a request.
CRef PanelValue(CVal* panel, const char* key) {
  // The empty reference binds the entry's own value, where PanelReference binds the question
  // whether the entry equals a given value. The binder holds a plain pointer to the panel, so it
  // must not be used after the panel is gone.
  return CRef(new CBinder(panel, key, CVal(), false));
}
CRef PanelReference(CVal* panel, const char* key, const CVal& reference) {
  return CRef(new CBinder(panel, key, reference, false));
}
// Enabled while the panel's bool is true, or while it is false.
CRef WhileTrue(CVal* panel, const char* key) { return PanelValue(panel, key); }
// The entry is compared with false, which turns the flag round: a control bound to
// "NonEmptyIslandSelection" this way is enabled while no island is selected.
CRef WhileFalse(CVal* panel, const char* key) { return PanelReference(panel, key, CVal(false)); }

constexpr const char* kMixedHelp = "The value differs between the selected islands or groups.";

// One toggle per state of a panel entry (created here, -1 until the first
// refresh), each enabled while the panel's bool enabledWhile is true.
struct SState {
  int id;
  const char* idName;
  const char* label;
  int value;
  const char* help;
};
// The state values in use are 1, 0 and kMixedState, so the initial -1 equals none of them and no
// toggle of the set is on before the first refresh. The toggles only display the entry; a press is
// handled by id in OnCommandEvent.
void AddStateToggles(CFeaturePackProperties& panel, const char* key, const char* enabledWhile,
                     std::initializer_list<SState> states) {
  panel.Add(key, NewVal(-1));
  for (const SState& state : states) {
    panel
        .AddBoundToggle(state.id, state.idName, PanelReference(&panel, key, CVal(state.value)),
                        state.label, "", state.help, -1, -1)
        .m_enableBinder = WhileTrue(&panel, enabledWhile);
  }
}

// A number as the fields show it; a value of another type (only a script
// can store one) shows as the other value instead of stopping the refresh.
double NumberOr(const CVal& value, double other) {
  // The int 3 gives 3.0 and true gives 1.0, while a string gives the other value. Callers choose
  // that value so that it reads as mixed or as a plain default in their own field.
  switch (value.GetType()) {
    case CVal::TYPE_INT:
    case CVal::TYPE_FLOAT:
    case CVal::TYPE_DOUBLE:
      return value.GetDouble();
    case CVal::TYPE_BOOL:
      return value.GetBool() ? 1.0 : 0.0;
    default:
      return other;
  }
}

// The root group's own value of a packing key, the global setting.
CRef RootPackValue(const char* key, const CRef& fallback) {
  // For "Resolution" the path is "RootGroup.TopoStable.Pack.Resolution". The fallback covers both
  // a missing root group and a root group that has no such key.
  NTZR::CMultiMeshUV& mesh = Mesh();
  const std::string path = std::string(kRootGroup) + ".TopoStable.Pack." + key;
  return mesh.Exists(path) ? mesh.Get(path) : fallback;
}

// What one property command changes, on which elements, and how.
struct SPropertyCommand {
  // One row describes both requests that a press can cause. The element flags say who is
  // addressed, the unset flags whether the key is removed there or set to the value.
  int id;
  // Carries the "Pack." prefix, unlike the keys that the refresh looks up in the packing tables.
  const char* key;
  // Without effect where the matching unset flag is on, because only the key counts when it is
  // removed.
  CVal value;
  bool islands;
  bool nonTileGroups;
  bool tiles;
  // Lets the command change the global setting: the root group is addressed when neither an island
  // nor a fitting group is selected.
  bool rootFallback;
  // Separate from unsetGroups because unlocking differs by element: the islands lose the key,
  // whereas groups and tiles get an explicit false.
  bool unsetIslands;
  bool unsetGroups;
  // The group request names no group: the key is only removed from the
  // islands, and the root group keeps its global value.
  bool namesNoGroup;
};

// Built once, at the first call, and not changed afterwards, so pointers to its rows stay valid.
// Lock is the only property here that addresses tiles, and Stacked the only one that leaves
// islands out.
const std::vector<SPropertyCommand>& PropertyCommands() {
  static const std::vector<SPropertyCommand> commands = [] {
    std::vector<SPropertyCommand> table = {
        {TZRID_PACK_PROPERTIES_LOCK_ENABLED_UI, "Pack.Locked", CVal(true), true, true, true, false,
         false, false, false},
        {TZRID_PACK_PROPERTIES_LOCK_DISABLED_UI, "Pack.Locked", CVal(false), true, true, true,
         false, true, false, false},
        {TZRID_PACK_PROPERTIES_STACKED_ENABLED_UI, "Pack.Stacked", CVal(true), false, true, false,
         false, false, false, false},
        {TZRID_PACK_PROPERTIES_STACKED_DISABLED_UI, "Pack.Stacked", CVal(false), false, true, false,
         false, false, true, false},
        {TZRID_PACK_PROPERTIES_BBOX_MODE_ENABLED_UI, "Pack.BBoxMode", CVal(true), true, true, false,
         false, false, false, false},
        {TZRID_PACK_PROPERTIES_BBOX_MODE_DISABLED_UI, "Pack.BBoxMode", CVal(false), true, true,
         false, false, true, true, false},
        {TZRID_PACK_PROPERTIES_ROTATE_UNSET_UI, "Pack.Rotate.Mode", CVal(0), true, true, false,
         true, true, true, true},
        {TZRID_PACK_PROPERTIES_STEP_ROT_UNSET_UI, "Pack.Rotate.Step", CVal(0), true, true, false,
         true, true, true, true},
        {TZRID_PACK_PROPERTIES_MIN_ROT_UNSET_UI, "Pack.Rotate.Min", CVal(0), true, true, false,
         true, true, true, true},
        {TZRID_PACK_PROPERTIES_MAX_ROT_UNSET_UI, "Pack.Rotate.Max", CVal(0), true, true, false,
         true, true, true, true},
    };
    // Adds the six orientation modes. Their ids must be consecutive and in the order of the mode
    // numbers: the id of ROTATE_OFF_UI plus 2 has to be the vertical one, which stores mode 2. The
    // modes array in RegisterOrientationChildren follows the same order.
    for (int mode = 0; mode <= 5; ++mode) {
      table.push_back({TZRID_PACK_PROPERTIES_ROTATE_OFF_UI + mode, "Pack.Rotate.Mode", CVal(mode),
                       true, true, false, true, false, false, false});
    }
    return table;
  }();
  return commands;
}

// Returns null for an id without a row, which is how OnCommandEvent tells property commands from
// other ids. The pointer leads into the static table and needs no release.
const SPropertyCommand* FindPropertyCommand(int id) {
  for (const SPropertyCommand& command : PropertyCommands()) {
    if (command.id == id) return &command;
  }
  return nullptr;
}

// Stores a clone, so the request does not share the value object of the static command table.
CRef MakeProperties(const char* key, const CVal& value) {
  CRef properties(new CVal(CVal::TYPE_TABLE));
  properties->Add(key, CRef(value.Clone()));
  return properties;
}

// The ids go from unsigned to int because the parameter is a list of ints. Without unset no
// merging policy is named here, and the listed properties are set.
NTZR::CTaskIslandPropertiesParams MakeIslandRequest(const std::vector<std::uint32_t>& islands,
                                                    const CRef& properties, bool unset) {
  NTZR::CTaskIslandPropertiesParams params(CVal::FLAG_ADD_DEFAULT);
  params.Add("IslandIDs", NewVal(std::vector<int>(islands.begin(), islands.end())));
  params.Add("Properties", properties);
  if (unset) params.Add("MergingPolicy", NewVal(kUnsetPolicy));
  return params;
}

// Leaves GroupPaths out on purpose: the callers add it, except for the commands whose row has
// namesNoGroup.
NTZR::CTaskIslandGroupParams MakeGroupRequest(const CRef& properties, bool unset) {
  NTZR::CTaskIslandGroupParams params(CVal::FLAG_ADD_DEFAULT);
  params.Add("Mode", NewVal(std::string("SetGroupsProperties")));
  params.Add("Properties", properties);
  if (unset) params.Add("MergingPolicy", NewVal(kUnsetPolicy));
  return params;
}

}  // namespace

// With a null parent only the children are registered, and BuildUI can be called later.
CFeaturePackProperties::CFeaturePackProperties(wxWindow* parent, int windowId) {
  m_longName = "Packing Properties";
  m_help =
      "These parameters act when the packing algorithm is applied to islands. Packing applies "
      "to the selected islands and/or to the island groups of the selected tiles, or to "
      "everything when nothing is selected. Each tile, island group and island can have its own "
      "values, which override those of its group or tile. The values of an element are removed "
      "again (it follows its group or tile) by selecting it and pressing a \"G\" button or the "
      "\"Global\" button.";

  // The enable binders of the children refer to these entries by name, so they are created first.
  // Until the first refresh they all say that nothing is selected.
  for (const char* key :
       {"NonEmptySelection", "NonEmptyIslandSelection", "NonEmptyNormalGroupOrIslandSelection",
        "NonEmptyGroupSelection", "NonEmptyTileSelection", "NonEmptyNormalGroupSelection"}) {
    Add(key, NewVal(false));
  }
  RegisterQualityChildren();
  RegisterScalingChildren();
  RegisterLockChildren();
  RegisterOrientationChildren();
  RegisterOutlineAndStackChildren();

  // Has to follow the registration, because BuildUI asks for the controls by the ids registered
  // above.
  if (parent != nullptr) BuildUI(parent, windowId, 3, wxDefaultSize, "Element Properties");
  // UpdateOutline and GetOutlineWidget take the first GL widget and cast it to this type, so no
  // other widget may be put before it.
  m_glWidgets.emplace_back(new CTZRGLWidget(kOutlinePass));
}

// ---- Children --------------------------------------------------------------------------

void CFeaturePackProperties::RegisterQualityChildren() {
  struct SPreset {
    int id;
    const char* idName;
    const char* label;
    int value;
  };
  // A preset sends its value as if it had been typed into its field, also
  // when it is on already.
  const auto addPresets = [this](int target, const char* key, const wxString& help,
                                 std::initializer_list<SPreset> presets) {
    // The display binder compares the panel entry with the preset's value, so a preset lights up
    // as well when its value was typed into the field.
    for (const SPreset& preset : presets) {
      CFeatureWidget& toggle =
          AddBoundToggle(preset.id, preset.idName, PanelReference(this, key, CVal(preset.value)),
                         preset.label, "", help, -1, -1);
      // Replaces the write to the panel entry that the display binder would make. The getter is
      // null because this binder serves only for setting. It captures the panel, the field's id
      // and the value, so nothing refers to the preset list after registration.
      toggle.m_setBinder =
          CRef(new CCustomBinder(CVal::TYPE_BOOL, nullptr,
                                 [this, target, value = preset.value](CCustomBinder&, const CVal&) {
                                   // The event carries the field's id, not the toggle's: pressing
                                   // High arrives as 500 from TZRID_PACK_ALGO_REZ_UI and ends in
                                   // SetGroupsCount with "Pack.Resolution". OnSpinEvent is called
                                   // directly, so the value is not first written into the field.
                                   wxSpinEvent event(wxEVT_SPINCTRL, target);
                                   event.SetValue(value);
                                   OnSpinEvent(event);
                                 }));
      // Islands have no resolution or mutation count of their own, so the presets are disabled,
      // like their field, while an island is selected.
      toggle.m_enableBinder = WhileFalse(this, "NonEmptyIslandSelection");
    }
  };

  const wxString qualityHelp =
      "The precision of the packing algorithm. It need not equal the texture resolution, but "
      "should be the higher the smaller the islands are. Low values are fast and imprecise, high "
      "values precise and possibly very slow.";
  // No preset has the value -1, so none is on before the first refresh.
  Add("Resolution", NewVal(-1));
  AddBoundInteger(TZRID_PACK_ALGO_REZ_UI, "TZRID_PACK_ALGO_REZ_UI", PanelValue(this, "Resolution"),
                  "Pack Algorithm Quality", qualityHelp, 1, 4096, 1, 4096)
      .m_enableBinder = WhileFalse(this, "NonEmptyIslandSelection");
  addPresets(
      TZRID_PACK_ALGO_REZ_UI, "Resolution", qualityHelp,
      {{TZRID_PACK_ALGO_REZ_FAST_UI, "TZRID_PACK_ALGO_REZ_FAST_UI", "Pack Quality Fast", 100},
       {TZRID_PACK_ALGO_REZ_NORMAL_UI, "TZRID_PACK_ALGO_REZ_NORMAL_UI", "Pack Quality Normal", 200},
       {TZRID_PACK_ALGO_REZ_HIGH_UI, "TZRID_PACK_ALGO_REZ_HIGH_UI", "Pack Quality High", 500},
       {TZRID_PACK_ALGO_REZ_GOLD_UI, "TZRID_PACK_ALGO_REZ_GOLD_UI", "Pack Quality Gold", 1000}});

  const wxString mutationsHelp =
      "The maximum number of trials to find the best packing; the stop button interrupts them.";
  // The panel's entry is called "Mutations", but the packing key behind it is "MaxMutations";
  // UpdateCommonValues and OnSpinEvent translate between the two.
  Add("Mutations", NewVal(-1));
  AddBoundInteger(TZRID_PACK_MUTATIONS_UI, "TZRID_PACK_MUTATIONS_UI", PanelValue(this, "Mutations"),
                  "Maximum Mutations",
                  mutationsHelp + " High values help the less the more islands there are.", 1,
                  INT_MAX, 1, INT_MAX)
      .m_enableBinder = WhileFalse(this, "NonEmptyIslandSelection");
  addPresets(
      TZRID_PACK_MUTATIONS_UI, "Mutations", mutationsHelp,
      {{TZRID_PACK_MUTATIONS_1_UI, "TZRID_PACK_MUTATIONS_1_UI", "Maximum Mutations 1", 1},
       {TZRID_PACK_MUTATIONS_10_UI, "TZRID_PACK_MUTATIONS_10_UI", "Maximum Mutations 10", 10},
       {TZRID_PACK_MUTATIONS_100_UI, "TZRID_PACK_MUTATIONS_100_UI", "Maximum Mutations 100", 100},
       {TZRID_PACK_MUTATIONS_1000_UI, "TZRID_PACK_MUTATIONS_1000_UI", "Maximum Mutations 1000",
        1000}});

  // This toggle and the next are bound to preferences, so they belong to no element, have no row
  // in PropertyCommands and are not touched by UpdateCommonValues. They are enabled only while
  // nothing at all is selected.
  AddBoundToggle(TZRID_PACK_RECURSIVE_UI, "TZRID_PACK_RECURSIVE_UI",
                 NewPathBinder("Prefs.PackOptions.__Recursive"), "Pack All Groups", "",
                 "Pack the whole island group hierarchy before packing the full layout.", -1, -1)
      .m_enableBinder = WhileFalse(this, "NonEmptySelection");
  AddBoundToggle(TZRID_PACK_AUTO_FIT_UI, "TZRID_PACK_AUTO_FIT_UI",
                 NewPathBinder("Prefs.PackOptions.__BestFit"), "Fit After Pack", "",
                 "After packing, rescale the whole island set to fit the tile best. This moves "
                 "even locked islands and changes their texel density.",
                 -1, -1)
      .m_enableBinder = WhileFalse(this, "NonEmptySelection");
}

void CFeaturePackProperties::RegisterScalingChildren() {
  const char* const densityWarning =
      " Fitting after packing rescales the whole tile, so the density is then not kept.";
  struct SScaling {
    int id;
    const char* idName;
    const char* label;
    int mode;
    std::string help;
  };
  // The toggles compare one preference with 0, 6, 4 and 2, so at most one is on. The numbers are
  // stored as they stand here, and the density controls below depend on the 6.
  const SScaling scalings[] = {
      {TZRID_PACK_PROPERTIES_SCALE_OFF_UI, "TZRID_PACK_PROPERTIES_SCALE_OFF_UI", "Keep", 0,
       "Do not resize the islands."},
      {TZRID_PACK_PROPERTIES_SCALE_AVG_RATIO_USER_SPECIFIED_UI,
       "TZRID_PACK_PROPERTIES_SCALE_AVG_RATIO_USER_SPECIFIED_UI", "Match Specified Texel Density",
       6, std::string("Resize the islands to the specified texel density.") + densityWarning},
      {TZRID_PACK_PROPERTIES_SCALE_AVG_RATIO_OF_FIXED_ISLANDS_UI,
       "TZRID_PACK_PROPERTIES_SCALE_AVG_RATIO_OF_FIXED_ISLANDS_UI", "Follow Average Texel Density",
       4,
       "Resize the islands to the average texel density of the islands that are neither "
       "selected nor locked."},
      {TZRID_PACK_PROPERTIES_SCALE_AVG_RATIO_OF_MOVABLE_ISLANDS_UI,
       "TZRID_PACK_PROPERTIES_SCALE_AVG_RATIO_OF_MOVABLE_ISLANDS_UI", "Keep Average Texel Density",
       2,
       "Resize the islands to the average texel density of the selected or transformed "
       "islands."},
  };
  for (const SScaling& scaling : scalings) {
    AddBoundToggle(scaling.id, scaling.idName, NewReferenceBinder(kScalingMode, scaling.mode),
                   scaling.label, "", scaling.help, -1, -1)
        .m_enableBinder = WhileFalse(this, "NonEmptyIslandSelection");
  }
  // The button and the field below are of use only with a specified density, so both are enabled
  // while the scaling mode is 6. Keep that number equal to the one in the table above.
  AddButton(TZRID_PACK_PROPERTIES_DENSITY_PICK, "TZRID_PACK_PROPERTIES_DENSITY_PICK",
            "Pick Density For Packing", "",
            std::string("Pick the relative texel density of the current island selection for the "
                        "next packing operations.") +
                densityWarning,
            -1, -1)
      .m_enableBinder = NewReferenceBinder(kScalingMode, 6);
  // Bound to the variable that PickDensity sets, so a picked density appears in this field without
  // further code.
  AddRealValue(TZRID_PACK_PROPERTIES_DENSITY, "TZRID_PACK_PROPERTIES_DENSITY",
               NewPathBinder("Vars.PackingTexelDensity"), "Packing Texel Density",
               std::string("The target relative texel density of the next packing operations.") +
                   densityWarning,
               0.0, DBL_MAX, 0.0, DBL_MAX, 0.001)
      .m_enableBinder = NewReferenceBinder(kScalingMode, 6);
}

void CFeaturePackProperties::RegisterLockChildren() {
  // The refresh sets "LockState" to 1, 0 or kMixedState. The mixed toggle is an indicator: its id
  // has no row in PropertyCommands, so it causes no property request.
  AddStateToggles(
      *this, "LockState", "NonEmptySelection",
      {{TZRID_PACK_PROPERTIES_LOCK_DISABLED_UI, "TZRID_PACK_PROPERTIES_LOCK_DISABLED_UI", "UnLock",
        0, "Allow the packer to move the selected elements."},
       {TZRID_PACK_PROPERTIES_LOCK_ENABLED_UI, "TZRID_PACK_PROPERTIES_LOCK_ENABLED_UI", "Lock", 1,
        "Forbid the packer to move the selected elements."},
       {TZRID_PACK_PROPERTIES_LOCK_MIXED_UI, "TZRID_PACK_PROPERTIES_LOCK_MIXED_UI", "Mixed",
        kMixedState, kMixedHelp}});
}

void CFeaturePackProperties::RegisterOutlineAndStackChildren() {
  // Enabled for islands and for groups that are not tiles, the same elements that the two outline
  // commands address.
  AddStateToggles(
      *this, "BBoxState", "NonEmptyNormalGroupOrIslandSelection",
      {{TZRID_PACK_PROPERTIES_BBOX_MODE_ENABLED_UI, "TZRID_PACK_PROPERTIES_BBOX_MODE_ENABLED_UI",
        "Box Mode On", 1,
        "The outline of the island or group is replaced by its bounding box or control "
        "box."},
       {TZRID_PACK_PROPERTIES_BBOX_MODE_DISABLED_UI, "TZRID_PACK_PROPERTIES_BBOX_MODE_DISABLED_UI",
        "Box Mode Off", 0, "The outline of the island or group itself decides the placement."},
       {TZRID_PACK_PROPERTIES_BBOX_MODE_MIXED_UI, "TZRID_PACK_PROPERTIES_BBOX_MODE_MIXED_UI",
        "Mixed", kMixedState, kMixedHelp}});
  // Depends on the group flag alone, because the two stacking commands address neither islands nor
  // tiles.
  AddStateToggles(
      *this, "StackState", "NonEmptyNormalGroupSelection",
      {{TZRID_PACK_PROPERTIES_STACKED_ENABLED_UI, "TZRID_PACK_PROPERTIES_STACKED_ENABLED_UI",
        "Stacked", 1,
        "The group's islands are not repacked, even by recursive packing, so they may "
        "stay stacked."},
       {TZRID_PACK_PROPERTIES_STACKED_DISABLED_UI, "TZRID_PACK_PROPERTIES_STACKED_DISABLED_UI",
        "Normal", 0, "The group's islands are repacked by recursive packing."},
       {TZRID_PACK_PROPERTIES_STACKED_MIXED_UI, "TZRID_PACK_PROPERTIES_STACKED_MIXED_UI", "Mixed",
        kMixedState, kMixedHelp}});
}

void CFeaturePackProperties::RegisterOrientationChildren() {
  // Makes a new binder at each call, so no two children share one. The orientation controls are
  // disabled while the group selection is not empty.
  const auto noGroup = [this] { return WhileFalse(this, "NonEmptyGroupSelection"); };
  struct SMode {
    int id;
    const char* idName;
    const char* label;
    const char* help;
  };
  // The position in this array is the stored mode number, so the entries must not be reordered:
  // index 1 is horizontal and is sent as mode 1.
  const SMode modes[] = {
      {TZRID_PACK_PROPERTIES_ROTATE_OFF_UI, "TZRID_PACK_PROPERTIES_ROTATE_OFF_UI", "Rotate Off",
       "No pre-orientation."},
      {TZRID_PACK_PROPERTIES_ROTATE_HORIZONTAL_UI, "TZRID_PACK_PROPERTIES_ROTATE_HORIZONTAL_UI",
       "Horizontal", "Pre-orient horizontally by the bounding box."},
      {TZRID_PACK_PROPERTIES_ROTATE_VERTICAL_UI, "TZRID_PACK_PROPERTIES_ROTATE_VERTICAL_UI",
       "Vertical", "Pre-orient vertically by the bounding box."},
      {TZRID_PACK_PROPERTIES_ROTATE_X2V_UI, "TZRID_PACK_PROPERTIES_ROTATE_X2V_UI", "X",
       "Pre-orient so that the island's 3D X axis lies along the UV V axis."},
      {TZRID_PACK_PROPERTIES_ROTATE_Y2V_UI, "TZRID_PACK_PROPERTIES_ROTATE_Y2V_UI", "Y",
       "Pre-orient so that the island's 3D Y axis lies along the UV V axis."},
      {TZRID_PACK_PROPERTIES_ROTATE_Z2V_UI, "TZRID_PACK_PROPERTIES_ROTATE_Z2V_UI", "Z",
       "Pre-orient so that the island's 3D Z axis lies along the UV V axis."},
  };
  // With -1 none of the modes 0 to 5 is on. The refresh leaves it at -1 too when neither the
  // selection nor the root group has a mode.
  Add("RotState", NewVal(-1));
  Add("RotStateInherited", NewVal(false));
  for (int mode = 0; mode <= 5; ++mode) {
    const SMode& m = modes[mode];
    AddBoundToggle(m.id, m.idName, PanelReference(this, "RotState", CVal(mode)), m.label, "",
                   m.help, -1, -1)
        .m_enableBinder = noGroup();
  }
  const char* const globalHelp =
      "The value is not set on the selected elements, so the global packing setting applies.";
  // Has its own bool instead of a value of "RotState", because both are shown together: when the
  // selection has no mode and the root group has mode 1, Horizontal and this toggle are on at
  // once.
  AddBoundToggle(TZRID_PACK_PROPERTIES_ROTATE_UNSET_UI, "TZRID_PACK_PROPERTIES_ROTATE_UNSET_UI",
                 PanelValue(this, "RotStateInherited"), "Inherit", "", globalHelp, -1, -1)
      .m_enableBinder = noGroup();
  AddBoundToggle(TZRID_PACK_PROPERTIES_ROTATE_MIXED_UI, "TZRID_PACK_PROPERTIES_ROTATE_MIXED_UI",
                 PanelReference(this, "RotState", CVal(kMixedState)), "Mixed", "", kMixedHelp, -1,
                 -1)
      .m_enableBinder = noGroup();

  const char* const stepHelp = "The step angle of the search for the best orientation, in degrees.";
  // The step has a panel entry, unlike the minimum and maximum angle, because the step toggles
  // below compare themselves with it.
  Add("Rotate.Step", NewVal(0.0));
  AddRealValue(TZRID_PACK_PROPERTIES_STEP_ROT_UI, "TZRID_PACK_PROPERTIES_STEP_ROT_UI",
               PanelValue(this, "Rotate.Step"), "Step Angle", stepHelp, 0.0, 180.0, 0.0, 180.0,
               45.0)
      .m_enableBinder = noGroup();
  struct SStep {
    int id;
    const char* idName;
    const char* label;
    double value;
  };
  const SStep steps[] = {
      {TZRID_PACK_PROPERTIES_STEP_ROT_OFF_UI, "TZRID_PACK_PROPERTIES_STEP_ROT_OFF_UI",
       "Step Angle Disabled", 0.0},
      {TZRID_PACK_PROPERTIES_STEP_ROT_45_UI, "TZRID_PACK_PROPERTIES_STEP_ROT_45_UI",
       "Step Angle 45", 45.0},
      {TZRID_PACK_PROPERTIES_STEP_ROT_90_UI, "TZRID_PACK_PROPERTIES_STEP_ROT_90_UI",
       "Step Angle 90", 90.0},
      {TZRID_PACK_PROPERTIES_STEP_ROT_180_UI, "TZRID_PACK_PROPERTIES_STEP_ROT_180_UI",
       "Step Angle 180", 180.0},
  };
  for (const SStep& step : steps) {
    CFeatureWidget& toggle = AddBoundToggle(
        step.id, step.idName, PanelReference(this, "Rotate.Step", CVal(step.value)), step.label, "",
        step.value == 0.0 ? "The orientation search is disabled." : stepHelp, -1, -1);
    // Same path as the count presets: pressing 90 sends 90.0 under the id of the step field, and
    // OnSpinDoubleEvent stores it as "Pack.Rotate.Step". The toggle does not write the panel entry
    // itself.
    toggle.m_setBinder = CRef(new CCustomBinder(
        CVal::TYPE_BOOL, nullptr, [this, value = step.value](CCustomBinder&, const CVal&) {
          wxSpinDoubleEvent event(wxEVT_SPINCTRLDOUBLE, TZRID_PACK_PROPERTIES_STEP_ROT_UI, value);
          OnSpinDoubleEvent(event);
        }));
    toggle.m_enableBinder = noGroup();
  }

  // The angle fields and their "G" toggles show values the refresh writes
  // into them; the handlers act on the events.
  struct SAngle {
    int id;
    const char* idName;
    const char* label;
    int unsetId;
    const char* unsetIdName;
    const char* unsetLabel;
    const char* help;
  };
  // The step's row has no idName because its field is registered above with another binder and
  // range; the row only adds the "G" toggle.
  const SAngle angles[] = {
      {TZRID_PACK_PROPERTIES_STEP_ROT_UI, nullptr, nullptr, TZRID_PACK_PROPERTIES_STEP_ROT_UNSET_UI,
       "TZRID_PACK_PROPERTIES_STEP_ROT_UNSET_UI", "Step Angle Unset", nullptr},
      {TZRID_PACK_PROPERTIES_MIN_ROT_UI, "TZRID_PACK_PROPERTIES_MIN_ROT_UI", "Min Angle",
       TZRID_PACK_PROPERTIES_MIN_ROT_UNSET_UI, "TZRID_PACK_PROPERTIES_MIN_ROT_UNSET_UI",
       "Min Angle Unset", "The minimum angle of the search for the best orientation, in degrees."},
      {TZRID_PACK_PROPERTIES_MAX_ROT_UI, "TZRID_PACK_PROPERTIES_MAX_ROT_UI", "Max Angle",
       TZRID_PACK_PROPERTIES_MAX_ROT_UNSET_UI, "TZRID_PACK_PROPERTIES_MAX_ROT_UNSET_UI",
       "Max Angle Unset", "The maximum angle of the search for the best orientation, in degrees."},
  };
  for (const SAngle& angle : angles) {
    if (angle.idName != nullptr) {
      // The binder is a value of its own, tied neither to the panel's table nor to the document.
      // ShowInheritableAngle writes the angle into it at each refresh.
      AddRealValue(angle.id, angle.idName, NewVal(0.0), angle.label, angle.help, 0.0, 360.0, 0.0,
                   360.0, 45.0)
          .m_enableBinder = noGroup();
    }
    // On while no selected element sets the angle. A press does not depend on this bool: the id
    // has a row in PropertyCommands that removes the key from the islands.
    AddBoundToggle(angle.unsetId, angle.unsetIdName, NewVal(false), angle.unsetLabel, "",
                   "The angle of the selected elements follows the global packing setting.", -1, -1)
        .m_enableBinder = noGroup();
  }
}

// ---- Windows -------------------------------------------------------------------------

wxWindow* CFeaturePackProperties::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                          const wxString& name) {
  // The base class makes the window; the rest places controls for children that the constructor
  // registered. A new control therefore needs its registration as well as its place here.
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  const wxSize fieldSize(kFieldWidth, -1);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // All boxes have the panel window as parent, and their controls have the box as parent.
  const auto newBox = [&](int orientation, const char* title) {
    return new CTZRStaticBoxSizer(orientation, window, title, m_boxBorder, 0);
  };
  // The box is a window as well as a container, so it enters the row as a window, while its
  // content is added through its own AddSizer and AddWindow.
  const auto addToRow = [&](wxWindow* box) { row->Add(box, 0, wxEXPAND | wxALL, m_itemBorder); };
  // Creates the buttons with the box as parent but puts them into the given sizer. The caller
  // still has to add that sizer to the box.
  const auto addButtons = [this](CTZRStaticBoxSizer* box, wxSizer* sizer,
                                 std::initializer_list<std::pair<int, const char*>> buttons) {
    for (const auto& [child, label] : buttons) {
      sizer->Add(NewButton(box, child, label), 0, wxEXPAND, 0);
    }
  };
  const auto newColumn = [] { return new wxBoxSizer(wxVERTICAL); };
  // A column holding the "M" indicator of a mixed state.
  const auto addMixed = [this](CTZRStaticBoxSizer* box, int child) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Made display-only because a mixed state can be shown but not chosen.
    column->Add(NewButton(box, child, "M", wxDefaultSize, kDisplayOnly), 0, wxEXPAND, 0);
    box->AddSizer(column, 0, wxEXPAND, 0);
  };

  auto* counts = new wxBoxSizer(wxVERTICAL);
  // Both tuples need the same type for the braced list to be iterated, hence the vector type
  // written out in each.
  for (const auto& [title, field, presets] :
       {std::tuple{"Quality", TZRID_PACK_ALGO_REZ_UI,
                   std::vector<std::pair<int, const char*>>{{TZRID_PACK_ALGO_REZ_FAST_UI, "Fast"},
                                                            {TZRID_PACK_ALGO_REZ_NORMAL_UI, "Norm"},
                                                            {TZRID_PACK_ALGO_REZ_HIGH_UI, "High"},
                                                            {TZRID_PACK_ALGO_REZ_GOLD_UI, "Gold"}}},
        std::tuple{
            "Mutations", TZRID_PACK_MUTATIONS_UI,
            std::vector<std::pair<int, const char*>>{{TZRID_PACK_MUTATIONS_1_UI, "1"},
                                                     {TZRID_PACK_MUTATIONS_10_UI, "10"},
                                                     {TZRID_PACK_MUTATIONS_100_UI, "100"},
                                                     {TZRID_PACK_MUTATIONS_1000_UI, "1000"}}}}) {
    CTZRStaticBoxSizer* box = newBox(wxHORIZONTAL, title);
    // The presets keep their natural width, and the field after them takes the rest with
    // proportion 1.
    for (const auto& [child, label] : presets)
      box->AddWindow(NewButton(box, child, label), 0, 0, 0);
    box->AddWindow(NewCtrlInt(box, field, fieldSize, 0), 1, wxEXPAND, 0);
    counts->Add(box, 1, wxEXPAND);
  }
  row->Add(counts, 0, wxEXPAND | wxALL, m_itemBorder);

  auto* groups = new wxBoxSizer(wxVERTICAL);
  CTZRStaticBoxSizer* groupsBox = newBox(wxVERTICAL, "Groups");
  // With proportion 1 this box takes the spare height of the column, and the Layout box below
  // keeps its own height.
  groupsBox->AddWindow(NewButton(groupsBox, TZRID_PACK_RECURSIVE_UI, "Pack All"), 1, wxEXPAND, 0);
  groups->Add(groupsBox, 1, wxEXPAND);
  CTZRStaticBoxSizer* layoutBox = newBox(wxVERTICAL, "Layout");
  layoutBox->AddWindow(NewButton(layoutBox, TZRID_PACK_AUTO_FIT_UI, "Auto Fit"), 0, wxEXPAND, 0);
  groups->Add(layoutBox, 0, wxEXPAND);
  row->Add(groups, 0, wxEXPAND | wxALL, m_itemBorder);

  CTZRStaticBoxSizer* transform = newBox(wxHORIZONTAL, "Transform");
  wxBoxSizer* locks = newColumn();
  addButtons(transform, locks,
             {{TZRID_PACK_PROPERTIES_LOCK_ENABLED_UI, "Lock"},
              {TZRID_PACK_PROPERTIES_LOCK_DISABLED_UI, "Unlock"}});
  transform->AddSizer(locks, 0, wxEXPAND, 0);
  addMixed(transform, TZRID_PACK_PROPERTIES_LOCK_MIXED_UI);
  addToRow(transform);

  CTZRStaticBoxSizer* scale = newBox(wxHORIZONTAL, "Initial Scale");
  wxBoxSizer* keeps = newColumn();
  addButtons(scale, keeps,
             {{TZRID_PACK_PROPERTIES_SCALE_OFF_UI, "Keep"},
              {TZRID_PACK_PROPERTIES_SCALE_AVG_RATIO_OF_MOVABLE_ISLANDS_UI, "Keep Avg"},
              {TZRID_PACK_PROPERTIES_SCALE_AVG_RATIO_OF_FIXED_ISLANDS_UI, "Follow Avg"}});
  scale->AddSizer(keeps, 0, wxEXPAND, 0);
  wxBoxSizer* specified = newColumn();
  addButtons(scale, specified,
             {{TZRID_PACK_PROPERTIES_SCALE_AVG_RATIO_USER_SPECIFIED_UI, "Specified T.D."},
              {TZRID_PACK_PROPERTIES_DENSITY_PICK, "Pick T.D."}});
  CTZRCtrlDouble* density = NewCtrlDouble(scale, TZRID_PACK_PROPERTIES_DENSITY, fieldSize, 0);
  // Hands over the function, not its present result, so the factor is not fixed when the window is
  // built. The scale is meant for display: the variable behind the field holds the relative
  // density.
  density->SetDisplayScale(GetPackDisplayFactor);
  specified->Add(density, 0, wxEXPAND, 0);
  scale->AddSizer(specified, 0, wxEXPAND, 0);
  addToRow(scale);

  CTZRStaticBoxSizer* orientation = newBox(wxHORIZONTAL, "Initial Orientation");
  wxBoxSizer* orientationModes = newColumn();
  // Two lines of three buttons, off, horizontal and vertical above the three axes. Proportion 1
  // gives the buttons of a line equal widths, so the lines stay aligned.
  for (const auto& line :
       {std::vector<std::pair<int, const char*>>{{TZRID_PACK_PROPERTIES_ROTATE_OFF_UI, "/"},
                                                 {TZRID_PACK_PROPERTIES_ROTATE_HORIZONTAL_UI, "--"},
                                                 {TZRID_PACK_PROPERTIES_ROTATE_VERTICAL_UI, "|"}},
        std::vector<std::pair<int, const char*>>{{TZRID_PACK_PROPERTIES_ROTATE_X2V_UI, "X"},
                                                 {TZRID_PACK_PROPERTIES_ROTATE_Y2V_UI, "Y"},
                                                 {TZRID_PACK_PROPERTIES_ROTATE_Z2V_UI, "Z"}}}) {
    auto* modes = new wxBoxSizer(wxHORIZONTAL);
    for (const auto& [child, label] : line) {
      modes->Add(NewButton(orientation, child, label), 1, wxEXPAND, 0);
    }
    orientationModes->Add(modes, 0, wxEXPAND, 0);
  }
  orientationModes->Add(NewButton(orientation, TZRID_PACK_PROPERTIES_ROTATE_UNSET_UI, "Global"), 0,
                        wxEXPAND, 0);
  orientation->AddSizer(orientationModes, 0, wxEXPAND, 0);
  addMixed(orientation, TZRID_PACK_PROPERTIES_ROTATE_MIXED_UI);
  addToRow(orientation);

  CTZRStaticBoxSizer* search = newBox(wxVERTICAL, "Orientation Optimization");
  // Together with the spacers before the two angle rows and after the last one this makes four
  // equal spacers, which spread the three rows evenly over the height of the box.
  search->AddStretchSpacer(1);
  auto* stepRow = new wxBoxSizer(wxHORIZONTAL);
  stepRow->Add(new wxStaticText(search, wxID_ANY, "Step"), 0, wxALIGN_CENTER_VERTICAL, 0);
  for (const auto& [child, label] : {std::pair{TZRID_PACK_PROPERTIES_STEP_ROT_OFF_UI, "Off"},
                                     std::pair{TZRID_PACK_PROPERTIES_STEP_ROT_45_UI, "45"},
                                     std::pair{TZRID_PACK_PROPERTIES_STEP_ROT_90_UI, "90"},
                                     std::pair{TZRID_PACK_PROPERTIES_STEP_ROT_180_UI, "180"}}) {
    stepRow->Add(NewButton(search, child, label), 0, 0, 0);
  }
  // Takes the width that the fixed step buttons and the "G" button leave over.
  stepRow->Add(NewCtrlDouble(search, TZRID_PACK_PROPERTIES_STEP_ROT_UI, wxDefaultSize, kWithSlider),
               1, wxEXPAND, 0);
  stepRow->Add(NewButton(search, TZRID_PACK_PROPERTIES_STEP_ROT_UNSET_UI, "G"), 0, 0, 0);
  search->AddSizer(stepRow, 0, wxEXPAND, 0);
  // The minimum and maximum rows differ only in ids and label. They have no preset buttons, so the
  // field takes the whole row up to its "G" button.
  for (const auto& [field, unset, label] :
       {std::tuple{TZRID_PACK_PROPERTIES_MIN_ROT_UI, TZRID_PACK_PROPERTIES_MIN_ROT_UNSET_UI, "Min"},
        std::tuple{TZRID_PACK_PROPERTIES_MAX_ROT_UI, TZRID_PACK_PROPERTIES_MAX_ROT_UNSET_UI,
                   "Max"}}) {
    search->AddStretchSpacer(1);
    auto* angleRow = new wxBoxSizer(wxHORIZONTAL);
    angleRow->Add(NewCtrlDouble(search, field, wxSize(kAngleFieldWidth, -1), kWithSlider, label), 1,
                  wxEXPAND, 0);
    angleRow->Add(NewButton(search, unset, "G"), 0, 0, 0);
    search->AddSizer(angleRow, 0, wxEXPAND, 0);
  }
  search->AddStretchSpacer(1);
  addToRow(search);

  // Outline and Group have the same form: two state buttons in a column and the mixed indicator
  // beside them.
  for (const auto& [title, first, second, mixed] :
       {std::tuple{"Outline", std::pair{TZRID_PACK_PROPERTIES_BBOX_MODE_ENABLED_UI, "Box"},
                   std::pair{TZRID_PACK_PROPERTIES_BBOX_MODE_DISABLED_UI, "Frontier"},
                   TZRID_PACK_PROPERTIES_BBOX_MODE_MIXED_UI},
        std::tuple{"Group", std::pair{TZRID_PACK_PROPERTIES_STACKED_ENABLED_UI, "Stacked"},
                   std::pair{TZRID_PACK_PROPERTIES_STACKED_DISABLED_UI, "Normal"},
                   TZRID_PACK_PROPERTIES_STACKED_MIXED_UI}}) {
    CTZRStaticBoxSizer* box = newBox(wxHORIZONTAL, title);
    wxBoxSizer* states = newColumn();
    addButtons(box, states, {first, second});
    box->AddSizer(states, 0, wxEXPAND, 0);
    addMixed(box, mixed);
    addToRow(box);
  }

  // Set only when the row is complete, so the one Layout call places everything.
  window->SetSizer(row);
  window->Layout();
  return window;
}

// ---- Commands ------------------------------------------------------------------------

void CFeaturePackProperties::OnCommandEvent(wxCommandEvent& event) {
  // Copied out because the action below captures the id and not the event.
  const int id = event.GetId();
  GetHostApp().RunGuardedAction([this, id] {
    if (id == TZRID_PACK_PROPERTIES_DENSITY_PICK) {
      PickDensity();
    } else if (FindPropertyCommand(id) != nullptr) {
      RunPropertyCommand(id);
    }
    // The requests of one click reach the worker together: one undo step.
    GetHostApp().PostPendingCombo(0);
  });
}

// Needs an id that has a row in PropertyCommands, since the result of the search is used
// unchecked; OnCommandEvent tests this before the call. Depending on the row and the selection it
// sends an island request, a group request, both or none.
void CFeaturePackProperties::RunPropertyCommand(int id) {
  const SPropertyCommand& command = *FindPropertyCommand(id);
  // The lock, outline and orientation commands count islands only in island
  // mode.
  const std::vector<std::uint32_t> islands = CollectIslandModeSelection();
  const CRef properties = MakeProperties(command.key, command.value);
  CApp& app = GetHostApp();
  // Without a selected island the request is left out, so it never goes out with an empty list.
  if (command.islands && !islands.empty()) {
    app.RunCommand(TZRID_CMD_ISLAND_PROPERTIES,
                   MakeIslandRequest(islands, properties, command.unsetIslands), true);
  }
  // The islands are passed along only for the root fallback. With one island selected and no
  // group, a rotation command gets no path and ends after the island request; with nothing
  // selected it gets "RootGroup" and sets the global mode.
  const std::vector<std::string> paths =
      GetSelectedGroupPaths(islands, command.nonTileGroups, command.tiles, command.rootFallback);
  if (paths.empty()) return;
  NTZR::CTaskIslandGroupParams groups = MakeGroupRequest(properties, command.unsetGroups);
  // For the commands that name no group the paths have only decided whether the request is sent.
  if (!command.namesNoGroup) groups.Add("GroupPaths", NewVal(paths));
  app.RunCommand(TZRID_CMD_ISLAND_GROUPS, groups, true);
}

// Measures the density first and then stores it by a set command instead of writing the variable
// here. The field shows it through its path binder.
void CFeaturePackProperties::PickDensity() {
  GetHostApp().ExecuteCommand(TZRID_CMD_SET,
                              CTaskDataTreeChangeParam("Vars.PackingTexelDensity",
                                                       NewVal(PickTexelDensity()), false, false),
                              true, 0, false);
}

// Receives typed values and those of the presets alike. Other ids are ignored, which matters
// because the keys below are chosen by testing for one id only.
void CFeaturePackProperties::OnSpinEvent(wxSpinEvent& event) {
  const int id = event.GetId();
  if (id != TZRID_PACK_ALGO_REZ_UI && id != TZRID_PACK_MUTATIONS_UI) return;
  const int value = event.GetInt();
  GetHostApp().RunGuardedAction([this, id, value] {
    SetGroupsCount(id == TZRID_PACK_ALGO_REZ_UI ? "Pack.Resolution" : "Pack.MaxMutations", value);
  });
}

// The empty island list makes the fallback depend on groups and tiles alone. With none selected, a
// resolution of 500 is sent for "RootGroup" and becomes the global setting.
void CFeaturePackProperties::SetGroupsCount(const char* key, int value) {
  // Resolution and mutations belong to groups and tiles, never to islands.
  NTZR::CTaskIslandGroupParams groups = MakeGroupRequest(MakeProperties(key, CVal(value)), false);
  groups.Add("GroupPaths", NewVal(GetSelectedGroupPaths({}, true, true, true)));
  GetHostApp().ExecuteCommand(TZRID_CMD_ISLAND_GROUPS, groups, true, 0, false);
}

void CFeaturePackProperties::OnSpinDoubleEvent(wxSpinDoubleEvent& event) {
  const int id = event.GetId();
  // The three fields share one handler, and the null key of any other id ends it below. The step
  // toggles arrive here as well, under the id of the step field.
  const char* key = id == TZRID_PACK_PROPERTIES_MIN_ROT_UI    ? "Pack.Rotate.Min"
                    : id == TZRID_PACK_PROPERTIES_MAX_ROT_UI  ? "Pack.Rotate.Max"
                    : id == TZRID_PACK_PROPERTIES_STEP_ROT_UI ? "Pack.Rotate.Step"
                                                              : nullptr;
  const double value = event.GetValue();
  // "(?)" of a mixed field, or no number at all, is no angle to store.
  if (key == nullptr || !std::isfinite(value) || value == kMixedReal) return;
  GetHostApp().RunGuardedAction([this, key, value] { SetAngle(key, value); });
}

// Sends the same property to the islands and to the groups. With nothing selected the paths are
// just "RootGroup", so the angle changes the global setting.
void CFeaturePackProperties::SetAngle(const char* key, double value) {
  // The angles count the islands selected in every element mode.
  std::vector<std::uint32_t> islands;
  Mesh().GetIslandIDs(islands, true, true, false);
  const CRef properties = MakeProperties(key, CVal(value));
  CApp& app = GetHostApp();
  app.RunCommand(TZRID_CMD_ISLAND_PROPERTIES, MakeIslandRequest(islands, properties, false), true);
  NTZR::CTaskIslandGroupParams groups = MakeGroupRequest(properties, false);
  // Tiles are included here, whereas the orientation modes and the "G" commands leave them out. A
  // selected island prevents the root fallback, so an angle meant for that island does not alter
  // the global one.
  groups.Add("GroupPaths", NewVal(GetSelectedGroupPaths(islands, true, true, true)));
  app.ExecuteCommand(TZRID_CMD_ISLAND_GROUPS, groups, true, 0, false);
}

// Walks the whole group tree and keeps the selected groups, with tiles and other groups admitted
// separately. The islands are not searched for their groups; they only count as a selection that
// rules out the root fallback.
std::vector<std::string> CFeaturePackProperties::GetSelectedGroupPaths(
    const std::vector<std::uint32_t>& islands, bool nonTileGroups, bool tiles, bool rootFallback) {
  std::vector<std::string> paths;
  NTZR::CMultiMeshUV& mesh = Mesh();
  // Without a root group the result is empty even if the fallback was asked for, so the fallback
  // never names a group that does not exist.
  if (!mesh.Exists(kRootGroup)) return paths;
  std::vector<NTZR::SGroupPath> groups;
  // The root's name is passed as the start of the paths, so they can be used as they are in
  // GroupPaths.
  NTZR::CSubMeshGroup::CollectGroupPaths(mesh.Get(kRootGroup), groups, -1, kRootGroup);
  for (const NTZR::SGroupPath& group : groups) {
    if (!NTZR::IsTopoStableSelected(*group.Group)) continue;
    const bool isTile = group.Group->GetBoolByPath("IsTile");
    // One flag applies to each group: a selected tile is judged by tiles alone, whatever
    // nonTileGroups says.
    if (isTile ? tiles : nonTileGroups) paths.push_back(group.Path);
  }
  // Groups that the flags left out count as not selected here, since only the collected paths are
  // tested.
  if (rootFallback && islands.empty() && paths.empty()) paths.push_back(kRootGroup);
  return paths;
}

// ---- Refresh ---------------------------------------------------------------------------

void CFeaturePackProperties::OnDataChanged(NTZR::CRef changes) {
  CFeature::OnDataChanged(changes);
  // Collected once and used twice, for the selection and for the outline, so both describe the
  // same islands.
  const std::vector<SVisibleIsland> visible = CollectVisibleIslands();
  const SPackSelection selection = CollectPackSelection(visible);
  ShowPackSelectionTitle(*this, "Packing Properties", selection);
  const bool islandListed = !selection.islands.empty();
  // These flags drive the enable binders set up at registration. The names must match those in the
  // constructor exactly, because the binders find the entries by key.
  Add("NonEmptySelection", NewVal(!selection.IsEmpty()));
  Add("NonEmptyIslandSelection", NewVal(islandListed));
  Add("NonEmptyGroupSelection", NewVal(!selection.groups.empty()));
  Add("NonEmptyNormalGroupSelection", NewVal(selection.normalGroupSelected));
  Add("NonEmptyTileSelection", NewVal(selection.tileSelected));
  Add("NonEmptyNormalGroupOrIslandSelection",
      NewVal(islandListed || selection.normalGroupSelected));
  // The tables hold the packing settings of the selected elements, while the outline takes the
  // visible islands, so it can change without any change of the settings.
  UpdateCommonValues(selection.packTables);
  UpdateOutline(visible);
}

// Each key has a marker for differing values and a fallback for tables without the key. If one
// element is locked and another has no lock entry, 1 meets the fallback 0 and the state is mixed.
// For the mode the fallback is -1, not 0, so that an unset mode stays apart from mode 0.
// Resolution and mutations fall back to the root group's value, so elements without their own show
// the global one.
void CFeaturePackProperties::UpdateCommonValues(const std::vector<CRef>& tables) {
  // The states take an int marker, so that bools compare as 1 and 0.
  const std::vector<CFeatureLayout::SCommonKey> keys = {
      {"Locked", NewVal(kMixedState), NewVal(0)},
      {"BBoxMode", NewVal(kMixedState), NewVal(0)},
      {"Stacked", NewVal(kMixedState), NewVal(0)},
      {"Rotate.Mode", NewVal(kMixedState), NewVal(-1)},
      {"Resolution", NewVal(kMixedInteger), RootPackValue("Resolution", NewVal(-1))},
      {"MaxMutations", NewVal(kMixedInteger), RootPackValue("MaxMutations", NewVal(-1))},
      {"Rotate.Step", NewVal(kMixedReal), NewVal(kUnsetReal)},
      {"Rotate.Max", NewVal(kMixedReal), NewVal(kUnsetReal)},
      {"Rotate.Min", NewVal(kMixedReal), NewVal(kUnsetReal)},
  };
  // With an empty list each value is its fallback: lock, outline and stacking show 0, and the
  // counts show the global setting.
  const std::vector<CRef> values = CFeatureLayout::GetCommonValues(keys, tables);
  const auto common = [&](std::string_view key) -> const CVal& {
    // The search has no end test, so a key asked for below must be in the list above. The list is
    // short, and this saves relying on positions.
    std::size_t k = 0;
    while (keys[k].key != key) ++k;
    return *values[k];
  };
  const auto commonState = [&](const char* key) {
    // A value that is no number shows as mixed instead of as one of the real states.
    return static_cast<int>(NumberOr(common(key), kMixedState));
  };
  Add("LockState", NewVal(commonState("Locked")));
  Add("BBoxState", NewVal(commonState("BBoxMode")));
  Add("StackState", NewVal(commonState("Stacked")));

  const int rotation = commonState("Rotate.Mode");
  // True only if no table sets a mode. One element with mode 1 and one without give 1 against -1,
  // which is mixed and not inherited.
  const bool inherited = rotation == -1;
  // For an inherited mode the root group's mode is shown, so the user sees which one will apply;
  // the flag stored next tells it from a mode of the elements.
  Add("RotState",
      NewVal(inherited ? static_cast<int>(NumberOr(*RootPackValue("Rotate.Mode", NewVal(-1)), -1))
                       : rotation));
  Add("RotStateInherited", NewVal(inherited));

  const auto commonCount = [&](const char* key) {
    const double count = NumberOr(common(key), kMixedInteger);
    // The comparison comes before the cast because converting a double beyond the int range is
    // undefined. A stored 3e9 therefore shows as mixed, while 500.0 becomes 500.
    return count >= kMixedInteger ? kMixedInteger : static_cast<int>(count);
  };
  Add("Resolution", NewVal(commonCount("Resolution")));
  Add("Mutations", NewVal(commonCount("MaxMutations")));

  // The -1 says that the step is shown through the panel's entry, where the step toggles read it,
  // and not through a field's binder.
  ShowInheritableAngle("Rotate.Step", common("Rotate.Step"), -1,
                       TZRID_PACK_PROPERTIES_STEP_ROT_UNSET_UI);
  ShowInheritableAngle("Rotate.Max", common("Rotate.Max"), TZRID_PACK_PROPERTIES_MAX_ROT_UI,
                       TZRID_PACK_PROPERTIES_MAX_ROT_UNSET_UI);
  ShowInheritableAngle("Rotate.Min", common("Rotate.Min"), TZRID_PACK_PROPERTIES_MIN_ROT_UI,
                       TZRID_PACK_PROPERTIES_MIN_ROT_UNSET_UI);
}

// Shows one angle and its "G" toggle. If the root group has 180, unset elements show 180 with the
// toggle on; elements that agree on 90 show 90 with it off; 90 beside an unset one gives the mixed
// marker with it off.
void CFeaturePackProperties::ShowInheritableAngle(const char* key, const CVal& value, int valueId,
                                                  int unsetId) {
  // A value that is no number becomes the mixed marker, so it cannot be taken for an unset angle.
  const double angle = NumberOr(value, kMixedReal);
  const bool unset = angle == kUnsetReal;
  // The mixed marker passes through unchanged, and OnSpinDoubleEvent refuses to store it if the
  // field sends it back. A root group without the key shows 0.
  const double shown = unset ? NumberOr(*RootPackValue(key, NewVal(0.0)), 0.0) : angle;
  if (valueId == -1) {
    GetDoubleRefByPath(key) = shown;
  } else {
    // Writes into the binder's own value, so showing an angle sends no request.
    GetFeatureToSet(valueId)->m_valueBinder->GetDoubleRef() = shown;
  }
  GetFeatureToSet(unsetId)->m_valueBinder->GetBoolRef() = unset;
}

// Keeps one drawable for the whole life of the widget and replaces its points only when the
// outline has changed.
void CFeaturePackProperties::UpdateOutline(const std::vector<SVisibleIsland>& visible) {
  auto& widget = static_cast<CTZRGLWidget&>(*m_glWidgets.front());
  // Remembered because a new drawable must be filled even if the outline reports no change. Update
  // stands first in the test below, so it runs at each refresh, also at the one that creates the
  // drawable.
  const bool created = widget.GetDrawables().empty();
  if (created) {
    CTZRGLWidget::CGLDrawable& drawable = widget.AddDrawable();
    drawable.m_style.m_colour = {0.0f, 0.0f, 0.0f, 1.0f};
    drawable.m_style.m_size = 3.0f;
    // UV positions only: the 3D view has nothing to draw of it.
    drawable.m_uvOnly = true;
  }
  // Left as it is, the drawn array is not uploaded again either.
  if (!m_outline.Update(visible) && !created) return;
  CDispPrimSet& lines = widget.GetDrawable(0).m_primSet;
  // A reference to the drawable's own buffer, so CopyTo fills what is drawn without a copy in
  // between.
  CVBO<float>& points = lines.GetPositionsUV();
  m_outline.CopyTo(points);
  // Six floats make one line, so 24 floats give 4 lines. The count is taken after the copy, when
  // the buffer has its new size; an empty outline gives 0.
  lines.SetPrimitives(kLines, 0, static_cast<int>(points.GetSize() / 6));
}

// Relies, like UpdateOutline, on the constructor having put the outline widget first. The panel
// keeps the ownership.
const CTZRGLWidget& CFeaturePackProperties::GetOutlineWidget() const {
  return static_cast<const CTZRGLWidget&>(*m_glWidgets.front());
}
