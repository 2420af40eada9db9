/*
 * Provides the settings of a polygon selection tool and translates them into select parameters.
 * The constructor binds each child to a preference path and gives the value fields an enable
 * binder, so the controls work on the preferences directly and no handler here copies values.
 * BuildUI shows four of the seven registered children as framed slider fields. AddWandParams does
 * not depend on the panel or its window: it reads the preferences table it is given and writes the
 * entries that describe the region to grow.
 */
#include "toolpanels/CFeaturePolyMagicWand.h"

#include <limits>
#include <utility>

#include <wx/sizer.h>

#include "feature/CAppHost.h"
#include "feature/CBinder.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRCtrlInt.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "panellogic/PanelBinders.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

// Each of these two paths is used by a toggle, by the enable rule of its angle field and by the
// shared rule below, so one spelling keeps all of them on the same flag.
constexpr const char* kAbsoluteEnablePath = "Prefs.PolygonMagicWand.MaxAbsoluteAngleEnable";
constexpr const char* kRelativeEnablePath = "Prefs.PolygonMagicWand.MaxRelativeAngleEnable";
constexpr int kFieldWidth = 100;
// Given as the upper limit of the two count fields, which have no natural maximum of their own.
constexpr int kLargestInt = std::numeric_limits<int>::max();

const CVal& Prefs() { return *GetAppHost().GetAppFeature().GetNode("Prefs"); }

// The smoothing and hole settings take part while either angle limit does.
CRef NewEitherLimitBinder() {
  // Each call makes a new binder, one for each child that uses the rule. The value is derived from
  // two flags and has no single preference to be written back to, so only the callback that fills
  // it is supplied.
  return CRef(new CCustomBinder(
      CVal::TYPE_BOOL,
      [](CCustomBinder& binder) {
        // The lookup starts at the application's root, so the paths carry the "Prefs." prefix,
        // unlike the keys in AddWandParams. With the absolute limit off and the relative one on,
        // the result is true.
        const CVal& tree = GetAppHost().GetAppFeature();
        binder.GetBoolRef() =
            tree.GetBoolByPath(kAbsoluteEnablePath) || tree.GetBoolByPath(kRelativeEnablePath);
      },
      nullptr));
}

}  // namespace

CFeaturePolyMagicWand::CFeaturePolyMagicWand() {
  m_longName = "Polygon Magic Wand";
  m_help =
      "Selects polygons by geometric criteria from the polygon under the mouse. Enable the "
      "absolute angle (normal deviation) to select planar shapes and the relative angle (edge "
      "angle) for shapes of revolution or curved shapes. A higher angle selects more polygons: "
      "start with small values and raise them. Smoothing iterations give cleaner sets on noisy "
      "meshes and bevelled hard surfaces.";
  // Appended to the help of both angles, hence the leading space. The texts before it are wrapped
  // in wxString because two plain C strings cannot be joined with a plus sign.
  constexpr const char* kAngleRule =
      " 0 will select coplanar polygons only, 180 will select all polygons.";

  AddRealValue(TZRID_POLY_MAGIC_WAND_MAX_ABSOLUTE_ANGLE_UI,
               "TZRID_POLY_MAGIC_WAND_MAX_ABSOLUTE_ANGLE_UI",
               NewPathBinder("Prefs.PolygonMagicWand.MaxAbsoluteAngle"),
               "Max Deviation Normal (Shift+MouseWheel)",
               wxString("Largest angle between the normals of the starting polygons and of the "
                        "others that still lets them be selected.") +
                   kAngleRule,
               0.0, 180.0, 0.0, 45.0, 10.0)
      .m_enableBinder = NewPathBinder(kAbsoluteEnablePath);
  // The toggle has no enable rule of its own: if it followed the flag it controls, a limit once
  // switched off could not be switched on again from here.
  AddBoundToggle(TZRID_POLY_MAGIC_WAND_MAX_ABSOLUTE_ANGLE_ENABLE_UI,
                 "TZRID_POLY_MAGIC_WAND_MAX_ABSOLUTE_ANGLE_ENABLE_UI",
                 NewPathBinder(kAbsoluteEnablePath), "Max Deviation Normal Enable", "",
                 "Limits the propagation by the deviation of the normals.", -1, -1);
  // This field follows its own flag only, so the edge angle can be edited while the normal
  // deviation limit is off, and the other way round.
  AddRealValue(
      TZRID_POLY_MAGIC_WAND_MAX_RELATIVE_ANGLE_UI, "TZRID_POLY_MAGIC_WAND_MAX_RELATIVE_ANGLE_UI",
      NewPathBinder("Prefs.PolygonMagicWand.MaxRelativeAngle"), "Max Edge Angle (Alt+MouseWheel)",
      wxString("Largest angle between two neighbouring polygons that still lets the "
               "selection propagate.") +
          kAngleRule,
      0.0, 180.0, 0.0, 30.0, 5.0)
      .m_enableBinder = NewPathBinder(kRelativeEnablePath);
  AddBoundToggle(TZRID_POLY_MAGIC_WAND_MAX_RELATIVE_ANGLE_ENABLE_UI,
                 "TZRID_POLY_MAGIC_WAND_MAX_RELATIVE_ANGLE_ENABLE_UI",
                 NewPathBinder(kRelativeEnablePath), "Max Edge Angle Enable", "",
                 "Limits the propagation by the angle between neighbouring polygons.", -1, -1);
  AddRealValue(TZRID_POLY_MAGIC_WAND_SMOOTH_MIX_UI, "TZRID_POLY_MAGIC_WAND_SMOOTH_MIX_UI",
               NewPathBinder("Prefs.PolygonMagicWand.SmoothMix"), "Smooth Mix Value",
               "Mix of the normal smoothing applied before selecting.", 0.0, 1.0, 0.0, 1.0, 0.1)
      .m_enableBinder = NewEitherLimitBinder();
  // Registered as an integer because AddWandParams reads this preference with GetIntByPath.
  // BuildUI gives it no field, but its value still goes into the select parameters.
  AddBoundInteger(
      TZRID_POLY_MAGIC_WAND_SMOOTH_ITERATIONS_UI, "TZRID_POLY_MAGIC_WAND_SMOOTH_ITERATIONS_UI",
      NewPathBinder("Prefs.PolygonMagicWand.SmoothIterations"), "Smooth Iteration Count",
      "Number of normal smoothing iterations applied before selecting.", 0, kLargestInt, 0, 5)
      .m_enableBinder = NewEitherLimitBinder();
  // Zero leaves enclosed groups unselected, as the help text says; the value is passed on in
  // either case.
  AddBoundInteger(TZRID_POLY_MAGIC_WAND_MIN_HOLE_SIZE_UI, "TZRID_POLY_MAGIC_WAND_MIN_HOLE_SIZE_UI",
                  NewPathBinder("Prefs.PolygonMagicWand.MinHoleSize"), "Minimum Hole Size",
                  "Minimum size (in polygons) of isolated groups. If the size is superior to "
                  "zero, unselected polygon groups surrounded by selected ones will be "
                  "automatically selected even if they are above angles tolerances.",
                  0, kLargestInt, 0, 100)
      .m_enableBinder = NewEitherLimitBinder();
}

wxWindow* CFeaturePolyMagicWand::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                         const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* column = new wxBoxSizer(wxVERTICAL);
  // The last argument must agree with how the field was registered: true for AddRealValue, false
  // for AddBoundInteger. It decides whether a double or an integer control is attached to the
  // child.
  const auto addFrame = [&](const char* title, int field, bool real) {
    auto* frame = new CTZRStaticBoxSizer(wxHORIZONTAL, window, title, m_boxBorder, 0);
    const wxSize fieldSize(kFieldWidth, -1);
    // Both branches are cast to wxWindow because the conditional operator needs one common type
    // for the two control classes.
    wxWindow* control = real ? static_cast<wxWindow*>(NewCtrlDouble(frame, field, fieldSize,
                                                                    CTZRCtrlDouble::STYLE_SLIDER))
                             : static_cast<wxWindow*>(
                                   NewCtrlInt(frame, field, fieldSize, CTZRCtrlInt::STYLE_SLIDER));
    frame->AddWindow(control, 1, wxALIGN_CENTER_VERTICAL, 0);
    // Proportion 0 with wxEXPAND lets each frame take the full width but keep its own height.
    column->Add(frame, 0, wxEXPAND);
  };
  addFrame("Max Deviation Normal Angle (Planar Shapes)",
           TZRID_POLY_MAGIC_WAND_MAX_ABSOLUTE_ANGLE_UI, true);
  addFrame("Max Edge Angle (Curved Shapes)", TZRID_POLY_MAGIC_WAND_MAX_RELATIVE_ANGLE_UI, true);
  addFrame("Smoothing (Noisy Shapes)", TZRID_POLY_MAGIC_WAND_SMOOTH_MIX_UI, true);
  addFrame("Select Isolated Groups", TZRID_POLY_MAGIC_WAND_MIN_HOLE_SIZE_UI, false);
  window->SetSizer(column);
  // The frame owns the panel's window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  return window;
}

void CFeaturePolyMagicWand::AddWandParams(const NTZR::CVal& prefs, NTZR::CVal& parameters) {
  // Everything is read before the table changes.
  const bool absolute = prefs.GetBoolByPath("PolygonMagicWand.MaxAbsoluteAngleEnable");
  const bool relative = prefs.GetBoolByPath("PolygonMagicWand.MaxRelativeAngleEnable");
  // Leaving before the first Add hands the caller's table back exactly as it came, and the
  // smoothing and hole settings are not even read.
  if (!absolute && !relative) return;
  // The value of a limit that is off is not read, so a bad entry there cannot throw. The 0.0 is
  // only a filler: the Add below tests the same flag and skips it.
  const double absoluteAngle =
      absolute ? prefs.GetDoubleByPath("PolygonMagicWand.MaxAbsoluteAngle") : 0.0;
  const double relativeAngle =
      relative ? prefs.GetDoubleByPath("PolygonMagicWand.MaxRelativeAngle") : 0.0;
  const double smoothMix = prefs.GetDoubleByPath("PolygonMagicWand.SmoothMix");
  const int smoothIterations = prefs.GetIntByPath("PolygonMagicWand.SmoothIterations");
  const int minHoleSize = prefs.GetIntByPath("PolygonMagicWand.MinHoleSize");
  // A limit that is off is expressed by a missing entry, not by 0, since 0 is a real limit that
  // admits coplanar polygons only. With the absolute limit on at 20, the relative one off, mix
  // 0.5, 3 iterations and hole size 0, the table receives AbsoluteAngle 20, SmoothMix 0.5,
  // SmoothIterations 3 and MinHoleSize 0, and no RelativeAngle.
  if (absolute) parameters.Add("PolyArea.AbsoluteAngle", NTZR::NewVal(absoluteAngle));
  if (relative) parameters.Add("PolyArea.RelativeAngle", NTZR::NewVal(relativeAngle));
  parameters.Add("PolyArea.SmoothMix", NTZR::NewVal(smoothMix));
  parameters.Add("PolyArea.SmoothIterations", NTZR::NewVal(smoothIterations));
  parameters.Add("PolyArea.MinHoleSize", NTZR::NewVal(minHoleSize));
}
