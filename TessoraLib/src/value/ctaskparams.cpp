#include "value/ctaskparams.h"

#include <string>
#include <utility>

namespace NTZR::NTaskParams {

namespace {

constexpr char kPrimTypeKey[] = "PrimType";
constexpr char kBrushStrokeKey[] = "BrushStroke";

}  // namespace

CRef ApplySchemaToCopy(CRef schema, const CVal& given) {
  // The merge writes given entries into the schema's values and may re-parent
  // them, so it works on a clone and never on the caller's table.
  CRef givenCopy(given.Clone());
  return CVal::ApplySchema(std::move(schema), std::move(givenCopy));
}

CRef FilterSchema(CRef schema, std::uint32_t mask) {
  return CVal::FilterByFlags(std::move(schema), mask, 0, true);
}

PRIMTYPES GetPrimType(const CVal& params) {
  return PrimTypeFromName(params.GetStringByPath(kPrimTypeKey));
}

void SetPrimType(CVal& params, PRIMTYPES kind) {
  params.GetStringRefByPath(kPrimTypeKey) = PrimTypeName(kind);
}

void AddBrushStroke(CVal& params, const CVal& brush) {
  if (!params.Exists(kBrushStrokeKey)) {
    params.Add(kBrushStrokeKey, NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE));
  }
  const std::size_t strokeCount = params.GetTableByPath(kBrushStrokeKey).Size();
  const std::string key = std::string(kBrushStrokeKey) + ".Brush" + std::to_string(strokeCount);
  params.Add(key, CRef(brush.Clone()));
}

}  // namespace NTZR::NTaskParams
