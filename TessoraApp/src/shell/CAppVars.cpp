/*
 * Fills the table of the application's working state with its starting values and keeps one
 * computed entry in it. BuildDefaults empties the table and adds the keys again, handing the
 * larger groups to helpers that receive the table itself. Dots in a key nest tables, and
 * ComputeColorMapIDDisplay relies on that: from its own node it climbs to the "Viewport" table and
 * then to the state to find the edit mode. Moving those keys to another level would cut it off
 * from its inputs.
 */
#include "shell/CAppVars.h"

#include "feature/CEditMode.h"
#include "shell/CBrushApp.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;

// The tool modes are compared with "EditMode.ToolMode" and the colour map numbers are stored in
// "Viewport.ColorMapIDDisplayed", so each must agree with the numbering used for that key.
constexpr int kToolModeDensity = 5;
constexpr int kToolModeProtect = 7;
constexpr int kColorMapDensity = 2;
constexpr int kColorMapProtect = 5;

// Every brush tool starts with this radius.
constexpr double kBrushRadius = 0.25;

// Gives each brush its own CBrushApp under "Brushes.", all with the same radius. "Brushes.Density"
// gets radius 0.25, pressure 0.5 and value 2.0, while brushes with no value of their own, such as
// "Drag", are given the none value.
void AddBrushes(CVal& vars) {
  const CRef none = NTZR::NewValOfType(CVal::TYPE_NONE);
  const struct {
    const char* name;
    double pressure;
    CRef value;
  } brushes[] = {
      {"Optimize", 0.5, none},   {"Unfold", 0.5, none},         {"Density", 0.5, NewVal(2.0)},
      {"Pin", 1.0, NewVal(1.0)}, {"Protect", 0.5, NewVal(1.0)}, {"Spread", 0.75, none},
      {"Pinch", 0.75, none},     {"Drag", 0.75, none},
  };
  for (const auto& brush : brushes) {
    vars.Add(std::string("Brushes.") + brush.name,
             CRef(new CBrushApp(kBrushRadius, brush.pressure, brush.value)));
  }
}

void AddAutoSelect(CVal& vars) {
  vars.Add("AutoSelect.MasterTool", NewVal(0));
  vars.Add("AutoSelect.ReWeld", NewVal(false));
  vars.Add("AutoSelect.ReWeldThreshold", NewVal(0.01));
  vars.Add("AutoSelect.ReWeldPolyMax", NewVal(30));
  vars.Add("AutoSelect.Bijectiver", NewVal(false));
  vars.Add("AutoSelect.BijectiverMinQ", NewVal(0.5));
  vars.Add("AutoSelect.LinkHoles", NewVal(false));
  vars.Add("AutoSelect.CutHandles", NewVal(true));
  vars.Add("AutoSelect.Smooth.Iterations", NewVal(2));
  vars.Add("AutoSelect.Smooth.Force", NewVal(0.5));
  vars.Add("AutoSelect.Smooth.Mode", NewVal("Off"));
  vars.Add("AutoSelect.FlatteningMode", NewVal("Auto"));
  vars.Add("AutoSelect.ShowAdvanced", NewVal(false));
  vars.Add("AutoSelect.Hierarchical.OpenMesh", NewVal(true));
  vars.Add("AutoSelect.Hierarchical.Leafs", NewVal(false));
  vars.Add("AutoSelect.Hierarchical.Branches", NewVal(false));
  vars.Add("AutoSelect.Hierarchical.Trunk", NewVal(false));
  vars.Add("AutoSelect.Mosaic.Developability", NewVal(0.5));
  vars.Add("AutoSelect.Mosaic.IslandPolyNBMin", NewVal(2));
  vars.Add("AutoSelect.Mosaic.FitCones", NewVal(false));
  vars.Add("AutoSelect.Mosaic.Straighten", NewVal(true));
  vars.Add("AutoSelect.Mosaic.IslandCount", NewVal(2));
  vars.Add("AutoSelect.Mosaic.IslandCountManual", NewVal(false));
  vars.Add("AutoSelect.SharpEdges.Angle", NewVal(70.0));
  // The box keys come from the shared list of face pairs, so an entry added there gets its key
  // here, switched on.
  for (const char* face : kAutoSelectBoxFacePairs) {
    vars.Add(std::string("AutoSelect.Box.") + face, NewVal(true));
  }
}

// Each limit has a separate "On" switch, so its number stays stored while it is off. At the start
// only the upper polygon count applies, with the limit 10.
void AddAutoSelectIslands(CVal& vars) {
  vars.Add("AutoSelectIslands.PolyCountLessThanOn", NewVal(true));
  vars.Add("AutoSelectIslands.PolyCountMoreThanOn", NewVal(false));
  vars.Add("AutoSelectIslands.PolyCountLessThan", NewVal(10));
  vars.Add("AutoSelectIslands.PolyCountMoreThan", NewVal(0));
  vars.Add("AutoSelectIslands.AreaLessThanOn", NewVal(false));
  vars.Add("AutoSelectIslands.AreaMoreThanOn", NewVal(false));
  vars.Add("AutoSelectIslands.AreaLessThan", NewVal(0.1));
  vars.Add("AutoSelectIslands.AreaMoreThan", NewVal(0.0));
}

void AddViewport(CVal& vars) {
  vars.Add("Viewport.ColorMapIDDisplayMode", NewVal(1));
  // Recomputed at every read: the tool mode it follows lives elsewhere in
  // the state, so no dependency stamp would tell that it changed.
  CRef displayed = NewVal(1, CVal::FLAG_DISCREET);
  // The node has no parent until it is added below; a computation before that would return early
  // and leave the 1 in place.
  displayed->SetComputeCallback(&CAppVars::ComputeColorMapIDDisplay);
  vars.Add("Viewport.ColorMapIDDisplayed", displayed);
  vars.Add("Viewport.PaintRaycastEnabled", NewVal(true));
  vars.Add("Viewport.PaintUseNormalEnabled", NewVal(true));
  vars.Add("Viewport.TextureID", NewVal(0));
  vars.Add("Viewport.BackGroundTextureOn", NewVal(false));
  vars.Add("Viewport.SeeThrough", NewVal(false));
  vars.Add("Viewport.ShortcutPathAsPrimary", NewVal(true));
  // Both viewports get the same three keys, for example "Viewport.Viewport3D.ShadingMode", so each
  // view is set on its own. "ShowNotFlats" is added for the UV view alone.
  for (const char* viewport : {"Viewport.Viewport3D.", "Viewport.ViewportUV."}) {
    const std::string prefix = viewport;
    vars.Add(prefix + "ShadingMode", NewVal(2));
    vars.Add(prefix + "Textured", NewVal(false));
    vars.Add(prefix + "BordersOn", NewVal(true));
  }
  vars.Add("Viewport.ViewportUV.ShowNotFlats", NewVal(true));
}

// Every range starts with Max equal to Min, 1.0 for "Stretch" and 0.0 for the others. Code that
// divides by Max minus Min must allow for zero until a real range is stored.
void AddMapRanges(CVal& vars) {
  const struct {
    const char* map;
    double max;
    double min;
  } ranges[] = {{"Stretch", 1.0, 1.0},
                {"Density", 0.0, 0.0},
                {"TexelDensity", 0.0, 0.0},
                {"Pin", 0.0, 0.0},
                {"Protect", 0.0, 0.0}};
  for (const auto& range : ranges) {
    const std::string prefix = std::string("Maps.") + range.map + ".";
    vars.Add(prefix + "Max", NewVal(range.max));
    vars.Add(prefix + "Min", NewVal(range.min));
  }
}

}  // namespace

CAppVars::CAppVars() : NTZR::CVal(TYPE_TABLE) { BuildDefaults(); }

void CAppVars::BuildDefaults() {
  // Clearing first also removes keys that are not declared here, so a reset brings back exactly
  // this set, in this order.
  GetTableRef().Clear();
  Add("EditMode", CRef(new CEditMode()));
  // A second object rather than a reference to the first, so that changing "EditMode" leaves this
  // one as it was.
  Add("EditModeBeginOperation", CRef(new CEditMode()));
  Add("Transform.RotWInc", NewVal(45.0));
  Add("Transform.UserCenterU", NewVal(0.0));
  Add("Transform.UserCenterV", NewVal(0.0));
  Add("Transform.ShowTool", NewVal(false));
  Add("UserTexture.PixelWidth", NewVal(1));
  Add("UserTexture.PixelHeight", NewVal(1));
  Add("UserTexture.Path", NewVal(std::string()));
  AddBrushes(*this);
  Add("Proportional.Enabled", NewVal(false));
  Add("Proportional.FallOffDistance", NewVal(0.5));
  Add("Proportional.FallOffProfileType", NewVal(5));
  Add("Proportional.FallOffDistanceScreenSpace", NewVal(true));
  Add("Proportional.PinMapEnabled", NewVal(true));
  Add("Layout.ViewportsMode", NewVal(0));
  // CAppPrefs has a key of the same name in its own table; the two values are independent.
  Add("Stamper.BoxMode", NewVal(0));
  Add("Stamper.FilePath", NewVal(std::string()));
  Add("Unwrap.FreeSelectionLimit", NewVal(false));
  Add("Unwrap.FillHoles", NewVal(false));
  Add("LiveCut", NewVal(0));
  Add("Groups.ShowOutlines", NewVal(true));
  Add("Groups.ShowBBoxes", NewVal(true));
  Add("Groups.ShowLabels", NewVal(true));
  AddAutoSelect(*this);
  AddAutoSelectIslands(*this);
  AddViewport(*this);
  Add("UVSets.Selected", NewVal(false));
  Add("Align.CrushMode", NewVal(false));
  Add("Align.FitToGridPixels", NewVal(false));
  Add("Flip.TileBased", NewVal(false));
  Add("TexelDensity", NewVal(1.0));
  Add("PackingTexelDensity", NewVal(1.0));
  // Every dialog starts hidden. The prefix is the one CAppPrefs uses for its panels, but these
  // keys live in this table.
  for (const char* dialog :
       {"DialogExplorerShown", "DialogSymmetryShown", "DialogPolygroupSelectionShown",
        "DialogExporterShown", "DialogPreferencesShown", "DialogKeyboardMouseCustomizerShown"}) {
    Add(std::string("UI.Display.") + dialog, NewVal(false));
  }
  Add("DialogKeyboardMouseCustomizer.ListAssignedFeatures", NewVal(true));
  Add("DialogKeyboardMouseCustomizer.ShowKeySorted", NewVal(true));
  AddMapRanges(*this);
}

// Takes the user's chosen map unless the tool mode overrides it. With "ColorMapIDDisplayMode" at
// 1, tool mode 5 shows map 2, tool mode 7 shows map 5 and other modes show map 1.
void CAppVars::ComputeColorMapIDDisplay(NTZR::CVal& value) {
  const CVal* viewport = value.GetParent();
  // A node outside the table, such as a detached copy, has no siblings to read, so it keeps its
  // last value.
  if (viewport == nullptr || !viewport->Exists("ColorMapIDDisplayMode")) return;
  int displayed = viewport->GetIntByPath("ColorMapIDDisplayMode");
  const CVal* state = viewport->GetParent();
  // Without an edit mode to consult, the user's choice stands.
  if (state != nullptr && state->Exists("EditMode.ToolMode")) {
    const int toolMode = state->GetIntByPath("EditMode.ToolMode");
    if (toolMode == kToolModeDensity) displayed = kColorMapDensity;
    if (toolMode == kToolModeProtect) displayed = kColorMapProtect;
  }
  // A copy reads the stored int without computing again; writing only a
  // change keeps the stamp still, so watchers of the state see no change
  // from a mere read.
  const CVal stored(value);
  // When the tool mode goes to 5 the stored 1 differs from 2 and is written once; the next read
  // finds 2 and writes nothing.
  if (stored.GetInt() != displayed) value.GetIntRef() = displayed;
}
