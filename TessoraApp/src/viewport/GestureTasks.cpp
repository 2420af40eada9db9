/*
 * Builds the parameter tables for interactive deform gestures and hands them to the host
 * application. A caller starts from NewDeformParams, lets the two Add functions append optional
 * entries from the application tree, and posts the finished task; PostUpdate and PostEndDo then
 * carry the gesture on and close it. The Add functions read the settings at each call, so a
 * setting changed between calls affects only later tables. No state is kept here, so posting in
 * the right order is up to the caller.
 */
#include "viewport/GestureTasks.h"

#include <cmath>
#include <locale>
#include <sstream>

#include <wx/statusbr.h>

#include "engine/ctessora.h"
#include "engine/deformpaintparams.h"
#include "feature/CAppHost.h"
#include "feature/CFeature.h"
#include "shell/CApp.h"
#include "shell/CFrame.h"

namespace GestureTasks {

NTZR::CRef NewDeformParams(const std::string& primTypeName) {
  NTZR::CRef parameters(new NTZR::CTaskDeformParams(NTZR::CVal::FLAG_ADD_DEFAULT));
  parameters->Add(NTZR::CTaskDeformParams::kPrimType, NTZR::NewVal(primTypeName));
  return parameters;
}

void AddRealTimeOptimize(NTZR::CVal& parameters, const std::string& primTypeName, bool beginning) {
  const NTZR::CVal& tree = GetAppHost().GetAppFeature();
  if (!tree.GetBoolByPath("Prefs.Deform.RealTimeOn")) return;
  // Left out of later tables, which renew only the mode and the Optimize entries.
  if (beginning)
    parameters.Add(NTZR::CTaskDeformParams::kApplyOptimizeOnUpdate, NTZR::NewVal(true));
  parameters.Add(NTZR::CTaskDeformParams::kElasticMode,
                 NTZR::NewVal(tree.GetBoolByPath("Prefs.Deform.RestartModeOn")));
  NTZR::CRef optimize = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  optimize->Add("PrimType", NTZR::NewVal(primTypeName));
  optimize->Add("Iterations", NTZR::NewVal(tree.GetIntByPath("Prefs.Deform.IterationsNB")));
  optimize->Add("RoomSpace", NTZR::NewVal(tree.GetDoubleByPath("Prefs.RoomSpace")));
  optimize->Add("PinMapName", NTZR::NewVal(std::string("Pin")));
  parameters.Add(NTZR::CTaskDeformParams::kOptimize, optimize);
}

void AddProportionalFallOff(NTZR::CVal& parameters, double screenToWorld) {
  using Keys = NTZR::CTaskDeformParams;
  const NTZR::CVal& tree = GetAppHost().GetAppFeature();
  if (!tree.GetBoolByPath("Vars.Proportional.Enabled")) return;
  double distance = tree.GetDoubleByPath("Vars.Proportional.FallOffDistance");
  if (tree.GetBoolByPath("Vars.Proportional.FallOffDistanceScreenSpace")) {
    // A stored 0.2 with a screenToWorld of 0.5 gives 0.1; without the screen-space flag 0.2 is
    // used as it stands.
    distance *= screenToWorld;
  }
  parameters.Add(Keys::kProportionalFallOffDistance, NTZR::NewVal(distance));
  parameters.Add(Keys::kProportionalFallOffProfileType,
                 NTZR::NewVal(tree.GetIntByPath("Vars.Proportional.FallOffProfileType")));
  if (tree.GetBoolByPath("Vars.Proportional.PinMapEnabled")) {
    parameters.Add(Keys::kPinMapName, NTZR::NewVal(std::string("Pin")));
  }
}

NTZR::CVector2 PixelStepInFrame(double dx, double dy, double frameAngle, int axisEnableMode) {
  // With frameAngle at 90 degrees c is 0 and s is -1, so an upward step (0, 1) becomes (1, 0),
  // along the frame's first axis.
  const double c = std::cos(-frameAngle), s = std::sin(-frameAngle);
  NTZR::CVector2 step(c * dx - s * dy, s * dx + c * dy);
  // Done after the rotation, so that the dropped component belongs to the frame and not to the
  // window.
  if (axisEnableMode == 0) step.y = 0.0;
  if (axisEnableMode == 1) step.x = 0.0;
  return step;
}

void PostGestureTask(NTZR::CRef task) {
  GetHostApp().PostTask(std::move(task), 0, NTZR::CThreadTask::KIND_NONE);
}

void PostUpdate(NTZR::CRef data) {
  NTZR::CThreadTask request(NTZR::CThreadTask::KIND_UPDATE);
  request.Data = std::move(data);
  GetHostApp().PostThreadTask(request, 0);
}

void PostEndDo() {
  GetHostApp().PostThreadTask(NTZR::CThreadTask(NTZR::CThreadTask::KIND_ENDDO), 0);
}

void EchoCommand(int commandId, const NTZR::CVal& parameters) {
  CApp& app = GetHostApp();
  // The command's own feature formats the line, so commandId has to be one the application has a
  // feature for.
  app.LogEcho(app.GetFeatureToGet(commandId)->ToScriptLine(parameters));
}

void ShowStatus(const std::string& text) {
  CFrame* frame = GetHostApp().GetFrame();
  if (frame != nullptr && frame->GetStatusBar() != nullptr) {
    frame->SetStatusText(wxString::FromUTF8(text), 0);
  }
}

std::string FormatNumber(double value) {
  std::ostringstream text;
  // The classic locale keeps the decimal point a dot and adds no digit grouping, whatever the
  // global locale is; 1234567.0 gives 1.23457e+06.
  text.imbue(std::locale::classic());
  text << value;
  return text.str();
}

}  // namespace GestureTasks
