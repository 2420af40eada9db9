/*
 * Holds the edit mode as a value table and turns its numbers into an element kind, display names
 * and help sentences. BuildDefaults lays down the entries that the typed accessors look up by
 * name, and the constructor starts from them. The texts are worked out from the table at each
 * call, so they follow whatever was last written to it.
 */
#include "feature/CEditMode.h"

#include <iterator>

#include "value/cex.h"

// The temporary reference lives until the base constructor has returned, so the default table
// still exists while it is being read.
CEditMode::CEditMode() : NTZR::CVal(BuildDefaults()->GetTable()) {}

// Creates a CEditMode rather than a plain CVal, so a copy taken through the base class keeps these
// accessors.
NTZR::CVal* CEditMode::Clone() const { return new CEditMode(*this); }

// Starts with the Select tool on edges, both axes, the selection's box as centre, the world box
// and the rectangle area tool. Names and types must match the accessors: an entry read with
// GetBoolByPath has to be added as a bool, not as 0 or 1.
NTZR::CRef CEditMode::BuildDefaults() {
  NTZR::CRef table = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  table->Add("ToolMode", NTZR::NewVal(1));
  table->Add("ElementMode", NTZR::NewVal(1));
  table->Add("AxisEnableMode", NTZR::NewVal(2));
  table->Add("RotationByStep", NTZR::NewVal(false));
  table->Add("SelectBeforeMoveTransRot", NTZR::NewVal(true));
  table->Add("HideSel", NTZR::NewVal(true));
  table->Add("AutoHideMode", NTZR::NewVal(false));
  table->Add("CenterMode", NTZR::NewVal(1));
  table->Add("BoundingBoxMode", NTZR::NewVal(1));
  table->Add("AreaTool", NTZR::NewVal(0));
  return table;
}

// An element mode such as 4 throws here, whereas GetElementModeName answers with a text, so only
// callers that need a real element kind have to expect the exception.
NTZR::PRIMTYPES CEditMode::GetPrimType() const {
  switch (GetIntByPath("ElementMode")) {
    case 0:
      return NTZR::PRIMTYPE_VERTEX;
    case 1:
      return NTZR::PRIMTYPE_EDGE;
    case 2:
      return NTZR::PRIMTYPE_TRIANGLE;
    case 3:
      return NTZR::PRIMTYPE_ISLAND;
    default:
      throw NTZR::CCodeEx("CEditMode", __LINE__, __PRETTY_FUNCTION__,
                          "The selection mode is not available");
  }
}

std::string CEditMode::GetElementModeName(int mode) {
  static const char* const kNames[] = {"point", "edge", "polygon", "island"};
  // The negative test comes first and the size is cast to int, so the comparison stays signed.
  // Mode 3 gives "island", mode 4 the fallback.
  if (mode < 0 || mode >= static_cast<int>(std::size(kNames))) return "Unknown elem mode";
  return kNames[mode];
}

std::string CEditMode::GetToolModeName(int mode) {
  // The position in the list is the tool mode, so a name inserted in the middle would shift all
  // later ones. The 13 names cover 0 to 12, and TOOL_GIZMO falls just past the end.
  static const char* const kNames[] = {"Any",     "Select",   "Translate", "Rotate", "Scale",
                                       "Density", "Optimize", "Protect",   "Pin",    "Unfold",
                                       "Spread",  "Pinch",    "Drag"};
  if (mode < 0 || mode >= static_cast<int>(std::size(kNames))) return "Unknown global mode";
  return kNames[mode];
}

namespace {

// The tail of the translate and rotate texts.
constexpr const char* kProportionalAndRealTime =
    " Activate the Proportional Mode to extend the current selection, the transformation will "
    "be damped according to the distance from the selection set. Enable the Real Time "
    "Optimization engine to globally reduce the distortion while transforming.";

// Begins with a space because it is appended directly after a full stop.
constexpr const char* kSelectThenGizmo =
    " When something is selected, hit 'TAB' to display the Gizmo and have a rapid access to "
    "rotate, translate and scale. Press key 'D' + mouse buttons to drag the island located "
    "under the mouse pointer.";

}  // namespace

std::string CEditMode::GetStatusHelpText() const {
  const int tool = GetToolMode();
  const int element = GetElementMode();
  // In edge mode this reads "Select some edge(s) ". An unknown element mode does not throw: its
  // fallback name simply lands in the sentence.
  const std::string prefix = "Select some " + GetElementModeName(element) + "(s) ";
  switch (tool) {
    case TOOL_ANY:
      return "No help";
    case TOOL_SELECT:
      // Edges get their own text because the cut and weld keys are explained for them alone.
      // Points, polygons and islands share the unwrap text below.
      if (element == ELEMENT_EDGE) {
        return std::string(
                   "Select some edges then hit key 'C' for cut and 'W' for weld/uncut them. Then "
                   "hit 'U' to unfold your mesh.") +
               kSelectThenGizmo;
      }
      return prefix +
             "then hit 'U' for unwrap your selection then 'O' (optimize) to reduce the "
             "distortion." +
             kSelectThenGizmo;
    case 2:
      return prefix + "then drag mouse to translate them." + kProportionalAndRealTime;
    case 3:
      return prefix + "then drag mouse vertically to rotate them." + kProportionalAndRealTime;
    case 4:
      // This one's last sentence lacks "reduce" in the program's own text.
      return prefix +
             "then drag mouse vertically to rescale them. Activate the Proportional Mode to "
             "extend the current selection, the transformation will be damped according to the "
             "distance from the selection set. Enable the Real Time Optimization engine to "
             "globally the distortion while transforming.";
    // The gizmo has help of its own although GetToolModeName has no name for it, so the two
    // functions accept different ranges.
    case TOOL_GIZMO:
      return prefix +
             "then drag gizmo's handles to deform the selection. Press SHIFT to enable non "
             "uniform deformation and CTRL if you want the scaling centered on the gizmo's "
             "center. Enable the Real Time Optimization engine to globally reduce the distortion "
             "while transforming.";
    case 5:
      // From here on the brush texts are fixed: they leave out the prefix and read the same in
      // every element mode.
      return "Paint areas where you need more texel density on your UV map, then Optimize (hit "
             "key 'O') to see the changes. The color scale indicate the density factor. Yellow "
             "for more density and violet for less.";
    case 6:
      return "Paint areas where you want to reduce the distortion as much as possible.";
    case 7:
      return "Paint areas where you don't want that the Auto seams tools cut your mesh.";
    case 8:
      return "Paint areas where you want to pin (stick) vertices to their current positions. "
             "Other algorithms such as unfold, optimize, spread, pinch, drag or transform will "
             "prevent vertices to move on those areas. The pining effect is proportional to the "
             "greyscale. Black for maximum pining effect.";
    case 9:
      return "Paint areas where that you want to unfold again.";
    case 10:
      return "Drag your mouse on areas where that you want to increase accuracy/resolution in "
             "your UV map.";
    case 11:
      return "Drag your mouse on areas where that you want to reduce accuracy/resolution in "
             "your UV map.";
    case 12:
      return "Drag your mouse on areas that you want to pull.";
    // Reached by a tool mode below 0 or above 13, for example 14.
    default:
      return "Unknown global mode";
  }
}
