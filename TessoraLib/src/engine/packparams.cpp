/*
 * Builds the schema tables that say which keys the pack and move parameters may hold, of which
 * type and with which default. Most entries come from declaration strings handed to AddFormatted,
 * while StepSize is added directly as a typed value with its own flag. The entries go in one after
 * another, and tables precede their members. Both functions return a fresh table and keep no state
 * between calls.
 */
#include "engine/packparams.h"

#include "value/paramschema.h"

namespace NTZR {

namespace {

constexpr char kDisplayLevelDecl[] = "#DisplayLevel int";
// Declared with the empty default so that both tables are always present.
constexpr char kScalingDecl[] = "#Scaling table {}";
constexpr char kRotateDecl[] = "#Rotate table {}";
constexpr char kStepSizeKey[] = "StepSize";
constexpr int kStepSize = 32;

}  // namespace

CRef CTaskPackParams::MakeSchema(std::uint32_t rootFlags) {
  // rootFlags reach this outer table alone; the entries below carry the flags of their own
  // declarations.
  CRef schema = NewValOfType(TYPE_TABLE, rootFlags);
  CVal& table = *schema;
  AddFormatted(table, kDisplayLevelDecl);
  AddFormatted(table, NParamSchema::NPack::kProcessIslandSelection);
  AddFormatted(table, NParamSchema::NPack::kPostLayoutScalingProcessIslandSelection);
  AddFormatted(table, NParamSchema::NPack::kProcessTileSelection);
  AddFormatted(table, NParamSchema::NPack::kRecursionDepth);
  AddFormatted(table, NParamSchema::NPack::kRootGroup);
  AddFormatted(table, NParamSchema::NPack::kTranslate);
  AddFormatted(table, NParamSchema::NPack::kLayoutScalingMode);
  // Scaling has to be declared before Scaling_Mode and Scaling_SpecifiedScale, because declaring a
  // table replaces it along with whatever it already holds. Rotate and its four members follow the
  // same order.
  AddFormatted(table, kScalingDecl);
  AddFormatted(table, NParamSchema::NPack::kScaling_Mode);
  AddFormatted(table, NParamSchema::NPack::kScaling_SpecifiedScale);
  AddFormatted(table, kRotateDecl);
  AddFormatted(table, NParamSchema::NPack::kRotate_Mode);
  AddFormatted(table, NParamSchema::NPack::kRotate_Min);
  AddFormatted(table, NParamSchema::NPack::kRotate_Max);
  AddFormatted(table, NParamSchema::NPack::kRotate_Step);
  AddFormatted(table, NParamSchema::NPack::kMaxMutations);
  AddFormatted(table, NParamSchema::NPack::kResolution);
  AddFormatted(table, NParamSchema::NPack::kAccuracy);
  AddFormatted(table, NParamSchema::NPack::kSpacingSize);
  AddFormatted(table, NParamSchema::NPack::kMarginSize);
  // Declared but without a default: present only when the caller gives it.
  table.Add(kStepSizeKey, NewVal(kStepSize, FLAG_NONE));
  return schema;
}

CRef CTaskMoveParams::MakeSchema() {
  CRef schema = NewValOfType(TYPE_TABLE, FLAG_NONE);
  CVal& table = *schema;
  AddFormatted(table, NParamSchema::NMove::kPrimType);
  AddFormatted(table, NParamSchema::NMove::kMode);
  AddFormatted(table, NParamSchema::NMove::kTransform);
  AddFormatted(table, NParamSchema::NMove::kUseIslandSelection);
  return schema;
}

}  // namespace NTZR
