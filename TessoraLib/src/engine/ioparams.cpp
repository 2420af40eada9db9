/*
 * Builds the schemas for import, export, initialisation and raster export, one new table per call.
 * Keys are added in sequence to a single root table, and dotted keys reach into nested tables,
 * creating them when needed. That makes the order of the calls part of the result wherever a table
 * is also declared by itself.
 */
#include "engine/ioparams.h"

#include "value/paramschema.h"

namespace NTZR {

namespace {

constexpr char kTriangulationTweaksKey[] = "TriangulationTweaks";

CRef NewSchemaTable() { return NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE); }

}  // namespace

CRef CTaskImportParams::MakeSchema() {
  // Tables come before their members: declaring a table replaces it.
  CRef schema = NewSchemaTable();
  // An alias for the value schema holds, so the keys added through it are in the returned schema.
  CVal& table = *schema;
  // Moving this below kData_CoordsXYZ, for example, would discard the sizes, ids and coordinates
  // declared before it.
  AddFormatted(table, NParamSchema::NImport::kData);
  AddFormatted(table, NParamSchema::NImport::kData_PolySizes);
  AddFormatted(table, NParamSchema::NImport::kData_PolyXYZIDs);
  AddFormatted(table, NParamSchema::NImport::kData_TriangleXYZIDs);
  AddFormatted(table, NParamSchema::NImport::kData_CoordsXYZ);
  AddFormatted(table, NParamSchema::NImport::kData_PolyUVWIDs);
  AddFormatted(table, NParamSchema::NImport::kData_CoordsUVW);
  AddFormatted(table, NParamSchema::NImport::kData_UseImportedUVWPolygons);
  AddFormatted(table, NParamSchema::NImport::kData_Maps);
  // Has to stay ahead of the five File members for the same reason.
  AddFormatted(table, NParamSchema::NImport::kFile);
  AddFormatted(table, NParamSchema::NImport::kFile_Path);
  AddFormatted(table, NParamSchema::NImport::kFile_XYZ);
  AddFormatted(table, NParamSchema::NImport::kFile_XYZUVW);
  AddFormatted(table, NParamSchema::NImport::kFile_UVWProps);
  AddFormatted(table, NParamSchema::NImport::kFile_ImportGroups);
  AddFormatted(table, NParamSchema::NImport::kNormalizeUVW);
  // Only the type is declared: the table is empty, so no tweak is described here, and without the
  // default flag it is absent from the defaults.
  table.Add(kTriangulationTweaksKey, NewValOfType(TYPE_TABLE, FLAG_NONE));
  return schema;
}

CRef CTaskExportParams::MakeSchema() {
  // "File" and "IndexTable" are created on the way by the dotted keys.
  CRef schema = NewSchemaTable();
  CVal& table = *schema;
  // The first dotted key creates "File". Declaring that table explicitly further down would wipe
  // the members already in it.
  AddFormatted(table, NParamSchema::NExport::kFile_Path);
  AddFormatted(table, NParamSchema::NExport::kFile_UVWProps);
  AddFormatted(table, NParamSchema::NExport::kFile_UVWInXYZ);
  AddFormatted(table, NParamSchema::NExport::kFile_UVWInXYZ_CroppingBox);
  // Unlike "File", this table is declared outright, so it must precede its member on the next
  // line.
  AddFormatted(table, NParamSchema::NExport::kData);
  AddFormatted(table, NParamSchema::NExport::kData_UseImportedUVWPolygons);
  AddFormatted(table, NParamSchema::NExport::kReframeBox);
  // Joins the "File" table made above; other keys in between do no harm, since a dotted key adds
  // to a table that exists.
  AddFormatted(table, NParamSchema::NExport::kFile_FBX_Compatibilty);
  // Creates "IndexTable", which the polygon key after it then shares.
  AddFormatted(table, NParamSchema::NExport::kIndexTable_VertexIDsToIslandIDs);
  AddFormatted(table, NParamSchema::NExport::kIndexTable_PolygonIDsToIslandIDs);
  return schema;
}

CRef CTaskInitParams::MakeSchema() {
  CRef schema = NewSchemaTable();
  AddFormatted(*schema, NParamSchema::NInit::kUndoHistorySize);
  return schema;
}

CRef CTaskRasterExportParams::MakeSchema() {
  CRef schema = NewSchemaTable();
  CVal& table = *schema;
  AddFormatted(table, NParamSchema::NRasterExport::kFilePath);
  AddFormatted(table, NParamSchema::NRasterExport::kWidth);
  AddFormatted(table, NParamSchema::NRasterExport::kHeight);
  // The unit is a key of its own, apart from the width and height, so a caller changing the size
  // has to keep the two in agreement.
  AddFormatted(table, NParamSchema::NRasterExport::kWidthHeightUnit);
  AddFormatted(table, NParamSchema::NRasterExport::kPrintResolution);
  AddFormatted(table, NParamSchema::NRasterExport::kPrintResolutionUnit);
  AddFormatted(table, NParamSchema::NRasterExport::kCroppingBox);
  AddFormatted(table, NParamSchema::NRasterExport::kFrontierOnly);
  AddFormatted(table, NParamSchema::NRasterExport::kSelectedIslands);
  AddFormatted(table, NParamSchema::NRasterExport::kNoExportIfEmpty);
  AddFormatted(table, NParamSchema::NRasterExport::kLZW);
  return schema;
}

}  // namespace NTZR
