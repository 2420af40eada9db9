#pragma once

#include "value/cbrush.h"
#include "value/ctaskparams.h"
#include "value/primtypes.h"

namespace NTZR {

// Parameters of the unfold task. Built from the defaults by the unwrap panel
// and from a caller's table by the task; "BrushStroke" holds brush clones
// keyed Brush0, Brush1, ...
class CTaskUnfoldParams : public CTaskParams<CTaskUnfoldParams> {
 public:
  using CTaskParams::CTaskParams;

  // The unfold schema in its fixed order, newly built on every call.
  static CRef MakeSchema();

  // "PrimType" as a kind. Throws CVal::CExNotFound when absent,
  // CVal::CExBadType when it is not a string.
  PRIMTYPES GetPrimType() const;
  // Writes the kind's name into the existing "PrimType"; creates nothing.
  void SetPrimType(PRIMTYPES kind);
  // Appends a clone of brush to "BrushStroke" (Brush0, Brush1, ...), adding
  // the table first when missing.
  void AddBrushStroke(const CBrush& brush);
};

// Parameters of the optimise task (also the final step of an unfold, and the
// "Optimize" table of the deform parameters). Mind the key
// "BorderIntersection", which the unfold parameters spell with a final "s".
class CTaskOptimizeParams : public CTaskParams<CTaskOptimizeParams> {
 public:
  using CTaskParams::CTaskParams;

  // The optimise schema in its fixed order, newly built on every call.
  static CRef MakeSchema();

  PRIMTYPES GetPrimType() const;
  void SetPrimType(PRIMTYPES kind);
  // "Start" as a double (an int or float is converted); 0.0 when absent.
  // Throws CVal::CExBadType for a value that is no number.
  double GetStart() const;
  void AddBrushStroke(const CBrush& brush);
};

}  // namespace NTZR
