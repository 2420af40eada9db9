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

}  // namespace NTZR
