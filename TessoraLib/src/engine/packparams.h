#pragma once

#include <cstdint>

#include "value/ctaskparams.h"

namespace NTZR {

// Parameters of the pack task, which lays islands and island groups out in
// their tiles. Most settings are declared without a default: when a caller
// leaves them out, the packer falls back to the islands' and groups'
// "TopoStable.Pack" settings. The defaults hold only ProcessTileSelection
// false, RecursionDepth 1, RootGroup "RootGroup" (the root of the document
// mesh's island-group tree) and the tables Scaling and Rotate, always present
// and empty unless the caller fills them.
class CTaskPackParams : public CTaskParams<CTaskPackParams> {
 public:
  using CTaskParams::CTaskParams;

  // The pack schema in its fixed order, newly built on every call; rootFlags
  // are the flags of the schema's own table (callers pass none).
  static CRef MakeSchema(std::uint32_t rootFlags = FLAG_NONE);
};

// Parameters of the move task, which transforms islands or elements. Only
// UseIslandSelection (true) is present by default: unlike the other classes
// that declare it, PrimType has no default here, and the caller sets
// PrimType, Mode and Transform.
class CTaskMoveParams : public CTaskParams<CTaskMoveParams> {
 public:
  using CTaskParams::CTaskParams;

  // The move schema in its fixed order, newly built on every call.
  static CRef MakeSchema();
};

}  // namespace NTZR
