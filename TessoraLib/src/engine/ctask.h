#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "value/cval.h"
#include "value/cvector3.h"

namespace NTZR {

class CDataRepport;
class CMultiMeshUV;
class CTessora;

// A library operation that changes the document: unfold, pack, select, cut
// and the others each derive from it. A task is a table value with the
// children "Name", "Params" (a placeholder that task classes replace),
// "UndoAble" and "Flush", plus "UndoData" / "RedoData" once value paths are
// recorded.
//
// The base records what the task's undo flags name before the change (Do)
// and after it (EndUndoCapture), and puts either state back (Undo, Redo):
//   0x1    whole-mesh snapshots (a clone of the document before and after;
//          no before clone for a task that is never undone or rolled back)
//   0x2    UVW of every vertex of every visible island
//   0x4    element flag words, of all four kinds unless one of
//   0x100 / 0x200 / 0x400 / 0x800  limits them to vertices / edges /
//          triangles / islands (any of these also switches flag capture on)
//   0x10, 0x20, 0x80  nothing captured; only the change report tells
// Tasks whose change lives in the value tree record value paths instead
// (AddUndoData before the change, AddRedoData after it).
//
// A task class's Do calls the base Do first, changes the document, then calls
// EndUndoCapture; an interactive task calls EndUndoCapture from its EndDo
// after its last Update.
//
// Threads: built on the posting thread (GUI, script or action thread) with
// its parameters, then used by the worker alone: Do, Update, EndDo, Undo,
// Redo and FillRepport run on the worker inside CTessora. Nothing in a task
// is shared across threads while it runs.
class CTask : public CVal {
 public:
  enum UNDOFLAGS : std::int32_t {
    UNDO_MESH = 0x1,
    UNDO_UVS = 0x2,
    UNDO_FLAGS = 0x4,
    UNDO_SYMPLANE = 0x10,
    UNDO_BBOXUV = 0x20,
    UNDO_MAPS = 0x80,
    UNDO_VERTS = 0x100,
    UNDO_EDGES = 0x200,
    UNDO_TRIS = 0x400,
    UNDO_ISLANDS = 0x800,
    // Any of these switches the flag capture on.
    UNDO_ANY_FLAGS = UNDO_FLAGS | UNDO_VERTS | UNDO_EDGES | UNDO_TRIS | UNDO_ISLANDS,
    UNDO_FLAG_KINDS = UNDO_VERTS | UNDO_EDGES | UNDO_TRIS | UNDO_ISLANDS,
  };

  // The element kind of a flag record.
  enum FLAGKINDS : std::uint8_t {
    FLAGKIND_TRI = 0,
    FLAGKIND_EDGE = 1,
    FLAGKIND_VERT = 2,
    FLAGKIND_ISLAND = 3,
  };

  // The UVW of one vertex of a visible island, before and after the change.
  struct SUVRecord {
    std::uint32_t Island = 0;  // index in the mesh's "Islands"
    std::uint32_t Vertex = 0;  // vertex sub-id in that island
    CVector3 Before;
    CVector3 After;  // (0, 0, 0) until the after capture
  };

  // The flag word of one element (a global id for vertices, edges and
  // triangles, the island index for islands), before and after the change.
  struct SFlagRecord {
    std::uint8_t Kind = FLAGKIND_TRI;
    std::uint32_t Index = 0;
    std::uint32_t Before = 0;
    std::uint32_t After = 0;  // 0 until the after capture
  };

  // Bytes counted per record against the undo budget.
  static constexpr std::uint64_t kUVRecordSize = 56;
  static constexpr std::uint64_t kFlagRecordSize = 16;

  // A task with the given undo flags, name and undoability: result of type
  // none, no snapshots, no records, and the children "Name", "Params",
  // "UndoAble" and "Flush" (false).
  CTask(std::int32_t undoFlags, const std::string& name, bool undoAble);
  // An empty base (no snapshots, no records, an empty result), then Copy.
  CTask(const CTask& other);
  ~CTask() override;

  // ---- Virtual operations --------------------------------------------------

  // Every task class returns a new copy of itself.
  CVal* Clone() const override = 0;

  // Takes other's state: value assignment (deep copy of the children), undo
  // flags, deep copies of its snapshots and record lists (none where it has
  // none) and a clone of its result.
  virtual void Copy(const CTask& other);
  // A shared handle to the result: a value of type none, or a table with the
  // task's outputs and possibly "Error" / "Warning" entries (each a table
  // with "Msg" and "Code").
  virtual CRef GetResult() const;
  // The "UndoAble" child.
  virtual bool IsUndoAble() const;
  // The "Name" child.
  virtual std::string GetName() const;
  // Records the before data that the undo flags name (see the class comment).
  virtual void Do(CTessora& lib);
  // One more input of an interactive task; the base only drops the input.
  virtual void Update(CTessora& lib, CRef input);
  // Records the after data; flag records shrink to the changed elements.
  virtual void EndUndoCapture(CTessora& lib);
  // The end of an interactive task: drops the input, then EndUndoCapture.
  virtual void EndDo(CTessora& lib, CRef input);
  // Put the before (Undo) or after (Redo) state back, in the order mesh,
  // UVs, flags, value paths. Missing data of a flagged kind throws CCodeEx
  // ("No full data available for undo", "No coordinates available for
  // undo", "No properties available for undo"; "redo" for Redo) before that
  // kind is touched. A record naming an island or element that does not
  // exist throws CVal::CExBadArrayIndex.
  virtual void Undo(CTessora& lib);
  virtual void Redo(CTessora& lib);
  virtual std::int32_t GetUndoFlags() const;
  // Adds the task's changes to report (see CDataRepport); the base reads the
  // same for undo and redo and ignores undo.
  virtual void FillRepport(CTessora& lib, CDataRepport& report, bool undo);
  // The bytes held for undo: both snapshots' estimates, 56 per UV record and
  // 16 per flag record. 64-bit: a snapshot of a few million vertices
  // weighed three times does not fit 32 bits.
  virtual std::uint64_t GetSizeInMem() const;
  // Puts back whatever before data the task holds after a failed Do (an
  // exception, or a result with "Error"), kind by kind, skipping the kinds
  // it has no data for, so that a failed task never leaves half its change
  // in the document. The library object calls it for undoable tasks.
  virtual void RestoreBeforeCapture(CTessora& lib);

  // ---- Non-virtual operations ------------------------------------------------

  void AddUndoFlags(std::int32_t flags) { m_undoFlags |= flags; }
  void SetUndoFlags(std::int32_t flags) { m_undoFlags = flags; }
  void SetUndoAble(bool undoAble);
  // The "Flush" child: the task starts a new document, so the undo history
  // of the old one goes.
  bool IsFlush() const;
  // True when the result is a table with an "Error" entry.
  bool HasError() const;
  // Records the value at path below root (the library object) before the
  // change: "UndoData.<n>.Path" holds the path and "UndoData.<n>.Data" a
  // clone of the value whose leaves are flagged alwaysUpdate, so the copy is
  // never recomputed. Undo adds a clone of each recorded value back at its
  // path, in recording order.
  void AddUndoData(CVal& root, const std::string& path);
  // The same under "RedoData", after the change; Redo restores these.
  void AddRedoData(CVal& root, const std::string& path);

  // The captured data, for task classes that extend FillRepport, Undo or
  // Redo: null when absent.
  const CMultiMeshUV* GetBeforeSnapshot() const { return m_beforeSnapshot.get(); }
  const CMultiMeshUV* GetAfterSnapshot() const { return m_afterSnapshot.get(); }
  const std::vector<SUVRecord>* GetUVRecords() const { return m_uvRecords.get(); }
  const std::vector<SFlagRecord>* GetFlagRecords() const { return m_flagRecords.get(); }

 protected:
  void SetResult(CRef result) { m_result = std::move(result); }

 private:
  // Which state a restore puts back.
  enum class ESide { Before, After };

  // True when the task sits in the task table of a CTaskCombo, whose Undo
  // and rollback call the steps' own.
  bool IsStepOfCombinedTask() const;
  void CaptureMeshBefore(CMultiMeshUV& mesh);
  void CaptureUVsBefore(CMultiMeshUV& mesh);
  void CaptureFlagsBefore(CMultiMeshUV& mesh);
  void CaptureUVsAfter(CMultiMeshUV& mesh);
  void CaptureFlagsAfter(CMultiMeshUV& mesh);
  // The common body of Undo, Redo and RestoreBeforeCapture. With a function
  // (the caller's signature, for the exception), a flagged kind without data
  // throws; without one it is skipped.
  void Restore(CTessora& lib, ESide side, const char* function);
  void RestoreMesh(CTessora& lib, const CMultiMeshUV& snapshot);
  void RestoreUVs(CMultiMeshUV& mesh, ESide side);
  void RestoreFlags(CMultiMeshUV& mesh, ESide side);
  void AddPathData(const char* table, CVal& root, const std::string& path);
  void RestorePathData(const char* table, CVal& root);

  std::int32_t m_undoFlags = 0;
  std::unique_ptr<CMultiMeshUV> m_beforeSnapshot;
  std::unique_ptr<CMultiMeshUV> m_afterSnapshot;
  std::unique_ptr<std::vector<SUVRecord>> m_uvRecords;
  std::unique_ptr<std::vector<SFlagRecord>> m_flagRecords;
  CRef m_result;
};

}  // namespace NTZR
