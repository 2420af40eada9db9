#include "shell/CLibWorker.h"

#include <chrono>

#include "engine/ctask.h"
#include "engine/ctaskcombo.h"
#include "engine/ntaskresult.h"
#include "io/ctaskimportexport.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmeshgroup.h"
#include "pack/ctaskpack.h"
#include "shell/CAppViewport.h"
#include "shell/ExceptionReports.h"
#include "unfold/ctaskunfold.h"
#include "value/cbox3d.h"
#include "value/cex.h"

namespace {

// The worker the library's callbacks act on: the one that installed them.
std::atomic<CLibWorker*> g_callbackWorker{nullptr};

// How long a wait off the GUI thread sleeps when no wake-up comes.
constexpr std::chrono::milliseconds kAcknowledgementPoll{20};

// Task flags that make the mesh display rebuild.
constexpr std::int32_t kMeshChangeFlags = NTZR::CTask::UNDO_MESH | NTZR::CTask::UNDO_UVS |
                                          NTZR::CTask::UNDO_FLAGS | NTZR::CTask::UNDO_MAPS;

// A task result worth handing on: tasks without output leave a value of type
// none.
bool IsTaskOutput(const NTZR::CRef& output) {
  return output && output->GetType() != NTZR::CVal::TYPE_NONE;
}

// A presence marker ("Mesh", "SymPlane").
NTZR::CRef Marker() { return NTZR::NewVal(std::string()); }

// The request's task as the class its kind needs; CEx when it is not.
template <class TASK>
TASK& TaskAs(const NTZR::CRef& handle, const char* kindName) {
  auto* task = dynamic_cast<TASK*>(handle.Get());
  if (task == nullptr) {
    throw NTZR::CEx(std::string("CLibWorker::Execute: the ") + kindName +
                    " request holds no task of its kind");
  }
  return *task;
}

// Whether the task lays islands out anew (an unfold, a pack, or a combo
// holding one, as the automatic seams' one click): the UV view then frames
// the result.
bool LaysOutUVs(const NTZR::CRef& handle) {
  if (dynamic_cast<const NTZR::CTaskPack*>(handle.Get()) != nullptr ||
      dynamic_cast<const NTZR::CTaskUnfold*>(handle.Get()) != nullptr) {
    return true;
  }
  const auto* combo = dynamic_cast<const NTZR::CTaskCombo*>(handle.Get());
  if (combo == nullptr) return false;
  for (std::uint32_t i = 0; i < combo->GetTasksNB(); ++i) {
    NTZR::CTask& task = combo->GetTask(i);
    if (dynamic_cast<NTZR::CTaskPack*>(&task) != nullptr ||
        dynamic_cast<NTZR::CTaskUnfold*>(&task) != nullptr) {
      return true;
    }
  }
  return false;
}

// The UV box a new layout is framed on: its islands and the tiles that hold
// islands, so that a layout fitted to its tile shows with the tile around.
NTZR::CBox3D ComputeLayoutFrame(NTZR::CMultiMeshUV& mesh) {
  NTZR::CBox3D box;
  mesh.GetIslandsBBox(box, false, false);
  if (!mesh.Exists("RootGroup")) return box;
  NTZR::CSubMeshGroup::ForEachGroup(mesh.Get("RootGroup"), -1, [&box](NTZR::CRef group) {
    if (!group->IsEnabled("IsTile") || group->GetIntsByPath("IslandIDs").empty()) return;
    // A tile's depth range takes no part in the layout's.
    const NTZR::CBox3D tile = group->GetBox3dByPath("TopoStable.Box");
    box.Extend(NTZR::CVector3(tile.GetXMin(), tile.GetYMin(), box.GetZMin()));
    box.Extend(NTZR::CVector3(tile.GetXMax(), tile.GetYMax(), box.GetZMax()));
  });
  return box;
}

}  // namespace

CLibWorker::CLibWorker(NTZR::CTessora& lib)
    : m_lib(lib),
      m_guiThread(std::this_thread::get_id()),
      m_result(NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE)) {}

CLibWorker::~CLibWorker() {
  CLibWorker* self = this;
  g_callbackWorker.compare_exchange_strong(self, nullptr);
}

void CLibWorker::InstallLibCallbacks() {
  NTZR::CTessora::Callbacks callbacks = m_lib.GetCallbacks();
  callbacks.LiveData = &CLibWorker::OnLibOutput;
  callbacks.Message = &CLibWorker::OnLibMessage;
  m_lib.SetCallbacks(callbacks);
  g_callbackWorker.store(this);
}

// ---- Posting ------------------------------------------------------------------

std::shared_future<NTZR::CRef> CLibWorker::Post(const CThreadTask& request) {
  std::promise<NTZR::CRef> result;
  std::shared_future<NTZR::CRef> future = result.get_future().share();
  while (true) {
    // A stopped worker would never run the request, and its poster would
    // wait for ever.
    if (IsStopRequested()) throw NTZR::CEx("The library worker has stopped.");
    if (TryStoreRequest(request, result)) break;
    WaitForGui();
  }
  OnRequestStored();
  return future;
}

std::shared_future<NTZR::CRef> CLibWorker::PostTask(NTZR::CRef task, std::int32_t kind,
                                                    bool cancelRunning) {
  if (cancelRunning && GetState() == STATE_RUNNING) m_lib.Cancel();
  return Post(CThreadTask(std::move(task), kind));
}

bool CLibWorker::TryStoreRequest(const CThreadTask& request, std::promise<NTZR::CRef>& result) {
  if (GetState() != STATE_READY) return false;
  bool expected = false;
  if (!m_posting.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return false;
  // Another poster may have stored between the first test and the claim.
  const bool stored = GetState() == STATE_READY;
  if (stored) {
    m_request = request;
    m_requestResult = std::move(result);
    m_lastPostedKind.store(request.Kind);
    m_state.store(STATE_RUNNING, std::memory_order_release);
  }
  m_posting.store(false, std::memory_order_release);
  return stored;
}

void CLibWorker::WaitForGui() {
  if (!IsOnGuiThread()) {
    WaitForAcknowledgement([this] { return GetState() == STATE_READY; });
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The GUI thread is the one that collects: waiting there without an idle
  // pass would wait for itself.
  if (m_idlePass) m_idlePass();
}

void CLibWorker::WaitUntilReady() {
  while (GetState() != STATE_READY && !IsStopRequested()) WaitForGui();
}

void CLibWorker::SignalAcknowledgement() {
  // Taking the lock orders the wake-up after a waiter's last look at the
  // word: it is either seen there or reaches the waiter's sleep.
  { std::lock_guard<std::mutex> lock(m_acknowledgementLock); }
  m_acknowledgementSignal.notify_all();
}

void CLibWorker::WaitForAcknowledgement(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(m_acknowledgementLock);
  m_acknowledgementSignal.wait_for(lock, kAcknowledgementPoll,
                                   [&] { return done() || IsStopRequested(); });
}

void CLibWorker::StopComputation() {
  const int state = GetState();
  if (state == STATE_RUNNING || state == STATE_UPDATE) m_lib.Cancel();
}

// ---- GUI side -----------------------------------------------------------------

void CLibWorker::Acknowledge() {
  const int state = GetState();
  if (state == STATE_FINISHED || state == STATE_FAILED) {
    m_state.store(STATE_READY, std::memory_order_release);
  } else if (state == STATE_UPDATE) {
    m_state.store(STATE_RUNNING, std::memory_order_release);
  } else {
    return;
  }
  SignalAcknowledgement();
}

bool CLibWorker::HasOutput() const {
  const int state = GetState();
  return state == STATE_UPDATE || state == STATE_FINISHED || state == STATE_FAILED;
}

bool CLibWorker::HasUnsavedChanges() {
  const std::int32_t kind = m_lastPostedKind.load();
  if (kind == CThreadTask::KIND_IMPORT) return false;
  // A failed save leaves the work unsaved.
  if (kind == CThreadTask::KIND_EXPORT && m_lastExportSucceeded.load()) return false;
  // A running request may be rewriting the document: then its state at the
  // end of the last request stands for it.
  if (IsBusy()) return m_hadTriangles.load();
  const NTZR::CTessora& lib = m_lib;
  return lib.GetMesh().GetTrisNB() > 0;
}

void CLibWorker::RequestStop() {
  m_stopRequested.store(true);
  m_lib.Cancel();
  SignalAcknowledgement();
}

// ---- Running a request --------------------------------------------------------

void CLibWorker::RunStoredRequest() {
  try {
    Execute(m_request);
  } catch (...) {
    // Nothing escapes: the request fails with the exception's text and the
    // runner goes on.
    SetResultEntry("Error", NTZR::NewVal(DescribeWorkerException(std::current_exception())));
  }
  m_hadTriangles.store(static_cast<const NTZR::CTessora&>(m_lib).GetMesh().GetTrisNB() > 0);
  const bool failed = m_result->Exists("Error");
  // The poster's own copy of the result comes first: a GUI that acknowledges
  // at once must not leave it waiting for the next request.
  std::promise<NTZR::CRef> result = std::move(m_requestResult);
  result.set_value(m_result);
  m_state.store(failed ? STATE_FAILED : STATE_FINISHED, std::memory_order_release);
  if (m_notifyOutput) m_notifyOutput();
}

void CLibWorker::Execute(const CThreadTask& request) {
  // An export whose task throws never reaches FinishExport: it wrote nothing.
  if (request.Kind == CThreadTask::KIND_EXPORT) m_lastExportSucceeded.store(false);
  m_changeReport.Clear();
  NewResult();
  if (request.Task) {
    const double start = SteadyClockSeconds();
    const auto* task = dynamic_cast<const NTZR::CTask*>(request.Task.Get());
    if (task != nullptr && task->IsUndoAble()) m_gestureTask = request.Task;
    NTZR::CRef output = m_lib.Do(request.Task, m_changeReport);
    // What the callbacks left was handed over already.
    NewResult();
    if (IsTaskOutput(output)) SetResultEntry("LibOutput", output, false);
    // Islands a pack left outside their tile are a result the user must not
    // miss in a log: a box says so too.
    if (IsTaskOutput(output) && output->Exists("Warning.IslandsOutside") &&
        AreMessageBoxesAllowed()) {
      SetResultEntry("WarningBox", NTZR::NewVal(NTZR::NTaskResult::GetWarningMsg(output)));
    }
    if (LaysOutUVs(request.Task)) {
      SetResultEntry("FrameUV", NTZR::NewVal(ComputeLayoutFrame(m_lib.GetMesh())));
      SetResultEntry("FrameUVSince", NTZR::NewVal(start));
    }
  }
  switch (request.Kind) {
    case CThreadTask::KIND_UNDO:
    case CThreadTask::KIND_REDO: {
      const bool undo = request.Kind == CThreadTask::KIND_UNDO;
      NTZR::CRef done = undo ? m_lib.Undo(m_changeReport) : m_lib.Redo(m_changeReport);
      if (!done) break;
      const auto& task = TaskAs<NTZR::CTask>(done, undo ? "Undo" : "Redo");
      if (IsTaskOutput(task.GetResult())) SetResultEntry("LibOutput", task.GetResult(), false);
      SetResultEntry("InfoNNL", NTZR::NewVal((undo ? "Undo: " : "Redo: ") + task.GetName()));
      break;
    }
    case CThreadTask::KIND_UPDATE:
    case CThreadTask::KIND_ENDDO:
      ContinueGesture(request);
      break;
    case CThreadTask::KIND_QUIT:
      m_quitRequested.store(true);
      break;
    case CThreadTask::KIND_IMPORT:
      FinishImport(request);
      break;
    case CThreadTask::KIND_EXPORT:
      FinishExport(request);
      break;
    default:
      break;
  }
  StoreChangeMarkers();
}

void CLibWorker::ContinueGesture(const CThreadTask& request) {
  const bool update = request.Kind == CThreadTask::KIND_UPDATE;
  // The library feeds whatever task sits at the undo position; when the
  // gesture's own task failed at the press (or was undone), that is an
  // earlier one, which must not be edited by this gesture's moves.
  const std::int32_t position = m_lib.GetUndoPosition();
  const NTZR::CTask* current =
      position >= 0 ? m_lib.GetTask(static_cast<std::uint32_t>(position)) : nullptr;
  if (current == nullptr || current != m_gestureTask.Get()) {
    SetResultEntry("Debug", NTZR::NewVal(std::string(update ? "Update" : "EndDo") +
                                         " dropped: the gesture's task is not at the undo "
                                         "position"));
    return;
  }
  if (update) {
    NTZR::CRef output = m_lib.Update(m_changeReport, request.Data);
    if (IsTaskOutput(output)) SetResultEntry("LibOutput", output, false);
  } else {
    m_lib.EndDo(m_changeReport, request.Data);
  }
}

void CLibWorker::FinishImport(const CThreadTask& request) {
  const auto& import = TaskAs<NTZR::CTaskImport>(request.Task, "Import");
  const NTZR::CRef taskResult = import.GetResult();
  const bool boxes = AreMessageBoxesAllowed();
  const bool failed = NTZR::NTaskResult::HasError(taskResult);
  if (failed) {
    // The import left the open document as it was; only the report goes.
    if (boxes) {
      SetResultEntry("ErrorBox", NTZR::NewVal(NTZR::NTaskResult::GetErrorMsg(taskResult) + " "));
    }
    m_changeReport.Clear();
  }
  if (NTZR::NTaskResult::HasWarning(taskResult) && boxes) {
    SetResultEntry("WarningBox", NTZR::NewVal(NTZR::NTaskResult::GetWarningMsg(taskResult) + " "));
  }
  // A new mesh makes the views build their islands anew; the document a
  // failed import kept must stay drawn as it is.
  if (!failed) m_changeReport.AddTaskFlags(NTZR::CTask::UNDO_MESH);
  const NTZR::CMultiMeshUV& mesh = static_cast<const NTZR::CTessora&>(m_lib).GetMesh();
  NTZR::CBox3D boxUV;
  NTZR::CBox3D box3D;
  mesh.GetIslandsBBox(boxUV, false, false);
  mesh.GetIslandsBBox(box3D, true, false);
  SetResultEntry("Mesh", Marker());
  SetResultEntry("SymPlane", Marker());
  // A failed import leaves the document, so it still names the file it came
  // from (Save writes there).
  if (!failed) {
    SetResultEntry("ObjFilePath", NTZR::NewVal(import.GetFilePath()));
  }
  SetResultEntry("BBoxUV", NTZR::NewVal(boxUV));
  SetResultEntry("BBox3D", NTZR::NewVal(box3D));
}

void CLibWorker::FinishExport(const CThreadTask& request) {
  const auto& exportTask = TaskAs<NTZR::CTaskExport>(request.Task, "Export");
  const NTZR::CRef taskResult = exportTask.GetResult();
  if (NTZR::NTaskResult::HasError(taskResult)) {
    if (AreMessageBoxesAllowed()) {
      SetResultEntry("ErrorBox", NTZR::NewVal(NTZR::NTaskResult::GetErrorMsg(taskResult)));
    }
    m_changeReport.Clear();
    m_finishedExports.fetch_add(1);
    return;
  }
  m_lastExportSucceeded.store(true);
  m_finishedExports.fetch_add(1);
  constexpr const char* kShowPath = "Params.__UpdateUIObjFileName";
  if (exportTask.Exists(kShowPath) && exportTask.GetBoolByPath(kShowPath)) {
    SetResultEntry("ObjFilePath", NTZR::NewVal(exportTask.GetFilePath()));
  }
}

void CLibWorker::StoreChangeMarkers() {
  const std::int32_t flags = m_changeReport.GetTaskFlags();
  if ((flags & kMeshChangeFlags) != 0) SetResultEntry("Mesh", Marker());
  if ((flags & NTZR::CTask::UNDO_SYMPLANE) != 0) SetResultEntry("SymPlane", Marker());
  if ((flags & NTZR::CTask::UNDO_BBOXUV) != 0) {
    NTZR::CBox3D boxUV;
    static_cast<const NTZR::CTessora&>(m_lib).GetMesh().GetIslandsBBox(boxUV, false, false);
    SetResultEntry("BBoxUV", NTZR::NewVal(boxUV));
  }
}

void CLibWorker::NewResult() { m_result = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE); }

void CLibWorker::SetResultEntry(const std::string& key, NTZR::CRef value, bool setParent) {
  m_result->Add(key, value, setParent);
}

// ---- Library callbacks ----------------------------------------------------------

void CLibWorker::HandOverOutput() {
  m_state.store(STATE_UPDATE, std::memory_order_release);
  if (m_notifyOutput) m_notifyOutput();
  while (GetState() == STATE_UPDATE && !IsStopRequested()) {
    if (IsOnGuiThread()) {
      // The runner with no thread, posted from the GUI thread: nobody else
      // can take the output.
      if (!m_idlePass) throw NTZR::CEx("CLibWorker: no idle pass collects the library's output");
      m_idlePass();
    } else {
      WaitForAcknowledgement([this] { return GetState() != STATE_UPDATE; });
    }
  }
  NewResult();
}

void CLibWorker::OnLibOutput(const std::string& name, NTZR::CRef output) {
  CLibWorker* worker = g_callbackWorker.load();
  if (worker == nullptr) return;
  if (!name.empty()) worker->SetResultEntry("LibOutputName", NTZR::NewVal(name));
  // The library keeps owning its live output.
  if (output) worker->SetResultEntry("LibOutput", output, false);
  worker->HandOverOutput();
}

void CLibWorker::OnLibMessage(const std::string& text, std::uint32_t level) {
  CLibWorker* worker = g_callbackWorker.load();
  if (worker == nullptr) return;
  const std::string_view key = NTZR::CTessora::GetMessageLevelName(level);
  if (!key.empty()) worker->SetResultEntry(std::string(key), NTZR::NewVal(text));
  worker->HandOverOutput();
}
