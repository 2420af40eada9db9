#pragma once

#include <string>
#include <vector>

#include "feature/FeatureIds.h"
#include "value/cref.h"
#include "value/cval.h"
#include "value/cvector2.h"

class CEditMode;

// What the brush strokes and the interactive transforms share: each gesture
// is one library task on the worker, fed by Update requests and closed by
// EndDo, and ends by echoing the scripting command that replays it.
// GUI thread.
namespace GestureTasks {

// The deform parameters with a default ("PrimType" = primTypeName).
NTZR::CRef NewDeformParams(const std::string& primTypeName);
// With "Prefs.Deform.RealTimeOn": "ElasticMode" from "Deform.RestartModeOn",
// the "Optimize" table (PrimType, Iterations, RoomSpace, PinMapName "Pin")
// and, at a gesture's beginning, "ApplyOptimizeOnUpdate". Nothing otherwise.
void AddRealTimeOptimize(NTZR::CVal& parameters, const std::string& primTypeName, bool beginning);

// With "Vars.Proportional.Enabled": the fall-off distance (a screen
// distance when "Vars.Proportional.FallOffDistanceScreenSpace" is on,
// turned into UV by screenToWorld: half the UV canvas's width times its
// world size of one pixel at the origin), the profile and, with
// "Vars.Proportional.PinMapEnabled", "PinMapName" "Pin". Nothing otherwise.
void AddProportionalFallOff(NTZR::CVal& parameters, double screenToWorld);

// A mouse step in window pixels (x right, y up) turned into the drag frame
// (by minus frameAngle) and kept to the axis the "AxisEnableMode" allows (0
// the frame's first, 1 its second, any other both).
NTZR::CVector2 PixelStepInFrame(double dx, double dy, double frameAngle, int axisEnableMode);

// Posts the task as the gesture's own (flags 0, no follow-up kind).
void PostGestureTask(NTZR::CRef task);
// One more step for the running gesture's task.
void PostUpdate(NTZR::CRef data);
// Closes the running gesture's task and its undo record.
void PostEndDo();
// The command's script line to the echo channel (and the status bar).
void EchoCommand(int commandId, const NTZR::CVal& parameters);
// Field 0 of the main frame's status bar; nothing without a frame.
void ShowStatus(const std::string& text);
// A number in the default stream format (six significant digits), in the
// "C" locale.
std::string FormatNumber(double value);

}  // namespace GestureTasks
