#pragma once

#include <cstdint>
#include <string>

#include "engine/ctask.h"
#include "value/cref.h"

namespace NTZR {

class CTaskUVSetParams;
class CTessora;

// The library task "UVSet": manages the document's UV sets, the library's
// "UVSets" table (set name -> document mesh) and "CurrentUVSetName". Mode:
//   "SetCurrent"  makes set Name the document mesh
//   "Create"      adds set Name, built anew from the 3D polygons of the
//                 library's mesh record (the last file read)
//   "Delete"      removes set Name (neither the last nor the current one)
//   "Copy"        the current set becomes, in place, a copy of set Name
//   "Rename"      the current set takes the name Name
// Every mode keeps "UVSets"[CurrentUVSetName] the very object under "Mesh".
//
// A refused request is a task error: the result becomes "Error.Msg" with the
// reason and "Error.Code" 0, nothing changes and the library files nothing.
// Names given to Create and Rename must be non-empty and hold no '.' (the
// value tree reads it as a path) nor begin with '#' (read as a declaration).
//
// Undo flags 1 (the change report names every island); what undo needs is
// kept by the task itself: the former current name, the deleted set, or for
// "Copy" a frozen copy of the former current mesh.
//
// Threads: built on the posting thread, run on the worker.
class CTaskUVSet : public CTask {
 public:
  // "Params" from given (the UV set declarations merged with it); a null
  // handle gives the defaults. Throws the schema's errors.
  explicit CTaskUVSet(CRef given);
  CTaskUVSet(const CTaskUVSet& other);
  ~CTaskUVSet() override;

  CVal* Clone() const override;
  // Records what Undo needs, then Apply. Throws CEx "Unknown mode for UVSet
  // Task: " + Mode for a mode outside the five.
  void Do(CTessora& lib) override;
  // Apply again.
  void Redo(CTessora& lib) override;
  // Reverts the mode, then CTessora::CheckConsistency.
  void Undo(CTessora& lib) override;
  // A refused mode changed nothing; an exception in the middle of "Copy"
  // puts the recorded mesh back, still as the current set.
  void RestoreBeforeCapture(CTessora& lib) override;
  // The base's figure plus the meshes kept for undo (the deleted set, the
  // copy of the current set), so the undo queue weighs them.
  std::uint64_t GetSizeInMem() const override;

  // The mode itself, used by Do and Redo.
  void Apply(CTessora& lib);
  // Makes set name the document mesh. False when name is already current, or
  // (with a task error) when no set has that name.
  bool SwitchToUVSet(CTessora& lib, const std::string& name);

 private:
  const CTaskUVSetParams& GetParams() const;
  std::string GetMode() const;
  std::string GetSetName() const;
  // Replaces the result by "Error.Msg" = message and "Error.Code" = 0.
  void SetTaskError(const std::string& message);
  // The recorded copy of the current mesh becomes "Mesh" and the current set.
  void RestoreCopiedMesh(CTessora& lib);

  std::string m_savedName;
  CRef m_savedSet;
};

}  // namespace NTZR
