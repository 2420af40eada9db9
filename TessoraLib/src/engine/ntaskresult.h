#pragma once

#include <string>

#include "value/cref.h"

// Reading the "Error" and "Warning" entries of a task's result table.
//
// A task that fails without throwing, or that warns the user, adds under its
// result table an "Error" (or "Warning") table with a string "Msg" and an int
// "Code" (0 where the failure has no code of its own); an import that met
// topology problems also adds "Topo3D" or "TopoUV" there. The presence of the
// "Error" key alone marks a failure, whatever its code. The tasks write these
// entries themselves with CVal::Add("Error.Msg", ...); these functions are the
// readers' side, used after every request.

namespace NTZR::NTaskResult {

// True when result holds a table that has a child "Error" of any type; false
// for an empty handle or a value that is not a table. Never throws.
bool HasError(CRef result);

// The same test for "Warning".
bool HasWarning(CRef result);

// The string at "Error.Msg" when HasError(result), else "". An "Error" child
// that is not a table, has no "Msg", or whose "Msg" is not a string lets the
// value tree's path error through (CVal::CExNotATable, CVal::CExNotFound,
// CVal::CExBadType).
std::string GetErrorMsg(CRef result);

// The same for "Warning.Msg".
std::string GetWarningMsg(CRef result);

}  // namespace NTZR::NTaskResult
