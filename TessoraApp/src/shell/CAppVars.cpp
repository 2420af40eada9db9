#include "shell/CAppVars.h"

#include "shell/CEditMode.h"

CAppVars::CAppVars() : NTZR::CVal(BuildDefaults()->GetTable()) {}

NTZR::CRef CAppVars::BuildDefaults() {
  NTZR::CRef vars = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  vars->Add("EditMode", NTZR::CRef(new CEditMode()));
  vars->Add("EditModeBeginOperation", NTZR::CRef(new CEditMode()));
  return vars;
}
