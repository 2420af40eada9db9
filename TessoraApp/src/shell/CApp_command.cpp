// Command execution: the command table, the posting operations that turn
// tasks into worker requests, and the two waiting wrappers.
#include <chrono>
#include <optional>
#include <thread>

#include <wx/event.h>

#include "edit/ctaskconstrain.h"
#include "edit/ctaskcutweld.h"
#include "edit/ctaskdeform.h"
#include "edit/ctaskhide.h"
#include "edit/ctaskinit.h"
#include "edit/ctaskislandgroups.h"
#include "edit/ctaskislandproperties.h"
#include "edit/ctaskpaint.h"
#include "edit/ctasksetsymplane.h"
#include "edit/ctasktest.h"
#include "edit/ctasktopocopy.h"
#include "edit/ctaskuvset.h"
#include "edit/ctaskxyztouvw.h"
#include "engine/ctaskcombo.h"
#include "engine/selectparams.h"
#include "feature/FeatureIds.h"
#include "io/ctaskimportexport.h"
#include "io/postscriptexport.h"
#include "io/rasterexport.h"
#include "pack/ctaskmove.h"
#include "pack/ctaskpack.h"
#include "select/ctaskselect.h"
#include "shell/CApp.h"
#include "shell/CAppHelpPage.h"
#include "shell/CAppPrefs.h"
#include "shell/CAppVars.h"
#include "shell/CFrame.h"
#include "shell/CLibWorker.h"
#include "shell/CScriptThread.h"
#include "shell/CTaskDataTreeChange.h"
#include "unfold/ctaskoptimize.h"
#include "unfold/ctaskunfold.h"
#include "value/cex.h"
#include "value/csymplane.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

CRef NewEmptyTable() { return NTZR::NewValOfType(CVal::TYPE_TABLE); }

// Thrown out of a guarded panel action by a command that failed; its error
// is already on the error channel.
struct SActionCommandFailed {};

// A script or action thread that asks for a command while the application
// quits: the objects the command would reach are about to go.
constexpr const char* kQuittingText = "Tessora is quitting: the command was not run.";

// Computes every derived value of the live subtree, on the GUI thread that
// owns it.
void RefreshSubtree(CVal& value) {
  value.Refresh();
  if (!value.IsTable()) return;
  for (const CRef& child : value.GetTableNoRefresh()) {
    if (child) RefreshSubtree(*child);
  }
}

// Keeps every value of a copy as it was copied: the sources of its derived
// values stay in the live tree, and a copy that recomputed would find none.
void FreezeSubtree(CVal& value) {
  value.SetFlags(value.GetFlags() | CVal::FLAG_ALWAYS_UPDATE);
  if (!value.IsTable()) return;
  for (const CRef& child : value.GetTableNoRefresh()) {
    if (child) FreezeSubtree(*child);
  }
}

// What a script or action thread gets for a value of the live tree: a copy
// with every derived value computed here first.
CRef SnapshotForAnotherThread(const CRef& value) {
  RefreshSubtree(*value);
  CRef copy(value->Clone());
  FreezeSubtree(*copy);
  return copy;
}

CRef ErrorResult(const std::string& message) {
  CRef result = NewEmptyTable();
  result->Add("Error", NTZR::NewVal(message));
  return result;
}

// The task class's own copy of the merged parameters.
template <class TTask>
CRef BuildTask(const CRef& merged) {
  return CRef(new TTask(CRef(merged->Clone())));
}

// The topology-copy task in one of its modes, for the deprecated commands
// that name a mode.
CRef BuildTopoCopyTask(const CRef& merged, const char* mode) {
  CRef parameters(merged->Clone());
  parameters->GetStringRefByPath("Mode") = mode;
  return CRef(new NTZR::CTaskTopoCopy(parameters));
}

}  // namespace

CCommandRequest CApp::ExecuteCommand(int id, const NTZR::CVal& parameters, bool echo,
                                     unsigned postFlags, bool skipRepeat) {
  std::optional<SPlannedPost> post;
  CRef immediate;
  const bool onGuiThread = std::this_thread::get_id() == m_guiThread;
  bool failed = false;
  if (onGuiThread) {
    immediate = DecideCommand(id, parameters, echo, postFlags, skipRepeat, false, post, failed);
  } else if (IsQuitting()) {
    return {ErrorResult(kQuittingText), {}};
  } else {
    // Script and action threads: the value tree and the registry are read
    // and written by the GUI's refresh walks and drawing, so the command is
    // decided there while this thread waits. The request itself is handed
    // to the worker from here, so the GUI never waits for the worker on
    // another thread's behalf.
    CRef ownParameters(parameters.Clone());
    std::promise<CRef> decided;
    CallAfter([&] {
      try {
        bool ignored = false;
        decided.set_value(
            DecideCommand(id, *ownParameters, echo, postFlags, skipRepeat, true, post, ignored));
      } catch (...) {
        decided.set_exception(std::current_exception());
      }
    });
    immediate = decided.get_future().get();
  }
  CCommandRequest request{immediate, {}};
  if (post) {
    try {
      request.workerResult = Deliver(*post);
    } catch (const NTZR::CEx& exception) {
      request.immediate = ErrorResult(exception.what());
      LogError(exception.what());
      failed = true;
    }
  }
  // A panel action goes no further than its failed command: what it would
  // post next would be the action without that command.
  if (failed && onGuiThread && m_guardedActionDepth > 0) throw SActionCommandFailed{};
  return request;
}

CRef CApp::DecideCommand(int id, const NTZR::CVal& parameters, bool echo, unsigned postFlags,
                         bool skipRepeat, bool foreignCaller, std::optional<SPlannedPost>& post,
                         bool& failed) {
  std::lock_guard lock(m_commandLock);
  // Queued before quitting began, decided after.
  if (foreignCaller && IsQuitting()) return ErrorResult(kQuittingText);
  CRef result = NewEmptyTable();
  if (skipRepeat && id == m_lastCommandId && parameters == m_lastCommandParameters) {
    return result;
  }
  m_lastCommandId = id;
  m_lastCommandParameters = parameters;
  const auto fail = [&](const std::string& message) {
    LogError(message);
    failed = true;
    return ErrorResult(message);
  };
  if (id == TZRID_NO_FEATURE_ID) return fail("ExecuteCommand ERROR: Unrecognized ID");
  try {
    const CFeature& command = *GetFeatureToGet(id);
    if (command.m_id == TZRID_NO_FEATURE_ID) {
      return fail("ExecuteCommand ERROR: Unrecognized feature ID");
    }
    if (echo) {
      // The echo channel also shows the line in the status bar.
      LogEcho(command.ToScriptLine(parameters));
    }
    CRef merged =
        CVal::ApplySchema(CRef(command.m_defaultParameters.Clone()), CRef(parameters.Clone()));
    const unsigned flags = (postFlags & POST_COMBINE) != 0 ? POST_COMBINE : 0u;
    return ActOnCommand(id, merged, flags, foreignCaller, post);
  } catch (const NTZR::CEx& exception) {
    return fail(exception.what());
  }
}

CRef CApp::ActOnCommand(int id, const CRef& merged, unsigned flags, bool foreignCaller,
                        std::optional<SPlannedPost>& post) {
  using NTZR::CThreadTask;
  CRef result = NewEmptyTable();
  const auto postTask = [&](CRef task, int kind) { post = PlanTask(std::move(task), flags, kind); };
  switch (id) {
    case TZRID_CMD_SAVE:
      postTask(BuildTask<NTZR::CTaskExport>(merged), CThreadTask::KIND_EXPORT);
      break;
    case TZRID_CMD_LOAD:
      postTask(BuildTask<NTZR::CTaskImport>(merged), CThreadTask::KIND_IMPORT);
      break;
    case TZRID_CMD_INIT_LIB:
      postTask(BuildTask<NTZR::CTaskInit>(merged), CThreadTask::KIND_INIT);
      break;
    case TZRID_CMD_UNDO:
      post = PlanThreadTask(CThreadTask(CThreadTask::KIND_UNDO), flags);
      break;
    case TZRID_CMD_REDO:
      post = PlanThreadTask(CThreadTask(CThreadTask::KIND_REDO), flags);
      break;
    case TZRID_CMD_UNFOLD:
      postTask(CRef(new NTZR::CTaskUnfold(*merged)), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_PACK:
      postTask(BuildTask<NTZR::CTaskPack>(merged), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_OPTIMIZE:
      postTask(BuildTask<NTZR::CTaskOptimize>(merged), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_ISLAND_PROPERTIES:
      postTask(BuildTask<NTZR::CTaskIslandProperties>(merged), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_ISLAND_GROUPS:
      postTask(BuildTask<NTZR::CTaskIslandGroups>(merged), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_SET:
      post = PlanSetCommand(*merged, flags);
      break;
    case TZRID_CMD_RESET_PREFS: {
      GetPrefs().BuildDefaults();
      GetPrefs().Add("CustomMousePreset", GetMouseBindingTable().ToTable());
      // A change of nothing, so that every feature refreshes from the new
      // values once the worker has run it; it cannot be undone, so it
      // leaves the history as it was.
      const CRef nothing = NTZR::NewValOfType(CVal::TYPE_NONE);
      postTask(CRef(new CTaskDataTreeChange("", nothing)), CThreadTask::KIND_NONE);
      if (m_frame != nullptr) m_frame->UpdateTitle();
      break;
    }
    case TZRID_CMD_RESET_VARS:
      // The edit mode too becomes a default one.
      GetVarsRef().BuildDefaults();
      break;
    case TZRID_CMD_SAVE_PREFERENCES:
      SavePrefs();
      break;
    case TZRID_CMD_LOAD_USER_TEXTURE: {
      // Scripts may write Windows paths.
      wxString path = wxString::FromUTF8(merged->GetString());
      path.Replace("\\", "/");
      LoadUserTexture(path);
      if (!path.empty()) ShowNewUserTexture();
      break;
    }
    case TZRID_CMD_LOAD_PREFS:
      LoadPrefs();
      if (m_frame != nullptr) m_frame->UpdateTitle();
      break;
    case TZRID_CMD_GET: {
      const CRef& value = Get(merged->GetString());
      // A script or action thread gets its own copy: the live value goes on
      // being read and written on the GUI thread.
      return foreignCaller ? SnapshotForAnotherThread(value) : value;
    }
    case TZRID_CMD_GENERATE_SCRIPTING_HELP:
      return NTZR::NewVal(CAppHelpPage::GetScriptingReferenceHtml(*this));
    case TZRID_CMD_GET_AS_STRING:
      return NTZR::NewVal(GetNode(merged->GetString())->ToString());
    case TZRID_CMD_COUNT:
      return NTZR::NewVal(static_cast<int>(GetTableByPath(merged->GetString()).Size()));
    case TZRID_CMD_TEST:
      postTask(BuildTask<NTZR::CTaskTest>(merged), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_CUT:
      postTask(BuildTask<NTZR::CTaskCut>(merged), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_WELD:
      postTask(BuildTask<NTZR::CTaskWeld>(merged), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_RESET_TO_3D:
      postTask(BuildTask<NTZR::CTaskXYZToUVW>(merged), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_CONSTRAIN:
      post = PlanConstrainCommand(merged, flags);
      break;
    case TZRID_CMD_MOVE:
      postTask(BuildTask<NTZR::CTaskMove>(merged), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_SELECT_SIMILAR_ISLANDS:
      LogError("SelectSimilarIslands is deprecated and will be removed, use IslandCopy instead");
      postTask(BuildTopoCopyTask(merged, "SelectSimilarIsland"), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_UVSET:
      postTask(BuildTask<NTZR::CTaskUVSet>(merged), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_HIDE:
      postTask(BuildTask<NTZR::CTaskHide>(merged), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_QUIT:
      post = PlanThreadTask(CThreadTask(CThreadTask::KIND_QUIT), flags);
      break;
    case TZRID_CMD_ISLAND_COPY_UV:
      LogError("IslandCopyUv is deprecated and will be removed, use IslandCopy instead");
      postTask(BuildTopoCopyTask(merged, "CopyCoordinates"), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_ISLAND_COPY_EDGESEL:
      LogError("IslandCopyEdgesel is deprecated and will be removed, use IslandCopy instead");
      postTask(BuildTopoCopyTask(merged, "EdgeSelection"), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_ISLAND_COPY:
      postTask(BuildTask<NTZR::CTaskTopoCopy>(merged), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_SYMMETRY_SET:
      postTask(CRef(new NTZR::CTaskSetSymPlane(NTZR::CSymPlane(*merged), 0)),
               CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_PS_EXPORT:
      postTask(BuildTask<NTZR::CTaskPSExport>(merged), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_RASTER_EXPORT:
      postTask(BuildTask<NTZR::CTaskRasterExport>(merged), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_SELECT:
      post = PlanSelectCommand(merged, flags);
      break;
    case TZRID_CMD_DEFORM:
      postTask(BuildTask<NTZR::CTaskDeform>(merged), CThreadTask::KIND_NONE);
      break;
    case TZRID_CMD_PAINT_MAP:
      postTask(BuildTask<NTZR::CTaskPaint>(merged), CThreadTask::KIND_NONE);
      break;
    default:
      // Panels and the application's own actions are registered children
      // too, but they are no library command.
      LogError("Error : Unknown command ");
      break;
  }
  return result;
}

std::optional<CApp::SPlannedPost> CApp::PlanSetCommand(const NTZR::CVal& merged, unsigned flags) {
  using NTZR::CThreadTask;
  const std::string path = merged.GetStringByPath("Path");
  const CRef newValue =
      merged.Exists("Value") ? merged.Get("Value") : NTZR::NewValOfType(CVal::TYPE_NONE);
  const bool undoable = merged.IsEnabled("UndoAble");
  if (undoable && merged.IsEnabled("Update")) {
    CThreadTask update(CThreadTask::KIND_UPDATE);
    update.Data = newValue;
    return PlanThreadTask(update, flags);
  }
  CRef task;
  if (undoable) {
    // The old value is taken now, on the calling thread: undoing restores
    // the value as it was before the command, however late the worker runs.
    const CRef oldValue =
        !path.empty() && Exists(path) ? Get(path) : NTZR::NewValOfType(CVal::TYPE_NONE);
    task = CRef(new CTaskDataTreeChange(path, oldValue, newValue));
  } else {
    task = CRef(new CTaskDataTreeChange(path, newValue));
  }
  return PlanTask(task, flags, CThreadTask::KIND_NONE);
}

std::optional<CApp::SPlannedPost> CApp::PlanConstrainCommand(const CRef& merged, unsigned flags) {
  CRef constrain = BuildTask<NTZR::CTaskConstrain>(merged);
  if (merged->GetStringByPath("PrimType") != "Edge") {
    return PlanTask(constrain, flags, NTZR::CThreadTask::KIND_NONE);
  }
  // Constraining edges ends with a deselect-all of the visible edges.
  CRef selection(new NTZR::CTaskSelectParams(CVal::FLAG_ADD_DEFAULT));
  NTZR::NTaskParams::SetPrimType(*selection, NTZR::PRIMTYPE_EDGE);
  // The defaults hold none of these options: they are added.
  for (const char* option : {"DeSelect", "All", "FilterIslandVisible"}) selection->Enable(option);
  CRef select(new NTZR::CTaskSelect(selection));
  if (merged->IsEnabled("__Deform")) {
    CRef deform(new NTZR::CTaskDeform(CRef(merged->Get("__Deform")->Clone())));
    return PlanTask(
        CRef(new NTZR::CTaskCombo("Constrain Edge(s) + Deform", constrain, deform, select)), flags,
        NTZR::CThreadTask::KIND_NONE);
  }
  return PlanTask(CRef(new NTZR::CTaskCombo("Constrain Edge(s)", constrain, select)), flags,
                  NTZR::CThreadTask::KIND_NONE);
}

std::optional<CApp::SPlannedPost> CApp::PlanSelectCommand(const CRef& merged, unsigned flags) {
  CRef task(new NTZR::CTaskSelect(CRef(merged->Clone())));
  auto& select = dynamic_cast<NTZR::CTask&>(*task);
  if (merged->IsEnabled("Highlight")) {
    // A hover highlight is no edit: nothing to undo.
    select.SetUndoAble(false);
    return PlanTask(task, flags, NTZR::CThreadTask::KIND_NONE);
  }
  // A new selection replaces whatever selection is still running.
  return PlanTask(task, flags | POST_CANCEL_RUNNING, NTZR::CThreadTask::KIND_NONE);
}

// ---- Posting -------------------------------------------------------------------

std::optional<CApp::SPlannedPost> CApp::PlanTask(CRef task, unsigned postFlags, int kind) {
  std::lock_guard lock(m_commandLock);
  if ((postFlags & POST_COMBINE) != 0) {
    if (!m_pendingCombo) m_pendingCombo = CRef(new NTZR::CTaskCombo("Combo"));
    dynamic_cast<NTZR::CTaskCombo&>(*m_pendingCombo).AddTask(task);
    return std::nullopt;
  }
  if (m_pendingCombo) {
    dynamic_cast<NTZR::CTaskCombo&>(*m_pendingCombo).AddTask(task);
    return PlanPendingCombo(postFlags);
  }
  return SPlannedPost{NTZR::CThreadTask(std::move(task), kind),
                      (postFlags & POST_CANCEL_RUNNING) != 0};
}

std::optional<CApp::SPlannedPost> CApp::PlanThreadTask(const NTZR::CThreadTask& request,
                                                       unsigned postFlags) {
  std::lock_guard lock(m_commandLock);
  if ((postFlags & POST_COMBINE) != 0) throw NTZR::CEx("It is not possible to post CThreadTask");
  if (m_pendingCombo) {
    throw NTZR::CEx("Tasks are pending and so it is not possible to push CThreadTask");
  }
  return SPlannedPost{request, false};
}

std::optional<CApp::SPlannedPost> CApp::PlanPendingCombo(unsigned postFlags) {
  std::lock_guard lock(m_commandLock);
  if (!m_pendingCombo) return std::nullopt;
  SPlannedPost post{NTZR::CThreadTask(m_pendingCombo, NTZR::CThreadTask::KIND_NONE),
                    (postFlags & POST_CANCEL_RUNNING) != 0};
  m_pendingCombo = CRef();
  return post;
}

std::shared_future<CRef> CApp::Deliver(const SPlannedPost& post) {
  if (!m_worker) throw NTZR::CEx("The library worker is not running");
  if (post.request.Data || !post.request.Task) return m_worker->Post(post.request);
  return m_worker->PostTask(post.request.Task, post.request.Kind, post.cancelRunning);
}

std::shared_future<CRef> CApp::Deliver(const std::optional<SPlannedPost>& post) {
  return post ? Deliver(*post) : std::shared_future<CRef>();
}

std::shared_future<CRef> CApp::PostTask(CRef task, unsigned postFlags, int kind) {
  return Deliver(PlanTask(std::move(task), postFlags, kind));
}

std::shared_future<CRef> CApp::PostThreadTask(const NTZR::CThreadTask& request,
                                              unsigned postFlags) {
  return Deliver(PlanThreadTask(request, postFlags));
}

std::shared_future<CRef> CApp::PostNamedCombo(unsigned postFlags, const std::string& name, CRef a,
                                              CRef b, CRef c, CRef d) {
  return PostTask(CRef(new NTZR::CTaskCombo(name, a, b, c, d)), postFlags,
                  NTZR::CThreadTask::KIND_NONE);
}

std::shared_future<CRef> CApp::PostPendingCombo(unsigned postFlags) {
  return Deliver(PlanPendingCombo(postFlags));
}

bool CApp::IsComboPending() const {
  std::lock_guard lock(m_commandLock);
  return static_cast<bool>(m_pendingCombo);
}

void CApp::DropPendingCombo() {
  std::lock_guard lock(m_commandLock);
  m_pendingCombo = CRef();
}

bool CApp::RunGuardedAction(const std::function<void()>& action) {
  ++m_guardedActionDepth;
  try {
    action();
  } catch (const SActionCommandFailed&) {
    if (--m_guardedActionDepth > 0) throw;
    DropPendingCombo();
    return false;
  } catch (...) {
    // An inner action leaves the failure to the outermost one: the rest of
    // the user's action must not go on building requests.
    if (--m_guardedActionDepth > 0) throw;
    DropPendingCombo();
    ReportCaughtException("Unknown exception caught in a panel action: nothing was sent");
    return false;
  }
  --m_guardedActionDepth;
  return true;
}

// ---- Waiting -------------------------------------------------------------------

bool CApp::IsWorkerBusy() const { return m_worker && m_worker->IsBusy(); }

CCommandRequest CApp::RunCommand(int id, const NTZR::CVal& parameters, bool echo) {
  const CRef copy(parameters.Clone());
  return ExecuteCommand(id, *copy, echo, POST_COMBINE, false);
}

CRef CApp::ExecuteCommandAndPump(int id, const NTZR::CVal& parameters, bool echo) {
  CCommandRequest request = ExecuteCommand(id, parameters, echo, 0, false);
  while (IsBusy()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    RunIdlePass();
  }
  return request.immediate;
}

void CApp::WaitUntilCollected() {
  if (m_worker) m_worker->WaitUntilReady();
}

void CApp::RunScript(const std::string& script, const std::string& path) {
  CScriptThread::Start(*this, script, path);
}

void CApp::RunIdlePass() {
  wxIdleEvent idle;
  OnIdle(idle);
}
