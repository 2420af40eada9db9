// The task runner and the undo queue of CTessora. All of it runs on the
// worker thread.
#include <exception>
#include <string>

#include "engine/cdatarepport.h"
#include "engine/ctask.h"
#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"

namespace NTZR {

namespace {

constexpr const char* kTaskQueue = "TaskQueue";
constexpr const char* kNone = "none";

}  // namespace

// ---- Running a task --------------------------------------------------------------------

CRef CTessora::Do(CRef handle, CDataRepport& report) {
  CTask* task = dynamic_cast<CTask*>(handle.Get());
  if (task == nullptr) throw CEx("CTessora::Do: the request holds no task");

  m_state.StartClock.store(GetClock());
  m_state.Step.store(-1);
  m_state.RunState.store(RUNSTATE_RUNNING);
  CheckConsistency();
  m_state.SetTaskName(task->GetName());
  try {
    task->Do(*this);
    CheckConsistency();
  } catch (...) {
    // A task that is never filed leaves no way back: its half-made change
    // goes, then its error goes on to the worker.
    if (task->IsUndoAble()) RollBackFailedTask(*task, report);
    throw;
  }
  m_state.ClearStatus();
  m_state.Progress.SetValue(1.0);

  if (task->IsUndoAble() && task->HasError()) {
    RollBackFailedTask(*task, report);
    return task->GetResult();
  }
  if (task->IsFlush() && !task->HasError()) {
    // A new document: nothing of the old history can be undone or redone on
    // it, so its entries go now rather than with the next filed task. A
    // failed or thrown import left the old document, so it keeps its history.
    m_undoPosition = -1;
    EmptySlotsFrom(0);
  }
  task->FillRepport(*this, report, false);
  const std::uint32_t slots = GetTaskQueueSize();
  if (!task->IsUndoAble() || slots == 0 || task->HasError()) return task->GetResult();

  // The redo branch, and any stale slot above it, goes.
  ++m_undoPosition;
  EmptySlotsFrom(static_cast<std::uint32_t>(m_undoPosition));

  // Every snapshot weighs three times; the figures are 64-bit, so a large
  // document cannot wrap the sum back under the limit. At most one old entry
  // goes per filed task, and a first task is filed however large it is.
  const std::uint64_t total = 3 * task->GetSizeInMem() + GetSizeInMem();
  if (static_cast<std::uint32_t>(m_undoPosition) >= slots ||
      (m_undoPosition >= 1 && total > m_state.UndoMemoryLimit)) {
    DropOldestTask();
  }
  CheckConsistency();
  if (m_undoPosition < 0) return task->GetResult();

  CTable& queue = GetTableRefByPath(kTaskQueue);
  const auto slot = static_cast<std::size_t>(m_undoPosition);
  queue.At(slot) = handle;
  task->SetParent(GetNode(kTaskQueue));
  CheckConsistency();
  queue.SetKey(slot, "Task" + std::to_string(m_taskCounter));
  ++m_taskCounter;
  CheckConsistency();
  return task->GetResult();
}

void CTessora::RollBackFailedTask(CTask& task, CDataRepport& report) {
  try {
    task.RestoreBeforeCapture(*this);
    // The display may have shown the half-made change (live data): it
    // refreshes what the rollback touched.
    task.FillRepport(*this, report, true);
  } catch (const std::exception& error) {
    SendMessage(NewVal("The document could not be restored after the failed task " +
                       task.GetName() + ": " + error.what()),
                MESSAGE_ERROR);
  } catch (...) {
    SendMessage(
        NewVal("The document could not be restored after the failed task " + task.GetName() + "."),
        MESSAGE_ERROR);
  }
}

// ---- Walking the queue ---------------------------------------------------------------------

CRef CTessora::Undo(CDataRepport& report) {
  CheckConsistency();
  if (m_undoPosition < 0) return CRef();
  const CRef handle = GetTableByPath(kTaskQueue).At(static_cast<std::size_t>(m_undoPosition));
  CTask* task = dynamic_cast<CTask*>(handle.Get());
  if (task == nullptr) return CRef();
  task->Undo(*this);
  CheckConsistency();
  task->FillRepport(*this, report, true);
  --m_undoPosition;
  return handle;
}

CRef CTessora::Redo(CDataRepport& report) {
  const std::int64_t next = static_cast<std::int64_t>(m_undoPosition) + 1;
  if (next >= static_cast<std::int64_t>(GetTaskQueueSize())) return CRef();
  const CRef handle = GetTableByPath(kTaskQueue).At(static_cast<std::size_t>(next));
  CTask* task = dynamic_cast<CTask*>(handle.Get());
  if (task == nullptr) return CRef();
  ++m_undoPosition;
  CheckConsistency();
  task->Redo(*this);
  CheckConsistency();
  task->FillRepport(*this, report, false);
  return handle;
}

CTask* CTessora::GetTaskAt(std::int32_t position) const {
  const CTable& queue = GetTableByPath(kTaskQueue);
  if (position < 0 || static_cast<std::size_t>(position) >= queue.Size()) {
    throw CVal::CExBadArrayIndex(static_cast<std::uint64_t>(static_cast<std::int64_t>(position)),
                                 static_cast<std::uint64_t>(queue.Size()) - 1);
  }
  CTask* task = dynamic_cast<CTask*>(queue.At(static_cast<std::size_t>(position)).Get());
  if (task == nullptr) {
    throw CVal::CExBadArrayIndex(static_cast<std::uint64_t>(position),
                                 static_cast<std::uint64_t>(queue.Size()) - 1);
  }
  return task;
}

CRef CTessora::Update(CDataRepport& report, CRef input) {
  CTask* task = GetTaskAt(m_undoPosition);
  task->Update(*this, input);
  input = CRef();
  task->FillRepport(*this, report, false);
  return task->GetResult();
}

CRef CTessora::EndDo(CDataRepport& report, CRef input) {
  CTask* task = GetTaskAt(m_undoPosition);
  task->EndDo(*this, input);
  input = CRef();
  task->FillRepport(*this, report, false);
  return task->GetResult();
}

std::string CTessora::GetUndoTaskName() const {
  const CTable& queue = GetTableByPath(kTaskQueue);
  if (m_undoPosition < 0 || static_cast<std::size_t>(m_undoPosition) >= queue.Size()) return kNone;
  const CTask* task = dynamic_cast<const CTask*>(queue.At(m_undoPosition).Get());
  return task != nullptr ? task->GetName() : kNone;
}

std::string CTessora::GetRedoTaskName() const {
  const CTable& queue = GetTableByPath(kTaskQueue);
  const std::int64_t next = static_cast<std::int64_t>(m_undoPosition) + 1;
  if (next < 0 || next >= static_cast<std::int64_t>(queue.Size())) return kNone;
  const CTask* task = dynamic_cast<const CTask*>(queue.At(static_cast<std::size_t>(next)).Get());
  return task != nullptr ? task->GetName() : kNone;
}

// ---- Slots ---------------------------------------------------------------------------------

void CTessora::SetTaskQueueSize(std::uint32_t slots) {
  if (slots == GetTaskQueueSize()) return;
  m_undoPosition = -1;
  CTable& queue = GetTableRefByPath(kTaskQueue);
  queue.Clear();
  queue.Resize(slots);
}

std::uint32_t CTessora::GetTaskQueueSize() const {
  return static_cast<std::uint32_t>(GetTableByPath(kTaskQueue).Size());
}

CTask* CTessora::GetTask(std::uint32_t index) const {
  return dynamic_cast<CTask*>(GetTableByPath(kTaskQueue).At(index).Get());
}

std::uint64_t CTessora::GetSizeInMem() const {
  // The mesh keeps its estimate as an int; read as the unsigned word it was
  // made from, it stays right up to 4 GB.
  std::uint64_t size = static_cast<std::uint32_t>(GetMesh().GetSizeInMemValue());
  for (const CRef& slot : GetTableByPath(kTaskQueue)) {
    if (!slot) continue;
    slot->Refresh();
    if (const CTask* task = dynamic_cast<const CTask*>(slot.Get())) size += task->GetSizeInMem();
  }
  return 3 * size;
}

void CTessora::EmptySlotsFrom(std::uint32_t position) {
  CTable& queue = GetTableRefByPath(kTaskQueue);
  for (std::size_t i = position; i < queue.Size(); ++i) queue.At(i) = CRef();
}

void CTessora::DropOldestTask() {
  CTable& queue = GetTableRefByPath(kTaskQueue);
  const std::size_t slots = queue.Size();
  if (slots == 0) return;
  queue.At(0) = CRef();
  for (std::size_t i = 0; i + 1 < slots; ++i) queue.At(i) = queue.At(i + 1);
  queue.At(slots - 1) = CRef();
  --m_undoPosition;
}

}  // namespace NTZR
