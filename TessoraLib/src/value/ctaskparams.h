#pragma once

#include <cstdint>
#include <memory>

#include "value/cval.h"
#include "value/primtypes.h"

namespace NTZR {

// Helpers shared by every task parameter class (and by the few accessors that
// several classes offer). Kept out of the class template so that they are
// compiled once.
namespace NTaskParams {

// The complete parameter table for a freshly built schema from what a caller
// gave: a clone of given is validated against the schema's top-level keys
// (keys starting with "__" pass), completed with the schema's defaults and
// converted to the declared types. given itself is never modified.
// schema: a table built for this call only (the merge writes into its default
// values). Throws CVal::CExNotFound "Error: The parameter '<key>' is not
// recognized." for an undeclared top-level key, CVal::CExBadType for a value
// that does not convert to its declared type.
CRef ApplySchemaToCopy(CRef schema, const CVal& given);

// The entries of schema whose flags share a bit with mask; a table is kept
// only when its own flags pass and is then filtered the same way inside.
// With CVal::FLAG_ADD_DEFAULT this is the class's defaults.
CRef FilterSchema(CRef schema, std::uint32_t mask);

// The "PrimType" string of params as a kind (an unknown name gives
// PRIMTYPE_DEFAULT). Throws CVal::CExNotFound when absent, CVal::CExBadType
// when it is not a string.
PRIMTYPES GetPrimType(const CVal& params);

// Writes the name of kind into the existing "PrimType" string of params
// (advancing the stamps along the way). Creates nothing: throws
// CVal::CExNotFound when absent, CVal::CExBadType when it is not a string.
void SetPrimType(CVal& params, PRIMTYPES kind);

// Adds a clone of brush (its own class kept through the virtual Clone) as
// "BrushStroke.Brush<n>", n being the number of strokes held before; adds an
// empty "BrushStroke" table first when params has none.
void AddBrushStroke(CVal& params, const CVal& brush);

}  // namespace NTaskParams

// The shared machinery of the task parameter classes. A parameter class is a
// table value whose children are its task's parameters; it adds no data and
// differs from a plain table only by its schema, the fixed ordered list of
// declarations that its static builder returns on every call:
//
//   class CTaskFooParams : public CTaskParams<CTaskFooParams> {
//    public:
//     using CTaskParams::CTaskParams;
//     static CRef MakeSchema();  // or BuildDefaults()
//   };
//
// The builder is MakeSchema, or BuildDefaults for the classes whose schema is
// made of typed values under plain keys; it must return a new table each
// time, since completing a caller's parameters writes into the schema's
// default values.
template <class TDerived>
class CTaskParams : public CVal {
 public:
  // The caller's parameters: a clone of given checked against the schema,
  // completed with the defaults and converted to the declared types. given is
  // left untouched. Throws CVal::CExNotFound ("Error: The parameter '<key>'
  // is not recognized.") for an undeclared top-level key and CVal::CExBadType
  // for a value that does not convert to its declared type.
  explicit CTaskParams(const CVal& given)
      : CVal(*NTaskParams::ApplySchemaToCopy(BuildSchema(), given)) {}

  // The schema entries whose flags share a bit with flagMask; with
  // CVal::FLAG_ADD_DEFAULT (what every caller passes) the class's defaults.
  explicit CTaskParams(std::uint32_t flagMask)
      : CVal(*NTaskParams::FilterSchema(BuildSchema(), flagMask)) {}

  // A new value of the derived class with the same stamp, flags and
  // deep-copied entries, and no parent.
  CVal* Clone() const override {
    // The base clone drops the parent link, which a copy construction would
    // keep pointing at a table that does not hold the copy.
    const std::unique_ptr<CVal> plain(CVal::Clone());
    return new TDerived(CValueCopy{}, *plain);
  }

  // The class's schema, newly built on every call.
  static CRef BuildSchema() {
    if constexpr (requires { TDerived::MakeSchema(); }) {
      return TDerived::MakeSchema();
    } else {
      return TDerived::BuildDefaults();
    }
  }

 protected:
  // Selects the constructor that copies a value as it is, without a schema.
  struct CValueCopy {};
  CTaskParams(CValueCopy, const CVal& source) : CVal(source) {}
};

}  // namespace NTZR
