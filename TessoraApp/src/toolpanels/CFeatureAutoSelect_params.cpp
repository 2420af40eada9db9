/*
 * Carries out the Auto Seams runs by issuing commands in a fixed order: select the edges, cut
 * them, flatten, then pack if asked. The steps before the last go through RunCommand and the last
 * through ExecuteCommand, which closes the run as one undo step. The settings are read afresh
 * where they are needed.
 */
#include "toolpanels/CFeatureAutoSelect.h"

#include <string>

#include "engine/editingparams.h"
#include "feature/CBinder.h"
#include "feature/FeatureIds.h"
#include "panellogic/AutoSeamsRequests.h"
#include "panellogic/PackRequests.h"
#include "shell/CApp.h"

namespace {

using NTZR::CVal;

void Issue(int commandId, const CVal& parameters, bool combine) {
  if (combine) {
    GetHostApp().RunCommand(commandId, parameters, true);
  } else {
    GetHostApp().ExecuteCommand(commandId, parameters, true, 0, false);
  }
}

// Issues the flattening of the islands just cut; throws NTZR::CEx "Unknown
// flattening method" before issuing anything.
void IssueFlattening(const SPanelSettings& settings, bool combine) {
  const std::string method = GetAutoSeamsFlatteningMethod(settings);
  if (method == "Unfold") {
    Issue(TZRID_CMD_UNFOLD, MakeAutoSeamsUnfoldParams(settings), combine);
  } else {
    Issue(TZRID_CMD_DEFORM, MakeAutoSeamsProjectionParams(settings, method), combine);
  }
}

}  // namespace

void CFeatureAutoSelect::IsFlatteningModeShown(CCustomBinder& binder) {
  // With the advanced options shown, the panel settings are not read, as the first test already
  // decides.
  binder.GetBoolRef() = GetHostApp().GetBoolByPath("Vars.AutoSelect.ShowAdvanced") ||
                        IsAutoSeamsBoxTool(ReadPanelSettings());
}

void CFeatureAutoSelect::SelectEdges(const NTZR::CTaskSelectParams& select) {
  GetHostApp().ExecuteCommand(TZRID_CMD_SELECT, select, true, 0, false);
}

void CFeatureAutoSelect::CutAndFlatten(const NTZR::CTaskSelectParams& select, bool thenPack) {
  GetHostApp().RunCommand(TZRID_CMD_SELECT, select, true);
  NTZR::CTaskCutParams cut(CVal::FLAG_ADD_DEFAULT);
  // No edge ids are given here, so the select request must come first.
  cut.Add("PrimType", NTZR::NewVal("Edge"));
  GetHostApp().RunCommand(TZRID_CMD_CUT, cut, true);
  // Flattening is the last step unless packing follows, so thenPack decides whether it is
  // combined.
  IssueFlattening(ReadPanelSettings(), thenPack);
  if (!thenPack) return;
  const SPanelSettings settings = ReadPackSettings();
  AddDistributionToCombination(settings.selection);
  GetHostApp().ExecuteCommand(TZRID_CMD_PACK, MakePackParams(settings, false), true, 0, false);
}
