#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/ctask.h"
#include "engine/deformpaintparams.h"
#include "unfold/cisomap.h"
#include "value/cref.h"
#include "value/ctransform2.h"
#include "value/cvector3.h"
#include "value/cvertexio.h"

namespace NTZR {

class CDataRepport;
class CMultiMeshUV;
class CTessora;

// The library task "Deform": moves UVW positions interactively, three ways:
//   brush strokes ("BrushStroke"): every vertex inside a brush is moved by the
//     brush's 2D transform ("Value"), weighted by fall-off and pressure;
//   a geometrical move ("Geometrical"), with "GridSize", "GridOffset" and
//     "AxisPosition";
//   a transform ("Transform"): the selected elements, or the islands "IDs",
//     gathered into sets, optionally widened by a proportional fall-off, and
//     moved about each set's centroid ("CenterMode" "COG" / "MultiCOG").
// With "Optimize" the rest of each touched island follows: the moved
// vertices are temporary pins of their weight, the island keeps the UV area
// it had at the start ("ApplyOptimizeOnUpdate": only updates optimise).
//
// Brush updates add one more brush on top of the current positions, and
// honour "ProcessSelection" as Do does; transform updates restore the start
// positions and apply the new total transform, so they never accumulate.
//
// Undo: the base records the UVs (flags 2). The sets, centres and reference
// shapes count for the undo budget.
//
// Throws, before anything moves: CVal::CExBadType for a "Transform" or brush
// "Value" that is no matrix3d; CEx for non-finite transforms, brush values or
// fall-off distances, and a negative fall-off distance; CVal::CExBadArrayIndex
// for an "IDs" entry naming no island; the move services' errors.
//
// Threads: built on the posting thread, run on the worker.
class CTaskDeform : public CTask {
 public:
  using CParams = CTaskDeformParams;

  // Builds "Params" from given (the deform declarations merged with it); a
  // null handle gives the defaults. Throws the schema's errors.
  explicit CTaskDeform(CRef given);
  CTaskDeform(const CTaskDeform& other);
  ~CTaskDeform() override;

  CVal* Clone() const override;
  void Do(CTessora& lib) override;
  // Brush mode: input holds one brush under "Brush". Transform mode: input
  // is the new total transform (matrix3d).
  void Update(CTessora& lib, CRef input) override;
  void EndDo(CTessora& lib, CRef input) override;
  // The base report; after an identity update, every island with UV records
  // is reported changed (the start positions came back, which the base's
  // before/after comparison cannot see).
  void FillRepport(CTessora& lib, CDataRepport& report, bool undo) override;
  std::uint64_t GetSizeInMem() const override;

  // The follow-up optimisation of the islands that moved records name:
  // islands in the reverse order of their first record, flat-W ones only,
  // each with the records' weights (plus the "Optimize" table's own pin map,
  // capped at 1) as temporary pins "PinMapTmp" and its reference area and
  // shapes. Stops between islands when the library is cancelled. A pin map
  // that is not one double per island vertex throws CEx naming it.
  void OptimizeDeformedIslands(CTessora& lib, const CVertexIOs& moved);

 private:
  const CParams& GetParams() const;
  bool IsOn(const char* key) const;
  std::string GetPinMapName() const;
  // Brush records of one brush table; withSelection applies the
  // "ProcessSelection" test.
  CVertexIOs BrushRecords(const CMultiMeshUV& mesh, const CVal& entry,
                          const std::vector<std::uint32_t>& islands, bool withSelection,
                          CTransform2& transform) const;
  void ApplyBrush(CTessora& lib, const CVal& entry, bool optimize);
  // The sets of the transform mode ("IDs" or the selection), their centres
  // and the fall-off widening.
  void BuildSets(CTessora& lib);
  void ApplySets(CTessora& lib, const CTransform2& transform);
  CVertexIOs AllSetRecords() const;

  std::map<std::uint32_t, std::vector<CIsomap::CGeoTri2>> m_referenceShapes;
  std::map<std::uint32_t, double> m_referenceAreas;
  std::vector<CVertexIOs> m_sets;
  std::vector<CVector3> m_centres;
  bool m_identity = false;
};

}  // namespace NTZR
