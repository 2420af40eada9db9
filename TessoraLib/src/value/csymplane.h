#pragma once

#include "value/cref.h"
#include "value/cval.h"

namespace NTZR {

// The symmetry plane of a mesh (the document mesh's "SymPlane" and the
// parameter of the set-symmetry command): a table with
//   "Point"     vector3d  a point of the plane, in XYZ
//   "Normal"    vector3d  the plane's normal; read without normalising, so it
//                         must have length 1 for mirrors and distances
//   "Threshold" double    largest distance at which a vertex and the mirror
//                         image of another are paired
//   "Enabled"   bool      symmetry on or off
//   "UPos"      double    U of the UV symmetry axis of self-symmetric islands
//   "LocalMode" bool      mirrored islands keep their own place in UV space
// All its state is in the table; the class adds only how it is built.
class CSymPlane : public CVal {
 public:
  // The defaults completed by a clone of given. An undeclared top-level key
  // (not beginning with "__") throws CExNotFound "Error: The parameter '...'
  // is not recognized."; a value that does not convert throws CExBadType.
  explicit CSymPlane(const CVal& given);
  // The defaults with "Normal" (1, 0, 0) and the given switch and threshold.
  // The document mesh starts with CSymPlane(false, 0.01).
  CSymPlane(bool enabled, double threshold);
  CSymPlane(const CSymPlane& other) = default;
  ~CSymPlane() override = default;

  // A CSymPlane copied from this one (same stamp, flags and entries, no
  // parent).
  CVal* Clone() const override;

  // The declarations above, each with its default (flag addDefault), in a new
  // table (flags none) on every call.
  static CRef BuildDefaults();

  // "Normal" becomes (0, 0, 1) for 0 (the XY plane), (1, 0, 0) for 1 (YZ),
  // (0, 1, 0) for 2 (ZX); any other axis changes nothing.
  void SetNormalAxis(int axis);

  // The "Enabled" switch, converted by the bool getter (CExNotFound when the
  // entry is missing, CExBadType when it does not convert).
  bool IsEnabled() const;
  using CVal::IsEnabled;

 private:
  // A copy of a parentless value (see Clone).
  struct CopyTag {};
  CSymPlane(const CVal& source, CopyTag) : CVal(source) {}
};

}  // namespace NTZR
