/*
 * Turns the settings stored under "AutoSelect" into the task parameters for automatic seam
 * selection and for the flattening that goes with it. MakeAutoSeamsSelectParams starts from a
 * common request, lets the chosen master tool add its own entries, then adds the shared
 * post-process steps for the tools that take them. GetAutoSeamsFlatteningMethod resolves the
 * flattening mode to a method name, and the unfold and projection builders make the parameters for
 * such a method. Nothing is cached: each function reads the settings again, so requests that
 * belong together need unchanged settings between the calls.
 */
#include "panellogic/AutoSeamsRequests.h"

#include <array>
#include <vector>

#include "panellogic/UnwrapRequests.h"
#include "shell/CAppVars.h"
#include "value/cex.h"
#include "value/primtypes.h"

namespace {

using NTZR::CTaskSelectParams;
using NTZR::CVal;
using NTZR::NewVal;

// The values of "AutoSelect.MasterTool".
enum EMasterTool {
  // The stored integer is compared with these values, so their order is part of the settings
  // format: Pelt is 0, Box is 3, Handles is 5. A tool inserted in the middle would shift the
  // meaning of stored settings.
  kToolPelt,
  kToolMosaic,
  kToolSharpEdges,
  kToolBox,
  kToolLinkHoles,
  kToolHandles
};

// The panel's settings, under the state's "AutoSelect".
class CSettings {
 public:
  // Only a reference is kept, so the settings must outlive this object.
  explicit CSettings(const SPanelSettings& settings) : m_vars(settings.vars) {}
  bool Bool(const std::string& name) const { return m_vars.GetBoolByPath(Path(name)); }
  int Int(const std::string& name) const { return m_vars.GetIntByPath(Path(name)); }
  double Double(const std::string& name) const { return m_vars.GetDoubleByPath(Path(name)); }
  std::string String(const std::string& name) const { return m_vars.GetStringByPath(Path(name)); }

 private:
  // For example, "Mosaic.FitCones" is read at "AutoSelect.Mosaic.FitCones".
  static std::string Path(const std::string& name) { return "AutoSelect." + name; }
  const CVal& m_vars;
};

void AddPeltParams(const CSettings& s, CTaskSelectParams& params) {
  CVal::AddFormatted(params, "#Auto.Skeleton table");
  if (s.Bool("Hierarchical.OpenMesh")) params.Add("Auto.Open", NewVal(true));
  std::vector<int> levels;
  const std::array<const char*, 3> sections = {"Leafs", "Branches", "Trunk"};
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // Levels count from 1 in the order of the array: Leafs and Trunk on, Branches off, gives {1,
    // 3}.
    if (s.Bool(std::string("Hierarchical.") + sections[i])) levels.push_back(int(i) + 1);
  }
  // With no level on, the key is left out instead of being sent as an empty list.
  if (!levels.empty()) params.Add("Auto.Skeleton.SegLevels", NewVal(levels));
}

void AddMosaicParams(const CSettings& s, CTaskSelectParams& params) {
  params.Add("Auto.QuasiDevelopable.Developability", NewVal(s.Double("Mosaic.Developability")));
  params.Add("Auto.QuasiDevelopable.IslandPolyNBMin", NewVal(s.Int("Mosaic.IslandPolyNBMin")));
  params.Add("Auto.QuasiDevelopable.FitCones", NewVal(s.Bool("Mosaic.FitCones")));
  params.Add("Auto.QuasiDevelopable.Straighten", NewVal(s.Bool("Mosaic.Straighten")));
  // A manual count adds Developability a second time, as 0.0, after the value from the setting.
  if (s.Bool("Mosaic.IslandCountManual")) {
    params.Add("Auto.QuasiDevelopable.IslandsNB", NewVal(s.Int("Mosaic.IslandCount")));
    params.Add("Auto.QuasiDevelopable.Developability", NewVal(0.0));
  }
}

void AddSharpEdgesParams(const CSettings& s, CTaskSelectParams& params) {
  params.Add("Auto.SharpEdges.AngleMin", NewVal(s.Double("SharpEdges.Angle")));
  // Unlike AddCutterParams, this sends both cutter entries even when they are off, as an explicit
  // false.
  params.Add("Auto.PipesCutter", NewVal(s.Bool("LinkHoles")));
  params.Add("Auto.HandleCutter", NewVal(s.Bool("CutHandles")));
}

void AddBoxParams(const CSettings& s, CTaskSelectParams& params) {
  std::vector<std::string> active;
  for (const char* face : kAutoSelectBoxFacePairs) {
    if (s.Bool(std::string("Box.") + face)) active.emplace_back(face);
  }
  // The face names serve both as setting names and as the values sent; the list is sent even when
  // it is empty.
  params.Add("Auto.Box.ActiveEdges", NewVal(active));
}

// "Auto.PipesCutter" / "Auto.HandleCutter" true for the settings that are on.
void AddCutterParams(const CSettings& s, CTaskSelectParams& params) {
  if (s.Bool("LinkHoles")) params.Add("Auto.PipesCutter", NewVal(true));
  if (s.Bool("CutHandles")) params.Add("Auto.HandleCutter", NewVal(true));
}

void AddReWeldParams(const CSettings& s, CTaskSelectParams& params) {
  params.Add("Auto.ReWeld.Threshold", NewVal(s.Double("ReWeldThreshold")));
  params.Add("Auto.ReWeld.PolyMax", NewVal(s.Int("ReWeldPolyMax")));
}

// The details remover: "On", "Map", anything else nothing.
void AddSmoothParams(const CSettings& s, CTaskSelectParams& params) {
  const std::string mode = s.String("Smooth.Mode");
  if (mode != "On" && mode != "Map") return;
  params.Add("Auto.Smooth.Iterations", NewVal(s.Int("Smooth.Iterations")));
  if (mode == "On") {
    params.Add("Auto.Smooth.Force", NewVal(s.Double("Smooth.Force")));
  } else {
    // The map mode uses a fixed force, and the "Smooth.Force" setting is not read.
    params.Add("Auto.Smooth.Force", NewVal(1.0));
    params.Add("Auto.Smooth.MapName", NewVal("Protect"));
  }
}

// The post-process steps the Pelt, Mosaic and Sharp Edges tools share; Box
// never runs the stretch limiter.
void AddPostProcessParams(const SPanelSettings& settings, CTaskSelectParams& params,
                          bool withStretchControl) {
  const CSettings s(settings);
  AddCutterParams(s, params);
  // The stretch limiter needs both the caller's consent and the setting, so "Bijectiver" has no
  // effect on a Box request.
  if (withStretchControl && s.Bool("Bijectiver")) AddStretchControlParams(settings, params);
  if (s.Bool("ReWeld")) AddReWeldParams(s, params);
  AddSmoothParams(s, params);
}

}  // namespace

bool IsAutoSeamsBoxTool(const SPanelSettings& settings) {
  return CSettings(settings).Int("MasterTool") == kToolBox;
}

NTZR::CTaskSelectParams MakeAutoSeamsSelectParams(const SPanelSettings& settings) {
  const CSettings s(settings);
  CTaskSelectParams params = CTaskSelectParams::MakeAutoSeamsRequest();
  if (settings.editMode.IsElementMode(CEditMode::ELEMENT_ISLAND)) {
    params.Add("FilterIslandSelected", NewVal(true));
  }
  switch (s.Int("MasterTool")) {
    case kToolPelt:
      AddPeltParams(s, params);
      AddPostProcessParams(settings, params, true);
      break;
    case kToolMosaic:
      AddMosaicParams(s, params);
      AddPostProcessParams(settings, params, true);
      break;
    case kToolSharpEdges:
      AddSharpEdgesParams(s, params);
      AddPostProcessParams(settings, params, true);
      break;
    case kToolBox:
      AddBoxParams(s, params);
      AddPostProcessParams(settings, params, false);
      break;
    // This tool and the next set their cutter whatever "LinkHoles" and "CutHandles" say, and skip
    // the post-process steps.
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

// Does not test "Bijectiver" itself; AddPostProcessParams does so before calling. An unknown
// flattening mode throws after the first entries were added, which leaves params partly filled.
void AddStretchControlParams(const SPanelSettings& settings, NTZR::CTaskSelectParams& params) {
  const CSettings s(settings);
  params.Add("Auto.StretchLimiter", NewVal(true));
  CVal::AddFormatted(params, "#Auto.SkeletonUnoverlap table");
  params.Add("Auto.SkeletonUnoverlap.SegLevel", NewVal(1));
  params.Add("Auto.SkeletonUnoverlap.FromRoot", NewVal(true));
  params.Add("Auto.SkeletonUnoverlap.Smooth", NewVal(2));

  const std::string mode = s.String("FlatteningMode");
  int flattening = 0;
  if (mode == "Unfold") {
    flattening = 0;
  } else if (mode == "AvgNormal") {
    flattening = 1;
  } else if (mode == "Box") {
    flattening = 2;
  } else if (mode == "Auto") {
    // Must resolve "Auto" the same way as GetAutoSeamsFlatteningMethod, or the seams and the
    // flattening would assume different methods.
    flattening = IsAutoSeamsBoxTool(settings) ? 2 : 0;
  } else {
    throw NTZR::CEx("Unknow FlatteningMode");
  }
  params.Add("Auto.FlatteningMode", NewVal(flattening));

  const double q = s.Double("BijectiverMinQ");
  // One quality value drives all four entries, the two scaled ones in proportion: 0.7 gives SQS
  // 0.05 and AQS 0.00025, while 0.35 gives half of each.
  params.Add("Auto.SQS", NewVal(q * 0.05 / 0.7));
  params.Add("Auto.SQP", NewVal(q));
  params.Add("Auto.AQS", NewVal(q * 0.00025 / 0.7));
  params.Add("Auto.AQP", NewVal(q));
}

// A mode other than "Auto" is returned as stored, without a check against the known names.
std::string GetAutoSeamsFlatteningMethod(const SPanelSettings& settings) {
  const std::string mode = CSettings(settings).String("FlatteningMode");
  if (mode != "Auto") return mode;
  return IsAutoSeamsBoxTool(settings) ? "Box" : "Unfold";
}

NTZR::CTaskUnfoldParams MakeAutoSeamsUnfoldParams(const SPanelSettings& settings) {
  NTZR::CTaskUnfoldParams unfold = MakeUnfoldParams(settings, {});
  // The same condition under which the select request gets its stretch limiter from the Pelt,
  // Mosaic and Sharp Edges tools; keep the two in step.
  if (!IsAutoSeamsBoxTool(settings) && CSettings(settings).Bool("Bijectiver")) {
    unfold.Enable("TriangleFlips");
    unfold.Enable("BorderIntersections");
  }
  return unfold;
}

NTZR::CTaskDeformParams MakeAutoSeamsProjectionParams(const SPanelSettings& settings,
                                                      const std::string& method) {
  // Expects a resolved name: "Auto" and "Unfold" are refused too, before anything is built.
  if (method != "AvgNormal" && method != "Box") throw NTZR::CEx("Unknown flattening method");
  NTZR::CTaskDeformParams deform(CVal::FLAG_ADD_DEFAULT);
  deform.Add("PrimType", NewVal(NTZR::PrimTypeName(settings.editMode.GetPrimType())));
  deform.Add("Geometrical", NewVal(method == "Box" ? "ProjectBox" : "ProjectAvgNormal"));
  return deform;
}
