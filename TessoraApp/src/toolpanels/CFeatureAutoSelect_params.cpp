#include "toolpanels/CFeatureAutoSelect.h"

#include <array>
#include <string>
#include <vector>

#include "engine/deformpaintparams.h"
#include "engine/editingparams.h"
#include "feature/CBinder.h"
#include "feature/CEditMode.h"
#include "feature/FeatureIds.h"
#include "layoutpanels/CFeatureLayout.h"
#include "layoutpanels/CFeatureUnwrap.h"
#include "layoutpanels/PackParams.h"
#include "shell/CApp.h"
#include "shell/CAppVars.h"
#include "value/cex.h"
#include "value/primtypes.h"

namespace {

using NTZR::CTaskSelectParams;
using NTZR::CVal;
using NTZR::NewVal;

// The values of "Vars.AutoSelect.MasterTool".
enum EMasterTool {
  kToolPelt,
  kToolMosaic,
  kToolSharpEdges,
  kToolBox,
  kToolLinkHoles,
  kToolHandles
};

// The settings of the panel, under "Vars.AutoSelect".
std::string Setting(const std::string& name) { return "Vars.AutoSelect." + name; }
bool SettingBool(const std::string& name) { return GetHostApp().GetBoolByPath(Setting(name)); }
int SettingInt(const std::string& name) { return GetHostApp().GetIntByPath(Setting(name)); }
double SettingDouble(const std::string& name) {
  return GetHostApp().GetDoubleByPath(Setting(name));
}
std::string SettingString(const std::string& name) {
  return GetHostApp().GetStringByPath(Setting(name));
}

bool IsBoxTool() { return SettingInt("MasterTool") == kToolBox; }

void AddPeltParams(CTaskSelectParams& params) {
  CVal::AddFormatted(params, "#Auto.Skeleton table");
  if (SettingBool("Hierarchical.OpenMesh")) params.Add("Auto.Open", NewVal(true));
  std::vector<int> levels;
  const std::array<const char*, 3> sections = {"Leafs", "Branches", "Trunk"};
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (SettingBool(std::string("Hierarchical.") + sections[i])) levels.push_back(int(i) + 1);
  }
  if (!levels.empty()) params.Add("Auto.Skeleton.SegLevels", NewVal(levels));
}

void AddMosaicParams(CTaskSelectParams& params) {
  params.Add("Auto.QuasiDevelopable.Developability",
             NewVal(SettingDouble("Mosaic.Developability")));
  params.Add("Auto.QuasiDevelopable.IslandPolyNBMin", NewVal(SettingInt("Mosaic.IslandPolyNBMin")));
  params.Add("Auto.QuasiDevelopable.FitCones", NewVal(SettingBool("Mosaic.FitCones")));
  params.Add("Auto.QuasiDevelopable.Straighten", NewVal(SettingBool("Mosaic.Straighten")));
  if (SettingBool("Mosaic.IslandCountManual")) {
    params.Add("Auto.QuasiDevelopable.IslandsNB", NewVal(SettingInt("Mosaic.IslandCount")));
    params.Add("Auto.QuasiDevelopable.Developability", NewVal(0.0));
  }
}

void AddSharpEdgesParams(CTaskSelectParams& params) {
  params.Add("Auto.SharpEdges.AngleMin", NewVal(SettingDouble("SharpEdges.Angle")));
  params.Add("Auto.PipesCutter", NewVal(SettingBool("LinkHoles")));
  params.Add("Auto.HandleCutter", NewVal(SettingBool("CutHandles")));
}

void AddBoxParams(CTaskSelectParams& params) {
  std::vector<std::string> active;
  for (const char* face : kAutoSelectBoxFacePairs) {
    if (SettingBool(std::string("Box.") + face)) active.emplace_back(face);
  }
  params.Add("Auto.Box.ActiveEdges", NewVal(active));
}

// The post-process steps the Pelt, Mosaic and Sharp Edges tools share; Box
// never runs the stretch limiter.
void AddPostProcessParams(CTaskSelectParams& params, bool withStretchControl) {
  CFeatureAutoSelect::AddCutterParams(params);
  if (withStretchControl && SettingBool("Bijectiver")) {
    CFeatureAutoSelect::AddStretchControlParams(params);
  }
  if (SettingBool("ReWeld")) CFeatureAutoSelect::AddReWeldParams(params);
  CFeatureAutoSelect::AddSmoothParams(params);
}

// The flattening method of the runs, "Auto" resolved by the master tool.
std::string GetFlatteningMethod() {
  const std::string mode = SettingString("FlatteningMode");
  if (mode != "Auto") return mode;
  return IsBoxTool() ? "Box" : "Unfold";
}

// Issues the flattening of the islands just cut; throws NTZR::CEx "Unknown
// flattening method" before issuing anything.
void IssueFlattening(bool combine) {
  const std::string method = GetFlatteningMethod();
  if (method == "Unfold") {
    NTZR::CTaskUnfoldParams unfold = CFeatureUnwrap::MakeUnfoldParams({});
    // Stretch Control cut the islands so that each unfolds without flips or
    // overlaps; the unfold keeps that promise only with both guards on.
    if (!IsBoxTool() && SettingBool("Bijectiver")) {
      unfold.Enable("TriangleFlips");
      unfold.Enable("BorderIntersections");
    }
    if (combine) {
      GetHostApp().RunCommand(TZRID_CMD_UNFOLD, unfold, true);
    } else {
      GetHostApp().ExecuteCommand(TZRID_CMD_UNFOLD, unfold, true, 0, false);
    }
    return;
  }
  if (method != "AvgNormal" && method != "Box") throw NTZR::CEx("Unknown flattening method");
  NTZR::CTaskDeformParams deform(CVal::FLAG_ADD_DEFAULT);
  deform.Add("PrimType", NewVal(NTZR::PrimTypeName(GetHostApp().GetEditMode().GetPrimType())));
  deform.Add("Geometrical", NewVal(method == "Box" ? "ProjectBox" : "ProjectAvgNormal"));
  if (combine) {
    GetHostApp().RunCommand(TZRID_CMD_DEFORM, deform, true);
  } else {
    GetHostApp().ExecuteCommand(TZRID_CMD_DEFORM, deform, true, 0, false);
  }
}

}  // namespace

NTZR::CTaskSelectParams CFeatureAutoSelect::MakeSelectParams() {
  CTaskSelectParams params = CTaskSelectParams::MakeAutoSeamsRequest();
  if (GetHostApp().GetEditMode().IsElementMode(CEditMode::ELEMENT_ISLAND)) {
    params.Add("FilterIslandSelected", NewVal(true));
  }
  switch (SettingInt("MasterTool")) {
    case kToolPelt:
      AddPeltParams(params);
      AddPostProcessParams(params, true);
      break;
    case kToolMosaic:
      AddMosaicParams(params);
      AddPostProcessParams(params, true);
      break;
    case kToolSharpEdges:
      AddSharpEdgesParams(params);
      AddPostProcessParams(params, true);
      break;
    case kToolBox:
      AddBoxParams(params);
      AddPostProcessParams(params, false);
      break;
    case kToolLinkHoles:
      params.Add("Auto.PipesCutter", NewVal(true));
      break;
    case kToolHandles:
      params.Add("Auto.HandleCutter", NewVal(true));
      break;
    default:
      // Only a script can store another tool: the common entries alone.
      break;
  }
  return params;
}

void CFeatureAutoSelect::AddCutterParams(NTZR::CTaskSelectParams& params) {
  if (SettingBool("LinkHoles")) params.Add("Auto.PipesCutter", NewVal(true));
  if (SettingBool("CutHandles")) params.Add("Auto.HandleCutter", NewVal(true));
}

void CFeatureAutoSelect::AddStretchControlParams(NTZR::CTaskSelectParams& params) {
  params.Add("Auto.StretchLimiter", NewVal(true));
  CVal::AddFormatted(params, "#Auto.SkeletonUnoverlap table");
  params.Add("Auto.SkeletonUnoverlap.SegLevel", NewVal(1));
  params.Add("Auto.SkeletonUnoverlap.FromRoot", NewVal(true));
  params.Add("Auto.SkeletonUnoverlap.Smooth", NewVal(2));

  const std::string mode = SettingString("FlatteningMode");
  int flattening = 0;
  if (mode == "Unfold") {
    flattening = 0;
  } else if (mode == "AvgNormal") {
    flattening = 1;
  } else if (mode == "Box") {
    flattening = 2;
  } else if (mode == "Auto") {
    flattening = IsBoxTool() ? 2 : 0;
  } else {
    throw NTZR::CEx("Unknow FlatteningMode");
  }
  params.Add("Auto.FlatteningMode", NewVal(flattening));

  const double q = SettingDouble("BijectiverMinQ");
  params.Add("Auto.SQS", NewVal(q * 0.05 / 0.7));
  params.Add("Auto.SQP", NewVal(q));
  params.Add("Auto.AQS", NewVal(q * 0.00025 / 0.7));
  params.Add("Auto.AQP", NewVal(q));
}

void CFeatureAutoSelect::AddReWeldParams(NTZR::CTaskSelectParams& params) {
  params.Add("Auto.ReWeld.Threshold", NewVal(SettingDouble("ReWeldThreshold")));
  params.Add("Auto.ReWeld.PolyMax", NewVal(SettingInt("ReWeldPolyMax")));
}

void CFeatureAutoSelect::AddSmoothParams(NTZR::CTaskSelectParams& params) {
  const std::string mode = SettingString("Smooth.Mode");
  if (mode != "On" && mode != "Map") return;
  params.Add("Auto.Smooth.Iterations", NewVal(SettingInt("Smooth.Iterations")));
  if (mode == "On") {
    params.Add("Auto.Smooth.Force", NewVal(SettingDouble("Smooth.Force")));
  } else {
    params.Add("Auto.Smooth.Force", NewVal(1.0));
    params.Add("Auto.Smooth.MapName", NewVal("Protect"));
  }
}

void CFeatureAutoSelect::IsFlatteningModeShown(CCustomBinder& binder) {
  binder.GetBoolRef() = SettingBool("ShowAdvanced") || IsBoxTool();
}

void CFeatureAutoSelect::SelectEdges(const NTZR::CTaskSelectParams& select) {
  GetHostApp().ExecuteCommand(TZRID_CMD_SELECT, select, true, 0, false);
}

void CFeatureAutoSelect::CutAndFlatten(const NTZR::CTaskSelectParams& select, bool thenPack) {
  GetHostApp().RunCommand(TZRID_CMD_SELECT, select, true);
  NTZR::CTaskCutParams cut(CVal::FLAG_ADD_DEFAULT);
  cut.Add("PrimType", NewVal("Edge"));
  GetHostApp().RunCommand(TZRID_CMD_CUT, cut, true);
  IssueFlattening(thenPack);
  if (!thenPack) return;
  CVal distribute(CVal::TYPE_TABLE);
  GetHostApp().RunCommand(TZRID_CMD_ISLAND_GROUPS, CFeatureLayout::MakeDistributeParams(distribute),
                          true);
  GetHostApp().ExecuteCommand(TZRID_CMD_PACK, CFeaturePackProperties::MakePackParams(false), true,
                              0, false);
}
