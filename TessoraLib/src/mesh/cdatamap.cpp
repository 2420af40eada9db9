/*
 * Builds the parameter table for data maps by adding the NDataMap entries one by one to a new
 * table.
 */
#include "mesh/cdatamap.h"

#include "value/paramschema.h"

namespace NTZR {

CRef CDataMap::MakeSchema() {
  CRef schema = NewValOfType(TYPE_TABLE, FLAG_NONE);
  // This refers to the value schema holds, so the entries added below are in the returned handle.
  CVal& table = *schema;
  AddFormatted(table, NParamSchema::NDataMap::kPrimType);
  AddFormatted(table, NParamSchema::NDataMap::kData);
  AddFormatted(table, NParamSchema::NDataMap::kSize);
  AddFormatted(table, NParamSchema::NDataMap::kDefaultValue);
  AddFormatted(table, NParamSchema::NDataMap::kMaxValue);
  AddFormatted(table, NParamSchema::NDataMap::kMinValue);
  AddFormatted(table, NParamSchema::NDataMap::kScaleType);
  return schema;
}

}  // namespace NTZR
