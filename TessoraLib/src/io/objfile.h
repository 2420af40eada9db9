#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "engine/cmeshio.h"
#include "mesh/cmvector.h"
#include "value/cbox2d.h"

// Our own Wavefront OBJ reader and writers, into and out of the mesh exchange
// record. Numbers are read and written in the "C" conventions without ever
// touching the process locale. All of these run on the library's worker
// thread; the reader spreads large files over OpenMP threads itself.

namespace NTZR {

// One parsed face corner: the vertex, texture and normal index as written in
// the file (1-based; negative counts back from the last element read so far;
// 0 when the corner form does not give it).
struct SNodeVTNID {
  std::int32_t V = 0;
  std::int32_t T = 0;
  std::int32_t N = 0;
};

// Corner forms of a face line, decided by its first corner.
enum EOBJFaceFormat : int {
  OBJ_FACE_V_VT_VN = 0,  // v/vt/vn
  OBJ_FACE_V_VN = 1,     // v//vn
  OBJ_FACE_V_VT = 2,     // v/vt
  OBJ_FACE_V = 3,        // v
  OBJ_FACE_MISFORMED = 5,
};

// The corner form of a face line ("f 1/2/3 ..."): the leading 'f' and blank
// characters are skipped and the '/' of the first corner counted; "//" gives
// OBJ_FACE_V_VN, three or more '/' OBJ_FACE_MISFORMED, an empty line OBJ_FACE_V.
int GetOBJFaceFormat(std::string_view line);

// Empties corners and fills it with the corners of the face line, each read
// with the given form (indices the form does not reach stay 0). The corners
// start at the line's third character and are separated by runs of blanks; a
// piece that begins with a carriage return ends the list.
void ParseOBJFace(std::string_view line, CMVector<4, SNodeVTNID>& corners, int format);

// Writes value at first as the shortest decimal text that reads back to the
// same double, laid out like printf's "%.Pg" with P = max(7, digits needed):
// wherever "%.7g" already read back exactly the text is identical to it.
// Non-finite values are "nan", "inf", "-inf". first needs 32 characters;
// returns the end of the text.
char* FormatOBJNumber(char* first, double value);

// Clears record and fills it from the OBJ file at path: positions, normals,
// polygons, one UV set "Default" that holds all texture data, material
// library, object/material/group/smoothing maps (names as written), and the
// set's properties from a "#TZRPROPERTIES_02 " line. Corners
// without a texture index get UV vertices at their positions.
// Returns 0 on success; 7 when the file has fewer UV vertices than positions
// (the UVs are then the positions); 1 when the file cannot be opened or is
// not a regular file; 10 for UTF-16 text; 13 when a file with statements
// yields no polygon (a blank or comment-only file is an empty success); 2, 3 or
// 4 at the first face whose vertex, texture or normal index is out of range
// (a vertex index 0 included); 5 at the first face whose first corner holds
// three or more '/'. After 2 to 5 the record holds what was read before the
// bad face. A property line whose value cannot be read throws the value
// tree's read error. notes, when given, receives why the file could not be
// opened, the line of the bad face, and what was left out (face lines
// without corners).
IMPORT_TASK_ERRORS ReadOBJ(CMeshIO& record, const std::filesystem::path& path,
                           SMeshReadNotes* notes = nullptr);

// Writes record with its UV set uvSetIndex as an OBJ file: header comment,
// positions and normals (in FileToMetresYUp), the set's UVW, faces with the
// map lines, the set's properties when they are a table, and the two
// error-vertex blocks; and the material library it names beside it
// (WriteMaterialLibrary in io/materiallibrary.h), before the OBJ. Numbers
// are written as the shortest text that reads back to the same double (see
// FormatOBJNumber). The file is replaced only once it is complete.
// Returns 0, or when the file cannot be written (the previous file is then
// kept): 13 when the disk is full, 14 when the file to replace is read-only,
// 3 otherwise. A path that is a symbolic link writes the file it leads to.
// A uvSetIndex without a set throws CCodeEx before anything is written.
int WriteOBJ(const CMeshIO& record, const std::filesystem::path& path, std::size_t uvSetIndex);

// Writes the UVW of set uvSetIndex as the vertex positions of a flat model
// (20 significant digits), with the record's normals and faces on the UV
// ids. When croppingBox has no NaN bound a frame quad around it is added.
// Returns 0, 3, 13 or 14 as WriteOBJ. uvSetIndex must name an existing set.
int WriteOBJUVWAsXYZ(const CMeshIO& record, const std::filesystem::path& path,
                     const CBox2D& croppingBox, std::size_t uvSetIndex);

}  // namespace NTZR
