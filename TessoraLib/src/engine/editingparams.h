#pragma once

#include <cstdint>

#include "value/ctaskparams.h"
#include "value/primtypes.h"

namespace NTZR {

// Parameters of the editing tasks. Each is built from its defaults by the
// editing panels and toolbars, which then set the keys their command needs,
// and from the given value by its task. Mind the spelling "Deselect" of the
// hide and island group parameters (the select parameters say "DeSelect").

// Cut along edges: PrimType ("Edge") and the element IDs.
class CTaskCutParams : public CTaskParams<CTaskCutParams> {
 public:
  using CTaskParams::CTaskParams;
  static CRef MakeSchema();
  // Writes the kind's name into the existing "PrimType"; creates nothing
  // (CVal::CExNotFound when absent, CVal::CExBadType when not a string).
  void SetPrimType(PRIMTYPES kind);
};

// Weld edges with their sisters: PrimType ("Edge"), Mode ("All") and IDs.
class CTaskWeldParams : public CTaskParams<CTaskWeldParams> {
 public:
  using CTaskParams::CTaskParams;
  static CRef MakeSchema();
  // As CTaskCutParams::SetPrimType.
  void SetPrimType(PRIMTYPES kind);
};

// Hide, isolate or show elements of PrimType ("Vertex"): from a list, the
// selection or all of them.
class CTaskHideParams : public CTaskParams<CTaskHideParams> {
 public:
  using CTaskParams::CTaskParams;
  static CRef MakeSchema();
};

// Constrain elements of PrimType ("Vertex") by Mode ("Pin").
class CTaskConstrainParams : public CTaskParams<CTaskConstrainParams> {
 public:
  using CTaskParams::CTaskParams;
  static CRef MakeSchema();
};

// The merge policy that the island group and island properties tasks apply
// to property tables by default: keys only in the current table stay, keys
// only in the given one are copied in, tables in both are merged key by key
// and a leaf in both takes the given value, written into the current table.
// The import merges the island properties stored with a UV set the same way.
inline constexpr int kDefaultPropertiesMergingPolicy = 0x2082;  // 8322

// Island group operations (Mode, "DefineGroup" by default) on the islands
// given by id or by one of their polygons, with the group path or paths, the
// tile layout and the selection and lock switches.
class CTaskIslandGroupParams : public CTaskParams<CTaskIslandGroupParams> {
 public:
  using CTaskParams::CTaskParams;
  static CRef MakeSchema();
};

// A property table to merge into the islands given by id or by one of their
// polygons.
class CTaskIslandPropertiesParams : public CTaskParams<CTaskIslandPropertiesParams> {
 public:
  using CTaskParams::CTaskParams;
  static CRef MakeSchema();
};

// Copying UVs between islands of like topology: Mode and AreaThreshold, no
// defaults.
class CTaskTopoCopyParams : public CTaskParams<CTaskTopoCopyParams> {
 public:
  using CTaskParams::CTaskParams;
  static CRef MakeSchema();
};

// An operation on the UV sets (Mode, "SetCurrent" by default) and the set's
// Name.
class CTaskUVSetParams : public CTaskParams<CTaskUVSetParams> {
 public:
  using CTaskParams::CTaskParams;
  static CRef MakeSchema();
};

// Copying 3D positions into UVW: UseIslandSelection and Rescale, no defaults.
class CTaskXYZToUVWParams : public CTaskParams<CTaskXYZToUVWParams> {
 public:
  using CTaskParams::CTaskParams;
  static CRef MakeSchema();
};

}  // namespace NTZR
