/*
 * Declares the keys of the unfold and optimise parameters and gives typed access to a few of them.
 * The two schemas share many entries but are written out separately, because their order and some
 * of their keys differ. Kind and brush access is the same for both classes and goes through the
 * NTaskParams functions, which work on the parameter value passed to them. An entry declared with
 * FLAG_NONE fixes a key and its type without putting it into the defaults, so code reading such an
 * entry has to cope with its absence.
 */
#include "engine/unfoldparams.h"

#include "value/paramschema.h"

namespace NTZR {

namespace {

constexpr char kDisplayLevelDecl[] = "#DisplayLevel int";
constexpr char kBrushStrokeKey[] = "BrushStroke";
constexpr char kStartKey[] = "Start";
constexpr char kWantedUVSurfaceKey[] = "WantedUVSurface";

// Makes a new table on each call, so one schema can be filled or changed without touching another.
CRef NewSchemaTable() { return NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE); }

}  // namespace

// ---- CTaskUnfoldParams --------------------------------------------------------

CRef CTaskUnfoldParams::MakeSchema() {
  // Tables come before their members: declaring a table replaces it.
  CRef schema = NewSchemaTable();
  // Refers to the table that schema holds, so it is valid only while that handle keeps the table
  // alive.
  CVal& table = *schema;
  AddFormatted(table, kDisplayLevelDecl);
  AddFormatted(table, NParamSchema::NUnfold::kPrimType);
  AddFormatted(table, NParamSchema::NUnfold::kProcessSelection);
  AddFormatted(table, NParamSchema::NUnfold::kIDs);
  AddFormatted(table, NParamSchema::NUnfold::kProcessAllIfNoneSelected);
  AddFormatted(table, NParamSchema::NUnfold::kProcessNonFlats);
  AddFormatted(table, NParamSchema::NUnfold::kProcessJustCut);
  AddFormatted(table, NParamSchema::NUnfold::kProcessUsingBrushes);
  AddFormatted(table, NParamSchema::NUnfold::kBorderIntersections);
  AddFormatted(table, NParamSchema::NUnfold::kPinMapName);
  AddFormatted(table, NParamSchema::NUnfold::kTriangleFlips);
  // ExportVertIDs must precede its UseImportedPolygonUVW member, or declaring it would remove that
  // member again. The optimise schema keeps the same order.
  AddFormatted(table, NParamSchema::NUnfold::kExportVertIDs);
  AddFormatted(table, NParamSchema::NUnfold::kExportVertIDs_UseImportedPolygonUVW);
  AddFormatted(table, NParamSchema::NUnfold::kMinAngle);
  AddFormatted(table, NParamSchema::NUnfold::kMix);
  AddFormatted(table, NParamSchema::NUnfold::kFillHole);
  AddFormatted(table, NParamSchema::NUnfold::kFreeSelectionBorders);
  AddFormatted(table, NParamSchema::NUnfold::kIterations);
  AddFormatted(table, NParamSchema::NUnfold::kPreIterations);
  AddFormatted(table, NParamSchema::NUnfold::kStopIfOutOFDomain);
  AddFormatted(table, NParamSchema::NUnfold::kRoomSpace);
  // The empty table only declares the key and its type. Parameters built from the defaults don't
  // contain it until AddBrushStroke puts it there.
  table.Add(kBrushStrokeKey, NewValOfType(TYPE_TABLE, FLAG_NONE));
  return schema;
}

PRIMTYPES CTaskUnfoldParams::GetPrimType() const { return NTaskParams::GetPrimType(*this); }

// PrimType must already exist, as it does in a value built from the defaults; a value built
// without them needs the entry added first.
void CTaskUnfoldParams::SetPrimType(PRIMTYPES kind) { NTaskParams::SetPrimType(*this, kind); }

void CTaskUnfoldParams::AddBrushStroke(const CBrush& brush) {
  // The brush is cloned into the table, so the caller keeps its own and may change or drop it
  // afterwards.
  NTaskParams::AddBrushStroke(*this, brush);
}

// ---- CTaskOptimizeParams ------------------------------------------------------

CRef CTaskOptimizeParams::MakeSchema() {
  CRef schema = NewSchemaTable();
  CVal& table = *schema;
  AddFormatted(table, kDisplayLevelDecl);
  AddFormatted(table, NParamSchema::NOptimize::kPrimType);
  AddFormatted(table, NParamSchema::NOptimize::kProcessSelection);
  AddFormatted(table, NParamSchema::NOptimize::kProcessAllIfNoneSelected);
  AddFormatted(table, NParamSchema::NOptimize::kIDs);
  // This key has no final "s", unlike its counterpart in the unfold schema, so the setting can't
  // be copied between the two classes under one name.
  AddFormatted(table, NParamSchema::NOptimize::kBorderIntersection);
  AddFormatted(table, NParamSchema::NOptimize::kTriangleFlips);
  AddFormatted(table, NParamSchema::NOptimize::kProcessUsingBrushes);
  AddFormatted(table, NParamSchema::NOptimize::kKeepMetric);
  AddFormatted(table, NParamSchema::NOptimize::kExportVertIDs);
  AddFormatted(table, NParamSchema::NOptimize::kExportVertIDs_UseImportedPolygonUVW);
  AddFormatted(table, NParamSchema::NOptimize::kPinMapName);
  AddFormatted(table, NParamSchema::NOptimize::kProcessJustCut);
  AddFormatted(table, NParamSchema::NOptimize::kIterations);
  AddFormatted(table, NParamSchema::NOptimize::kMix);
  AddFormatted(table, NParamSchema::NOptimize::kAngleDistanceMix);
  AddFormatted(table, NParamSchema::NOptimize::kRoomSpace);
  AddFormatted(table, NParamSchema::NOptimize::kMinAngle);
  AddFormatted(table, NParamSchema::NOptimize::kFreeSelectionBorders);
  AddFormatted(table, NParamSchema::NOptimize::kFillHole);
  table.Add(kBrushStrokeKey, NewValOfType(TYPE_TABLE, FLAG_NONE));
  // The 0.0 makes Start and WantedUVSurface doubles in the schema. With FLAG_NONE neither is
  // present by default, so a reader can tell a value given by the caller from one left out.
  table.Add(kStartKey, NewVal(0.0, FLAG_NONE));
  table.Add(kWantedUVSurfaceKey, NewVal(0.0, FLAG_NONE));
  return schema;
}

PRIMTYPES CTaskOptimizeParams::GetPrimType() const { return NTaskParams::GetPrimType(*this); }

void CTaskOptimizeParams::SetPrimType(PRIMTYPES kind) { NTaskParams::SetPrimType(*this, kind); }

// Strokes are numbered as they are added: on a value without any, the first call creates
// BrushStroke and stores Brush0, and the next stores Brush1.
void CTaskOptimizeParams::AddBrushStroke(const CBrush& brush) {
  NTaskParams::AddBrushStroke(*this, brush);
}

double CTaskOptimizeParams::GetStart() const {
  // The test avoids the error that reading a missing path would raise. Since the fallback is 0.0,
  // a caller who needs to know whether Start was given must test Exists itself.
  return Exists(kStartKey) ? GetDoubleByPath(kStartKey) : 0.0;
}

}  // namespace NTZR
