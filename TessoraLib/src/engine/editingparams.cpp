/*
 * Builds the parameter schemas of the editing tasks, one new table per call. Most keys are
 * declared through AddFormatted from constants in NParamSchema, so changing such a declaration
 * means changing the constant. The merging policy is added by hand because its default is a number
 * shared through the header. The SetPrimType members pass their own value to a common helper in
 * NTaskParams.
 */
#include "engine/editingparams.h"

#include "value/paramschema.h"

namespace NTZR {

namespace {

CRef NewSchemaTable() { return NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE); }

}  // namespace

CRef CTaskCutParams::MakeSchema() {
  CRef schema = NewSchemaTable();
  AddFormatted(*schema, NParamSchema::NCut::kPrimType);
  AddFormatted(*schema, NParamSchema::NCut::kIDs);
  return schema;
}

// The NTaskParams prefix is needed: inside this member the plain name SetPrimType would find the
// member itself, which takes one argument.
void CTaskCutParams::SetPrimType(PRIMTYPES kind) { NTaskParams::SetPrimType(*this, kind); }

CRef CTaskWeldParams::MakeSchema() {
  CRef schema = NewSchemaTable();
  AddFormatted(*schema, NParamSchema::NWeld::kPrimType);
  AddFormatted(*schema, NParamSchema::NWeld::kMode);
  AddFormatted(*schema, NParamSchema::NWeld::kIDs);
  return schema;
}

void CTaskWeldParams::SetPrimType(PRIMTYPES kind) { NTaskParams::SetPrimType(*this, kind); }

// Each action and each source of elements has its own key, so the builder itself does not stop a
// caller from setting several at once.
CRef CTaskHideParams::MakeSchema() {
  CRef schema = NewSchemaTable();
  CVal& table = *schema;
  AddFormatted(table, NParamSchema::NHide::kPrimType);
  AddFormatted(table, NParamSchema::NHide::kHide);
  AddFormatted(table, NParamSchema::NHide::kIsolate);
  AddFormatted(table, NParamSchema::NHide::kShow);
  AddFormatted(table, NParamSchema::NHide::kUseList);
  AddFormatted(table, NParamSchema::NHide::kUseSelection);
  AddFormatted(table, NParamSchema::NHide::kUseAll);
  AddFormatted(table, NParamSchema::NHide::kDeselect);
  return schema;
}

CRef CTaskConstrainParams::MakeSchema() {
  CRef schema = NewSchemaTable();
  AddFormatted(*schema, NParamSchema::NConstrain::kPrimType);
  AddFormatted(*schema, NParamSchema::NConstrain::kMode);
  return schema;
}

CRef CTaskIslandGroupParams::MakeSchema() {
  CRef schema = NewSchemaTable();
  CVal& table = *schema;
  AddFormatted(table, NParamSchema::NIslandGroup::kIslandIDs);
  AddFormatted(table, NParamSchema::NIslandGroup::kIslandByPolygonIDs);
  AddFormatted(table, NParamSchema::NIslandGroup::kProperties);
  AddFormatted(table, NParamSchema::NIslandGroup::kIDsTransfer);
  AddFormatted(table, NParamSchema::NIslandGroup::kAutoDelete);
  AddFormatted(table, NParamSchema::NIslandGroup::kMode);
  AddFormatted(table, NParamSchema::NIslandGroup::kGroupPath);
  AddFormatted(table, NParamSchema::NIslandGroup::kGroupPaths);
  AddFormatted(table, NParamSchema::NIslandGroup::kDeselect);
  AddFormatted(table, NParamSchema::NIslandGroup::kTileRows);
  AddFormatted(table, NParamSchema::NIslandGroup::kTileColumns);
  AddFormatted(table, NParamSchema::NIslandGroup::kUseTileSelection);
  AddFormatted(table, NParamSchema::NIslandGroup::kUseIslandSelection);
  AddFormatted(table, NParamSchema::NIslandGroup::kUseTileLocks);
  AddFormatted(table, NParamSchema::NIslandGroup::kUseIslandLocks);
  // Flagged for the defaults, so the policy is present even when a caller never sets it. Under it,
  // merging a given {B: 3, C: 4} into a current {A: 1, B: 2} leaves {A: 1, B: 3, C: 4}.
  table.Add(NParamSchema::NIslandGroup::kMergingPolicy,
            NewVal(kDefaultPropertiesMergingPolicy, FLAG_ADD_DEFAULT));
  return schema;
}

CRef CTaskIslandPropertiesParams::MakeSchema() {
  CRef schema = NewSchemaTable();
  CVal& table = *schema;
  AddFormatted(table, NParamSchema::NIslandProperties::kIslandIDs);
  AddFormatted(table, NParamSchema::NIslandProperties::kIslandByPolygonIDs);
  AddFormatted(table, NParamSchema::NIslandProperties::kProperties);
  // Uses the same constant as the island group schema; giving one of them another value would make
  // the two tasks merge the same properties differently.
  table.Add(NParamSchema::NIslandProperties::kMergingPolicy,
            NewVal(kDefaultPropertiesMergingPolicy, FLAG_ADD_DEFAULT));
  return schema;
}

// With no defaults declared, a value built from defaults carries neither key, so the caller has to
// set what it needs.
CRef CTaskTopoCopyParams::MakeSchema() {
  CRef schema = NewSchemaTable();
  AddFormatted(*schema, NParamSchema::NTopoCopy::kMode);
  AddFormatted(*schema, NParamSchema::NTopoCopy::kAreaThreshold);
  return schema;
}

// Mode and Name are declared independently; nothing here ties the presence of a name to a
// particular mode.
CRef CTaskUVSetParams::MakeSchema() {
  CRef schema = NewSchemaTable();
  AddFormatted(*schema, NParamSchema::NUVSet::kMode);
  AddFormatted(*schema, NParamSchema::NUVSet::kName);
  return schema;
}

CRef CTaskXYZToUVWParams::MakeSchema() {
  CRef schema = NewSchemaTable();
  AddFormatted(*schema, NParamSchema::NXYZToUVW::kUseIslandSelection);
  AddFormatted(*schema, NParamSchema::NXYZToUVW::kRescale);
  return schema;
}

}  // namespace NTZR
