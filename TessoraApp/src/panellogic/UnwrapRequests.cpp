/*
 * Turns panel settings into the parameter tables of the unfold and optimise tasks. Both builders
 * start from the task's defaults, choose the islands by id list or by selection flags, then copy
 * iterations, room space and the intersection and flip switches from the preferences. The border
 * and hole switches come from the state instead, through one helper that both share.
 */
#include "panellogic/UnwrapRequests.h"

namespace {

using NTZR::CVal;

// A false condition writes nothing, so the key keeps whatever the defaults gave it: this can
// switch a flag on but never off.
void EnableWhen(CVal& parameters, const char* key, bool condition) {
  if (condition) parameters.Enable(key);
}

void AddFreeBordersAndHoles(const SPanelSettings& settings, CVal& parameters) {
  EnableWhen(parameters, "FreeSelectionBorders",
             settings.vars.GetBoolByPath("Unwrap.FreeSelectionLimit"));
  EnableWhen(parameters, "FillHole", settings.vars.GetBoolByPath("Unwrap.FillHoles"));
}

// The range constructor converts id by id and keeps the order; an id must fit in an int to keep
// its value.
std::vector<int> ToInts(const std::vector<std::uint32_t>& ids) {
  return std::vector<int>(ids.begin(), ids.end());
}

}  // namespace

void AddDisplayLevel(const SPanelSettings& settings, CVal& parameters) {
  const int level = settings.prefs.GetIntByPath("Viewport.InteractiveDisplayLevel");
  if (level > 0) parameters.Add("DisplayLevel", NTZR::NewVal(level));
}

NTZR::CTaskUnfoldParams MakeUnfoldParams(const SPanelSettings& settings,
                                         std::vector<std::uint32_t> islandIds) {
  const CVal& prefs = settings.prefs;
  NTZR::CTaskUnfoldParams parameters(CVal::FLAG_ADD_DEFAULT);
  parameters.Add("PinMapName", NTZR::NewVal("Pin"));
  NTZR::PRIMTYPES kind = NTZR::PRIMTYPE_ISLAND;
  // An empty list means that the task picks the islands, not that there are none. A caller whose
  // own list came out empty must skip the call if nothing is to be unfolded.
  if (islandIds.empty()) {
    for (const char* flag :
         {"ProcessNonFlats", "ProcessSelection", "ProcessAllIfNoneSelected", "ProcessJustCut"}) {
      parameters.Enable(flag);
    }
    // Read only in this branch: with ids the kind stays Island, and the edit mode is not
    // consulted.
    kind = settings.editMode.GetPrimType();
  } else {
    parameters.Add("IDs", NTZR::NewVal(ToInts(islandIds)));
  }
  parameters.SetPrimType(kind);
  EnableWhen(parameters, "BorderIntersections", prefs.GetBoolByPath("BorderIntersectionsOn"));
  EnableWhen(parameters, "TriangleFlips", prefs.GetBoolByPath("TriangleFlipsOn"));
  parameters.Add("RoomSpace", NTZR::NewVal(prefs.GetDoubleByPath("RoomSpace")));
  parameters.Add("Iterations", NTZR::NewVal(prefs.GetIntByPath("UnfoldIte")));
  AddDisplayLevel(settings, parameters);
  AddFreeBordersAndHoles(settings, parameters);
  return parameters;
}

NTZR::CTaskOptimizeParams MakeOptimizeParams(const SPanelSettings& settings,
                                             std::vector<std::uint32_t> islandIds) {
  const CVal& prefs = settings.prefs;
  NTZR::CTaskOptimizeParams parameters(CVal::FLAG_ADD_DEFAULT);
  EnableWhen(parameters, "BorderIntersection", prefs.GetBoolByPath("BorderIntersectionsOn"));
  EnableWhen(parameters, "TriangleFlips", prefs.GetBoolByPath("TriangleFlipsOn"));
  parameters.Enable("KeepMetric");
  if (islandIds.empty()) {
    parameters.Enable("ProcessSelection");
    parameters.Enable("ProcessAllIfNoneSelected");
  } else {
    parameters.Add("IDs", NTZR::NewVal(ToInts(islandIds)));
  }
  parameters.Add("PinMapName", NTZR::NewVal("Pin"));
  parameters.SetPrimType(settings.editMode.GetPrimType());
  parameters.Add("Iterations", NTZR::NewVal(prefs.GetIntByPath("Optimize.Iterations")));
  parameters.Add("Mix", NTZR::NewVal(prefs.GetDoubleByPath("Optimize.Mix")));
  parameters.Add("AngleDistanceMix",
                 NTZR::NewVal(prefs.GetDoubleByPath("Optimize.AngleDistanceMix")));
  parameters.Add("RoomSpace", NTZR::NewVal(prefs.GetDoubleByPath("RoomSpace")));
  AddFreeBordersAndHoles(settings, parameters);
  return parameters;
}
