/*
 * Packs an element kind, a set of option names and an optional id list into one hide request and
 * executes it.
 */
#include "layoutpanels/HideCommand.h"

#include "engine/editingparams.h"
#include "shell/CApp.h"

void IssueHideCommand(NTZR::PRIMTYPES kind, std::initializer_list<const char*> options,
                      const std::optional<std::vector<std::uint32_t>>& ids) {
  NTZR::CTaskHideParams parameters(NTZR::CVal::FLAG_ADD_DEFAULT);
  parameters.Add("PrimType", NTZR::NewVal(NTZR::PrimTypeName(kind)));
  for (const char* option : options) parameters.Add(option, NTZR::NewVal(true));
  // Without a list the entry is left out altogether; an empty list is still sent.
  if (ids) parameters.Add("UseList", NTZR::NewVal(*ids));
  GetHostApp().ExecuteCommand(TZRID_CMD_HIDE, parameters, true, 0, false);
}
