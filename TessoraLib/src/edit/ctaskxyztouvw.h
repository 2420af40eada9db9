#pragma once

#include <cstdint>
#include <vector>

#include "engine/ctask.h"
#include "value/cref.h"
#include "value/cvector3.h"

namespace NTZR {

class CDataRepport;
class CTaskXYZToUVWParams;
class CTessora;

// The library task "XYZ to UVW": gives the visible islands (the selected ones
// with "UseIslandSelection", all visible when none is) UVW equal to their
// XYZ, a planar projection along W. With "Rescale" the projected islands are
// then scaled uniformly so that their box's largest side spans the unit tile
// from (0, 0, -0.5); without it every island of the mesh moves by the offset
// that brings the projected islands' box to the origin, and the result holds
// "BBoxUV", the box of the visible islands after the move.
//
// Undo: the UVW of the visible islands (flags 2), and the task's own record
// of the hidden islands that the offset moved, so undo and redo bring those
// back too.
//
// Threads: built on the posting thread, run on the worker.
class CTaskXYZToUVW : public CTask {
 public:
  // Builds "Params" from given; a null handle gives the defaults. Throws the
  // schema's errors.
  explicit CTaskXYZToUVW(CRef given);
  CTaskXYZToUVW(const CTaskXYZToUVW& other);
  ~CTaskXYZToUVW() override;

  CVal* Clone() const override;
  void Do(CTessora& lib) override;
  void Undo(CTessora& lib) override;
  void Redo(CTessora& lib) override;
  void RestoreBeforeCapture(CTessora& lib) override;
  // The base report, and the hidden islands that moved.
  void FillRepport(CTessora& lib, CDataRepport& report, bool undo) override;
  std::uint64_t GetSizeInMem() const override;

 private:
  const CTaskXYZToUVWParams& GetParams() const;
  void RestoreHidden(CTessora& lib, bool before);

  // The UVW of the vertices of hidden islands, before and after the move.
  std::vector<SUVRecord> m_hiddenUVs;
};

}  // namespace NTZR
