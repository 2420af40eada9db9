#pragma once

#include "value/ctaskparams.h"

namespace NTZR {

// A per-element data map of the document mesh: values for every element of
// one kind ("PrimType": "Vertex", "Polygon", ...), "Size" values per element
// in "Data", the value of an element without data ("DefaultValue"), optional
// bounds ("MinValue", "MaxValue") and how values are scaled ("ScaleType").
// Built and checked like a task parameter table.
class CDataMap : public CTaskParams<CDataMap> {
 public:
  using CTaskParams::CTaskParams;

  // The data-map schema in its fixed order, newly built on every call.
  static CRef MakeSchema();
};

}  // namespace NTZR
