#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "engine/cmeshio.h"
#include "value/cvector3.h"

// The OBJ's companion file: a material library (".mtl") that names materials
// and gives their colours, which OBJ readers look up beside the OBJ file.

namespace NTZR {

// The diffuse colour ("Kd r g b") of every "newmtl" of the library text, the
// first of a name winning; a material without a "Kd" line is left out.
// Numbers are read in the "C" conventions; broken lines are skipped.
std::map<std::string, CVector3> ParseMaterialColours(const std::string& text);

// Finds the library record.MaterialLibrary names beside the OBJ file at
// objPath and fills record.MaterialLibraryFile and record.MaterialColours
// from it; a library that is not there, or larger than 64 MB, leaves both
// empty.
void ReadMaterialLibrary(const std::filesystem::path& objPath, CMeshIO& record);

// The library text of the record's materials (every name of
// CMeshIO::GetMaterialNames after "DefaultMat"), each with its colour from
// record.MaterialColours, or a light grey where the file gave none.
std::string FormatMaterialLibrary(const CMeshIO& record);

// The name of the library an OBJ file written at objPath names: the file
// name of the one it was read with (without its folders), or for a record
// with materials but none, the OBJ's own name with ".mtl"; "" when there are
// no materials to name.
std::string GetMaterialLibraryName(const CMeshIO& record, const std::filesystem::path& objPath);

// Puts the library of GetMaterialLibraryName beside the OBJ file at objPath:
// the source's own library copied (textures and all) when it was found and
// is not that very file, else the record's names and colours. Nothing when
// there is no library to name or it would be the source's own. Returns 0, or
// the OBJ writer's codes (3, 13, 14) when the file cannot be written; an
// older library there is then kept.
int WriteMaterialLibrary(const CMeshIO& record, const std::filesystem::path& objPath);

}  // namespace NTZR
