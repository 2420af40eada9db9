#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "value/cval.h"
#include "value/cvector3.h"
#include "value/primtypes.h"

namespace NTZR {

// The "Code" of a topology record: what the producer met, or what it did
// about it. TOPOCODE_UNREPAIRABLE, like a fatal record, aborts the operation.
enum TOPOCODES : int {
  TOPOCODE_TOO_MANY_POLYGONS = 0,      // an edge of more than two polygons
  TOPOCODE_DIFFERENT_ORIENTATION = 1,  // two polygons of an edge disagree
  TOPOCODE_NONCONTINUOUS_BORDERS = 2,  // polygons meeting at a vertex only
  TOPOCODE_NOT_TRIANGULATED = 3,       // a polygon separated to be triangulated
  TOPOCODE_ONE_VERTEX = 4,             // a one-corner polygon made a triangle
  TOPOCODE_TWO_VERTICES = 5,           // a two-corner polygon made a triangle
  TOPOCODE_NO_TRIANGLE = 6,            // an edge without triangles
  TOPOCODE_PRIMITIVES_DELETED = 7,     // the healer deleted elements
  TOPOCODE_INCONSISTENT = 8,           // records that contradict each other
  TOPOCODE_UNREPAIRABLE = 9,           // a repair that failed
};

// One topology problem met while a mesh is built, healed, cut or welded: a
// table value with, in this order,
//   "VertIDs"          ints    vertex ids of the corrected mesh (0-based)
//   "ImportedVertIDs"  ints    the same in the imported numbering (filled by
//                              the import; empty otherwise)
//   "Code"             int     a TOPOCODES value
//   "Fatal"            bool    the mesh cannot be used
//   "PrimType"         int     the PRIMTYPES kind the record is about
//   "CustomMsg"        string  the producer's sentence
//   "Msg"              string  derived: the record's full text, rebuilt from
//                              the record at every read
//   "Verts"            table   optional; positions "0", "1", ... (AddVert)
//
// Vertex ids are unsigned 32-bit in the mesh and stored with the same bit
// pattern in the int array (so "none" reads as -1).
class CTopoError : public CVal {
 public:
  // A Triangle record: VertIDs {a, b, c}.
  CTopoError(int code, const std::string& sentence, std::uint32_t a, std::uint32_t b,
             std::uint32_t c, bool fatal);
  // An Edge record: VertIDs {a, b}.
  CTopoError(int code, const std::string& sentence, std::uint32_t a, std::uint32_t b, bool fatal);
  // A Vertex record: VertIDs {a}.
  CTopoError(int code, const std::string& sentence, std::uint32_t a, bool fatal);
  // A Polygon record with the polygon's corners.
  CTopoError(int code, const std::string& sentence, const std::vector<int>& vertIDs, bool fatal);
  // A record of the given kind about no particular element: VertIDs empty.
  CTopoError(int code, const std::string& sentence, PRIMTYPES kind, bool fatal);
  ~CTopoError() override;

  // A new CTopoError holding a copy of this record, without a parent.
  CVal* Clone() const override;

  // Appends a position to "Verts" (made empty when missing) under the decimal
  // number of positions already there.
  void AddVert(const CVector3& position);

 private:
  // For Clone: a copy of a parentless plain copy of a record.
  explicit CTopoError(const CVal& plainCopy) : CVal(plainCopy) {}
  void Fill(const std::vector<int>& vertIDs, int code, const std::string& sentence, PRIMTYPES kind,
            bool fatal);
};

// The topology problems of one mesh (its child "Errors"): a table value with
//   "Errors"  table   CTopoError records under "0", "1", ... in the order added
//   "Msg"     string  derived: the text of the whole list, rebuilt at every read
//
// A producer that finishes with a fatal record or a TOPOCODE_UNREPAIRABLE
// record throws a copy of the list as the exception of its operation;
// the type is a value, not a CEx, and callers catch it by this type.
//
// The accessors throw CVal::CExNotFound when "Errors" is missing (GetMsg: when
// "Msg" is missing), and CVal::CExBadType for entries of the wrong type.
class CTopoErrors : public CVal {
 public:
  // An empty list.
  CTopoErrors();
  CTopoErrors(const CTopoErrors& other) = default;
  ~CTopoErrors() override;

  // A new CTopoErrors holding a copy of this list, without a parent.
  CVal* Clone() const override;

  // Stores a clone of the record under the decimal number of records so far.
  void AddError(const CTopoError& error);
  // Empties "Errors" and the text.
  void Clear();

  bool IsEmpty() const;
  std::size_t GetErrorsNB() const;
  // True when some record's "Code" (read as an int) equals code.
  bool HasCode(std::int32_t code) const;
  // True when some record's "Fatal" (a bool) is true.
  bool HasFatal() const;
  // The text of the whole list: every record's text, then a closing line when
  // some record is fatal; empty for an empty list.
  std::string GetMsg() const;
  // The record at index, taken for writing (stamps advance); null when that
  // entry is not a CTopoError. An index past the end throws
  // CVal::CExBadArrayIndex.
  CTopoError* GetError(std::size_t index);

 private:
  // For Clone: a copy of a parentless plain copy of a list.
  struct CPlainCopy {};
  CTopoErrors(CPlainCopy, const CVal& plainCopy) : CVal(plainCopy) {}
};

}  // namespace NTZR
