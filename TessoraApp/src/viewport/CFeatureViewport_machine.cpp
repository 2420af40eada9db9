// The viewport's mouse state machine: the gestures (camera drags, wheel
// steps, brush strokes, transforms, edge paths, area selections) as states,
// entered and left through guards over the live mouse bindings, and their
// actions on the canvas and the application's commands.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/selectparams.h"
#include "feature/CAppHost.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CMouseBindingTable.h"
#include "value/cvector2.h"
#include "value/paramschema.h"
#include "viewport/CFeatureViewport.h"
#include "viewport/CGLCanvas.h"
#include "viewport/PolyMagicWand.h"

namespace {

using Table = CMouseBindingTable;
using Event = CTZRGLMouseEvent;
namespace NSelect = NTZR::NParamSchema::NSelect;

// Decides between the two area gestures of AddAreaStates: this tool builds an outline click by
// click, any other drags the area out in one go.
constexpr int kPolygonAreaTool = 1;
// The island drag turns and scales about its island's own centre.
constexpr int kIslandCenterMode = 1;
// The scale drag of the viewport is uniform, from the mouse's screen motion.
constexpr int kScreenUniformAxisMode = 6;
// A press this close (in x and in y) to the outline's first point closes it.
constexpr int kCloseOutlinePixels = 5;
// A wheel notch zooms by 200 pixel sizes at a field of view of 45 degrees,
// less with a wider view.
// A wheel notch divides the camera distance by this ratio, or multiplies
// it: small enough to aim, and a notch back gives the view back.
constexpr double kWheelZoomRatio = 1.2;
// The brush factors are not inverses of each other: a size of 100 goes to 80 and a notch back
// makes it 96.
constexpr double kBrushShrink = 0.8;
constexpr double kBrushGrow = 1.2;
// Added to or taken from the stored angle for each wheel event, whatever the size of its rotation.
constexpr double kWandAngleStep = 1.0;
// Indexed by the transform kind, which DragTransform switches on in the same order. The names also
// become part of the state names that BuildMachine spells out for its transitions, so a change
// here must be made there too.
constexpr const char* kKindNames[] = {"Rotate", "Scale", "Translate"};

// ---- Event tests of the fixed guards --------------------------------------------

bool IsPress(const Event& event) { return event.ButtonDown(); }
// A wheel turned while the left or right button is held does not count, so it cannot break into a
// drag.
bool IsWheelStep(const Event& event) {
  return event.GetWheelRotation() != 0 && !event.LeftIsDown() && !event.RightIsDown();
}
// Looks at the rotation alone: the first event without any ends a wheel state, while further
// notches keep it.
bool IsWheelStill(const Event& event) { return event.GetWheelRotation() == 0; }

// Select parameters with the declarations enabled.
NTZR::CTaskSelectParams MakeSelectParams(std::initializer_list<const char*> declarations) {
  // Starts from the schema's defaults, so callers name just the declarations they want switched
  // on.
  NTZR::CTaskSelectParams parameters(static_cast<std::uint32_t>(NTZR::CVal::FLAG_ADD_DEFAULT));
  for (const char* declaration : declarations) parameters.Enable(declaration);
  return parameters;
}

// The highlight of the polygons the magic wand would take from the one under
// the mouse.
void PreviewMagicWand(CGLCanvas& canvas) {
  // Asks for a highlight and not a selection, so the preview leaves the user's selection as it is.
  NTZR::CTaskSelectParams parameters = MakeSelectParams({NSelect::kHighlight});
  AddWandParams(parameters);
  canvas.SelectPolygonUnderMouse(parameters);
}

}  // namespace

// ---- Building --------------------------------------------------------------------

void CFeatureViewport::BuildMachine() {
  // The resting state has no enter action; its update runs the hover preview for events that start
  // no gesture.
  machine.AddState("Initial", {}, [this](Event& event) { PreviewUnderMouse(event); });
  AddPaintState(Table::OPERATION_DENSITY_PAINT, "Density");
  AddPaintState(Table::OPERATION_PIN_PAINT, "Pin");
  AddPaintState(Table::OPERATION_PROTECT_PAINT, "Protect");
  // The stroke states share one callback that is told the phase: 0 on entering, 1 on each update,
  // 2 on leaving.
  AddStrokeState("OptimizePaint",
                 [this](int phase, const Event&) { canvas->OptimizeBrushStroke(phase); });
  AddStrokeState("UnfoldPaint",
                 [this](int phase, const Event&) { canvas->UnfoldBrushStroke(phase); });
  // Spreading, pinching and dragging share one state; the edit mode of the event tells the canvas
  // which deformation to apply.
  AddStrokeState("SpreadPinchDrag", [this](int phase, const Event& event) {
    canvas->DeformBrushStroke(event.m_editMode, phase);
  });
  AddIslandTransformState(Table::OPERATION_ROTATE_ISLAND, 0);
  AddIslandTransformState(Table::OPERATION_SCALE_ISLAND, 1);
  AddIslandTransformState(Table::OPERATION_TRANSLATE_ISLAND, 2);
  AddSelectTransformState(Table::OPERATION_SELECT_ROTATE, 0, false);
  AddSelectTransformState(Table::OPERATION_SELECT_SCALE, 1, false);
  AddSelectTransformState(Table::OPERATION_SELECT_TRANSLATE, 2, false);
  AddSelectTransformState(Table::OPERATION_ADD_SELECT_ROTATE, 0, true);
  AddSelectTransformState(Table::OPERATION_ADD_SELECT_SCALE, 1, true);
  AddSelectTransformState(Table::OPERATION_ADD_SELECT_TRANSLATE, 2, true);
  // Entering records the mouse position so that the first drag step has a starting point. In the
  // update the position is recorded after the canvas call, which therefore still finds the
  // previous event's position.
  machine.AddState(
      "Pan", [this](Event& event) { MarkPrevious(event); },
      [this](Event& event) {
        canvas->PanDrag(event);
        MarkPrevious(event);
      });
  machine.AddState(
      "Orbit", [this](Event& event) { MarkPrevious(event); },
      [this](Event& event) {
        canvas->OrbitDrag(event);
        MarkPrevious(event);
      });
  // Unlike panning and orbiting, zooming also records the press point on entering.
  machine.AddState(
      "Zoom", [this](Event& event) { MarkPress(event); },
      [this](Event& event) {
        canvas->ZoomDrag(event);
        MarkPrevious(event);
      });
  const auto zoomWheel = [this](Event& event) { ZoomWheel(event); };
  // The same action serves both slots: the notch that enters the state counts as a step, and so
  // does each one that follows while it is held.
  machine.AddState("ZoomWheel", zoomWheel, zoomWheel);
  const auto brushSize = [this](Event& event) { StepBrushSize(event); };
  machine.AddState("BrushSizeWheel", brushSize, brushSize);
  // The two names built here must match the ones used in the wheel transitions below. The path is
  // captured by value because the action outlives the loop.
  for (const char* kind : {"Absolute", "Relative"}) {
    const std::string path = std::string("Prefs.PolygonMagicWand.Max") + kind + "Angle";
    const auto step = [this, path](Event& event) { StepMagicWandAngle(event, path); };
    machine.AddState(std::string("MagicWand") + kind + "SizeWheel", step, step);
  }
  AddPathState(Table::OPERATION_ADD_SELECT_SHORT_PATH, NSelect::kSelect, "AddSelectShortPath");
  AddPathState(Table::OPERATION_ADD_SELECT_LOOP_PATH, NSelect::kSelect, "AddSelectLoopPath");
  AddPathState(Table::OPERATION_SELECT_LOOP_PATH, NSelect::kSelect, "SelectLoopPath");
  AddPathState(Table::OPERATION_DESELECT_PATH, NSelect::kDeSelect, "DeSelectPath");
  AddPathState(Table::OPERATION_PREVIEW_SHORT_PATH, NSelect::kHighlight, "PreviewShortPath");

  // Transitions: their order decides which gesture a chord starts.
  const Table& table = GetHostApp().GetMouseBindingTable();
  AddBindingTransitions(Table::OPERATION_DENSITY_PAINT, "PaintDensity");
  AddBindingTransitions(Table::OPERATION_PIN_PAINT, "PaintPin");
  AddBindingTransitions(Table::OPERATION_PROTECT_PAINT, "PaintProtect");
  AddBindingTransitions(Table::OPERATION_OPTIMIZE_PAINT, "OptimizePaint");
  AddBindingTransitions(Table::OPERATION_UNFOLD_PAINT, "UnfoldPaint");
  const std::vector<unsigned> deformations = {Table::OPERATION_SPREAD, Table::OPERATION_PINCH,
                                              Table::OPERATION_DRAG};
  // One guard covers the three chords on the way in and its counterpart covers them on the way
  // out, so going from one deformation chord straight to another stays within the state.
  machine.AddTransition(table.MakeAnyGuard(deformations, false), "", "SpreadPinchDrag");
  machine.AddTransition(table.MakeNoneGuard(deformations, false), "SpreadPinchDrag", "Initial");
  // Each name has to equal the one its state was added under, including those composed from
  // kKindNames.
  for (const auto& [operation, name] :
       {std::pair{Table::OPERATION_ROTATE_ISLAND, "IslandRotate"},
        {Table::OPERATION_SCALE_ISLAND, "IslandScale"},
        {Table::OPERATION_TRANSLATE_ISLAND, "IslandTranslate"},
        {Table::OPERATION_SELECT_ROTATE, "SelectRotate"},
        {Table::OPERATION_SELECT_SCALE, "SelectScale"},
        {Table::OPERATION_SELECT_TRANSLATE, "SelectTranslate"},
        {Table::OPERATION_ADD_SELECT_ROTATE, "AddSelectRotate"},
        {Table::OPERATION_ADD_SELECT_SCALE, "AddSelectScale"},
        {Table::OPERATION_ADD_SELECT_TRANSLATE, "AddSelectTranslate"},
        {Table::OPERATION_PAN, "Pan"},
        {Table::OPERATION_ORBIT, "Orbit"},
        {Table::OPERATION_ZOOM, "Zoom"}}) {
    AddBindingTransitions(operation, name);
  }
  // Wheel steps: Ctrl, Shift and Alt are tested one by one, so Ctrl wins
  // over the others and Shift over Alt.
  machine.AddTransition(
      [](const Event& event) {
        return IsWheelStep(event) && !event.ControlDown() && !event.ShiftDown() && !event.AltDown();
      },
      "", "ZoomWheel");
  machine.AddTransition(IsWheelStill, "ZoomWheel", "Initial");
  // Ctrl and Shift together with the wheel satisfy this guard and the next one; this one is added
  // first, so the brush size changes.
  machine.AddTransition(
      [](const Event& event) { return IsWheelStep(event) && event.ControlDown(); }, "",
      "BrushSizeWheel");
  machine.AddTransition(IsWheelStill, "BrushSizeWheel", "Initial");
  machine.AddTransition([](const Event& event) { return IsWheelStep(event) && event.ShiftDown(); },
                        "", "MagicWandAbsoluteSizeWheel");
  machine.AddTransition(IsWheelStill, "MagicWandAbsoluteSizeWheel", "Initial");
  machine.AddTransition([](const Event& event) { return IsWheelStep(event) && event.AltDown(); },
                        "", "MagicWandRelativeSizeWheel");
  machine.AddTransition(IsWheelStill, "MagicWandRelativeSizeWheel", "Initial");
  // A held preview chord becomes a selection when the select button joins.
  machine.AddTransition(table.MakeMatchGuard(Table::OPERATION_ADD_SELECT_SHORT_PATH, false),
                        "PreviewShortPath", "AddSelectShortPath");
  // The second way into this state, besides the one from the preview. Leaving goes to the resting
  // state in both cases, from where a preview chord that is still held can start again.
  AddBindingTransitions(Table::OPERATION_ADD_SELECT_SHORT_PATH, "AddSelectShortPath", "Initial");
  AddBindingTransitions(Table::OPERATION_ADD_SELECT_LOOP_PATH, "AddSelectLoopPath", "Initial");
  AddBindingTransitions(Table::OPERATION_SELECT_LOOP_PATH, "SelectLoopPath", "Initial");
  AddBindingTransitions(Table::OPERATION_DESELECT_PATH, "DeSelectPath", "Initial");
  AddBindingTransitions(Table::OPERATION_PREVIEW_SHORT_PATH, "PreviewShortPath", "Initial");

  // The two flags are select and reset-before: a plain selection replaces the old one, adding
  // keeps it, and deselecting takes elements away.
  AddAreaStates(Table::OPERATION_SELECT, true, true, "SelectArea");
  AddAreaStates(Table::OPERATION_ADD_SELECT, true, false, "AddSelectArea");
  AddAreaStates(Table::OPERATION_DESELECT, false, false, "DeselectArea");
  machine.m_currentState = "Initial";
}

// Registers a gesture's way in and out as a pair: it starts from the given state when the chord
// matches and ends in the resting state once it no longer does, wherever it came from.
void CFeatureViewport::AddBindingTransitions(unsigned operation, const std::string& name,
                                             const std::string& fromState) {
  const Table& table = GetHostApp().GetMouseBindingTable();
  machine.AddTransition(table.MakeMatchGuard(operation, false), fromState, name);
  machine.AddTransition(table.MakeNoMatchGuard(operation, false), name, "Initial");
}

// The press is marked before the beginning phase, so the stroke can rely on it. During updates the
// stroke runs before the previous position moves on, and the ending phase leaves both positions
// alone.
void CFeatureViewport::AddStrokeState(const std::string& name, Stroke stroke) {
  machine.AddState(
      name,
      [this, stroke](Event& event) {
        MarkPress(event);
        stroke(0, event);
      },
      [this, stroke](Event& event) {
        stroke(1, event);
        MarkPrevious(event);
      },
      [stroke](Event& event) { stroke(2, event); });
}

// The map name goes to the canvas in each phase and also forms the state's name: "Density" gives
// "PaintDensity". No mouse position is recorded here.
void CFeatureViewport::AddPaintState(unsigned, const std::string& mapName) {
  machine.AddState(
      "Paint" + mapName, [this, mapName](Event&) { canvas->PaintBrushStroke(0, mapName); },
      [this, mapName](Event&) { canvas->PaintBrushStroke(1, mapName); },
      [this, mapName](Event&) { canvas->PaintBrushStroke(2, mapName); });
}

void CFeatureViewport::AddIslandTransformState(unsigned, int kind) {
  // Islands are dragged in UV space only: the 3D view enters and leaves the
  // state without moving anything.
  machine.AddState(
      std::string("Island") + kKindNames[kind],
      [this](Event& event) {
        if (!is3D) BeginIslandTransform(event);
      },
      [this, kind](Event& event) {
        if (!is3D) DragTransform(event, kind);
      },
      [this](Event&) {
        if (!is3D) canvas->EndIslandDrag();
      });
}

// The name is composed to match the transition list: add with kind 1 gives "AddSelectScale". Add
// matters only on entering; dragging and ending are the same for both variants.
void CFeatureViewport::AddSelectTransformState(unsigned, int kind, bool add) {
  machine.AddState(
      std::string(add ? "Add" : "") + "Select" + kKindNames[kind],
      [this, add](Event& event) { BeginSelectTransform(event, add); },
      [this, kind](Event& event) { DragTransform(event, kind); },
      [this](Event& event) { canvas->EndTransform(event.m_editMode); });
}

// The operation decides when the request is made: adding a short path on entering and on each
// update, the loop and deselect gestures once on entering, the preview on updates alone. An action
// that is left empty is passed on as such.
void CFeatureViewport::AddPathState(unsigned operation, const char* selectionKey,
                                    const std::string& name) {
  // The path entry of the short-path gestures: the shortest path or the
  // loop, as the user chose the primary path.
  const auto primary = [] {
    // Read for each event rather than when the machine is built, so a changed preference applies
    // at once.
    return GetHostApp().GetBoolByPath("Vars.Viewport.ShortcutPathAsPrimary")
               ? NSelect::kShortestPath
               : NSelect::kLoop;
  };
  CMachine<Event>::Action enter, update;
  switch (operation) {
    case Table::OPERATION_ADD_SELECT_SHORT_PATH:
      enter = update = [this, selectionKey, primary](Event& event) {
        SelectPath(event, selectionKey, {primary()});
      };
      break;
    case Table::OPERATION_ADD_SELECT_LOOP_PATH:
      enter = [this, selectionKey](Event& event) {
        SelectPath(event, selectionKey, {NSelect::kLoop});
      };
      break;
    case Table::OPERATION_SELECT_LOOP_PATH:
      enter = [this, selectionKey](Event& event) {
        // The reset is what sets this gesture apart from the one that adds a loop.
        SelectPath(event, selectionKey, {NSelect::kLoop, NSelect::kResetBefore});
      };
      break;
    case Table::OPERATION_DESELECT_PATH:
      enter = [this, selectionKey](Event& event) {
        SelectPath(event, selectionKey, {NSelect::kArc});
      };
      break;
    default:
      update = [this, selectionKey, primary](Event& event) {
        SelectPath(event, selectionKey, {primary()});
      };
  }
  machine.AddState(name, enter, update);
}

// Adds two gestures for one operation. The drag uses a single state and selects on leaving it. The
// outline goes from entering to waiting, from there to adding or removing a point and back, and at
// last to finalize, which selects on entering.
void CFeatureViewport::AddAreaStates(unsigned operation, bool select, bool resetBefore,
                                     const std::string& name) {
  const std::string entering = name + "PolyLineSpecializedEntering";
  const std::string waiting = name + "PolyLineSpecializedWaiting";
  const std::string addPoint = name + "PolyLineSpecializedAddPoint";
  const std::string removePoint = name + "PolyLineSpecializedRemovePoint";
  const std::string finalize = name + "PolyLineSpecializedFinalize";
  const auto selectInArea = [this, select, resetBefore](Event&) {
    canvas->SelectInArea(select, resetBefore);
  };
  // While waiting, the outline's last point follows the mouse until a press fixes it.
  const auto moveLastPoint = [this](Event&) { canvas->MoveSelectionAreaLastPoint(); };

  machine.AddState(
      name, [this](Event& event) { BeginArea(event); },
      [this](Event&) { canvas->UpdateSelectionArea(GetHostApp().GetEditModeBeginOperation()); },
      selectInArea);
  machine.AddState(entering, [this](Event& event) { BeginArea(event); });
  machine.AddState(waiting, moveLastPoint, moveLastPoint);
  machine.AddState(addPoint, [this](Event&) {
    canvas->UpdateSelectionArea(GetHostApp().GetEditModeBeginOperation());
  });
  // The first point stays: the outline always keeps where it began.
  machine.AddState(removePoint, [this](Event&) {
    // With two points one is left; with a single point nothing is removed.
    if (canvas->selectionArea.size() >= 2) canvas->selectionArea.pop_back();
  });
  machine.AddState(finalize, selectInArea);

  const Table& table = GetHostApp().GetMouseBindingTable();
  const Table::Guard pressed = table.MakeMatchGuard(operation, true);
  const auto notPress = [](const Event& event) { return !IsPress(event); };
  machine.AddTransition(
      [pressed](const Event& event) {
        // The tool test here and its opposite below exclude each other, so a press starts exactly
        // one of the two gestures.
        return pressed(event) && !event.m_editMode.IsAreaTool(kPolygonAreaTool);
      },
      "Initial", name);
  machine.AddTransition(table.MakeNoMatchGuard(operation, false), name, "Initial");
  machine.AddTransition(
      [pressed](const Event& event) {
        return pressed(event) && event.m_editMode.IsAreaTool(kPolygonAreaTool);
      },
      "Initial", entering);
  // Holds the outline until an event comes that is not a press; otherwise the press that began it
  // could also count as its next point.
  machine.AddTransition(notPress, entering, waiting);
  machine.AddTransition([](const Event& event) { return event.MiddleDown(); }, waiting,
                        removePoint);
  machine.AddTransition(
      [this](const Event& event) {
        // A double click closes the outline wherever it falls. It is tested on its own because
        // wxWidgets does not report it as a button-down event.
        if (event.LeftDClick()) return true;
        // The comparison is strict: an offset of 4 pixels in both directions closes the outline, 5
        // in either does not. The press point is still the outline's first point, as no state in
        // between moves it.
        return IsPress(event) && canvas->selectionArea.size() >= 2 &&
               std::abs(event.GetX() - canvas->pressPoint[0]) < kCloseOutlinePixels &&
               std::abs(event.GetY() - canvas->pressPoint[1]) < kCloseOutlinePixels;
      },
      waiting, finalize);
  // Added after the closing test on purpose of order: a press near the first point satisfies both
  // guards and must close the outline instead of extending it.
  machine.AddTransition(pressed, waiting, addPoint);
  machine.AddTransition(notPress, addPoint, waiting);
  // Going straight to the resting state bypasses finalize, so the outline is abandoned and nothing
  // gets selected.
  machine.AddTransition([](const Event& event) { return event.RightDown(); }, waiting, "Initial");
  machine.AddTransition(notPress, removePoint, waiting);
  // The closing press has to pass first, or it could start a new area from the resting state.
  machine.AddTransition(notPress, finalize, "Initial");
}

// ---- Actions ---------------------------------------------------------------------

void CFeatureViewport::MarkPress(const Event& event) {
  // Both positions are set to the same point, so a drag begins with no distance covered.
  canvas->pressPoint[0] = event.GetX();
  canvas->pressPoint[1] = event.GetY();
  MarkPrevious(event);
}

void CFeatureViewport::MarkPrevious(const Event& event) {
  canvas->previousMouse[0] = event.GetX();
  canvas->previousMouse[1] = event.GetY();
}

void CFeatureViewport::PreviewUnderMouse(const Event& event) {
  const CEditMode& mode = event.m_editMode;
  // The canvas may not exist yet when the first events arrive, and hovering previews belong to the
  // select tool alone.
  if (canvas == nullptr || !mode.IsToolMode(CEditMode::TOOL_SELECT)) return;
  const NTZR::CVal& prefs = GetHostApp().GetPrefs();
  // These paths are relative to the preferences node, whereas StepMagicWandAngle gives the full
  // path from the root. For polygons, one enabled angle limit is enough for a preview.
  if (mode.IsElementMode(CEditMode::ELEMENT_EDGE) && prefs.GetBoolByPath("EdgeLoopPreview")) {
    canvas->SelectEdgeUnderMouse(MakeSelectParams({NSelect::kHighlight, NSelect::kLoop}));
  } else if (mode.IsElementMode(CEditMode::ELEMENT_POLYGON) &&
             (prefs.GetBoolByPath("PolygonMagicWand.MaxAbsoluteAngleEnable") ||
              prefs.GetBoolByPath("PolygonMagicWand.MaxRelativeAngleEnable"))) {
    PreviewMagicWand(*canvas);
  }
}

void CFeatureViewport::SelectPath(const Event& event, const char* selectionKey,
                                  std::initializer_list<const char*> pathKeys) {
  // Paths run along edges; in any other element mode the gesture holds its state but selects
  // nothing.
  if (!event.m_editMode.IsElementMode(CEditMode::ELEMENT_EDGE)) return;
  NTZR::CTaskSelectParams parameters = MakeSelectParams({selectionKey});
  for (const char* key : pathKeys) parameters.Enable(key);
  canvas->SelectEdgeUnderMouse(parameters);
}

void CFeatureViewport::BeginIslandTransform(const Event& event) {
  canvas->pressPoint[0] = event.GetX();
  canvas->pressPoint[1] = event.GetY();
  // The changes go into a copy, so the event's own mode stays as the user set it and islands are
  // dragged whatever element is being edited.
  CEditMode mode(event.m_editMode);
  mode.SetCenterMode(kIslandCenterMode);
  mode.SetElementMode(CEditMode::ELEMENT_ISLAND);
  // Stored before the drag begins, so that the canvas finds the adjusted mode as the one the
  // operation started with.
  GetHostApp().RefEditModeBeginOperation() = mode;
  canvas->BeginIslandDrag();
}

void CFeatureViewport::BeginSelectTransform(const Event& event, bool add) {
  canvas->pressPoint[0] = event.GetX();
  canvas->pressPoint[1] = event.GetY();
  CEditMode mode(event.m_editMode);
  mode.SetSelectBeforeMoveTransRot(true);
  // The second argument is the opposite of add: without it the element under the mouse replaces
  // the selection, with it the selection is kept.
  canvas->BeginTransform(mode, !add, NTZR::CVector2(0.0, 0.0));
}

void CFeatureViewport::DragTransform(const Event& event, int kind) {
  switch (kind) {
    case 0:
      canvas->DragRotate(event.m_editMode);
      break;
    case 1: {
      CEditMode mode(event.m_editMode);
      // Set on a copy for each drag event, as the event carries the user's own axis mode.
      mode.SetAxisEnableMode(kScreenUniformAxisMode);
      canvas->DragScale(mode);
      break;
    }
    default:
      canvas->DragTranslate(event.m_editMode);
  }
}

void CFeatureViewport::ZoomWheel(const Event& event) {
  // From a distance of 12, a notch forward gives 10 and a notch back gives 12 again.
  const double ratio = event.GetWheelRotation() > 0 ? kWheelZoomRatio : 1.0 / kWheelZoomRatio;
  canvas->ZoomByRatioAt(event.GetX(), event.GetY(), ratio);
  canvas->Redraw(CGLCanvas::REDRAW_NOW);
}

void CFeatureViewport::StepBrushSize(const Event& event) {
  // The tool of the application, not of the event: the 3D view hands brush
  // tools to the machine as the select tool.
  const int tool = GetHostApp().GetEditMode().GetToolMode();
  // The select tool has no radius of its own, so the wheel changes the falloff distance of
  // proportional editing instead.
  const std::string path = tool == CEditMode::TOOL_SELECT
                               ? std::string("Vars.Proportional.FallOffDistance")
                               : "Vars.Brushes." + CEditMode::GetToolModeName(tool) + ".Radius";
  // A tool without a brush has no such value: the read throws the value
  // tree's not-found error before anything is asked.
  const double size = GetHostApp().GetDoubleByPath(path);
  // A size of 10 becomes 12 on a forward notch and 8 on a backward one.
  const double factor = event.GetWheelRotation() < 1 ? kBrushShrink : kBrushGrow;
  RequestValue(path, NTZR::CVal(size * factor), false);
}

// The angle is stepped without a limit at this point, and the preview is refreshed in the same
// call so the user sees the effect of each notch.
void CFeatureViewport::StepMagicWandAngle(const Event& event, const std::string& path) {
  const double angle = GetHostApp().GetDoubleByPath(path);
  const double step = event.GetWheelRotation() > 0 ? kWandAngleStep : -kWandAngleStep;
  // The new angle is collected here instead of being sent alone, so that the preview that follows
  // is computed with it: 30 becomes 31 or 29.
  RequestValue(path, NTZR::CVal(angle + step), true);
  PreviewMagicWand(*canvas);
  // The preview carries the collected set to the worker; should it not have
  // run, the set must not wait for some later command.
  if (GetHostApp().IsComboPending()) GetHostApp().PostPendingCombo(0);
}

void CFeatureViewport::BeginArea(const Event& event) {
  // The mode is kept for the whole gesture: later points are added with it, even if the tool
  // changes in between.
  GetHostApp().RefEditModeBeginOperation() = event.m_editMode;
  // For an outline this is also the point that a closing press is measured against.
  canvas->pressPoint[0] = event.GetX();
  canvas->pressPoint[1] = event.GetY();
  canvas->StartSelectionArea();
}
