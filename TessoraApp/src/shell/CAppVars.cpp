#include "shell/CAppVars.h"

#include "shell/CEditMode.h"

CAppVars::CAppVars() : NTZR::CVal(BuildDefaults()->GetTable()) {}

NTZR::CRef CAppVars::BuildDefaults() {
  NTZR::CRef vars = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  vars->Add("EditMode", NTZR::CRef(new CEditMode()));
  vars->Add("EditModeBeginOperation", NTZR::CRef(new CEditMode()));
  NTZR::CRef layout = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  // 0 both viewports, 1 the 3D viewport alone, 2 the UV viewport alone.
  layout->Add("ViewportsMode", NTZR::NewVal(0));
  vars->Add("Layout", layout);
  NTZR::CRef display = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  // True while the dialog is shown; the dialogs and their toggles bind them.
  for (const char* dialog :
       {"DialogExplorerShown", "DialogSymmetryShown", "DialogPolygroupSelectionShown",
        "DialogExporterShown", "DialogPreferencesShown", "DialogKeyboardMouseCustomizerShown"}) {
    display->Add(dialog, NTZR::NewVal(false));
  }
  NTZR::CRef ui = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  ui->Add("Display", display);
  vars->Add("UI", ui);
  return vars;
}
