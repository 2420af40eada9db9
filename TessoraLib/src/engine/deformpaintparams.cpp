/*
 * Builds the schema tables for the deform and paint parameters, giving each key a typed value and
 * a flag that decides whether it appears in the defaults. Each call returns a new table, so
 * changing one result does not affect the next.
 */
#include "engine/deformpaintparams.h"

#include <string>
#include <vector>

#include "engine/unfoldparams.h"
#include "value/cmatrix3.h"
#include "value/cvector3.h"

namespace NTZR {

namespace {

constexpr std::uint32_t kNone = CVal::FLAG_NONE;
constexpr std::uint32_t kDefault = CVal::FLAG_ADD_DEFAULT;

CRef NewTable(std::uint32_t flags) { return NewValOfType(CVal::TYPE_TABLE, flags); }

}  // namespace

CRef CTaskDeformParams::BuildDefaults() {
  CRef schema = NewTable(kNone);
  CVal& table = *schema;
  // The one deform key flagged for the defaults; a value built from defaults alone carries none of
  // the keys below.
  table.Add(kPrimType, NewVal(std::string("Island"), kDefault));
  table.Add(kApplyOptimizeOnUpdate, NewVal(false, kNone));
  table.Add(kElasticMode, NewVal(false, kNone));
  table.Add(kCenterMode, NewVal(std::string("None"), kNone));
  // "Proportional" is created on the way, as a plain table.
  table.Add(kProportionalFallOffDistance, NewVal(0.0, kNone));
  table.Add(kProportionalFallOffProfileType, NewVal(5, kNone));
  table.Add(kGeometrical, NewVal(std::string(), kNone));
  table.Add(kPinMapName, NewVal(std::string(), kNone));
  table.Add(kBrushStroke, NewTable(kNone));
  table.Add(kTransform, NewVal(CMatrix3(), kNone));
  table.Add(kIDs, NewVal(std::vector<int>(), kNone));
  table.Add(kGridSize, NewVal(CVector3(), kNone));
  table.Add(kGridOffset, NewVal(CVector3(), kNone));
  table.Add(kProcessSelection, NewVal(false, kNone));
  table.Add(kAxisPosition, NewVal(0.0, kNone));
  // Declares the key only: with flags none it is absent from the defaults,
  // and a given table is taken over as it is.
  table.Add(kOptimize, CTaskOptimizeParams::MakeSchema());
  return schema;
}

CRef CTaskPaintParams::BuildDefaults() {
  CRef schema = NewTable(kNone);
  CVal& table = *schema;
  table.Add(kPaintMode, NewVal(0, kDefault));
  // Flagged here but not in the deform schema, so default paint parameters contain a brush stroke
  // table and default deform parameters do not.
  table.Add(kBrushStroke, NewTable(kDefault));
  table.Add(kOcclusion, NewTable(kNone));
  table.Add(kMapName, NewVal(std::string(), kDefault));
  table.Add(kUse3D, NewVal(false, kNone));
  // The value true does not put the key into the defaults, because the flag is kNone; code reading
  // it must allow for its absence.
  table.Add(kUseNormal, NewVal(true, kNone));
  table.Add(kUseRayCast, NewVal(true, kNone));
  return schema;
}

}  // namespace NTZR
