/*
 * Lets a list of tasks run, undo and redo as a single task. The sub-tasks sit in a table of the
 * value tree: PutTask fills it, and the other methods reach its entries through GetTask, so both
 * must agree that it holds tasks alone. Forward work walks the table from the front, work that
 * takes changes back walks it from the end. Do also merges the steps' warnings into one result, or
 * stops at the first step that reports an error and takes over its result.
 */
#include "engine/ctaskcombo.h"

#include <string>

#include "engine/ctessora.h"
#include "engine/ntaskresult.h"

namespace NTZR {

namespace {

constexpr const char* kTasks = "Tasks";

// Adds a sub-task's "Warning" to the combination's result: the messages one
// per line in the sub-tasks' order, the other entries (a code, topology
// details) as the first sub-task that had them gave them.
void AddStepWarning(CVal& result, const CVal& stepResult) {
  // The caller has already checked that this entry is there.
  const CRef& warning = stepResult.Get("Warning");
  if (!result.Exists("Warning")) {
    // A clone, because the appends for later steps would otherwise change the first sub-task's own
    // result.
    result.Add("Warning", CRef(warning->Clone()));
    return;
  }
  // Messages "A", "B" and "C" from three steps grow from "A" to "A\nB" to "A\nB\nC".
  result.Add("Warning.Msg", NewVal(result.GetStringByPath("Warning.Msg") + "\n" +
                                   warning->GetStringByPath("Msg")));
  const CTable& entries = warning->GetTable();
  // "Msg" is met here too, but it exists by now and is skipped, so the joined text survives.
  for (std::size_t i = 0; i < entries.Size(); ++i) {
    const std::string path = "Warning." + entries.GetEntry(i).key;
    if (!result.Exists(path)) result.Add(path, CRef(entries.At(i)->Clone()));
  }
}

}  // namespace

CTaskCombo::CTaskCombo(const std::string& name, CRef a, CRef b, CRef c, CRef d)
    : CTask(0, name, true) {
  // The table must be there before the first PutTask, which looks it up by this key.
  Add(kTasks, NewValOfType(TYPE_TABLE, FLAG_NONE));
  for (CRef* task : {&a, &b, &c, &d}) {
    if (*task) PutTask(*task, true, "CTaskCombo::CTaskCombo");
    *task = CRef();
  }
}

CTaskCombo::CTaskCombo(const CTaskCombo& other) : CTask(other) {}

CTaskCombo::~CTaskCombo() = default;

CVal* CTaskCombo::Clone() const { return new CTaskCombo(*this); }

void CTaskCombo::AddTask(CRef task) { PutTask(task, false, "CTaskCombo::AddTask"); }

void CTaskCombo::PutTask(CRef task, bool replace, const char* function) {
  // A null pointer casts to null, so an empty handle is refused as well, before the table is
  // touched.
  CTask* subTask = dynamic_cast<CTask*>(task.Get());
  if (subTask == nullptr) throw CEx(std::string(function) + ": the handle holds no task");
  const std::string name = subTask->GetName();
  CVal& tasks = *GetNodeForWrite(kTasks);
  CTable& table = tasks.GetTableRef();
  // Tasks named X, Y, X leave two entries through the constructor, the third task taking slot 0;
  // through AddTask they leave three.
  int index = replace ? table.Find(name) : -1;
  if (index < 0) {
    index = static_cast<int>(table.Size());
    table.Resize(table.Size() + 1);
  }
  table.At(static_cast<std::size_t>(index)) = task;
  table.SetKey(static_cast<std::size_t>(index), name);
  subTask->SetParent(&tasks);
}

std::uint32_t CTaskCombo::GetTasksNB() const {
  return static_cast<std::uint32_t>(GetTableByPath(kTasks).Size());
}

CTask& CTaskCombo::GetTask(std::uint32_t i) const {
  // The reference cast below throws std::bad_cast on a foreign entry instead of giving null;
  // PutTask keeps such entries out.
  const CRef& entry = GetTableByPath(kTasks).At(i);
  entry->Refresh();
  return dynamic_cast<CTask&>(*entry);
}

// One undoable sub-task is enough for CTessora::Do to file, or roll back, the whole combination.
bool CTaskCombo::IsUndoAble() const {
  const std::uint32_t count = GetTasksNB();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (GetTask(i).IsUndoAble()) return true;
  }
  return false;
}

std::string CTaskCombo::GetName() const {
  std::string name;
  const std::uint32_t count = GetTasksNB();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i > 0) name += ", ";
    name += GetTask(i).GetName();
  }
  return name;
}

std::int32_t CTaskCombo::GetUndoFlags() const {
  std::int32_t flags = 0;
  const std::uint32_t count = GetTasksNB();
  for (std::uint32_t i = 0; i < count; ++i) flags |= GetTask(i).GetUndoFlags();
  return flags;
}

void CTaskCombo::Do(CTessora& lib) {
  const std::uint32_t count = GetTasksNB();
  CRef warnings;
  for (std::uint32_t i = 0; i < count; ++i) {
    CTask& task = GetTask(i);
    // Replaces the joined name that CTessora::Do put in the status.
    lib.GetState().SetTaskName(task.GetName());
    task.Do(lib);
    if (task.HasError()) {
      // Carrying on would build on a failed step, and a result of type none
      // would hide the failure from the caller.
      SetResult(task.GetResult());
      // Warnings gathered from earlier steps are dropped with this return.
      return;
    }
    // A step's warning (an unfold's islands that still fold, a pack's
    // islands outside their tile) must reach the user as it would alone.
    if (NTaskResult::HasWarning(task.GetResult())) {
      if (!warnings) warnings = NewValOfType(TYPE_TABLE, FLAG_NONE);
      AddStepWarning(*warnings, *task.GetResult());
    }
  }
  if (warnings) SetResult(warnings);
}

void CTaskCombo::Update(CTessora& lib, CRef input) {
  const std::uint32_t count = GetTasksNB();
  for (std::uint32_t i = 0; i < count; ++i) GetTask(i).Update(lib, input);
}

void CTaskCombo::EndDo(CTessora& lib, CRef /*input*/) {
  const std::uint32_t count = GetTasksNB();
  // Ends the captures directly; the sub-tasks' own EndDo is not called.
  for (std::uint32_t i = 0; i < count; ++i) GetTask(i).EndUndoCapture(lib);
}

void CTaskCombo::Undo(CTessora& lib) {
  // The test comes before the decrement: a count of 3 visits 2, 1, 0, and a count of 0 visits
  // none.
  for (std::uint32_t i = GetTasksNB(); i-- > 0;) GetTask(i).Undo(lib);
}

void CTaskCombo::Redo(CTessora& lib) {
  const std::uint32_t count = GetTasksNB();
  for (std::uint32_t i = 0; i < count; ++i) GetTask(i).Redo(lib);
}

void CTaskCombo::FillRepport(CTessora& lib, CDataRepport& report, bool undo) {
  const std::uint32_t count = GetTasksNB();
  if (undo) {
    for (std::uint32_t i = count; i-- > 0;) GetTask(i).FillRepport(lib, report, true);
  } else {
    for (std::uint32_t i = 0; i < count; ++i) GetTask(i).FillRepport(lib, report, false);
  }
}

std::uint64_t CTaskCombo::GetSizeInMem() const {
  std::uint64_t size = 0;
  const std::uint32_t count = GetTasksNB();
  for (std::uint32_t i = 0; i < count; ++i) size += GetTask(i).GetSizeInMem();
  return size;
}

void CTaskCombo::RestoreBeforeCapture(CTessora& lib) {
  // If sub-task 1 of 0 to 3 failed, the calls still go 3, 2, 1, 0.
  for (std::uint32_t i = GetTasksNB(); i-- > 0;) GetTask(i).RestoreBeforeCapture(lib);
}

}  // namespace NTZR
