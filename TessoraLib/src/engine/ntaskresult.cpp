#include "engine/ntaskresult.h"

#include "value/cval.h"

namespace NTZR::NTaskResult {

namespace {

bool HasEntry(const CRef& result, std::string_view key) {
  // Exists is false for a value that is not a table, so an int result or a
  // string result simply has no entry.
  return result && result->Exists(key);
}

}  // namespace

bool HasError(CRef result) { return HasEntry(result, "Error"); }

bool HasWarning(CRef result) { return HasEntry(result, "Warning"); }

std::string GetErrorMsg(CRef result) {
  if (!HasError(result)) return {};
  return result->GetStringByPath("Error.Msg");
}

std::string GetWarningMsg(CRef result) {
  if (!HasWarning(result)) return {};
  return result->GetStringByPath("Warning.Msg");
}

}  // namespace NTZR::NTaskResult
