#pragma once

#include <cstdint>
#include <string>

#include "engine/ctask.h"

namespace NTZR {

// Several tasks run as one: one Do, one entry in the undo queue, one Undo,
// one Redo. The sub-tasks sit in the child "Tasks" in execution order, each
// under its own name. The combination captures nothing itself: each sub-task
// captures, restores and reports its own change, and the combination calls
// them first to last (Do, Redo and their reports) or last to first (Undo and
// its report), so each sub-task sees the document state it left or found.
//
// A sub-task that throws ends the combination there; one whose result holds
// "Error" ends it too, and that result becomes the combination's, so the
// library object rolls the whole combination back and files nothing. The
// sub-tasks' "Warning" entries are handed up: the combination's result is
// then a table with one "Warning" whose "Msg" holds theirs, one per line, in
// order; without any, the result stays of type none.
//
// Threads: built and extended (AddTask) on the posting thread, run on the
// worker alone, like every task.
class CTaskCombo : public CTask {
 public:
  // A combination named name (shown only until sub-tasks exist) of the
  // non-empty handles among a to d, in that order, each under its task's
  // name (a second task of the same name replaces the first). Every handle
  // must hold a CTask, else CEx.
  explicit CTaskCombo(const std::string& name, CRef a = CRef(), CRef b = CRef(), CRef c = CRef(),
                      CRef d = CRef());
  // The base copy: "Tasks" is deep-copied, so the copy owns clones of the
  // sub-tasks.
  CTaskCombo(const CTaskCombo& other);
  ~CTaskCombo() override;

  CVal* Clone() const override;

  // Appends task at the end under its name (names may repeat). The handle
  // must hold a CTask, else CEx.
  void AddTask(CRef task);
  std::uint32_t GetTasksNB() const;
  // Sub-task i, in execution order (index-checked by the table).
  CTask& GetTask(std::uint32_t i) const;

  // True as soon as one sub-task is undoable; false with none.
  bool IsUndoAble() const override;
  // The sub-tasks' names in order, joined with ", "; empty with none.
  std::string GetName() const override;
  // OR of the sub-tasks' undo flags.
  std::int32_t GetUndoFlags() const override;
  // Each sub-task in order: the status shows its name, then its Do runs.
  void Do(CTessora& lib) override;
  // Each sub-task's Update in order, with the same input.
  void Update(CTessora& lib, CRef input) override;
  // Each sub-task's EndUndoCapture in order; the input is not passed on.
  void EndDo(CTessora& lib, CRef input) override;
  // Each sub-task's Undo, last to first.
  void Undo(CTessora& lib) override;
  // Each sub-task's Redo, first to last.
  void Redo(CTessora& lib) override;
  // undo: each sub-task's report last to first; otherwise first to last.
  void FillRepport(CTessora& lib, CDataRepport& report, bool undo) override;
  // Sum of the sub-tasks' sizes.
  std::uint64_t GetSizeInMem() const override;
  // Each sub-task's rollback, last to first (sub-tasks that never ran hold
  // nothing to put back).
  void RestoreBeforeCapture(CTessora& lib) override;

 private:
  // Appends, or replaces the entry of the same name when replace is set.
  // Keys may hold any text ("XYZ to UVW", dots included): no path parsing.
  void PutTask(CRef task, bool replace, const char* function);
};

}  // namespace NTZR
