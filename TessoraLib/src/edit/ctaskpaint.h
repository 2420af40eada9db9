#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/cdatarepport.h"
#include "engine/ctask.h"
#include "value/cref.h"

namespace NTZR {

class CMultiMeshUV;
class CTaskPaintParams;
class CTessora;

// The library task "TaskPaint": writes values into a per-element data map of
// the islands ("Density", "Pin", "Protect" or any map the mesh declares under
// "Maps"). "PaintMode" 1 paints brush strokes seen through each brush's
// viewing cone (facing-weighted with "UseNormal", occlusion-tested with
// "UseRayCast"); 2 inverts the map; 3 fills it with ambient occlusion
// ("Occlusion.RayNum" rays per vertex); any other value clears it. Each step
// ends by copying the source half of symmetric islands onto the mirror half.
//
// Only visible islands, and only the selected ones when any is selected, are
// painted. Values live in the island-based form: an array named like the map,
// one double per vertex (or polygon) sub-id.
//
// Undo: the base records nothing (flags 0x80 only tell the display); the task
// keeps copies of the map of every island before Do and after the last EndDo.
// A Do, Update or EndDo that throws leaves the maps as they were before that
// call (and a failed Do is never filed).
//
// Throws, before anything is painted: CVal::CExNotFound for a "MapName" the
// mesh does not declare; CEx for "RayNum" below 1, a brush value that is not
// finite, "Brush Profile not implemented" for an unknown profile, a map array
// of the wrong length (the message names the map), an unknown map kind or
// scale type.
//
// Threads: built on the posting thread, run on the worker; occlusion casts
// from parallel loops over the vertices.
class CTaskPaint : public CTask {
 public:
  // Builds "Params" from given (the paint declarations merged with it); a
  // null handle gives the defaults. Throws the schema's errors.
  explicit CTaskPaint(CRef given);
  CTaskPaint(const CTaskPaint& other);
  ~CTaskPaint() override;

  CVal* Clone() const override;
  void Do(CTessora& lib) override;
  // One more stroke: a table of brush tables, painted in index order.
  void Update(CTessora& lib, CRef strokes) override;
  // Symmetrises the painted islands and records the after maps.
  void EndDo(CTessora& lib, CRef input) override;
  void Undo(CTessora& lib) override;
  void Redo(CTessora& lib) override;
  void RestoreBeforeCapture(CTessora& lib) override;
  // Replaces report by the task's own report.
  void FillRepport(CTessora& lib, CDataRepport& report, bool undo) override;
  // Both map copies count for the undo budget.
  std::uint64_t GetSizeInMem() const override;

 private:
  // Island index -> a copy of its map value.
  using CMaps = std::map<std::uint32_t, CRef>;

  const CTaskPaintParams& GetParams() const;
  std::string GetMapName() const;
  void Invert(CMultiMeshUV& mesh, const CVal& map);
  void FillOcclusion(CMultiMeshUV& mesh, const CVal& map);
  void Clear(CMultiMeshUV& mesh);
  void PaintStrokes(CMultiMeshUV& mesh, const CVal& map, const CVal& strokes);
  void Symmetrize(CMultiMeshUV& mesh, const CVal& map);
  // Marks island i changed for the painted map.
  void Mark(std::uint32_t island);
  bool IsMarked(std::uint32_t island) const;

  CMaps m_beforeMaps;
  CMaps m_afterMaps;
  bool m_captured = false;
  CDataRepport m_report;
};

}  // namespace NTZR
